/*
 * Holds the state and behaviour of one main window: which sidebar item and note are chosen, what
 * the list shows, and how notes are made, opened and deleted. Changes in the store drop the cached
 * active notes at once and start a zero-interval timer, which then tells the columns and the
 * search index in one go; changes of selection or search signal immediately. Windows know of each
 * other through a list of live models and a pointer to the last active one, both meant for the GUI
 * thread. Notes are looked up by id at each use, so state that names a removed note finds nothing.
 */
#include "app/MainWindowModel.h"

#include "base/LocalizedCompare.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "store/ModelContext.h"
#include "store/chunking/ChunkingService.h"
#include "store/Note.h"
#include "store/notelist/NoteListOrder.h"
#include "store/notelist/NoteRowText.h"
#include "store/retrieval/NoteTextFilter.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

namespace pellora {

namespace {

// Every main window's model, so that tidying in one window spares the notes open in another.
// GUI thread only, like the models themselves.
std::vector<MainWindowModel*>& liveModels()
{
    // Raw pointers, kept valid by the constructor adding each model and the destructor removing
    // it. The order is that of construction, which handlesCreationRequests relies on when it takes
    // the front one.
    static std::vector<MainWindowModel*> models;
    return models;
}

// The main window that was active last: a New Note request from the menu goes to it alone, so
// that two open main windows do not make two notes. GUI thread only.
QPointer<MainWindowModel>& lastActiveModel()
{
    // The QPointer turns null by itself when that window's model is destroyed, so nobody has to
    // reset it; handlesCreationRequests then falls back to the oldest live model.
    static QPointer<MainWindowModel> model;
    return model;
}

// Whether notes carry a tag as the sidebar compares tags. Each distinct tag text is compared once
// per matcher: the comparison may build canonical forms, and thousands of notes share a few tags.
class TagMatcher {
public:
    // The name is wrapped in a SidebarItem so that equality is the sidebar's own, not that of
    // plain strings.
    explicit TagMatcher(const QString& name)
        : m_wanted(SidebarItem::tag(name))
    {
    }
    // Stops at the first tag that fits. With 1000 notes that all carry just the one tag "Work",
    // SidebarItem::tag is built and compared for the first note only; the other 999 read the
    // answer from m_compared.
    bool matches(const Note& note)
    {
        for (const QString& tag : note.tags()) {
            auto it = m_compared.constFind(tag);
            if (it == m_compared.constEnd())
                it = m_compared.insert(tag, SidebarItem::tag(tag) == m_wanted);
            if (*it)
                return true;
        }
        return false;
    }

private:
    SidebarItem m_wanted;
    QHash<QString, bool> m_compared;
};

// For asking about a single note: the matcher and its memory last for this one call. A loop over
// many notes should keep one TagMatcher instead, as filteredNotes does.
bool hasTag(const Note& note, const QString& name)
{
    return TagMatcher(name).matches(note);
}

} // namespace

MainWindowModel::MainWindowModel(ModelContext& context, Settings& settings, NotificationCenter& notifications,
                                 Clock now, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_now(std::move(now))
    , m_deleted(context, [this](const QString& id) { return note(id); }, [this] { saveNow(); })
    , m_searchIndex(settings, [this] { return activeNotes(); })
{
    // Registered for the whole life of the model, active or not, so removeBlankNotes in another
    // window already spares the note selected here.
    liveModels().push_back(this);
    connect(&m_deleted, &DeletedNotes::undoNoticeChanged, this, &MainWindowModel::undoNoticeChanged);
    // A burst of record changes (a save, an import) updates the columns once per event-loop turn.
    m_contentTimer.setSingleShot(true);
    m_contentTimer.setInterval(0);
    // Runs for each scheduled change, a new sort order or grouping included, so notesChanged can
    // also arrive when no note differs. The index is refreshed last, after the listeners have been
    // told.
    connect(&m_contentTimer, &QTimer::timeout, this, [this] {
        emit notesChanged();
        emit contentChanged();
        m_searchIndex.refresh();
    });

    // The cache is dropped here and not in the timer: until the timer fires, other code may call
    // activeNotes() and must not get a list that lacks the new note. The handlers below follow the
    // same rule.
    connect(&m_context, &ModelContext::recordInserted, this, [this](Record* record) {
        if (qobject_cast<Note*>(record) != nullptr) {
            m_activeNotes.reset();
            scheduleContentChanged();
        }
    });
    connect(&m_context, &ModelContext::recordDeleted, this, &MainWindowModel::onRecordDeleted);
    connect(&m_context, &ModelContext::recordChanged, this, [this](Record* record, const QStringList&) {
        if (qobject_cast<Note*>(record) != nullptr) {
            m_activeNotes.reset();
            scheduleContentChanged();
        }
    });
    // Discarding names no single record, so the cache goes whatever was changed.
    connect(&m_context, &ModelContext::changesDiscarded, this, [this] {
        m_activeNotes.reset();
        scheduleContentChanged();
    });
    connect(&m_context, &ModelContext::saveFailed, this, [this](const QString& message) {
        m_saveFailure = message;
        emit saveFailureChanged();
    });
    connect(&m_context, &ModelContext::didSave, this, [this] {
        // A save that still left changes pending reports that through saveFailed right after.
        if (m_saveFailure.isEmpty() || m_context.saveFailure())
            return;
        m_saveFailure.clear();
        emit saveFailureChanged();
    });
    // A failure that stands before this window opened was signalled without it, so the current
    // state is read once here.
    if (const auto& failure = m_context.saveFailure())
        m_saveFailure = failure->message;

    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKey::notesListSort || key == SettingsKey::notesListGrouping)
            scheduleContentChanged();
    });

    // Each window's model hears the request, and handlesCreationRequests lets just one of them act
    // on it.
    notifications.addObserver(QString(NotificationName::createNewNote), this, [this](const QVariant&) {
        if (handlesCreationRequests())
            createNote(NoteType::sticky);
    });
    notifications.addObserver(QString(NotificationName::createNewMinutes), this, [this](const QVariant&) {
        if (handlesCreationRequests())
            createNote(NoteType::minutes);
    });
    notifications.addObserver(QString(NotificationName::willDeleteAllNotes), this,
                              [this](const QVariant&) { willDeleteAllNotes(); });
    // The payload is the note's id as a QString; another type is ignored. With `this` as the
    // timer's context, the delayed call is dropped if the window goes away first.
    notifications.addObserver(QString(NotificationName::openNote), this, [this](const QVariant& payload) {
        // The request may come from inside the note pane (a click on a note link in its editor);
        // choosing another note deletes that pane, so it is done once that event has finished.
        if (payload.typeId() == QMetaType::QString)
            QTimer::singleShot(0, this, [this, id = payload.toString()] { selectNote(id); });
    });
}

