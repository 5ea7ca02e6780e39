#pragma once

#include "app/DeletedNotes.h"
#include "app/MainWindowActions.h"
#include "app/SearchIndexSchedule.h"
#include "app/SidebarItem.h"
#include "photos/PreparedPhoto.h"
#include "store/NoteType.h"
#include "store/notelist/NoteGrouping.h"
#include "store/notelist/NoteSection.h"
#include "store/notelist/NoteSortOrder.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellora {

class ModelContext;
class Note;
class NotificationCenter;
class Record;
class Settings;

// One tag of the sidebar with the number of active notes carrying it.
struct TagCount {
    QString name;
    int count = 0;
    friend bool operator==(const TagCount&, const TagCount&) = default;
};

// The state and the rules of one main window, without widgets: which sidebar item and note are
// selected, the search, what the note list shows and in which sections, creating and opening
// notes, the tidying of old blank notes and the actions published for the menus. Deleted Notes
// with its undo notice (DeletedNotes) and the desktop-search re-index (SearchIndexSchedule) are
// rooms of their own that this one owns and speaks for. Notes are held by id, never by pointer,
// so a note removed meanwhile is simply not found.
//
// Lives on the GUI thread, like the store's main context it works on.
class MainWindowModel : public QObject {
    Q_OBJECT
public:
    static constexpr int undoNoticeMilliseconds = DeletedNotes::undoNoticeMilliseconds;
    static constexpr int reindexDelayMilliseconds = SearchIndexSchedule::delayMilliseconds;

    using Clock = std::function<QDateTime()>;

    // `now` defaults to the system clock in local time.
    MainWindowModel(ModelContext& context, Settings& settings, NotificationCenter& notifications,
                    Clock now = {}, QObject* parent = nullptr);
    ~MainWindowModel() override;

    // Tests shorten the waits; 0 fires on the next event-loop turn.
    void setUndoNoticeInterval(int milliseconds);
    void setReindexDelay(int milliseconds);

    // Spoken by screen readers ("Note deleted. …"); set by the window.
    void setAnnouncer(std::function<void(const QString&)> announce) { m_announce = std::move(announce); }
    // Desktop-search re-index of the active notes; none: nothing is indexed.
    void setReindexer(SearchIndexSchedule::Reindexer reindex) { m_searchIndex.setReindexer(std::move(reindex)); }
    // Whether a voice note is running and how to start or stop one; none: no voice notes yet.
    void setVoiceNoteHooks(std::function<bool()> isActive, std::function<void()> toggle);
    // Asked by "Delete Note" first: true when it deleted to the start of a line in an editable
    // text instead (the note then stays).
    void setDeleteInTextHook(std::function<bool()> deleteInText) { m_deleteInText = std::move(deleteInText); }

    ModelContext& context() const { return m_context; }

    // ---- the notes ----
    // Not in Deleted Notes, newest edit first.
    std::vector<Note*> activeNotes() const;
    // In Deleted Notes (sub-notes included), newest edit first.
    std::vector<Note*> deletedNotes() const { return m_deleted.notes(); }
    Note* note(const QString& id) const;

    // ---- window state ----
    const std::optional<SidebarItem>& selectedSidebarItem() const { return m_sidebarItem; }
    // Persists the choice under "sidebarSelection" and drops a selected note the list no longer shows.
    void setSelectedSidebarItem(const std::optional<SidebarItem>& item);
    const std::optional<QString>& selectedNoteId() const { return m_selectedNoteId; }
    Note* selectedNote() const;
    void setSelectedNoteId(const std::optional<QString>& id);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearching() const { return !m_searchText.isEmpty(); }
    const QSet<QString>& expandedNotes() const { return m_expandedNotes; }
    void setExpanded(const QString& noteId, bool expanded);
    const std::optional<QString>& freshNoteId() const { return m_freshNoteId; }
    bool isNotesListVisible() const { return m_notesListVisible; }
    void setNotesListVisible(bool visible);
    NoteSortOrder sortOrder() const;
    void setSortOrder(NoteSortOrder order);
    NoteGrouping grouping() const;
    void setGrouping(NoteGrouping grouping);

    // ---- what the columns show ----
    // The notes of the list for the current state: Deleted Notes, the search results or the
    // top-level notes of the sidebar item.
    std::vector<Note*> filteredNotes() const;
    // Whether filteredNotes() looks through the notes' texts: a search text that is not blank,
    // outside Deleted Notes.
    bool searchFiltersList() const;
    // The notes such a search looks through, in the list's order: every active note, sub-notes too.
    std::vector<Note*> searchedNotes() const;
    std::vector<NoteSection> listSections(const std::vector<Note*>& notes) const;
    // Tags of the active notes (sub-notes count), by the user's locale ignoring case.
    std::vector<TagCount> tagCounts() const;
    // Every note in Deleted Notes, sub-notes included.
    int deletedCount() const { return m_deleted.count(); }
    QString sectionTitle() const;
    QString noteTitle() const;
    // "There are no notes in this section yet." or "Write your first note to get started."
    QString emptySectionDescription() const;
    // Whether a parent row shows its sub-notes as a disclosure (not while searching).
    bool showsSubNotes(const Note& note) const;

