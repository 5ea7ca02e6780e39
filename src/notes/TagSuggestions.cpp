/*
 * Ranks existing tags against typed text and normalizes a typed tag for storage; both functions
 * lower-case the same way and keep no state.
 */
#include "notes/TagSuggestions.h"

#include "base/Text.h"

#include <algorithm>

namespace pellora {

QStringList tagSuggestions(const QString& newTag, const QStringList& existingTags, const QStringList& tags)
{
    if (newTag.isEmpty())
        return {};
    const QString query = text::lowercased(newTag);
    QStringList starting;
    QStringList containing;
    for (const QString& tag : existingTags) {
        if (tags.contains(tag))
            continue;
        const QString lower = text::lowercased(tag);
        if (lower.startsWith(query))
            starting << tag;
        else if (lower.contains(query))
            containing << tag;
    }
    auto ascending = [](const QString& a, const QString& b) { return text::compareCanonical(a, b) < 0; };
    std::sort(starting.begin(), starting.end(), ascending);
    std::sort(containing.begin(), containing.end(), ascending);
    // The cut comes after joining, so prefix matches use up the places first: 3 of them and 4 that
    // merely contain the text give all 3 plus the first 2 of the 4.
    return (starting + containing).mid(0, maxTagSuggestions);
}

QString typedTag(const QString& newTag)
{
    return text::lowercased(text::trimmedWhitespace(newTag));
}

} // namespace pellora
