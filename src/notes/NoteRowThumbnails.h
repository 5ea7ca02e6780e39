#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace pellora {

class Note;

// The decoded thumbnails of the note-list rows, keyed by photo id. Thumbnail bytes come from
// outside (an imported archive may hold any image): a thumbnail is decoded on a worker, one at a
// time, within the image bound and no larger than a row shows one, never during a paint; the rows
// draw it once `decoded` says it came. A decoded thumbnail is then taken from here; the least
// recently used ones go when the decoded images would exceed the byte limit. A thumbnail that is
// no image, or beyond the bound, is remembered as such and never decoded again. A photo's
// thumbnail bytes are written once, so an entry stays valid for the photo's life. GUI thread only.
class NoteRowThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype defaultByteLimit = 24 * 1024 * 1024;
    // Both sides of a decoded thumbnail are within this (a row shows at most a few times 40
    // points of it; the app stores thumbnails of 200).
    static constexpr int decodedSide = 256;

    explicit NoteRowThumbnails(qsizetype byteLimit = defaultByteLimit, QObject* parent = nullptr);
    ~NoteRowThumbnails() override;

    // The one cache the rows share (the application's child).
    static NoteRowThumbnails& shared();

    // The thumbnail of the row's photo (NoteRowContent::thumbnailPhoto) once decoded; none without
    // a photo, while it is being decoded (it is asked for then), or when its bytes are missing,
    // no image or beyond the bound.
    std::optional<QImage> thumbnailImage(const Note& note);
    // Whether the row shows a thumbnail: it has one decoded or being decoded.
    bool hasThumbnail(const Note& note) const;

    qsizetype cachedBytes() const { return m_cache.totalCost(); }
    qsizetype cachedCount() const { return m_cache.count(); }
    // How many thumbnails were decoded so far (tests check that a second look-up decodes none).
    int decodeCount() const { return m_decodes; }
    // Decodes asked for and not yet come.
    qsizetype pendingCount() const { return m_pending.size(); }

signals:
    // Thumbnails came from the worker; `someFailed`: one of them is no image after all, so its row
    // shows none (rows change their layout, not only their pixels).
    void decoded(bool someFailed);

private:
    void take(const QString& photoId, const std::optional<QImage>& image);

    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QThreadPool m_worker;
    int m_decodes = 0;
};

} // namespace pellora
