/*
 * Text operations that respect what a reader sees as one character, built on ICU. Trimming,
 * searching, removing and word splitting borrow a character break iterator, and fall back to plain
 * code point steps or unchecked matches when there is none. Canonical comparison and contains()
 * first bring both sides to NFC through nfcOf(), whereas compareCodePoints(), removal and
 * splitting work on the text as stored. Offsets and lengths count UTF-16 units throughout.
 */
#include "base/Text.h"

#include "base/CharacterClass.h"
#include "base/IcuSupport.h"

#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <optional>

namespace pellora::text {

namespace {

using icu_support::icuLength;
using icu_support::readOnlyAlias;

// Below U+0300 no code point extends the character before it, so a text ending in one ends with
// a character of that code point alone (or a CR LF, classified like its line feed).
bool endsWithSimpleCharacter(QStringView text)
{
    return !text.isEmpty() && text.back().unicode() < 0x0300;
}

// Trims whole characters (grapheme clusters) that `shouldTrim` classifies: a space carrying a
// combining mark goes with its mark, never leaving the mark behind.
template <typename Predicate>
QString trimmed(QStringView text, Predicate shouldTrim)
{
    if (text.isEmpty())
        return {};
    // The common case of nothing to trim returns here without the cost of a break iterator. The
    // last unit may be tested alone only because the simple-character check has ruled out a mark
    // or a surrogate half at the end.
    if (!shouldTrim(text) && endsWithSimpleCharacter(text) && !shouldTrim(text.last(1)))
        return text.toString();

    icu_support::CharacterBreakLease lease(text);
    icu::BreakIterator* breaks = lease.iterator();
    const auto following = [&](qsizetype position) -> qsizetype {
        if (breaks) {
            const int32_t next = breaks->following(static_cast<int32_t>(position));
            return next == icu::BreakIterator::DONE ? text.size() : next;
        }
        return position + (QChar::requiresSurrogates(codePointAt(text, position)) ? 2 : 1);
    };
    // Mirror of `following`. Without an iterator it steps over a whole surrogate pair, so a cut
    // never falls between the two halves.
    const auto preceding = [&](qsizetype position) -> qsizetype {
        if (breaks) {
            const int32_t previous = breaks->preceding(static_cast<int32_t>(position));
            return previous == icu::BreakIterator::DONE ? 0 : previous;
        }
        const bool pair = position >= 2 && text[position - 1].isLowSurrogate() && text[position - 2].isHighSurrogate();
        return position - (pair ? 2 : 1);
    };

    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && shouldTrim(text.mid(start))) // classifies by the character's first code point
        start = following(start);
    // Starts after the front has been trimmed and cannot go past `start`, so text made up only of
    // trimmed characters ends up empty. With spaces and newlines trimmed, " ab \n" has start 1
    // while end goes from 5 to 4 to 3, leaving the two units "ab".
    while (end > start) {
        const qsizetype characterStart = preceding(end);
        if (characterStart < start || !shouldTrim(text.mid(characterStart, end - characterStart)))
            break;
        end = characterStart;
    }
    return text.mid(start, end - start).toString();
}

enum class CaseMapping { Lower, Upper };

// Maps case independently of the user's locale. When ICU reports an error other than a short
// buffer, the text comes back unchanged.
QString mapCase(QStringView text, CaseMapping mapping)
{
    if (text.isEmpty())
        return {};
    // "" is the root locale: no language tailoring. A null locale would mean ICU's default.
    auto map = [&](QString& out, UErrorCode& status) {
        auto* dest = reinterpret_cast<char16_t*>(out.data());
        const auto capacity = static_cast<int32_t>(out.size());
        return mapping == CaseMapping::Lower
                   ? icu::CaseMap::toLower("", 0, text.utf16(), icuLength(text), dest, capacity, nullptr, status)
                   : icu::CaseMap::toUpper("", 0, text.utf16(), icuLength(text), dest, capacity, nullptr, status);
    };
    QString out(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = map(out, status);
    // Mapping can lengthen text: "straße" has 6 units but its upper case "STRASSE" has 7. ICU
    // reports the length it needs, so a second pass with that size is enough.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        status = U_ZERO_ERROR;
        length = map(out, status);
    }
    if (U_FAILURE(status))
        return text.toString();
    // Cuts the buffer to the mapped length, which may be shorter than the input.
    out.resize(length);
    return out;
}

const icu::Normalizer2* nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

// The text itself (aliased, no copy) when it is already NFC, else its normalised copy.
icu::UnicodeString nfcOf(QStringView text)
{
    icu::UnicodeString alias = readOnlyAlias(text);
    const icu::Normalizer2* normalizer = nfc();
    if (!normalizer)
        return alias;
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer->isNormalized(alias, status) || U_FAILURE(status))
        return alias;
    status = U_ZERO_ERROR;
    icu::UnicodeString normalized = normalizer->normalize(alias, status);
    return U_SUCCESS(status) ? normalized : alias;
}