    // ---- creating and opening ----
    // A new empty note ready for typing; under `parentId` it takes the parent's colour and tags.
    // Refused (none) for a parent that is in Deleted Notes or gone: no list would show the child.
    std::optional<QString> createNote(NoteType type, const std::optional<QString>& parentId = std::nullopt);
    // Opens an active note by id (search cleared, All Notes); false when there is none.
    bool selectNote(const QString& id);
    // Stores a note made in the new-note sheet: inserted, selected, its passages built, the
    // images attached as its photos (through the photo attacher), saved. The search text, the
    // sidebar item and the fresh note stay as they are. Returns the note's id.
    QString saveNewNote(std::unique_ptr<Note> note, const QList<PreparedPhoto>& images);
    // Attaches picked images to a note as photos and starts their text recognition; set by the
    // window. Without one the images are not attached.
    void setPhotoAttacher(std::function<void(Note&, const QList<PreparedPhoto>&)> attach) { m_attachPhotos = std::move(attach); }
    // The tags the new-note sheet suggests: those of the active notes, by the user's locale
    // ignoring case.
    QStringList existingTagNames() const;

    // ---- deleting and restoring ----
    // Moves the note and its sub-notes to Deleted Notes with the undo notice; a blank note is
    // deleted for good without one. A note already in Deleted Notes is left as it is: there it is
    // only restored, or deleted for good through permanentlyDelete after its confirmation.
    void deleteNote(const QString& id);
    void deleteSelectedNote();
    void undoDelete();
    // The note of the undo notice; none while it is hidden.
    const std::optional<QString>& recentlyDeletedId() const { return m_deleted.recentlyDeletedId(); }
    QString undoNoticeText() const { return m_deleted.undoNoticeText(); }
    void restoreNote(const QString& id) { m_deleted.restore(id); }
    void permanentlyDelete(const QString& id);
    void emptyTrash();
    // The note pane left the note: a blank one is removed.
    void discardIfBlank(const QString& id);
    QString emptyTrashMessage() const { return m_deleted.emptyTrashMessage(); }
    QString permanentDeleteMessage(const QString& id) const { return m_deleted.permanentDeleteMessage(id); }

    // ---- pin, star ----
    enum class Flag { pinned, starred };
    // Flips the flag; updatedAt stays and the store's autosave writes it.
    void toggleFlag(const QString& id, Flag flag);

    // ---- coming into view ----
    // Purges old deleted notes, removes old blank notes, restores the sidebar selection.
    void onAppear();
    void purgeExpiredDeletedNotes() { m_deleted.purgeExpired(now()); }
    void removeBlankNotes();
    void restoreSidebarSelection();
    // Drops the selection and the undo candidate before every note is deleted.
    void willDeleteAllNotes();

    // The window was brought to the front: requests for a new note now go to it.
    void markActive();

    // ---- saving ----
    // Why saving fails, in the user's words; empty while saves succeed.
    const QString& saveFailureMessage() const { return m_saveFailure; }
    // True while saves are refused because the notes file was replaced or removed since it was
    // opened: the window then offers to save the kept changes into the file now at its place.
    bool offersSaveIntoFileNow() const;
    // Saves the kept changes into the file now at the store's place (ModelContext::saveIntoFileNowAtPath);
    // a refusal shows as a new save failure.
    void saveIntoFileNow();

    // ---- menus ----
    MainWindowActions makeActions();

    // The key of the re-index wait: a change of it restarts the 3-second wait.
    QString spotlightTaskId() const { return m_searchIndex.taskId(); }

signals:
    // The notes, the sidebar item, the search, sort, grouping or expansions changed: what the
    // list, the sidebar and the titles show may differ.
    void contentChanged();
    // The store's notes changed (not only the window's view of them): counts and tags may differ.
    void notesChanged();
    void selectionChanged();
    void sidebarItemChanged();
    void undoNoticeChanged();
    void notesListVisibilityChanged();
    void saveFailureChanged();
    // The window should come to the front (a note was opened from elsewhere).
    void activationRequested();

private:
    bool handlesCreationRequests() const;
    // Whether the sidebar item (not a search, not Deleted Notes) lists the note as a row of its own.
    bool sidebarItemKeeps(const Note& note) const;
    // Whether filteredNotes() holds the note, asked of the note alone.
    bool listsNote(const Note& note) const;
    void scheduleContentChanged();
    void onRecordDeleted(Record* record);
    void clearSelectionIf(const Note& note, bool orDirectChild);
    void deselectIfHidden();
    void saveNow();
    void announce(const QString& text);
    QDateTime now() const;

    ModelContext& m_context;
    Settings& m_settings;
    Clock m_now;
    std::function<void(const QString&)> m_announce;
    std::function<bool()> m_isVoiceActive;
    std::function<void()> m_toggleVoice;
    std::function<bool()> m_deleteInText;
    std::function<void(Note&, const QList<PreparedPhoto>&)> m_attachPhotos;

    std::optional<SidebarItem> m_sidebarItem = SidebarItem::allNotes();
    std::optional<QString> m_selectedNoteId;
    QString m_searchText;
    QSet<QString> m_expandedNotes;
    std::optional<QString> m_freshNoteId;
    bool m_notesListVisible = true;
    QString m_saveFailure;

    QTimer m_contentTimer;
    // The note note() found last.
    mutable QPointer<Note> m_lastFound;
    // activeNotes() until a note comes, goes or changes: a sidebar switch or a keystroke sorts
    // nothing again.
    mutable std::optional<std::vector<Note*>> m_activeNotes;
    DeletedNotes m_deleted;
    SearchIndexSchedule m_searchIndex;
};

} // namespace pellora
