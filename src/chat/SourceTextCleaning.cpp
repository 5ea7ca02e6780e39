#include "chat/SourceTextCleaning.h"

#include "base/CharacterClass.h"
#include "base/GraphemeMap.h"
#include "base/Graphemes.h"
#include "base/IcuRegex.h"
#include "base/ScreenFurniture.h"
#include "base/Text.h"

namespace pellora {

namespace {

// Lines of one or two letters ("A", "ok", "Hi") are initials, buttons or stray labels.
constexpr qsizetype shortLetterLineLength = 2;

const IcuRegex& timeLineRegex()
{
    static const IcuRegex pattern(clockLinePattern());
    return pattern;
}

const IcuRegex& webAddressLineRegex()
{
    static const IcuRegex pattern(webAddressLinePattern());
    return pattern;
}

bool isShortLetterLine(const QString& line)
{
    const GraphemeMap characters(line);
    if (characters.count() > shortLetterLineLength)
        return false;
    for (qsizetype i = 0; i < characters.count(); ++i) {
        // A character is a letter when its first code point is.
        if (!text::isLetter(text::codePointAt(characters.mid(i, 1), 0)))
            return false;
    }
    return true;
}

// Index of the last character of `characters` that is one of `marks`; -1 when none is.
qsizetype lastCharacterIn(const GraphemeMap& characters, QStringView marks)
{
    for (qsizetype i = characters.count() - 1; i >= 0; --i) {
        const QString character = characters.mid(i, 1);
        if (character.size() == 1 && marks.contains(character.at(0)))
            return i;
    }
    return -1;
}

// Every run of three or more line feeds ends as exactly two: one blank line at most. The line feed
// of a CR LF belongs to that one character, which is no line feed and ends a run.
QString collapsedBlankLines(const QString& text)
{
    QString collapsed;
    collapsed.reserve(text.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool lineFeed = text[i] == u'\n' && !(i > 0 && text[i - 1] == u'\r');
        run = lineFeed ? run + 1 : 0;
        if (run <= 2)
            collapsed.append(text[i]);
    }
    return collapsed;
}

} // namespace

const QStringList& boilerplateLines()
{
    // A passage's lines are matched whole, so besides the captions come the forms two buttons take
    // in copied text: the Binder button's "+" and the share button's icon read as letters.
    static const QStringList lines =
        pageButtonCaptions() + QStringList { QStringLiteral("+ BINDER"), QStringLiteral("LY SHARE") };
    return lines;
}

const QSet<QString>& boilerplateLineSet()
{
    static const QSet<QString> set(boilerplateLines().cbegin(), boilerplateLines().cend());
    return set;
}

bool isContentLine(const QString& line, const QSet<QString>& boilerplate)
{
    const QString trimmed = text::trimmedWhitespace(line);
    if (trimmed.isEmpty())
        return true;
    if (boilerplate.contains(text::uppercased(trimmed)))
        return false;
    if (timeLineRegex().hasMatch(trimmed))
        return false;
    if (webAddressLineRegex().hasMatch(trimmed))
        return false;
    if (isShortLetterLine(trimmed))
        return false;
    return true;
}

QString cleanSnippet(const QString& text, qsizetype limit)
{
    if (Graphemes::count(text) <= limit)
        return text;
    const GraphemeMap cut(Graphemes::prefix(text, limit));

    const qsizetype sentenceEnd = lastCharacterIn(cut, u".!?");
    if (sentenceEnd >= 0) {
        const qsizetype candidateLength = sentenceEnd + 1;
        if (candidateLength >= limit * 6 / 10)
            return text::trimmedWhitespaceAndNewlines(cut.mid(0, candidateLength));
    }
    const qsizetype lastSpace = lastCharacterIn(cut, u" ");
    if (lastSpace >= 0)
        return text::trimmedWhitespaceAndNewlines(cut.mid(0, lastSpace));
    return text::trimmedWhitespaceAndNewlines(cut.text());
}

QString cleanedSourceText(const QString& text)
{
    const QSet<QString>& boilerplate = boilerplateLineSet();
    QStringList kept;
    for (const QString& line : text::splitLines(text, true)) {
        if (isContentLine(line, boilerplate))
            kept.append(line);
    }
    return text::trimmedWhitespaceAndNewlines(collapsedBlankLines(kept.join(QLatin1Char('\n'))));
}

} // namespace pellora