// u_strCompare promises only the sign of its result, so this reduces it to -1, 0 or 1.
int sign(int32_t value) { return (value > 0) - (value < 0); }

} // namespace

QString trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmed(text, isWhitespaceCharacter);
}

QString trimmedWhitespace(QStringView text)
{
    return trimmed(text, isWhitespaceExceptNewlineCharacter);
}

QString lowercased(QStringView text) { return mapCase(text, CaseMapping::Lower); }

QString uppercased(QStringView text) { return mapCase(text, CaseMapping::Upper); }

// Compares under canonical equivalence and full case folding, so "É" equals "e" followed by
// U+0301, and "STRASSE" equals "straße". An ICU error counts as not equal.
bool equalsIgnoringCase(QStringView a, QStringView b)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t result = unorm_compare(a.utf16(), icuLength(a), b.utf16(), icuLength(b),
                                         U_COMPARE_IGNORE_CASE | U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && result == 0;
}

QString canonicalForm(QStringView text)
{
    return icu_support::toQString(nfcOf(text));
}

// Returns 0 for canonically equal texts even when their units differ. The last argument asks for
// code point order: U+FF5E sorts before U+1F600, although the latter's first surrogate, 0xD83D, is
// the smaller unit.
int compareCanonical(QStringView a, QStringView b)
{
    const icu::UnicodeString left = nfcOf(a);
    const icu::UnicodeString right = nfcOf(b);
    return sign(u_strCompare(left.getBuffer(), left.length(), right.getBuffer(), right.length(), true));
}

// Without normalisation, a precomposed "é" and "e" with a combining accent compare as different
// here, unlike in compareCanonical().
int compareCodePoints(QStringView a, QStringView b)
{
    return sign(u_strCompare(a.utf16(), icuLength(a), b.utf16(), icuLength(b), true));
}

// Finds `needle` only where it covers whole characters: "x" is not found in "x" followed by
// U+0301, since the match would end inside a character. An empty needle is always found.
bool contains(QStringView text, QStringView needle)
{
    if (needle.isEmpty())
        return true;
    const icu::UnicodeString haystackForm = nfcOf(text);
    const icu::UnicodeString needleForm = nfcOf(needle);
    // These views point into the two normalised strings, which therefore have to stay alive until
    // the search ends.
    const QStringView haystack(haystackForm.getBuffer(), haystackForm.length());
    const QStringView wanted(needleForm.getBuffer(), needleForm.length());

    // Searching before asking for break rules keeps the frequent no-match case cheap.
    qsizetype from = haystack.indexOf(wanted);
    if (from < 0)
        return false;
    icu_support::CharacterBreakLease lease(haystack);
    icu::BreakIterator* breaks = lease.iterator();
    // Moves on by one unit, not by the needle's length, so a rejected match cannot hide an
    // overlapping one that does sit on boundaries.
    for (; from >= 0; from = haystack.indexOf(wanted, from + 1)) {
        if (!breaks)
            return true;
        if (breaks->isBoundary(static_cast<int32_t>(from))
            && breaks->isBoundary(static_cast<int32_t>(from + wanted.size())))
            return true;
    }
    return false;
}

