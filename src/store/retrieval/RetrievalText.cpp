#include "store/retrieval/RetrievalText.h"

#include "base/Text.h"
#include "store/text/CharacterFastPath.h"

#include <algorithm>
#include <optional>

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

// The characters outside ASCII whose retrieval form holds ASCII: the Kelvin sign (k), the
// capital I with dot above (i and a mark), the Greek question mark (;) and varia (`).
constexpr bool formsToAscii(char16_t unit)
{
    return unit == 0x212A || unit == 0x0130 || unit == 0x037E || unit == 0x1FEF;
}

// Looks for `needle` (ASCII, in retrieval form) in `text` as it stands. Only ASCII characters
// can make up a match (lower-cased ASCII is its own form, and every other character but the
// four above forms to something outside ASCII), a match's ends are checked on the text itself,
// and the text's form keeps such a match whole: none when the text holds one of the four.
std::optional<bool> searchAscii(QStringView text, QStringView needle)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());
    const char16_t* wanted = reinterpret_cast<const char16_t*>(needle.data());
    const qsizetype size = text.size();
    const qsizetype length = needle.size();
    const char16_t first = wanted[0];
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = units[at];
        if (unit >= 0x80) {
            if (formsToAscii(unit))
                return std::nullopt;
            continue;
        }
        if (asciiLower(unit) != first || size - at < length)
            continue;
        qsizetype k = 1;
        while (k < length && asciiLower(units[at + k]) == wanted[k])
            ++k;
        if (k == length && CharacterFastPath::isBoundary(text, at) && CharacterFastPath::isBoundary(text, at + length))
            return true;
    }
    return false;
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
        if (const std::optional<bool> found = searchAscii(text, needle))
            return *found;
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
