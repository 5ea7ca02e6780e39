#pragma once

#include "store/notelist/NoteSortOrder.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace pellora {

class MainWindowModel;
class Note;
class NoteListSearch;
struct NoteRowInputs;

// How long ago `then` was, as the Deleted Notes rows say it: "just now", "5 minutes ago",
// "1 hour ago", "3 days ago".
QString timeSince(const QDateTime& then, const QDateTime& now);

// The note list of a main window as an item model over the window model's notes: section
// headers at the top level, the notes of each section under them and a parent's active sub-notes
// under the parent (In Deleted Notes: the notes alone, no sections). It follows the window model
// by row insertions, removals and moves, so the view keeps its selection, scroll position and
// expansions while notes come and go or a search narrows the list; only a wholesale reorder (a
// new sort order) resets it. Only rows whose own content changed (their note was edited, their
// sub-notes came or went) are signalled as changed: a view measures each signalled row again, and
// measuring 10,000 rows per keystroke is what made typing in the search field lag. What changes
// every row's texts at once (the search text, the date shown) is signalled as a layout change,
// after which a view measures only the rows it shows. A search over many notes runs on a worker
// (`NoteListSearch`): meanwhile the rows stay as they were, and the latest search's result is
// applied as any other change of rows.
class NoteListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        NoteIdRole = Qt::UserRole + 1, // QString; empty for a section header
        IsSectionRole,                 // bool
        PreviewRole,                   // one line under the title (or the search snippet)
        DateTextRole,                  // the row's date as the list shows it
        ColorRole,                     // the note's colour, "#rrggbb"
        ChildCountRole,                // active sub-notes shown under a parent row
        PinnedRole,
        StarredRole,
        DepthRole,                     // 0 for top-level notes, 1 for sub-notes
        RowInputsRole,                 // NoteRowInputs: what the row painter reads; none for a section
    };

    explicit NoteListModel(MainWindowModel& window, QObject* parent = nullptr);
    ~NoteListModel() override;

    // Brings the rows up to the window model's current list (also done on its contentChanged);
    // for a search over many notes, once the search's result comes back.
    void sync();
    // The search text the rows were found by; empty when they are not a search's result.
    const QString& shownSearchText() const { return m_shownSearchText; }
    // Tests set how the search runs.
    NoteListSearch& search() { return *m_search; }

    // The index of a note's row; invalid when the list does not show it.
    QModelIndex indexOfNote(const QString& noteId) const;
    // Number of resets so far: tests check that an edit or a keystroke does not reset.
    int resetCount() const { return m_resets; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    struct Node;
    struct Target;

signals:
    // The rows were brought up to date (by a sync, or a search's result).
    void rowsSynced();

private:
    void showRows(const std::vector<Note*>& notes, const QString& searchText);
    std::vector<Target> targetRows(const std::vector<Note*>& notes) const;
    void syncChildren(Node& node, const QModelIndex& nodeIndex, std::vector<Target>& target);
    bool needsReset(const Node& node, const std::vector<Target>& target) const;
    std::unique_ptr<Node> build(Target&& wanted, Node* parent);
    NoteRowInputs rowInputs(const Node& node) const;
    QModelIndex indexOf(const Node* node) const;
    Node* nodeOf(const QModelIndex& index) const;

    void noteRecordChanged(const Note* note);
    // The texts a search looks through changed: the copies go, and a search shown or running
    // is searched again.
    void searchedTextsChanged();

    MainWindowModel& m_window;
    NoteListSearch* m_search; // a child
    QTimer m_searchRestart;
    NoteSortOrder m_searchedOrder = NoteSortOrder::edited; // of the notes handed to the search or made ahead
    std::unique_ptr<Node> m_root;
    int m_resets = 0;
    // Notes edited since the last sync (keyed as the rows are), and whether everything changed.
    QSet<quintptr> m_editedNotes;
    bool m_everythingEdited = false;
    // What every row's texts depend on, as of the rows shown.
    QString m_shownSearchText;
    bool m_shownCreatedDates = false;
    // Row revisions (NoteRowInputs::revision): the last handed out, and the one every row took
    // when all their texts changed at once.
    quint64 m_revisions = 0;
    quint64 m_everyRowRevision = 0;

};

} // namespace pellora