MainWindowModel::~MainWindowModel()
{
    // Without this, removeBlankNotes in another window would read a destroyed model through its
    // raw pointer.
    auto& models = liveModels();
    models.erase(std::remove(models.begin(), models.end(), this), models.end());
}

bool MainWindowModel::offersSaveIntoFileNow() const
{
    // Other kinds of failure show their message but not this offer.
    const auto& failure = m_context.saveFailure();
    return failure && failure->failure == StoreFailure::replaced;
}

void MainWindowModel::saveIntoFileNow()
{
    StoreError error;
    if (!m_context.saveIntoFileNowAtPath(&error))
        return; // saveFailed already carries the sentence
    // The didSave handler may have cleared the message already; the isEmpty test then keeps
    // saveFailureChanged from going out twice. If the context still reports a failure, the message
    // stays.
    if (!m_saveFailure.isEmpty() && !m_context.saveFailure()) {
        m_saveFailure.clear();
        emit saveFailureChanged();
    }
}

void MainWindowModel::markActive()
{
    lastActiveModel() = this;
}

// Exactly one live model answers true. With windows A and B opened in that order and neither
// brought to the front yet, A answers; once B calls markActive, only B does; when B closes, the
// oldest remaining window takes over.
bool MainWindowModel::handlesCreationRequests() const
{
    if (const MainWindowModel* active = lastActiveModel())
        return active == this;
    const auto& models = liveModels();
    return !models.empty() && models.front() == this;
}

