/*
 * Presents the window's notes to Qt views as a tree of sections, notes and sub-notes, changing as
 * few rows as it can. Record signals only mark notes as edited and drop the search's copies;
 * sync() then takes the notes from the window or from a search. Both ways end in showRows(), which
 * describes the wanted rows as Target values and compares them with the live Node tree. The tree
 * is then either rebuilt in one reset or altered step by step by syncChildren(). Indexes carry
 * Node pointers, so nodes must keep their addresses while their rows exist.
 */
#include "app/NoteListModel.h"

#include "app/MainWindowModel.h"
#include "app/NoteListSearch.h"
#include "notes/NoteRowContent.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/notelist/DayCalendar.h"
#include "store/notelist/NoteRowText.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace pellora {

namespace {
// Above this many rows out of order a level is rebuilt: moving rows one by one costs more.
constexpr int maxMovesPerLevel = 64;
// Above this many edited notes one layout change is signalled instead of a change per row: a
// view then measures only the rows it shows.
constexpr qsizetype maxRowsSignalledOneByOne = 64;

// Section ids as odd numbers: notes are keyed by their (aligned, even) addresses, so the two never
// meet, and comparing rows costs no string work. GUI thread only.
quintptr sectionKey(const QString& id)
{
    // Ids are never removed, so a section keeps its key for as long as the program runs. The first
    // id gets 0 * 2 + 1 = 1, the second 3, the third 5.
    static QHash<QString, quintptr> keys;
    auto it = keys.constFind(id);
    if (it == keys.constEnd())
        it = keys.insert(id, quintptr(keys.size()) * 2 + 1);
    return *it;
}

quintptr noteKey(const Note* note)
{
    // The address serves as a number only and is not followed, so a key may outlast its note.
    return reinterpret_cast<quintptr>(note);
}
} // namespace

QString timeSince(const QDateTime& then, const QDateTime& now)
{
    // A time in the future counts as zero seconds and reads "just now". The divisions below round
    // down: 90 seconds give "1 minute ago" and 7199 seconds "1 hour ago".
    const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
    auto plural = [](qint64 count, const char* unit) {
        return QStringLiteral("%1 %2%3 ago").arg(count).arg(QLatin1String(unit)).arg(count == 1 ? "" : "s");
    };
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return plural(seconds / 60, "minute");
    if (seconds < 86400)
        return plural(seconds / 3600, "hour");
    return plural(seconds / 86400, "day");
}

// One row as it should be, with its children. Target trees are built anew for each showRows() call
// and used up by it: build() moves the title out.
struct NoteListModel::Target {
    quintptr key = 0; // the note's address, or an odd number standing for a section id
    QString title; // a section's title
    Note* note = nullptr;
    int depth = 0;
    std::vector<Target> children;
};

// One live row. Each node is owned by its parent's vector through a unique_ptr, so shifting rows
// moves the pointers and not the nodes; the parent pointers and the indexes held by views rely on
// that.
struct NoteListModel::Node {
    quintptr key = 0;
    quint64 revision = 0; // handed out when the row was built or its note last changed
    bool isSection = false;
    QString title;
    QPointer<Note> note;
    int depth = 0;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Scans the siblings, so the cost grows with the level's size. Must not be called on the root,
    // which has no parent; indexOf() filters it out.
    int row() const
    {
        const auto& siblings = parent->children;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == this)
                return int(i);
        return -1;
    }
};

