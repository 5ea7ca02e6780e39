#pragma once

#include "store/AnnotationKind.h"
#include "store/Record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace pellora {

class ChunkAnnotation;
class Note;
class PhotoAttachment;

// One searchable passage of a note's body text or of a photo's recognised text. Offsets count
// characters as the user sees them (grapheme clusters). A chunk is not changed after creation:
// when its source text changes, the source's chunks are deleted and new ones made.
class Chunk final : public Record {
    Q_OBJECT
public:
    static constexpr RecordType staticRecordType = RecordType::Chunk;
    static const EntityDescription& entityDescription();
    const EntityDescription& entity() const override;

    // A new chunk with a fresh id, created now, not yet in any context. A chunk of photo text
    // gets both the photo and the photo's note.
    Chunk(qint64 chunkIndex, const QString& text, qint64 startChar, qint64 endChar, Note* note = nullptr,
          PhotoAttachment* photoAttachment = nullptr);
    ~Chunk() override;

    const QString& id() const { return m_id; }
    qint64 chunkIndex() const { return m_chunkIndex; }
    // Not read when the store opens: read from the store on first use (or ahead, on a worker).
    // A copy (sharing the chunk's characters), since releaseText() empties the chunk's own.
    QString text() const;
    // Lets the text go from memory when the store holds it unchanged; text() reads it again.
    // Texts already taken keep their characters.
    void releaseText() const;
    qint64 startChar() const { return m_startChar; }
    qint64 endChar() const { return m_endChar; }
    const QDateTime& createdAt() const { return m_createdAt; }

    Note* note() const { return m_note; }
    bool setNote(Note* note);
    PhotoAttachment* photoAttachment() const { return m_photoAttachment; }
    bool setPhotoAttachment(PhotoAttachment* photo);
    // In the order the store returns them.
    const std::vector<ChunkAnnotation*>& annotations() const { return m_annotations; }

    // The first annotation whose kind is `kind`; none when there is none.
    ChunkAnnotation* annotation(AnnotationKind kind) const;
    // The keywords annotation's payload as a list of strings; empty when there is no such
    // annotation or its payload is not a JSON array of strings only.
    QStringList keywords() const;

private:
    struct LoadingTag { };
    explicit Chunk(LoadingTag);

    QString m_id;
    qint64 m_chunkIndex = 0;
    mutable QString m_text;
    mutable bool m_textLoaded = true; // false for a stored chunk until its text is read
    qint64 m_startChar = 0;
    qint64 m_endChar = 0;
    QDateTime m_createdAt;
    Note* m_note = nullptr;
    PhotoAttachment* m_photoAttachment = nullptr;
    std::vector<ChunkAnnotation*> m_annotations;

    friend class ChunkAnnotation;
};

} // namespace pellora