// Scans once from left to right and does not look again at text joined by a removal: taking "ab"
// out of "aabb" leaves "ab". Matching is by exact units, so a differently composed spelling of the
// needle stays.
QString removingWholeOccurrences(QStringView text, QStringView needle)
{
    qsizetype from = needle.isEmpty() ? -1 : text.indexOf(needle);
    if (from < 0)
        return text.toString();
    icu_support::CharacterBreakLease lease(text);
    icu::BreakIterator* breaks = lease.iterator();
    const auto isBoundary = [&](qsizetype offset) {
        return !breaks || breaks->isBoundary(static_cast<int32_t>(offset));
    };
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (; from >= 0; from = text.indexOf(needle, from)) {
        // `copied` marks the end of the last removed match. A match that cuts through a character
        // is left in place, and the text up to the next removal is appended in one piece.
        if (isBoundary(from) && isBoundary(from + needle.size())) {
            result.append(text.mid(copied, from - copied));
            copied = from + needle.size();
            from = copied;
        } else {
            ++from;
        }
    }
    result.append(text.mid(copied));
    return result;
}

QStringList splitLines(QStringView text, bool keepEmpty)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // CR LF counts as one character that is not a line feed, so it does not split: "a\r\nb\nc"
        // gives "a\r\nb" and "c".
        if (text[i] != QLatin1Char('\n') || (i > 0 && text[i - 1] == QLatin1Char('\r')))
            continue;
        if (keepEmpty || i > start)
            pieces.append(text.mid(start, i - start).toString());
        start = i + 1;
    }
    // The text after the last line feed is a piece too. With keepEmpty, "a\n" gives "a" and an
    // empty string, and empty text gives one empty string.
    if (keepEmpty || text.size() > start)
        pieces.append(text.mid(start).toString());
    return pieces;
}

// Collects runs of characters whose first code point is alphanumeric. For "ab, cd" the ranges are
// {0, 2} and {4, 2}.
std::vector<TextRange> wordRanges(QStringView text)
{
    std::vector<TextRange> words;
    qsizetype wordStart = -1;
    qsizetype i = 0;
    std::optional<icu_support::CharacterBreakLease> lease; // made on the first character that needs it
    while (i < text.size()) {
        const char32_t c = codePointAt(text, i);
        qsizetype width = QChar::requiresSurrogates(c) ? 2 : 1;
        // Below U+0300 every code unit is a character of its own, but for CR LF; anything else
        // (marks, joiners, variation selectors, emoji sequences) asks the break rules where the
        // character ends, so a joiner or mark stays with the letter or separator it follows.
        if (i + width < text.size() && (text[i].unicode() >= 0x0300 || text[i + width].unicode() >= 0x0300)) {
            if (!lease)
                lease.emplace(text);
            if (icu::BreakIterator* breaks = lease->iterator()) {
                const int32_t next = breaks->following(static_cast<int32_t>(i));
                width = (next == icu::BreakIterator::DONE ? text.size() : next) - i;
            }
        }
        // Only the character's first code point is classified, and `width` then skips the rest. In
        // "e", U+0301, "a b" the first step is 2 units wide, so the first word is {0, 3}.
        if (isAlphanumeric(c)) {
            if (wordStart < 0)
                wordStart = i;
        } else if (wordStart >= 0) {
            words.push_back({wordStart, i - wordStart});
            wordStart = -1;
        }
        i += width;
    }
    // A word that runs to the end of the text has no separator to close it, so it is added here.
    if (wordStart >= 0)
        words.push_back({wordStart, text.size() - wordStart});
    return words;
}

QStringList splitOnNonAlphanumerics(QStringView text)
{
    QStringList words;
    for (const TextRange& range : wordRanges(text))
        words.append(text.mid(range.start, range.length).toString());
    return words;
}

// An offset outside the text gives 0. An unpaired surrogate, or an offset at the second half of a
// pair, gives that unit's own value, which callers count as one unit wide.
char32_t codePointAt(QStringView text, qsizetype utf16Offset)
{
    if (utf16Offset < 0 || utf16Offset >= text.size())
        return 0;
    const QChar unit = text[utf16Offset];
    if (unit.isHighSurrogate() && utf16Offset + 1 < text.size() && text[utf16Offset + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[utf16Offset + 1]);
    return unit.unicode();
}

} // namespace pellora::text
