#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QMutex>

#include <cstddef>
#include <optional>

namespace pellora {

// The body last decoded from large stored bytes, kept so that opening that note again (the same
// stored bytes at the same text size) skips reading its RTF into runs, the largest part of
// opening it after writing the document. One body only: a note left and opened again, or a
// pane that reads its note anew, is the case it serves; another note's body replaces it.
//
// Any thread. A body given out shares its text and runs with the one kept (neither is changed:
// a change copies first), so finding costs a comparison of the stored bytes, not a copy.
//
// What it keeps stays in memory after the note is left, so a body that takes more than a bound
// (AttributedText::memoryBytes) is not kept.
class DecodedBodyCache {
public:
    // The bound of the shared cache: 48 MiB. A note of 5 MB stored text decodes to about 16 MB
    // with 300,000 formatting runs (its runs share a few attribute sets) and about 10 MB plain, a
    // 12 MB plain note to about 25 MB: these are kept. A 30 MB note (about 60 MB of UTF-16 text)
    // is decoded again when it is opened again rather than held while nothing shows it.
    static constexpr std::size_t sharedMaximumBytes = std::size_t(48) << 20;

    explicit DecodedBodyCache(std::size_t maximumBytes = sharedMaximumBytes) : m_maximumBytes(maximumBytes) {}

    // The one the note panes share.
    static DecodedBodyCache& shared();

    std::optional<AttributedText> find(const QByteArray& stored, double textSize) const;
    // Keeps body in place of the one kept before; a body past the bound is not kept (and the one
    // before is dropped all the same: it belongs to a note no longer opened last).
    void keep(const QByteArray& stored, double textSize, const AttributedText& body);
    void clear();

private:
    const std::size_t m_maximumBytes;
    mutable QMutex m_mutex;
    QByteArray m_stored;
    double m_textSize = 0;
    std::optional<AttributedText> m_body;
};

// A large stored body as a note pane shows it, its fonts at `textSize`: the shared cache's when
// it holds these bytes, else read from them and kept there. None when they hold no rich text.
// Any thread; meant for a worker (reading a large body takes seconds).
std::optional<AttributedText> decodeLargeBody(const QByteArray& stored, double textSize);

} // namespace pellora
