/*
 * Turns recognised speech into commands and tidy text. parseCommand() lower-cases and trims the
 * utterance, then tries save words, redo words, colour names and tag prefixes in that order; the
 * first match returns, and other non-empty text becomes a tag through capitalizedWords().
 * formatDictatedText() is a separate path for plain dictation. Both text walkers step by code
 * point, so a surrogate pair is never split.
 */
#include "speech/voice/AgentCommand.h"

#include "base/CharacterClass.h"
#include "base/Graphemes.h"
#include "base/Text.h"
#include "store/NoteColorPalette.h"

#include <QStringList>

namespace pellora {

namespace {

// Entries in these lists must be lower case, because they are compared with lower-cased text.
const QStringList& saveWords()
{
    static const QStringList words{QStringLiteral("save"),      QStringLiteral("done"),    QStringLiteral("that's it"),
                                   QStringLiteral("finish"),    QStringLiteral("save it"), QStringLiteral("that's all"),
                                   QStringLiteral("save note")};
    return words;
}

const QStringList& redoWords()
{
    static const QStringList words{QStringLiteral("go back"), QStringLiteral("redo"), QStringLiteral("redo body"),
                                   QStringLiteral("start over"), QStringLiteral("try again")};
    return words;
}

const QStringList& tagPrefixes()
{
    // The order matters: "tag it as work" also contains "tag ", which, tried first, would leave
    // "it as work". The trailing space keeps "tags" from matching.
    static const QStringList prefixes{QStringLiteral("tag it as "), QStringLiteral("add tag "), QStringLiteral("tag ")};
    return prefixes;
}

bool containsAny(const QString& text, const QStringList& words)
{
    for (const QString& word : words)
        if (text.contains(word))
            return true;
    return false;
}

// The code point that starts at `at`, and its length in UTF-16 units.
std::pair<char32_t, qsizetype> codePointAt(const QString& text, qsizetype at)
{
    const char32_t c = text::codePointAt(text, at);
    return {c, QChar::requiresSurrogates(c) ? 2 : 1};
}

} // namespace

AgentCommand parseCommand(const QString& utterance)
{
    const QString t = text::trimmedWhitespaceAndNewlines(text::lowercased(utterance));
    if (containsAny(t, saveWords()))
        return AgentCommand::save();
    if (containsAny(t, redoWords()))
        return AgentCommand::redoBody();
    // When an utterance names two colours, the one earlier in the palette wins, not the one spoken
    // first.
    for (const NoteColor& color : noteColorPalette())
        if (t.contains(text::lowercased(color.name)))
            return AgentCommand::setColor(color.name, color.hex);
    for (const QString& prefix : tagPrefixes()) {
        // The prefix may stand anywhere, and what precedes it is dropped: "please add tag work"
        // gives the tag "Work".
        const qsizetype at = t.indexOf(prefix);
        if (at < 0)
            continue;
        const QString rest = text::trimmedWhitespaceAndNewlines(QStringView(t).mid(at + prefix.size()));
        if (!rest.isEmpty())
            return AgentCommand::addTag(capitalizedWords(rest));
    }
    if (!t.isEmpty())
        return AgentCommand::addTag(capitalizedWords(t));
    // Reached only when the utterance was empty or all white space.
    return AgentCommand::unrecognized();
}

QString capitalizedWords(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    for (qsizetype at = 0; at < text.size();) {
        const auto [c, length] = codePointAt(text, at);
        const QStringView piece = QStringView(text).mid(at, length);
        // Only white space starts a new word, so "e-mail" becomes "E-mail".
        if (text::isWhitespace(c)) {
            result += piece;
            atWordStart = true;
        } else {
            result += atWordStart ? text::uppercased(piece) : text::lowercased(piece);
            atWordStart = false;
        }
        at += length;
    }
    return result;
}

QString formatDictatedText(const QString& text)
{
    QStringList words;
    qsizetype wordStart = -1;
    // Runs one step past the end, where a made-up space closes the last word. For "hi there" the
    // words end at 2 and at 8, the text's size.
    for (qsizetype at = 0; at <= text.size();) {
        const auto [c, length] = at < text.size() ? codePointAt(text, at) : std::pair<char32_t, qsizetype>{U' ', 1};
        if (text::isWhitespace(c)) {
            if (wordStart >= 0)
                words.append(text.mid(wordStart, at - wordStart));
            // -1 means no word is open, so further white space in a run adds nothing.
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = at;
        }
        at += length;
    }
    QString result = words.join(QLatin1Char(' '));
    // Text of white space alone ends here; the code below needs at least one character.
    if (result.isEmpty())
        return result;

    const auto [first, firstLength] = codePointAt(result, 0);
    if (QChar::isLower(first))
        result.replace(0, firstLength, text::uppercased(QStringView(result).left(firstLength)));

    // Looks at the last whole grapheme and tests its first code point, so a final "e" with a
    // combining accent counts as a letter. A text ending in "?" gets no full stop.
    const QString last = Graphemes::suffix(result, 1);
    if (text::isAlphanumeric(text::codePointAt(last, 0)))
        result += QLatin1Char('.');
    return result;
}

} // namespace pellora
