#pragma once

#include "base/TextRange.h"

#include <QList>
#include <QString>

#include <optional>

namespace pellora {

// One passage of a reading: the words handed to the synthesizer and where they came from, so
// that a spoken word can be highlighted in the source text. Offsets are UTF-16 units.
struct ReadAloudPassage {
    QString spoken;
    std::optional<qsizetype> sourceLocation; // where the paragraph begins; none for the title
    qsizetype sourceSkip = 0;                // length of the list marker the spoken words replace
    qsizetype spokenPrefixLength = 0;        // length of the replacement words at the start of `spoken`

    friend bool operator==(const ReadAloudPassage&, const ReadAloudPassage&) = default;
};

// The passages of a note: its title (trimmed; none when blank), then each paragraph of the text
// that holds more than white space. Images (U+FFFC) are read as spaces; a checkbox at the very
// start of a paragraph is read as "To do: " or "Done: ", a bullet is not read.
QList<ReadAloudPassage> readAloudPassages(const QString& title, const QString& text);

// The range of the source text that a spoken range of the passage stands for: the marker while
// its replacement words are spoken, none for the title or a marker that is not read.
std::optional<TextRange> sourceRangeOfSpokenRange(const ReadAloudPassage& passage, TextRange spoken);

} // namespace pellora
