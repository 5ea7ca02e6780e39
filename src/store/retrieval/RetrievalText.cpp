#include "store/retrieval/RetrievalText.h"

#include "base/Text.h"
#include "store/text/CharacterFastPath.h"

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

bool RetrievalText::hasPrefix(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix) && CharacterFastPath::isBoundary(text, prefix.size());
}

qsizetype RetrievalText::characterCount(QStringView text)
{
    return CharacterFastPath::count(text);
}

} // namespace pellora