void MainWindowModel::setUndoNoticeInterval(int milliseconds)
{
    m_deleted.setUndoNoticeInterval(milliseconds);
}

void MainWindowModel::setReindexDelay(int milliseconds)
{
    m_searchIndex.setDelay(milliseconds);
}

void MainWindowModel::setVoiceNoteHooks(std::function<bool()> isActive, std::function<void()> toggle)
{
    m_isVoiceActive = std::move(isActive);
    m_toggleVoice = std::move(toggle);
}

QDateTime MainWindowModel::now() const
{
    // An empty clock means the system's local time. Time rules here go through now(), so an
    // injected clock governs the purge, the blank-note cutoff and the date sections alike.
    return m_now ? m_now() : QDateTime::currentDateTime();
}

// ---- the notes ----

std::vector<Note*> MainWindowModel::activeNotes() const
{
    // Filled on first use and dropped by the record handlers. The caller gets a copy of the
    // pointers, so it can go on looping over its own vector when a deletion inside the loop resets
    // the cache.
    if (!m_activeNotes)
        m_activeNotes = sortNotes(m_context.fetch<Note>([](const Note& note) { return !note.isSoftDeleted(); }),
                                  NoteSortOrder::edited);
    return *m_activeNotes;
}

Note* MainWindowModel::note(const QString& id) const
{
    // Most lookups ask for the selected note, several times per change (titles, menus, the
    // pane): the last one found answers without going through every note.
    if (m_lastFound && !m_lastFound->isDeleted() && m_lastFound->id() == id)
        return m_lastFound;
    // Searches every note, deleted ones included, so callers that want an active note must test
    // isSoftDeleted() themselves.
    const auto found = m_context.fetch<Note>([&id](const Note& note) { return note.id() == id; });
    if (found.empty())
        return nullptr;
    // Only a hit is remembered; an unknown id goes through all notes again each time.
    m_lastFound = found.front();
    return found.front();
}

// ---- window state ----

void MainWindowModel::setSelectedSidebarItem(const std::optional<SidebarItem>& item)
{
    if (item == m_sidebarItem)
        return;
    // The new item must be in place before deselectIfHidden, which judges the selected note by
    // m_sidebarItem. A selection dropped there signals selectionChanged before sidebarItemChanged
    // goes out.
    m_sidebarItem = item;
    deselectIfHidden();
    // With no item nothing is written, so the stored choice of earlier remains for
    // restoreSidebarSelection.
    if (item)
        m_settings.setSidebarSelection(item->storedValue());
    emit sidebarItemChanged();
    emit contentChanged();
}

Note* MainWindowModel::selectedNote() const
{
    // Can be null although an id is set, when no note has that id any more; callers test the note,
    // not the id.
    return m_selectedNoteId ? note(*m_selectedNoteId) : nullptr;
}

void MainWindowModel::setSelectedNoteId(const std::optional<QString>& id)
{
    if (id == m_selectedNoteId)
        return;
    m_selectedNoteId = id;
    emit selectionChanged();
}

void MainWindowModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    // The selected note stays selected even if the new search does not list it; only a change of
    // sidebar item runs deselectIfHidden.
    m_searchText = text;
    emit contentChanged();
}

void MainWindowModel::setExpanded(const QString& noteId, bool expanded)
{
    if (expanded == m_expandedNotes.contains(noteId))
        return;
    if (expanded)
        m_expandedNotes.insert(noteId);
    else
        m_expandedNotes.remove(noteId);
    emit contentChanged();
}

void MainWindowModel::setNotesListVisible(bool visible)
{
    if (visible == m_notesListVisible)
        return;
    m_notesListVisible = visible;
    emit notesListVisibilityChanged();
}

NoteSortOrder MainWindowModel::sortOrder() const
{
    // A stored value that names no known order counts as newest edit first.
    return note_sort_order::fromRawValue(m_settings.notesListSort()).value_or(NoteSortOrder::edited);
}

void MainWindowModel::setSortOrder(NoteSortOrder order)
{
    // Nothing is signalled here. The write comes back through Settings::changed, which schedules
    // the update in each window that shares these settings.
    m_settings.setNotesListSort(note_sort_order::rawValue(order));
}