NoteListModel::NoteListModel(MainWindowModel& window, QObject* parent)
    : QAbstractItemModel(parent)
    , m_window(window)
    , m_search(new NoteListSearch([this](const std::vector<Note*>& found, const QString& searchText) {
        showRows(found, searchText);
    }, this))
    , m_root(std::make_unique<Node>())
{
    ModelContext& context = m_window.context();
    connect(&context, &ModelContext::recordChanged, this, [this](Record* record, const QStringList&) {
        // A photo has no row of its own, so a change to it counts as an edit of the note it
        // belongs to. That note may be null, which noteRecordChanged() ignores.
        if (const auto* note = qobject_cast<const Note*>(record)) {
            noteRecordChanged(note);
            searchedTextsChanged();
        } else if (const auto* photo = qobject_cast<const PhotoAttachment*>(record)) {
            noteRecordChanged(photo->note()); // the thumbnail or the text a search finds
            searchedTextsChanged();
        }
    });
    // What a search looks through came or went.
    auto searchedRecordCameOrWent = [this](Record* record) {
        if (qobject_cast<const Note*>(record) != nullptr || qobject_cast<const PhotoAttachment*>(record) != nullptr)
            searchedTextsChanged();
    };
    connect(&context, &ModelContext::recordInserted, this, searchedRecordCameOrWent);
    connect(&context, &ModelContext::recordDeleted, this, searchedRecordCameOrWent);
    connect(&context, &ModelContext::changesDiscarded, this, [this] {
        // No single notes are marked here, so every row is treated as changed at the next
        // showRows().
        m_everythingEdited = true;
        searchedTextsChanged();
    });
    // One restart per event-loop turn however many records changed in it.
    m_searchRestart.setSingleShot(true);
    m_searchRestart.setInterval(0);
    connect(&m_searchRestart, &QTimer::timeout, this, &NoteListModel::sync);
    connect(&m_window, &MainWindowModel::contentChanged, this, &NoteListModel::sync);
    // Lets the search fetch the notes ahead of a keystroke. The sort order is noted at the same
    // moment, so that sync() can tell when the copies no longer match the list.
    m_search->prepareFrom([this] {
        m_searchedOrder = m_window.sortOrder();
        return m_window.searchedNotes();
    });
    // Set before the first sync(), so that filling the empty tree is not taken for a change of
    // search text or of date kind.
    m_shownSearchText = m_window.searchText();
    m_shownCreatedDates = m_window.sortOrder() == NoteSortOrder::created;
    sync();
}

// Only collects keys; the rows are signalled when showRows() next runs. The 65th distinct note
// switches to treating every row as edited, and from then on single keys are no longer gathered.
void NoteListModel::noteRecordChanged(const Note* note)
{
    if (note == nullptr || m_everythingEdited)
        return;
    m_editedNotes.insert(noteKey(note));
    if (m_editedNotes.size() > maxRowsSignalledOneByOne) {
        m_everythingEdited = true;
        m_editedNotes.clear();
    }
}

// The copies go at once, while the new search waits for the timer, so a sync() that comes earlier
// does not search the old texts.
void NoteListModel::searchedTextsChanged()
{
    m_search->forgetNotes();
    // The window model follows notes, not their photos: a search this stopped, or a search's
    // result now out of date, is searched again here rather than left as it was.
    if (m_window.searchFiltersList())
        m_searchRestart.start();
}

// Defined here because destroying the unique_ptr to the root needs the complete Node type.
NoteListModel::~NoteListModel() = default;

// Turns a flat list of notes into the wanted tree. Deleted notes are listed without sections or
// sub-notes; otherwise each section is a top row with its notes below it. Depth is not the level
// in the tree: a section, its note and that note's sub-note have depths 0, 0 and 1.
std::vector<NoteListModel::Target> NoteListModel::targetRows(const std::vector<Note*>& notes) const
{
    const auto& item = m_window.selectedSidebarItem();
    auto wantedNote = [this](Note* note) {
        Target wanted {noteKey(note), {}, note, 0, {}};
        // When the window does not show a note's sub-notes they get no rows at all, so the note's
        // child count is then 0.
        if (m_window.showsSubNotes(*note))
            for (Note* child : note->activeChildren())
                wanted.children.push_back({noteKey(child), {}, child, 1, {}});
        return wanted;
    };
    std::vector<Target> rows;
    if (item && item->kind() == SidebarItem::Kind::deletedNotes) {
        for (Note* note : notes)
            rows.push_back({noteKey(note), {}, note, 0, {}});
        return rows;
    }
    for (const NoteSection& section : m_window.listSections(notes)) {
        Target wanted {sectionKey(section.id), section.title, nullptr, 0, {}};
        wanted.children.reserve(section.notes.size());
        for (Note* note : section.notes)
            wanted.children.push_back(wantedNote(note));
        rows.push_back(std::move(wanted));
    }
    return rows;
}

// Builds a row with its whole subtree and emits nothing. The caller must have announced the reset
// or the insertion, and one announcement for the top row covers its descendants.
std::unique_ptr<NoteListModel::Node> NoteListModel::build(Target&& wanted, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->key = wanted.key;
    node->revision = ++m_revisions;
    node->isSection = wanted.note == nullptr;
    node->title = std::move(wanted.title);
    node->note = wanted.note;
    node->depth = wanted.depth;
    node->parent = parent;
    node->children.reserve(wanted.children.size());
    for (Target& child : wanted.children)
        node->children.push_back(build(std::move(child), node.get()));
    return node;
}

