/*
 * Runs a capped text search and turns its result into what a find bar needs: which match to show,
 * where stepping leads and the status text. The functions share a FindMatches value and plain
 * indexes into its ranges, and hold no state between calls. An index belongs to the result it was
 * computed from, so a new search calls for a new index.
 */
#include "richtext/editing/FindInText.h"

#include "base/TextSearch.h"

#include <algorithm>

namespace pellora {

FindMatches findMatches(const QString& text, const QString& needle, const std::atomic<bool>* stop)
{
    FindMatches matches;
    // One more than shown tells whether there are more.
    matches.ranges = text::rangesOfIgnoringCaseAndDiacritics(text, needle, FindMatches::limit + 1, stop);
    // With a limit of 1000, a result of 1001 is cut to 1000 and marked capped; exactly 1000 is
    // kept whole and unmarked.
    if (matches.ranges.size() > FindMatches::limit) {
        matches.ranges.resize(FindMatches::limit);
        matches.capped = true;
    }
    return matches;
}

std::optional<std::size_t> firstMatchFrom(const FindMatches& matches, qsizetype position)
{
    if (matches.ranges.empty())
        return std::nullopt;
    // The binary search relies on the ranges being sorted by start. For starts 2, 9, 15, position
    // 9 gives index 1 and position 16 wraps to 0.
    const auto at = std::lower_bound(matches.ranges.begin(), matches.ranges.end(), position,
                                     [](const TextRange& range, qsizetype p) { return range.start < p; });
    return at == matches.ranges.end() ? 0 : std::size_t(at - matches.ranges.begin());
}

std::optional<std::size_t> steppedMatch(const FindMatches& matches, std::optional<std::size_t> current, bool forward)
{
    const std::size_t count = matches.ranges.size();
    if (count == 0)
        return std::nullopt;
    // An index left over from a longer result counts as no current match.
    if (!current || *current >= count)
        return forward ? 0 : count - 1;
    // Adding count before subtracting keeps the unsigned value from wrapping below zero: stepping
    // back from 0 of 3 gives (0 + 3 - 1) % 3 = 2.
    return forward ? (*current + 1) % count : (*current + count - 1) % count;
}

QString findStatus(const QString& needle, const FindMatches& matches, std::optional<std::size_t> current)
{
    if (needle.isEmpty())
        return {};
    if (matches.ranges.empty())
        return QStringLiteral("Not found");
    const QString total = QString::number(matches.ranges.size()) + (matches.capped ? QStringLiteral("+") : QString());
    // Indexes start at 0 and the display at 1; without a current match it shows 1.
    return QStringLiteral("%1 of %2").arg(QString::number(current.value_or(0) + 1), total);
}

} // namespace pellora