NoteGrouping MainWindowModel::grouping() const
{
    return note_grouping::fromRawValue(m_settings.notesListGrouping()).value_or(NoteGrouping::date);
}

void MainWindowModel::setGrouping(NoteGrouping grouping)
{
    m_settings.setNotesListGrouping(note_grouping::rawValue(grouping));
}

// ---- what the columns show ----

std::vector<Note*> MainWindowModel::filteredNotes() const
{
    using Kind = SidebarItem::Kind;
    // The checks below go by precedence: Deleted Notes ignores the search, a search ignores the
    // sidebar item, and only then does the item decide. Searching "milk" while Pinned is chosen
    // therefore looks through all active notes, not just the pinned ones.
    const Kind kind = m_sidebarItem ? m_sidebarItem->kind() : Kind::allNotes;
    if (kind == Kind::deletedNotes)
        return deletedNotes();
    const std::vector<Note*> sorted = searchedNotes();
    if (isSearching())
        return NoteTextFilter::filterNotes(m_searchText, sorted);
    std::vector<Note*> kept;
    kept.reserve(sorted.size());
    // Does the same as sidebarItemKeeps would for a tag, but with one matcher for the whole loop,
    // so each distinct tag text is compared once rather than once per note.
    if (kind == Kind::tag) {
        TagMatcher tagged(m_sidebarItem->tagName());
        for (Note* note : sorted)
            if (note->parentNote() == nullptr && tagged.matches(*note))
                kept.push_back(note);
        return kept;
    }
    for (Note* note : sorted)
        if (sidebarItemKeeps(*note))
            kept.push_back(note);
    return kept;
}

bool MainWindowModel::searchFiltersList() const
{
    if (m_sidebarItem && m_sidebarItem->kind() == SidebarItem::Kind::deletedNotes)
        return false;
    // Differs from isSearching() for blank text: three spaces make isSearching() true, while this
    // is false.
    return !text::trimmedWhitespace(m_searchText).isEmpty();
}

std::vector<Note*> MainWindowModel::searchedNotes() const
{
    // The active notes come newest edit first: sorting them so again would change nothing.
    const NoteSortOrder order = sortOrder();
    return order == NoteSortOrder::edited ? activeNotes() : sortNotes(activeNotes(), order);
}

bool MainWindowModel::sidebarItemKeeps(const Note& note) const
{
    using Kind = SidebarItem::Kind;
    // A sub-note never gets a row of its own here, whatever its flags or tags; it appears under
    // its parent.
    if (note.parentNote() != nullptr)
        return false;
    switch (m_sidebarItem ? m_sidebarItem->kind() : Kind::allNotes) {
    // Anything that is not exactly "minutes" counts as a sticky note, unknown type texts too, so
    // each top-level note falls under one of these two items and none is lost between them.
    case Kind::stickyNotes: return note.noteTypeRaw() != QLatin1String("minutes");
    case Kind::meetingMinutes: return note.noteTypeRaw() == QLatin1String("minutes");
    case Kind::pinned: return note.pinned();
    case Kind::starred: return note.starred();
    case Kind::tag: return hasTag(note, m_sidebarItem->tagName());
    // All Notes, and no chosen item, keep every top-level note.
    default: return true;
    }
}

// Must follow the same precedence as filteredNotes: Deleted Notes, then search, then sidebar item.
// If the two drift apart, deselectIfHidden drops notes that are in the list or keeps ones that are
// not.
bool MainWindowModel::listsNote(const Note& note) const
{
    if (m_sidebarItem && m_sidebarItem->kind() == SidebarItem::Kind::deletedNotes)
        return note.isSoftDeleted();
    if (note.isSoftDeleted())
        return false;
    // The filter takes a list of non-const notes, hence the cast; it is given this one note, and
    // whether anything comes back is the answer.
    if (isSearching())
        return !NoteTextFilter::filterNotes(m_searchText, {const_cast<Note*>(&note)}).empty();
    return sidebarItemKeeps(note);
}

