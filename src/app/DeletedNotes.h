#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace pellora {

class ModelContext;
class Note;

// Deleted Notes as one main window keeps it: moving a note there with the undo notice, undoing,
// restoring, deleting for good (one note, every one, or those deleted more than 30 days ago) and
// the sentences that ask first. Notes are found by id through the window's lookup, so a note
// removed meanwhile is simply not found. What the window shows selected is the window's own: it
// lets go of a note before handing it here.
//
// Lives on the GUI thread, like the store's main context it works on.
class DeletedNotes : public QObject {
    Q_OBJECT
public:
    static constexpr int undoNoticeMilliseconds = 8000;
    static constexpr int keptDays = 30;

    using Find = std::function<Note*(const QString& id)>;
    // Saves the context and tells the window its notes changed.
    using Save = std::function<void()>;

    DeletedNotes(ModelContext& context, Find find, Save save, QObject* parent = nullptr);

    // Tests shorten the wait; 0 hides the notice on the next event-loop turn.
    void setUndoNoticeInterval(int milliseconds);

    // Every note in Deleted Notes (sub-notes included), newest edit first.
    std::vector<Note*> notes() const;
    int count() const;

    // Moves the note and its sub-notes to Deleted Notes and shows the undo notice for it; a newer
    // deletion gets its own full wait, the older one stays in Deleted Notes.
    void moveHere(Note& note);
    // The note of the undo notice; none while it is hidden.
    const std::optional<QString>& recentlyDeletedId() const { return m_recentlyDeletedId; }
    QString undoNoticeText() const;
    // Brings back the note of the undo notice and the sub-notes that went with it, and hides the
    // notice. The note brought back; null when there was none.
    Note* undo();
    void restore(const QString& id);
    void deleteForGood(Note& note);
    void deleteAll();
    // Notes deleted more than keptDays before `now` go for good; the context's autosave writes it.
    void purgeExpired(const QDateTime& now);

    // The undo notice goes with its note: when one of these notes, or a note one of them holds
    // directly, is its note; when the note with this id is gone; before every note is deleted.
    void forget(const std::vector<Note*>& notes);
    void forget(const QString& id);
    void hideUndoNotice();

    QString emptyTrashMessage() const;
    QString permanentDeleteMessage(const QString& id) const;

signals:
    void undoNoticeChanged();

private:
    ModelContext& m_context;
    Find m_find;
    Save m_save;
    std::optional<QString> m_recentlyDeletedId;
    QTimer m_undoTimer;
};

} // namespace pellora