// Decides, before anything is altered, whether any level has too many kept rows out of order. Rows
// that come or go do not count. The count is of positions, not of moves needed: turning A B C D
// into D A B C gives the target positions 1 2 3 0 against 0 1 2 3, which is 4 out of place
// although one move would do.
bool NoteListModel::needsReset(const Node& node, const std::vector<Target>& target) const
{
    QHash<quintptr, std::size_t> targetPosition;
    targetPosition.reserve(qsizetype(target.size()));
    for (std::size_t i = 0; i < target.size(); ++i)
        targetPosition.insert(target[i].key, i);
    // The rows that stay, in their current order, against the order they must have.
    std::vector<std::size_t> keptTargets;
    keptTargets.reserve(node.children.size());
    for (const auto& child : node.children)
        if (auto it = targetPosition.constFind(child->key); it != targetPosition.constEnd())
            keptTargets.push_back(*it);
    std::vector<std::size_t> wanted = keptTargets;
    std::sort(wanted.begin(), wanted.end());
    int outOfPlace = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] != keptTargets[i])
            ++outOfPlace;
    if (outOfPlace > maxMovesPerLevel)
        return true;
    // Only rows that stay are looked into, since a removed or new row takes its children with it.
    for (const auto& child : node.children) {
        if (child->children.empty())
            continue;
        if (auto it = targetPosition.constFind(child->key); it != targetPosition.constEnd())
            if (needsReset(*child, target[*it].children))
                return true;
    }
    return false;
}

// Brings the rows up to date with the window. While a search filters the list, start() may answer
// at once, and the rows are shown in this call; otherwise they arrive later through the callback
// given to the search in the constructor. Without such a search the window's filtered notes are
// shown directly.
void NoteListModel::sync()
{
    // This run does what a pending restart would do, so the timer is not left to repeat it.
    m_searchRestart.stop();
    // Copies of the notes' texts in another order than the list's are of no use to a search.
    if (m_search->hasNotes() && m_window.sortOrder() != m_searchedOrder)
        m_search->forgetNotes();
    if (m_window.searchFiltersList()) {
        // The notes are handed over only when they changed and were not made ahead: a keystroke
        // costs no more.
        if (!m_search->hasNotes()) {
            // Noted together with the handover, because the check above compares it with the
            // window's order on the next run.
            m_searchedOrder = m_window.sortOrder();
            m_search->setNotes(m_window.searchedNotes());
        }
        const QString searchText = m_window.searchText();
        // The same search over the same notes is already on its way.
        if (m_search->isRunning() && m_search->runningSearchText() == searchText)
            return;
        // Otherwise the rows stay as they are until the search's result.
        if (const std::optional<std::vector<Note*>> found = m_search->start(searchText))
            showRows(*found, searchText);
        return;
    }
    // The copies stay for the next search.
    m_search->cancel();
    showRows(m_window.filteredNotes(), m_window.searchText());
}

void NoteListModel::showRows(const std::vector<Note*>& notes, const QString& searchText)
{
    std::vector<Target> target = targetRows(notes);
    const bool createdDates = m_window.sortOrder() == NoteSortOrder::created;
    // The search text shapes the previews and the sort order picks the date shown, so a change of
    // either alters rows whose notes were not edited.
    const bool everyRowChanged = m_everythingEdited || searchText != m_shownSearchText || createdDates != m_shownCreatedDates;
    // Updated before any signal goes out, because views may call data() and rowInputs() from
    // within one, and both read the shown search text.
    m_shownSearchText = searchText;
    m_shownCreatedDates = createdDates;
    if (needsReset(*m_root, target)) {
        // After a reset, views must fetch everything again and old indexes are invalid, so this
        // way is taken only when needsReset() asks for it.
        beginResetModel();
        m_root->children.clear();
        for (Target& wanted : target)
            m_root->children.push_back(build(std::move(wanted), m_root.get()));
        endResetModel();
        ++m_resets;
    } else if (everyRowChanged) {
        // Rows are not signalled one by one: the layout change below covers them all.
        m_editedNotes.clear();
        // Makes every row look new without visiting it, because rowInputs() reports the larger of
        // this number and the row's own. With rows at 5 and 9 and the counter at 9, this becomes
        // 10 and both report 10; a row built next gets 11.
        m_everyRowRevision = ++m_revisions;
        syncChildren(*m_root, {}, target);
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    } else {
        syncChildren(*m_root, {}, target);
    }
    // Cleared last, since syncChildren() looks up the edited keys while it runs.
    m_editedNotes.clear();
    m_everythingEdited = false;
    emit rowsSynced();
}

