#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace pellora {

class MainWindowModel;
class NoteListModel;
class NoteRowDelegate;
class UndoNotice;

// The second column of the main window: the note list in sections (or Deleted Notes with its
// Empty Trash bar), the empty state that fits when there is nothing to list, and the undo notice
// at the bottom. Selection, expansions and deletions go through the window model.
class NoteListColumn : public QWidget {
    Q_OBJECT
public:
    NoteListColumn(MainWindowModel& window, QWidget* parent = nullptr);

    QTreeView* listView() const { return m_list; }
    QTreeView* deletedView() const { return m_deletedList; }
    NoteListModel* model() const { return m_model; }
    UndoNotice* undoNotice() const { return m_notice; }
    QPushButton* emptyTrashButton() const { return m_emptyTrash; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptyDescription() const { return m_emptyDescription; }
    QPushButton* emptyNewNoteButton() const { return m_emptyNewNote; }

    // Row scale from the note text size: size / 15, at least 1.
    void setScale(double scale);

    // Asks the "Delete Permanently" confirmation for a note in Deleted Notes (its row menu, and
    // the Delete key there).
    void askToDeletePermanently(const QString& noteId);
    // The confirmations; public so that tests can answer them without a dialog.
    void confirmEmptyTrash();
    void confirmPermanentDelete(const QString& noteId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void applyExpansions();
    void showSelection();
    void showContextMenu(QTreeView* view, const QPoint& position);

    MainWindowModel& m_window;
    NoteListModel* m_model = nullptr;
    NoteRowDelegate* m_delegate = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTreeView* m_list = nullptr;
    QWidget* m_deletedPage = nullptr;
    QTreeView* m_deletedList = nullptr;
    QPushButton* m_emptyTrash = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDescription = nullptr;
    QPushButton* m_emptyNewNote = nullptr;
    UndoNotice* m_notice = nullptr;
    bool m_syncingSelection = false;
    // The guard's release is queued once however many row changes a sync signals.
    bool m_releaseQueued = false;
};

} // namespace pellora