std::vector<NoteSection> MainWindowModel::listSections(const std::vector<Note*>& notes) const
{
    // Search results are not grouped: three hits become one section titled "3 Found", and no hits
    // give no section at all rather than "0 Found".
    if (!isSearching())
        return noteSections(notes, grouping(), sortOrder(), now());
    if (notes.empty())
        return {};
    return {NoteSection {QStringLiteral("results"), QStringLiteral("%1 Found").arg(notes.size()), notes}};
}

std::vector<TagCount> MainWindowModel::tagCounts() const
{
    QHash<QString, int> counts;
    // QHash has no dependable order, so the names are also kept in the order first met. Together
    // with the stable sort, names that compare as equal do not swap places between two calls.
    std::vector<QString> order;
    for (const Note* note : activeNotes()) {
        for (const QString& tag : note->tags()) {
            auto it = counts.find(tag);
            if (it == counts.end()) {
                // Counted by exact text: "Work" and "work" get an entry each, though the sort
                // below ignores case.
                counts.insert(tag, 1);
                order.push_back(tag);
            } else {
                ++*it;
            }
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const QString& a, const QString& b) {
        return text::localizedCaseInsensitiveCompare(a, b) < 0;
    });
    std::vector<TagCount> result;
    result.reserve(order.size());
    for (const QString& name : order)
        result.push_back({name, counts.value(name)});
    return result;
}

QString MainWindowModel::sectionTitle() const
{
    return m_sidebarItem ? m_sidebarItem->label() : QStringLiteral("Pellora AI");
}

QString MainWindowModel::noteTitle() const
{
    // The chat comes first because a selected note is kept while the chat is open (see
    // deselectIfHidden), and its title would otherwise stand over the chat.
    if (m_sidebarItem && m_sidebarItem->kind() == SidebarItem::Kind::chat)
        return QStringLiteral("AI Chat");
    if (const Note* selected = selectedNote()) {
        const QString title = selected->displayTitle();
        return title.isEmpty() ? QStringLiteral("New Note") : title;
    }
    return sectionTitle();
}

QString MainWindowModel::emptySectionDescription() const
{
    // Asks about the whole store, not the current section: an empty Pinned section beside one
    // ordinary note gets the first sentence.
    const bool anyActive = m_context.fetchCount<Note>([](const Note& note) { return !note.isSoftDeleted(); }) > 0;
    return anyActive ? QStringLiteral("There are no notes in this section yet.")
                     : QStringLiteral("Write your first note to get started.");
}

bool MainWindowModel::showsSubNotes(const Note& note) const
{
    // While searching, sub-notes that match are rows of their own, so a disclosure would list them
    // twice. Sub-notes in Deleted Notes do not count as active children.
    return !isSearching() && !note.isSoftDeleted() && note.activeChildCount() > 0;
}

// ---- creating and opening ----

std::optional<QString> MainWindowModel::createNote(NoteType type, const std::optional<QString>& parentId)
{
    // A refused parent returns before anything is created or changed, so the search and the
    // selection stay as they were.
    Note* parent = nullptr;
    if (parentId) {
        parent = note(*parentId);
        // A child of a deleted note would be active yet listed nowhere, then destroyed with its
        // parent by Empty Trash or the purge.
        if (parent == nullptr || parent->isSoftDeleted())
            return std::nullopt;
    }
    auto made = std::make_unique<Note>(QString(), std::nullopt, Note::defaultColor, QStringList(), false, false, type);
    // A parent's tags win over the sidebar's. Without a parent, a note made while a tag is chosen
    // gets that tag, or it would be missing from the very list it was made in.
    if (parent != nullptr) {
        made->setColor(parent->color());
        made->setTags(parent->tags());
    } else if (m_sidebarItem && m_sidebarItem->kind() == SidebarItem::Kind::tag) {
        made->setTags({m_sidebarItem->tagName()});
    }
    // The context owns the note from here on. The parent is opened as well, so that the new
    // sub-note is visible under it.
    Note* created = m_context.insert(std::move(made));
    if (parent != nullptr) {
        created->setParentNote(parent);
        m_expandedNotes.insert(parent->id());
    }
    saveNow();
    // Set directly instead of through setSearchText, which would signal contentChanged now, before
    // the sidebar item and the selection fit the new note.
    m_searchText.clear();

    using Kind = SidebarItem::Kind;
    // Moves to All Notes when the current item would not list the new note. Minutes made under
    // Sticky Notes move there, a sticky note made there stays; Pinned and Starred always move,
    // because a new note has neither flag.
    std::optional<SidebarItem> next = m_sidebarItem;
    if (!next) {
        next = SidebarItem::allNotes();
    } else {
        switch (next->kind()) {
        case Kind::stickyNotes:
            if (type != NoteType::sticky)
                next = SidebarItem::allNotes();
            break;
        case Kind::meetingMinutes:
            if (type != NoteType::minutes)
                next = SidebarItem::allNotes();
            break;
        case Kind::pinned:
        case Kind::starred:
        case Kind::chat:
        case Kind::deletedNotes: next = SidebarItem::allNotes(); break;
        default: break;
        }
    }
    // All state is set before the first signal, so a listener that reads the model sees the new
    // note, item and selection together. Going around setSelectedSidebarItem also leaves out its
    // deselectIfHidden.
    m_freshNoteId = created->id();
    m_selectedNoteId = created->id();
    if (next != m_sidebarItem) {
        m_sidebarItem = next;
        m_settings.setSidebarSelection(next->storedValue());
        emit sidebarItemChanged();
    }
    emit contentChanged();
    emit selectionChanged();
    return created->id();
}

