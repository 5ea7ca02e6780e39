#pragma once

#include <QString>
#include <QStringList>

namespace pellora {

// What the recorder keeps of a recognised chunk or file segment: bracketed and parenthesised
// tags go, white space runs become one space, and a text that is only one of the phrases the
// recogniser produces for silence is dropped.
class MeetingTranscriptCleaning {
public:
    // Lower-case; compared with the cleaned text lower-cased, as whole texts.
    static const QStringList& hallucinatedPhrases();
    static QString cleanTranscript(const QString& text);
};

} // namespace pellora
