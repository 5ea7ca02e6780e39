#include "store/retrieval/RetrievalText.h"

#include "base/Text.h"
#include "store/text/CharacterFastPath.h"

#include <algorithm>

namespace pellora {

QString RetrievalText::form(QStringView text)
{
    return text::canonicalForm(text::lowercased(text));
}

bool RetrievalText::contains(QStringView haystack, QStringView needle)
{
    if (needle.isEmpty())
        return true;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
        if (CharacterFastPath::isBoundary(haystack, at) && CharacterFastPath::isBoundary(haystack, at + needle.size()))
            return true;
    }
    return false;
}

namespace {

constexpr char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

enum class AsciiSearch { found, absent, notAscii };

// Looks for `needle` (lower-case ASCII) in `text` while the text read is ASCII, up to the
// character after a match. Lower-cased ASCII is its own retrieval form, and nothing later in the
// text changes a match found so far; a non-ASCII character met before one means the text's form
// must be made after all (it may lower-case to ASCII: the Kelvin sign becomes "k").
AsciiSearch searchAscii(QStringView text, QStringView needle)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());
    const char16_t* wanted = reinterpret_cast<const char16_t*>(needle.data());
    const qsizetype size = text.size();
    const qsizetype length = needle.size();
    const char16_t first = wanted[0];
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = units[at];
        if (unit >= 0x80)
            return AsciiSearch::notAscii;
        if (asciiLower(unit) != first || size - at < length)
            continue;
        qsizetype k = 1;
        while (k < length && units[at + k] < 0x80 && asciiLower(units[at + k]) == wanted[k])
            ++k;
        if (k < length) {
            if (units[at + k] >= 0x80)
                return AsciiSearch::notAscii;
            continue;
        }
        const qsizetype end = at + length;
        if (end < size && units[end] >= 0x80)
            return AsciiSearch::notAscii;
        if (CharacterFastPath::isBoundary(text, at) && CharacterFastPath::isBoundary(text, end))
            return AsciiSearch::found;
    }
    return AsciiSearch::absent;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

bool RetrievalText::formContains(QStringView text, QStringView needle)
{
    if (needle.isEmpty())
        return true;
    if (isAscii(needle)) {
        switch (searchAscii(text, needle)) {
        case AsciiSearch::found: return true;
        case AsciiSearch::absent: return false;
        case AsciiSearch::notAscii: break;
        }
    } else if (isAscii(text)) {
        return false; // the form of ASCII is ASCII
    }
    return contains(form(text), needle);
}

bool RetrievalText::hasPrefix(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix) && CharacterFastPath::isBoundary(text, prefix.size());
}

qsizetype RetrievalText::characterCount(QStringView text)
{
    return CharacterFastPath::count(text);
}

} // namespace pellora