QString MainWindowModel::saveNewNote(std::unique_ptr<Note> note, const QList<PreparedPhoto>& images)
{
    Note* saved = m_context.insert(std::move(note));
    const QString id = saved->id();
    // Assigned without a signal: selectionChanged waits until the passages and photos exist and
    // the save has been tried, so the pane does not open a half-built note.
    m_selectedNoteId = id;
    ChunkingService::rechunk(*saved, m_context);
    if (!images.isEmpty() && m_attachPhotos)
        m_attachPhotos(*saved, images);
    saveNow();
    emit contentChanged();
    emit selectionChanged();
    return id;
}

QStringList MainWindowModel::existingTagNames() const
{
    QStringList names;
    for (const TagCount& tag : tagCounts())
        names << tag.name;
    return names;
}

bool MainWindowModel::selectNote(const QString& id)
{
    // Checked first, so a request for a missing or deleted note leaves the window as it is.
    Note* found = note(id);
    if (found == nullptr || found->isSoftDeleted())
        return false;
    // The search goes before the item: while a search text is set, listsNote judges by the search
    // and not by the item. The note is chosen last, so the check made by the item change applies
    // to the old selection.
    setSearchText(QString());
    setSelectedSidebarItem(SidebarItem::allNotes());
    setSelectedNoteId(found->id());
    // Sent even if the note was already selected, because the window may still be behind others.
    emit activationRequested();
    return true;
}

// ---- deleting and restoring ----

void MainWindowModel::clearSelectionIf(const Note& note, bool orDirectChild)
{
    const Note* selected = selectedNote();
    if (selected == nullptr)
        return;
    // Compares pointers, so callers run it while the note still exists. It looks one level down: a
    // selected sub-note of the given note counts, a note deeper below does not.
    const bool hit = selected == &note || (orDirectChild && selected->parentNote() == &note);
    if (hit)
        setSelectedNoteId(std::nullopt);
}

void MainWindowModel::deleteNote(const QString& id)
{
    Note* target = note(id);
    // Deleting again would restart its 30 days, offer an undo out of the trash, or remove a blank
    // note for good unasked.
    if (target == nullptr || target->isSoftDeleted())
        return;
    clearSelectionIf(*target, true);
    // A blank note has nothing worth bringing back: it skips Deleted Notes and gets neither an
    // undo notice nor an announcement.
    if (NoteRowText::isBlank(*target)) {
        if (m_freshNoteId == id)
            m_freshNoteId.reset();
        m_context.deleteRecord(target);
        saveNow();
        return;
    }
    m_deleted.moveHere(*target);
    announce(QStringLiteral("Note deleted. Press Ctrl Alt Z to undo."));
}

void MainWindowModel::deleteSelectedNote()
{
    // The hook may use up the command by deleting text; only if it is absent or returns false is
    // the note touched.
    if (m_deleteInText && m_deleteInText())
        return;
    if (m_selectedNoteId)
        deleteNote(*m_selectedNoteId);
}

