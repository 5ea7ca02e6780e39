#pragma once

#include <QByteArrayView>

#include <optional>

namespace pellora {

// The byte range a 206 answer carries in its Content-Range header ("bytes 100-199/1000").
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;          // inclusive
    qint64 completeLength = -1; // -1 when the server wrote "*"

    // Only the single-range "bytes first-last/length" form; anything malformed gives none.
    static std::optional<ContentRange> parse(QByteArrayView header);
};

} // namespace pellora
