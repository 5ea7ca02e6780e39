#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QMutex>

#include <optional>

namespace pellora {

// The body last decoded from large stored bytes, kept so that opening that note again (the same
// stored bytes at the same text size) skips reading its RTF into runs, the largest part of
// opening it after writing the document. One body only: a note left and opened again, or a
// pane that reads its note anew, is the case it serves; another note's body replaces it.
//
// Any thread. A body given out shares its text and runs with the one kept (neither is changed:
// a change copies first), so finding costs a comparison of the stored bytes, not a copy.
class DecodedBodyCache {
public:
    // The one the note panes share.
    static DecodedBodyCache& shared();

    std::optional<AttributedText> find(const QByteArray& stored, double textSize) const;
    void keep(const QByteArray& stored, double textSize, const AttributedText& body);
    void clear();

private:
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