void MainWindowModel::undoDelete()
{
    Note* restored = m_deleted.undo();
    // With nothing to undo, the selection stays and nothing is announced.
    if (restored == nullptr)
        return;
    setSelectedNoteId(restored->id());
    announce(QStringLiteral("Note restored"));
}

void MainWindowModel::permanentlyDelete(const QString& id)
{
    Note* target = note(id);
    if (target == nullptr)
        return;
    clearSelectionIf(*target, true);
    m_deleted.deleteForGood(*target);
}

void MainWindowModel::emptyTrash()
{
    // A selected active note stays selected, since emptying the trash does not remove it.
    if (const Note* selected = selectedNote(); selected != nullptr && selected->isSoftDeleted())
        setSelectedNoteId(std::nullopt);
    m_deleted.deleteAll();
}

void MainWindowModel::discardIfBlank(const QString& id)
{
    Note* target = note(id);
    if (target == nullptr || target->isSoftDeleted() || !NoteRowText::isBlank(*target))
        return;
    // The window may have moved on to another note already; that selection is left alone.
    if (m_selectedNoteId == id)
        setSelectedNoteId(std::nullopt);
    if (m_freshNoteId == id)
        m_freshNoteId.reset();
    m_context.deleteRecord(target);
    saveNow();
}

void MainWindowModel::toggleFlag(const QString& id, Flag flag)
{
    Note* target = note(id);
    if (target == nullptr)
        return;
    if (flag == Flag::pinned)
        target->setPinned(!target->pinned());
    else
        target->setStarred(!target->starred());
}

// ---- coming into view ----

void MainWindowModel::onAppear()
{
    // The blank notes must go before the sidebar is restored: they still count in tagCounts, so a
    // tag carried only by an old blank note would be restored and then show an empty list.
    purgeExpiredDeletedNotes();
    removeBlankNotes();
    restoreSidebarSelection();
    m_searchIndex.refresh();
}

void MainWindowModel::removeBlankNotes()
{
    // Notes younger than a day are kept. On Tuesday at 09:00 a blank note made on Monday at 08:59
    // is removed, one made at exactly 09:00 stays. An invalid time removes nothing.
    const QDateTime cutoff = now().addDays(-1);
    if (!cutoff.isValid())
        return;
    // A note open in any main window is spared: its pane may be about to receive text.
    QSet<QString> spared;
    // Only windows on the same store matter, this one included; the ids are gathered once rather
    // than for every note.
    for (const MainWindowModel* model : liveModels())
        if (&model->m_context == &m_context && model->m_selectedNoteId)
            spared.insert(*model->m_selectedNoteId);
    // Collected first and deleted afterwards, so that no deletion happens while the active notes
    // are still being examined.
    std::vector<Note*> blank;
    for (Note* item : activeNotes())
        if (item->createdAt() < cutoff && !spared.contains(item->id()) && NoteRowText::isBlank(*item))
            blank.push_back(item);
    if (blank.empty())
        return;
    // A blank sub-note may already have gone with its blank parent earlier in this loop.
    for (Note* item : blank)
        if (!item->isDeleted())
            m_context.deleteRecord(item);
    saveNow();
}

void MainWindowModel::restoreSidebarSelection()
{
    SidebarItem item = SidebarItem::fromStoredValue(m_settings.sidebarSelection());
    // A stored tag may have lost its last note since. The comparison goes through SidebarItem, so
    // a carried tag counts if the sidebar regards it as the same.
    if (item.kind() == SidebarItem::Kind::tag) {
        const auto tags = tagCounts();
        const bool carried = std::any_of(tags.begin(), tags.end(),
                                         [&](const TagCount& tag) { return SidebarItem::tag(tag.name) == item; });
        if (!carried)
            item = SidebarItem::allNotes();
    }
    // If the item equals the current one, the setter returns at once and writes nothing: a new
    // window already stands on All Notes, so falling back to it leaves the stored tag in the
    // settings.
    setSelectedSidebarItem(item);
}