// Makes one level equal to its target, then each kept row's children in turn. Unwanted rows go
// first; then a pass from the front keeps, moves or inserts, so that rows before i already match.
// With A B C D and the target D A E, B and C go in one removal, D moves to 0, A is kept and E is
// inserted at 2. Keys must be unique within a level.
void NoteListModel::syncChildren(Node& node, const QModelIndex& nodeIndex, std::vector<Target>& target)
{
    QHash<quintptr, std::size_t> targetPosition;
    targetPosition.reserve(qsizetype(target.size()));
    for (std::size_t i = 0; i < target.size(); ++i)
        targetPosition.insert(target[i].key, i);

    // Rows that go, in runs from the end so that the earlier positions stay valid.
    auto& children = node.children;
    for (int last = int(children.size()) - 1; last >= 0;) {
        if (targetPosition.contains(children[std::size_t(last)]->key)) {
            --last;
            continue;
        }
        // Widens the run towards the front while the rows before it go too, so neighbours share
        // one signal.
        int first = last;
        while (first > 0 && !targetPosition.contains(children[std::size_t(first - 1)]->key))
            --first;
        beginRemoveRows(nodeIndex, first, last);
        children.erase(children.begin() + first, children.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }

    // Filled after the removals, so it holds exactly the rows that can be kept or moved. A note
    // that changed section is not in its new section's set: the old row goes and a new one is
    // built.
    QSet<quintptr> present;
    present.reserve(qsizetype(children.size()));
    for (const auto& child : children)
        present.insert(child->key);

    for (std::size_t i = 0; i < target.size();) {
        if (i < children.size() && children[i]->key == target[i].key) {
            Node& kept = *children[i];
            // Taken before the recursion below, which may change the number of children.
            const std::size_t childCount = kept.children.size();
            const QModelIndex keptIndex = index(int(i), 0, nodeIndex);
            bool changed = kept.title != target[i].title || kept.depth != target[i].depth
                || m_editedNotes.contains(kept.key);
            kept.title = target[i].title;
            kept.depth = target[i].depth;
            // The key is the note's address: a row whose note lives holds it already, and
            // assigning a guarded pointer costs two atomic operations on the note, 10,000 a sync.
            if (kept.note.isNull())
                kept.note = target[i].note;
            syncChildren(kept, keptIndex, target[i].children);
            // A parent's row counts its sub-notes.
            changed = changed || (!kept.isSection && kept.children.size() != childCount);
            // Sent after the children are in place, so a view that answers by asking for the child
            // count gets the new one.
            if (changed) {
                kept.revision = ++m_revisions;
                emit dataChanged(keptIndex, keptIndex);
            }
            ++i;
            continue;
        }
        if (present.contains(target[i].key)) {
            // Earlier rows already match and row i was just ruled out, so the row can only be
            // further on. The search ends because the key is in the set of present rows.
            std::size_t from = i + 1;
            while (from < children.size() && children[from]->key != target[i].key)
                ++from;
            // The source always lies behind the destination, which meets Qt's rule that a row may
            // not be moved onto itself.
            beginMoveRows(nodeIndex, int(from), int(from), nodeIndex, int(i));
            auto moved = std::move(children[from]);
            children.erase(children.begin() + std::ptrdiff_t(from));
            children.insert(children.begin() + std::ptrdiff_t(i), std::move(moved));
            endMoveRows();
            continue; // compared again at i
        }
        // Neighbouring new rows are gathered into one insertion. Qt takes the last row
        // inclusively, hence end - 1 in the call.
        std::size_t end = i + 1;
        while (end < target.size() && !present.contains(target[end].key))
            ++end;
        beginInsertRows(nodeIndex, int(i), int(end - 1));
        for (std::size_t k = i; k < end; ++k)
            children.insert(children.begin() + std::ptrdiff_t(k), build(std::move(target[k]), &node));
        endInsertRows();
        i = end;
    }
}

// Searches the shown rows depth first and returns the first match. A sub-note whose parent does
// not show its sub-notes has no row, so the result is then an invalid index.
QModelIndex NoteListModel::indexOfNote(const QString& noteId) const
{
    std::function<const Node*(const Node&)> find = [&](const Node& node) -> const Node* {
        for (const auto& child : node.children) {
            if (!child->isSection && child->note && child->note->id() == noteId)
                return child.get();
            if (const Node* found = find(*child))
                return found;
        }
        return nullptr;
    };
    const Node* found = find(*m_root);
    return found != nullptr ? indexOf(found) : QModelIndex();
}

// The root is not a row: Qt stands for it with an invalid index, and nodeOf() maps that back to
// the root.
QModelIndex NoteListModel::indexOf(const Node* node) const
{
    if (node == nullptr || node == m_root.get())
        return {};
    return createIndex(node->row(), 0, const_cast<Node*>(node));
}

// Follows the pointer inside the index unchecked, so the index must come from this model and its
// row must still exist.
NoteListModel::Node* NoteListModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex NoteListModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

QModelIndex NoteListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int NoteListModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention for tree models, only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int NoteListModel::columnCount(const QModelIndex&) const
{
    return 1;
}

Qt::ItemFlags NoteListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Node* node = nodeOf(index);
    // True for section rows and for a row whose note object is gone; neither can be selected.
    if (node->note.isNull())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeOf(index);
    const bool isSection = node->isSection;
    // Answered before the note is looked at, so views can tell the row kinds apart even when the
    // note is gone.
    if (role == IsSectionRole)
        return isSection;
    if (isSection) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return node->title;
        return {};
    }
    const Note* note = node->note.data();
    // A row can outlive its note until the next sync, and then gives empty values. A soft-deleted
    // note is another matter: it still has its row in Deleted Notes.
    if (note == nullptr || note->isDeleted())
        return {};
    switch (role) {
    case Qt::DisplayRole: return NoteRowContent::title(*note);
    case Qt::AccessibleTextRole: {
        // Read out as one phrase, for example the title followed by "pinned, 2 sub-notes".
        QStringList parts {NoteRowContent::title(*note)};
        if (note->pinned())
            parts << QStringLiteral("pinned");
        if (note->starred())
            parts << QStringLiteral("starred");
        const int children = data(index, ChildCountRole).toInt();
        if (children > 0)
            parts << QStringLiteral("%1 sub-note%2").arg(children).arg(children == 1 ? "" : "s");
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole: {
        const NoteRowInputs inputs = rowInputs(*node);
        const bool photo = NoteRowContent::thumbnailPhoto(*note) != nullptr;
        return NoteRowContent::accessibilityText(*note, inputs, QDateTime::currentDateTime(), DayCalendar::current(),
                                                 photo);
    }
    // Uses the text the shown rows were found with, not the window's current one, which may be
    // ahead while a search is still running.
    case PreviewRole: return NoteRowContent::secondLine(*note, m_shownSearchText);
    case RowInputsRole: return QVariant::fromValue(rowInputs(*node));
    case DateTextRole: {
        if (note->isSoftDeleted() && note->deletedAt())
            return timeSince(*note->deletedAt(), QDateTime::currentDateTime());
        const bool byCreation = m_window.sortOrder() == NoteSortOrder::created;
        return NoteRowText::rowDateText(byCreation ? note->createdAt() : note->updatedAt(),
                                        QDateTime::currentDateTime(), DayCalendar::current());
    }
    case ColorRole: return note->color();
    case ChildCountRole: return node->children.empty() ? 0 : int(node->children.size());
    case PinnedRole: return note->pinned();
    case StarredRole: return note->starred();
    case DepthRole: return node->depth;
    case NoteIdRole: return note->id();
    default: return {};
    }
}

// Gathers what is needed to present one note row. The revision tells whether the row changed since
// it was last read.
NoteRowInputs NoteListModel::rowInputs(const Node& node) const
{
    NoteRowInputs inputs;
    inputs.note = node.note.data();
    // Returns fresh defaults instead of the half-filled value, so no pointer to a deleted note
    // gets out.
    if (inputs.note == nullptr || inputs.note->isDeleted())
        return {};
    inputs.depth = node.depth;
    inputs.childCount = node.children.empty() ? 0 : int(node.children.size());
    inputs.revision = std::max(node.revision, m_everyRowRevision);
    if (inputs.note->isSoftDeleted()) {
        // Deleted Notes: no search, the edit date, and the time since the deletion at the right.
        if (inputs.note->deletedAt())
            inputs.trailingText = timeSince(*inputs.note->deletedAt(), QDateTime::currentDateTime());
        return inputs;
    }
    inputs.searchText = m_shownSearchText;
    inputs.showsCreatedDate = m_window.sortOrder() == NoteSortOrder::created;
    return inputs;
}

} // namespace pellora
