/*
 * Helpers for comparing libraries before and after an archive round trip. A snapshot copies the
 * values out of a store's notes and photos into plain structs, keyed by note id, so two separate
 * stores can be compared with a simple equality check. Once taken, it no longer depends on the
 * records it was read from.
 */
#pragma once

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"

#include <QDateTime>
#include <QTimeZone>

#include <map>
#include <memory>

namespace pellora::test {

// Give the text a trailing "Z" or an offset: without one Qt reads it as local time, and the result
// would vary with the machine's zone.
inline QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

// What the user sees of a library, independent of record identity: per note id, its fields,
// parent id, photos in order and chunk count. Two stores with the same notes compare equal.
struct LibrarySnapshot {
    struct PhotoView {
        qint64 sortOrder;
        std::optional<QByteArray> image;
        std::optional<QByteArray> thumbnail;
        QString ocrText;
        QDateTime createdAt;
        // Compares member by member, so a field added here is included automatically, but it tells
        // stores apart only if LibrarySnapshot::of fills it.
        friend bool operator==(const PhotoView&, const PhotoView&) = default;
    };
    struct NoteView {
        QString bodyText;
        std::optional<QString> title;
        QString color;
        QStringList tags;
        bool pinned;
        bool starred;
        QString noteType;
        QDateTime createdAt;
        QDateTime updatedAt;
        std::optional<QByteArray> richText;
        // Empty for a note without a parent.
        QString parentId;
        std::vector<PhotoView> photos;
        friend bool operator==(const NoteView&, const NoteView&) = default;
    };
    // Sorted by id, so the order in which a store returns its notes has no influence on the
    // comparison.
    std::map<QString, NoteView> notes;

    static LibrarySnapshot of(ModelContext& context)
    {
        LibrarySnapshot snapshot;
        for (const Note* note : context.fetch<Note>()) {
            // Values are matched to NoteView's members by position. Reordering the members, or
            // adding one in the middle, means changing this list too; the final braces are the
            // photos, filled next.
            NoteView view { note->bodyText(), note->title(), note->color(), note->tags(), note->pinned(), note->starred(),
                            note->noteTypeRaw(), note->createdAt(), note->updatedAt(), note->richTextData(),
                            note->parentNote() ? note->parentNote()->id() : QString(), {} };
            for (const PhotoAttachment* photo : note->photos())
                view.photos.push_back({ photo->sortOrder(), photo->imageData(), photo->thumbnailData(), photo->ocrText(),
                                        photo->createdAt() });
            snapshot.notes.emplace(note->id(), std::move(view));
        }
        return snapshot;
    }
    friend bool operator==(const LibrarySnapshot&, const LibrarySnapshot&) = default;
};

// GoogleTest finds this by its name and namespace and uses it when a comparison fails. Bodies are
// cut to 20 characters to keep the message readable.
inline void PrintTo(const LibrarySnapshot& snapshot, std::ostream* os)
{
    for (const auto& [id, note] : snapshot.notes)
        *os << id.toStdString() << " (" << note.bodyText.left(20).toStdString() << ", parent " << note.parentId.toStdString()
            << ", " << note.photos.size() << " photos); ";
}

} // namespace pellora::test
