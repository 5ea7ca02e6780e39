/*
 * Moves notes into and out of soft deletion and removes them for good, while keeping at most one
 * undo notice. The notice is the id in m_recentlyDeletedId together with a single-shot timer:
 * moveHere sets both, and the timeout, undo or hideUndoNotice clears the id and emits
 * undoNoticeChanged. Permanent deletion calls forget first, while the notes can still be read, and
 * only then deletes the records.
 */
#include "app/DeletedNotes.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/notelist/NoteListOrder.h"

#include <QStringList>

#include <algorithm>

namespace pellora {

DeletedNotes::DeletedNotes(ModelContext& context, Find find, Save save, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_find(std::move(find))
    , m_save(std::move(save))
{
    m_undoTimer.setSingleShot(true);
    m_undoTimer.setInterval(undoNoticeMilliseconds);
    connect(&m_undoTimer, &QTimer::timeout, this, [this] {
        // The signal goes out only if there was still a notice to hide.
        if (!m_recentlyDeletedId)
            return;
        m_recentlyDeletedId.reset();
        emit undoNoticeChanged();
    });
}

void DeletedNotes::setUndoNoticeInterval(int milliseconds)
{
    // On a running timer this starts the wait afresh, so a notice already on show gets the whole
    // new interval.
    m_undoTimer.setInterval(milliseconds);
}

std::vector<Note*> DeletedNotes::notes() const
{
    return sortNotes(m_context.fetch<Note>([](const Note& note) { return note.isSoftDeleted(); }),
                     NoteSortOrder::edited);
}

int DeletedNotes::count() const
{
    return int(m_context.fetchCount<Note>([](const Note& note) { return note.isSoftDeleted(); }));
}

void DeletedNotes::moveHere(Note& note)
{
    // Copied first, so the note is not read again once the save callback has run.
    const QString id = note.id();
    note.softDelete();
    m_save();
    m_recentlyDeletedId = id;
    emit undoNoticeChanged();
    // start() restarts a running timer: with deletions at 0 s and 5 s, the notice hides at 13 s,
    // not at 8 s.
    m_undoTimer.start();
}

QString DeletedNotes::undoNoticeText() const
{
    // Looked up on each call, so the text is empty when the note has gone meanwhile, even if the
    // id is still set.
    const Note* deleted = m_recentlyDeletedId ? m_find(*m_recentlyDeletedId) : nullptr;
    if (deleted == nullptr)
        return {};
    return deleted->childNotes().empty() ? QStringLiteral("Note deleted") : QStringLiteral("Note and sub-notes deleted");
}

Note* DeletedNotes::undo()
{
    m_undoTimer.stop();
    if (!m_recentlyDeletedId)
        return nullptr;
    Note* deleted = m_find(*m_recentlyDeletedId);
    if (deleted != nullptr) {
        deleted->restore();
        for (Note* child : deleted->childNotes())
            if (child->isSoftDeleted())
                child->restore();
        m_save();
    }
    // Cleared even when the note was not found. The signal follows the save, so listeners see the
    // note already restored.
    m_recentlyDeletedId.reset();
    emit undoNoticeChanged();
    return deleted;
}

void DeletedNotes::restore(const QString& id)
{
    Note* target = m_find(id);
    if (target == nullptr)
        return;
    target->restore();
    m_save();
}

void DeletedNotes::deleteForGood(Note& note)
{
    // Must come before deleteRecord, since forget reads the note's id and its sub-notes.
    forget({&note});
    m_context.deleteRecord(&note);
    m_save();
}

void DeletedNotes::deleteAll()
{
    const std::vector<Note*> deleted = notes();
    forget(deleted);
    // By id: deleting a parent already took its sub-notes with it, and they must not be deleted
    // a second time. One save writes them all in one transaction.
    QStringList ids;
    for (const Note* item : deleted)
        ids << item->id();
    // With parent P and sub-note C both listed, deleting P takes C along; the lookup of C then
    // gives null and it is skipped.
    for (const QString& id : ids)
        if (Note* item = m_find(id))
            m_context.deleteRecord(item);
    m_save();
}

void DeletedNotes::purgeExpired(const QDateTime& now)
{
    // For 31 March the cutoff is 1 March at the same time. The comparison below is strict, so a
    // note deleted exactly 30 days ago is still kept.
    const QDateTime cutoff = now.addDays(-keptDays);
    if (!cutoff.isValid())
        return;
    // By id: a parent's deletion takes its expired sub-notes along.
    QStringList expired;
    // A note without a valid deletion date is never treated as expired.
    for (const Note* item : notes())
        if (item->deletedAt() && item->deletedAt()->isValid() && *item->deletedAt() < cutoff)
            expired << item->id();
    for (const QString& id : expired) {
        Note* item = m_find(id);
        if (item == nullptr)
            continue;
        forget({item});
        m_context.deleteRecord(item);
    }
}

void DeletedNotes::forget(const std::vector<Note*>& notes)
{
    if (!m_recentlyDeletedId)
        return;
    for (const Note* candidate : notes) {
        // Sub-notes count as well, because deleting their parent takes them along and undo would
        // find nothing.
        const bool hit = candidate->id() == *m_recentlyDeletedId
            || std::any_of(candidate->childNotes().begin(), candidate->childNotes().end(),
                           [this](const Note* child) { return child->id() == *m_recentlyDeletedId; });
        if (hit) {
            hideUndoNotice();
            return;
        }
    }
}

void DeletedNotes::forget(const QString& id)
{
    // An unset optional equals no string, so nothing happens while no notice is shown, even for an
    // empty id.
    if (m_recentlyDeletedId == id)
        hideUndoNotice();
}

void DeletedNotes::hideUndoNotice()
{
    m_undoTimer.stop();
    if (!m_recentlyDeletedId)
        return;
    m_recentlyDeletedId.reset();
    emit undoNoticeChanged();
}

QString DeletedNotes::emptyTrashMessage() const
{
    const int deleted = count();
    // A count of 1 gives "1 deleted note", while 0 and 3 give "0 deleted notes" and "3 deleted
    // notes".
    return QStringLiteral("%1 deleted note%2 will be removed from all your devices. This can't be undone.")
        .arg(deleted)
        .arg(deleted == 1 ? QString() : QStringLiteral("s"));
}

QString DeletedNotes::permanentDeleteMessage(const QString& id) const
{
    const Note* target = m_find(id);
    // A note that is no longer found leaves the quotes empty.
    return QStringLiteral("\"%1\" will be deleted from all your devices. This can't be undone.")
        .arg(target != nullptr ? target->displayTitle() : QString());
}

} // namespace pellora