void MainWindowModel::willDeleteAllNotes()
{
    setSelectedNoteId(std::nullopt);
    m_deleted.hideUndoNotice();
}

void MainWindowModel::deselectIfHidden()
{
    const Note* selected = selectedNote();
    if (selected == nullptr)
        return;
    // The chat shows no list to be missing from, so the note stays selected for the way back.
    if (m_sidebarItem && m_sidebarItem->kind() == SidebarItem::Kind::chat)
        return;
    // Shown as a row of its own or under its listed parent; asked of the two notes alone, not
    // by listing all of them.
    if (listsNote(*selected))
        return;
    // With Pinned chosen, a sub-note has no row of its own, but if its parent is pinned it shows
    // below it and stays selected. It must also be among the parent's childNotes, not merely point
    // to that parent.
    if (const Note* parent = selected->parentNote(); parent != nullptr && listsNote(*parent)) {
        const auto& children = parent->childNotes();
        if (std::find(children.begin(), children.end(), selected) != children.end())
            return;
    }
    setSelectedNoteId(std::nullopt);
}

void MainWindowModel::onRecordDeleted(Record* record)
{
    // Other record types are deleted through the same signal; the cast gives null for them.
    const auto* gone = qobject_cast<const Note*>(record);
    if (gone == nullptr)
        return;
    // Must come before the selection is cleared: that signals at once, and a listener calling
    // activeNotes() would otherwise get a pointer to the removed note.
    m_activeNotes.reset();
    // A pane whose note vanished (deleted here, in another window or by the settings) shows
    // nothing rather than a removed note.
    if (m_selectedNoteId == gone->id())
        setSelectedNoteId(std::nullopt);
    m_deleted.forget(gone->id());
    if (m_freshNoteId == gone->id())
        m_freshNoteId.reset();
    scheduleContentChanged();
}

void MainWindowModel::scheduleContentChanged()
{
    // Starting a running timer only restarts it, so many calls in one turn end in a single update.
    m_contentTimer.start();
}

void MainWindowModel::saveNow()
{
    // A failure keeps the changes pending; the context retries and saveFailed shows the notice.
    m_context.save();
    // Scheduled whether or not the save worked, since the changes are in memory either way.
    scheduleContentChanged();
}

void MainWindowModel::announce(const QString& text)
{
    if (m_announce)
        m_announce(text);
}

// ---- menus ----

MainWindowActions MainWindowModel::makeActions()
{
    MainWindowActions actions;
    // The flags are fixed at this moment, whereas the functions below look at the model when they
    // are called, so togglePin acts on the note selected then.
    const Note* selected = selectedNote();
    actions.hasSelectedNote = selected != nullptr && !selected->isSoftDeleted();
    actions.isSelectedNotePinned = selected != nullptr && selected->pinned();
    actions.isVoiceNoteActive = m_isVoiceActive && m_isVoiceActive();
    // The actions are handed out by value and may outlive the window. Through this pointer the
    // getters then return the defaults, and the other functions do nothing.
    QPointer<MainWindowModel> self(this);
    actions.sortOrder = {[self] { return self ? self->sortOrder() : NoteSortOrder::edited; },
                         [self](NoteSortOrder order) {
                             if (self)
                                 self->setSortOrder(order);
                         }};
    actions.grouping = {[self] { return self ? self->grouping() : NoteGrouping::date; },
                        [self](NoteGrouping grouping) {
                            if (self)
                                self->setGrouping(grouping);
                        }};
    actions.togglePin = [self] {
        if (self && self->m_selectedNoteId)
            self->toggleFlag(*self->m_selectedNoteId, Flag::pinned);
    };
    actions.deleteSelectedNote = [self] {
        if (self)
            self->deleteSelectedNote();
    };
    actions.showSidebarItem = [self](const SidebarItem& item) {
        if (!self)
            return;
        // Cleared before the item changes, so that deselectIfHidden judges the selected note by
        // the new item and not by the old search.
        self->setSearchText(QString());
        self->setSelectedSidebarItem(item);
    };
    actions.toggleVoiceNote = [self] {
        if (self && self->m_toggleVoice)
            self->m_toggleVoice();
    };
    return actions;
}

} // namespace pellora
