/*
 * Strips recogniser tags and uneven spacing from a transcript text and returns an empty string
 * when only a known silence phrase is left.
 */
#include "meeting/MeetingTranscriptCleaning.h"

#include "base/IcuRegex.h"
#include "base/Text.h"

namespace pellora {

const QStringList& MeetingTranscriptCleaning::hallucinatedPhrases()
{
    static const QStringList phrases{
        QStringLiteral("you"),     QStringLiteral("thank you."), QStringLiteral("thanks for watching."),
        QStringLiteral("thank you for watching."), QStringLiteral("bye."), QStringLiteral("."),
    };
    return phrases;
}

QString MeetingTranscriptCleaning::cleanTranscript(const QString& text)
{
    static const IcuRegex bracketed(QStringLiteral("\\[[^\\]]*\\]"));
    static const IcuRegex parenthesised(QStringLiteral("\\([^)]*\\)"));
    static const IcuRegex whitespaceRun(QStringLiteral("\\s+"));

    // Tags go before white space is collapsed, because removing one leaves a gap: "Thank [noise]
    // you." first keeps two spaces, then becomes "Thank you.", which lower-cased is on the phrase
    // list.
    QString cleaned = bracketed.replaceAll(text, u"");
    cleaned = parenthesised.replaceAll(cleaned, u"");
    cleaned = whitespaceRun.replaceAll(cleaned, u" ");
    cleaned = text::trimmedWhitespaceAndNewlines(cleaned);
    if (hallucinatedPhrases().contains(text::lowercased(cleaned)))
        return {};
    return cleaned;
}

} // namespace pellora
