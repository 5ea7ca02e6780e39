#pragma once

#include "base/TextRange.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace pellora {

// The matches of one search in a body, in order. A search stops at `limit` matches so that a
// one-letter search in a long note stays quick to show.
struct FindMatches {
    static constexpr std::size_t limit = 1000;

    std::vector<TextRange> ranges;
    bool capped = false; // more matches than `limit` may exist
};

// Every match of `needle` in `text`, ignoring case and diacritics. Meant for a worker: it checks
// `stop` between matches.
FindMatches findMatches(const QString& text, const QString& needle, const std::atomic<bool>* stop = nullptr);

// The match to show first: the first that starts at or after `position`, else the first of all
// (the search wraps). None without matches.
std::optional<std::size_t> firstMatchFrom(const FindMatches& matches, qsizetype position);

// The match after (or before) `current`, wrapping at either end. None without matches.
std::optional<std::size_t> steppedMatch(const FindMatches& matches, std::optional<std::size_t> current, bool forward);

// What the find bar says: "3 of 12", "3 of 1000+" when capped, "Not found", or nothing while
// there is nothing to look for.
QString findStatus(const QString& needle, const FindMatches& matches, std::optional<std::size_t> current);

} // namespace pellora
