#pragma once

#include <QCache>
#include <QImage>
#include <QString>

#include <optional>

namespace pellora {

class Note;

// The decoded thumbnails of the note-list rows, keyed by photo id. A thumbnail is decoded once
// and then taken from here; the least recently used ones go when the decoded images would
// exceed the byte limit. A photo's thumbnail bytes are written once, so an entry stays valid for
// the photo's life. GUI thread only.
class NoteRowThumbnails {
public:
    static constexpr qsizetype defaultByteLimit = 24 * 1024 * 1024;

    explicit NoteRowThumbnails(qsizetype byteLimit = defaultByteLimit);

    // The one cache the rows share.
    static NoteRowThumbnails& shared();

    // The thumbnail of the row's photo (NoteRowContent::thumbnailPhoto); none without a photo,
    // or when its thumbnail bytes are missing or no image (nothing is cached then).
    std::optional<QImage> thumbnailImage(const Note& note);

    qsizetype cachedBytes() const { return m_cache.totalCost(); }
    qsizetype cachedCount() const { return m_cache.count(); }
    // How many thumbnails were decoded so far (tests check that a second look-up decodes none).
    int decodeCount() const { return m_decodes; }

private:
    QCache<QString, QImage> m_cache;
    int m_decodes = 0;
};

} // namespace pellora
