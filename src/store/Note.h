#pragma once

#include "store/NoteType.h"
#include "store/Record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellora {

class Chunk;
class PhotoAttachment;

// One sticky note or one set of meeting minutes. None of the operations here saves the store:
// the caller saves the main context when its change is complete.
class Note final : public Record {
    Q_OBJECT
public:
    static constexpr RecordType staticRecordType = RecordType::Note;
    static const EntityDescription& entityDescription();
    const EntityDescription& entity() const override;

    static inline const QString defaultColor = QStringLiteral("#fef08a");

    // The designated initialiser: a new note with a fresh id, created and updated now, not yet in
    // any context.
    explicit Note(const QString& bodyText = {}, const std::optional<QString>& title = std::nullopt,
                  const QString& color = defaultColor, const QStringList& tags = {}, bool pinned = false,
                  bool starred = false, NoteType noteType = NoteType::sticky);
    ~Note() override;

    // ---- persisted properties (names as stored) ----
    const QString& id() const { return m_id; }
    void setId(const QString& id);
    const QString& bodyText() const { return m_bodyText; }
    void setBodyText(const QString& bodyText);
    const std::optional<QString>& title() const { return m_title; }
    void setTitle(const std::optional<QString>& title);
    const QString& color() const { return m_color; }
    void setColor(const QString& color);
    const QString& tagsRaw() const { return m_tagsRaw; }
    void setTagsRaw(const QString& tagsRaw);
    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);
    bool starred() const { return m_starred; }
    void setStarred(bool starred);
    const QString& noteTypeRaw() const { return m_noteTypeRaw; }
    void setNoteTypeRaw(const QString& noteTypeRaw);
    const QDateTime& createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime& createdAt);
    const QDateTime& updatedAt() const { return m_updatedAt; }
    void setUpdatedAt(const QDateTime& updatedAt);
    // The body as rich text, kept outside the main record and read from the store on first use.
    const std::optional<QByteArray>& richTextData() const;
    // The same for a caller that writes or exports the body: tells a body that could not be read
    // (the store's sentence) from no rich body.
    LargeValueRead readRichTextData() const;
    // The rich text for a caller that must not wait on a large read (Record::largeValueAccess);
    // what its reader brings goes back through keepReadRichTextData.
    LargeValueAccess richTextDataAccess(qint64 readHereUpTo) const;
    void keepReadRichTextData(quint64 version, std::optional<QByteArray> data) const;
    void setRichTextData(const std::optional<QByteArray>& data);
    bool isSoftDeleted() const { return m_isSoftDeleted; }
    void setIsSoftDeleted(bool isSoftDeleted);
    const std::optional<QDateTime>& deletedAt() const { return m_deletedAt; }
    void setDeletedAt(const std::optional<QDateTime>& deletedAt);

    // ---- relationships ----
    Note* parentNote() const { return m_parentNote; }
    // Who rules out a cycle when a parent is set: this note, by walking the new parent's
    // ancestors (a cost of the depth per link), or a caller that has checked a whole set of new
    // links at once in linear time (an import of many notes).
    enum class CycleCheck { walkAncestors, checkedByCaller };
    // Re-parents without touching colour, tags or updatedAt. Refused (false, nothing changes) when
    // `parent` is this note or one of its descendants: that would make a cycle.
    bool setParentNote(Note* parent, CycleCheck check = CycleCheck::walkAncestors);
    const std::vector<Note*>& childNotes() const { return m_childNotes; }
    const std::vector<Chunk*>& chunks() const { return m_chunks; }
    const std::vector<PhotoAttachment*>& photos() const { return m_photos; }

    // ---- derived values ----
    // The title, or the first non-empty body line cut to 50 characters.
    QString displayTitle() const;
    // The same rule from a copy of the title and body text, on any thread.
    static QString displayTitleOf(const std::optional<QString>& title, const QString& bodyText);
    // The text under the title in rows: at most 200 characters.
    QString preview() const;
    // (done, total) of the body's checkboxes, none when it has none: counted once per body, not
    // at every paint of the note's row (a long body takes milliseconds to count).
    std::optional<std::pair<qsizetype, qsizetype>> checklistCounts() const;
    // The decoded tag list (empty when tagsRaw is not a JSON array of strings).
    QStringList tags() const;
    // Stores the list as compact JSON in tagsRaw ("[]" when it cannot be encoded).
    void setTags(const QStringList& tags);
    int activeChildCount() const;
    // Sub-notes not in Deleted Notes, most recently updated first (stable).
    std::vector<Note*> activeChildren() const;
    int photoCount() const;

    // True when `candidate` is this note or lies below it (cycle-safe).
    bool isSelfOrDescendant(const Note* candidate) const;

    // ---- operations ----
    // Moves this note and every note below it to Deleted Notes.
    void softDelete();
    // Takes this note (alone) out of Deleted Notes; detaches it from a parent that is still there.
    void restore();
    // Re-parents (none: top level); under a parent the note takes the parent's colour and tags.
    // Refused (false, nothing changes) when `newParent` is this note or one of its descendants.
    bool move(Note* newParent);

private:
    struct LoadingTag { };
    explicit Note(LoadingTag);

    QString m_id;
    QString m_bodyText;
    std::optional<QString> m_title;
    QString m_color = defaultColor;
    QString m_tagsRaw = QStringLiteral("[]");
    bool m_pinned = false;
    bool m_starred = false;
    QString m_noteTypeRaw = QStringLiteral("sticky");
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    mutable LargeValueSlot m_richTextData;
    Note* m_parentNote = nullptr;
    std::vector<Note*> m_childNotes;
    bool m_isSoftDeleted = false;
    std::optional<QDateTime> m_deletedAt;
    std::vector<Chunk*> m_chunks;
    std::vector<PhotoAttachment*> m_photos;

    // Not persisted, never observed: (raw text, decoded list), filled by tags().
    mutable std::optional<std::pair<QString, QStringList>> m_decodedTagsCache;
    // Not persisted, never observed: (body, its checklist counts), filled by checklistCounts().
    // The body is a shared copy: while it is held, the same data means the same body.
    mutable std::optional<std::pair<QString, std::optional<std::pair<qsizetype, qsizetype>>>> m_checklistCache;

    friend class Chunk;
    friend class PhotoAttachment;
};

} // namespace pellora
