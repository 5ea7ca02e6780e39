/*
 * Builds the searchable items from notes and keeps them as one immutable content that is swapped
 * as a whole. Notes are first copied into plain values, so the items can be made on the calling
 * thread or on a pool worker. Reads go through current(), which first settles work that was put
 * off: a pending fill, then a background copy whose result has not arrived. A generation number
 * that grows with every replacement and every background start decides whether a worker's result
 * is still wanted.
 */
#include "integrations/NoteSearchIndex.h"

#include "base/Graphemes.h"
#include "base/Settings.h"
#include "base/TextSearch.h"
#include "store/Note.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace pellora {

SearchableNoteCopy searchableCopy(const Note& note)
{
    return SearchableNoteCopy{note.id(), note.title(), note.bodyText(), note.tags(), note.createdAt(), note.updatedAt()};
}

SearchableItem searchableItem(const SearchableNoteCopy& note)
{
    return SearchableItem{note.id,
                          notesSearchDomain,
                          Note::displayTitleOf(note.title, note.bodyText),
                          note.tags,
                          note.createdAt,
                          note.updatedAt,
                          note.bodyText,
                          Graphemes::prefixLength(note.bodyText, NoteSearchIndex::descriptionLength)};
}

SearchableItem searchableItem(const Note& note)
{
    return searchableItem(searchableCopy(note));
}

namespace {

// Works from the copies alone and touches no Note, which is what lets the worker call it as well
// as the GUI thread.
std::shared_ptr<const SearchIndexContent> contentOf(const std::vector<SearchableNoteCopy>& notes)
{
    QList<SearchableItem> items;
    items.reserve(qsizetype(notes.size()));
    for (const SearchableNoteCopy& note : notes)
        items.append(searchableItem(note));
    return std::make_shared<const SearchIndexContent>(std::move(items));
}

} // namespace

bool isSpotlightIndexingEnabled(const Settings& settings) { return settings.spotlightIndexingEnabled(); }

std::optional<QString> spotlightNoteID(const UserActivity& activity)
{
    if (activity.activityType != searchableItemActionType)
        return std::nullopt;
    const QVariant value = activity.userInfo.value(searchableItemActivityIdentifier);
    // A missing key gives an invalid value and fails this test too. A value of another type, such
    // as a number, is turned down rather than converted to text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString spotlightTaskID(bool indexingEnabled, const std::vector<Note*>& activeNotes)
{
    // Stays 0 when there are no notes, giving "true-0-0" with indexing on. Three notes last edited
    // at second 1700000000 give "true-3-1700000000". The count makes the key change when a note
    // that was not the latest is removed.
    qint64 latest = 0;
    for (const Note* note : activeNotes)
        latest = std::max(latest, note->updatedAt().toSecsSinceEpoch());
    return QStringLiteral("%1-%2-%3")
        .arg(indexingEnabled ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(activeNotes.size())
        .arg(latest);
}

SearchIndexContent::SearchIndexContent(QList<SearchableItem> indexed) : items(std::move(indexed))
{
    positions.reserve(items.size());
    // Should an id occur twice, the later insert replaces the earlier one, so item() finds the
    // last of them.
    for (qsizetype at = 0; at < items.size(); ++at)
        positions.insert(items.at(at).uniqueIdentifier, at);
}

std::optional<SearchableItem> SearchIndexContent::item(const QString& uniqueIdentifier) const
{
    const auto found = positions.constFind(uniqueIdentifier);
    if (found == positions.cend())
        return std::nullopt;
    return items.at(*found);
}

QStringList SearchIndexContent::search(const QStringList& terms, const std::optional<QStringList>& within) const
{
    QStringList ids;
    // No terms at all finds nothing, whereas a blank term among others is passed over below and
    // rules no item out.
    if (terms.isEmpty())
        return ids;
    // A set keeps the test per item quick. A given but empty list allows no item, unlike no list,
    // which allows all of them.
    std::optional<QSet<QString>> allowed;
    if (within)
        allowed = QSet<QString>(within->begin(), within->end());
    for (const SearchableItem& candidate : items) {
        if (allowed && !allowed->contains(candidate.uniqueIdentifier))
            continue;
        // The fields are joined by line breaks so that a term cannot match across the end of one
        // and the start of the next. Different terms may match in different fields.
        QString haystack = candidate.title;
        haystack += u'\n';
        haystack += candidate.contentDescription();
        haystack += u'\n';
        haystack += candidate.keywords.join(u'\n');
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const QString& term) {
            return term.trimmed().isEmpty() || text::containsIgnoringCaseAndDiacritics(haystack, term);
        });
        if (all)
            ids.append(candidate.uniqueIdentifier);
    }
    return ids;
}

NoteSearchIndex::NoteSearchIndex(QObject* parent)
    : QObject(parent), m_content(std::make_shared<const SearchIndexContent>())
{
}

const SearchIndexContent& NoteSearchIndex::current() const
{
    // The fill is moved out and cleared before it runs. It may re-index or read this index, and a
    // fill still pending at that point would be run again or be destroyed while running.
    if (m_pendingFill) {
        const auto fill = std::move(m_pendingFill);
        m_pendingFill = nullptr;
        fill();
    }
    // Read before the worker's content came: made here from the same copy. (Reading is const for
    // the readers; filling is this object's own business.)
    if (m_pendingCopy)
        const_cast<NoteSearchIndex*>(this)->replaceContent(contentOf(*m_pendingCopy));
    return *m_content;
}

// Settles everything outstanding at once: the pending fill and copy are dropped, and the new
// generation makes a worker's late result stale. The signal comes last, so listeners that read the
// index see the new content.
void NoteSearchIndex::replaceContent(std::shared_ptr<const SearchIndexContent> content)
{
    m_pendingFill = nullptr;
    m_pendingCopy.reset();
    ++m_generation;
    m_content = std::move(content);
    emit itemsChanged();
}

void NoteSearchIndex::reindexAll(const std::vector<Note*>& notes, bool indexingEnabled)
{
    // A pending fill is dropped even when indexing is off. The present content then stays as it
    // is; emptying it is left to deleteAll().
    m_pendingFill = nullptr;
    if (!indexingEnabled)
        return;
    std::vector<SearchableNoteCopy> copies;
    copies.reserve(notes.size());
    for (const Note* note : notes)
        copies.push_back(searchableCopy(*note));
    replaceContent(contentOf(copies));
}

void NoteSearchIndex::reindexInBackground(const std::vector<Note*>& notes, bool indexingEnabled)
{
    m_pendingFill = nullptr;
    if (!indexingEnabled)
        return;
    auto copies = std::make_shared<NoteCopies>();
    copies->reserve(notes.size());
    for (const Note* note : notes)
        copies->push_back(searchableCopy(*note));
    // From here until the content is replaced, a read makes the items itself from this copy. The
    // worker shares the same copy, which no one changes any more.
    m_pendingCopy = copies;
    // Marks this run. If it is number 5 and a deleteAll() follows, the count becomes 6 and the
    // result of run 5 is dropped on arrival.
    const quint64 generation = ++m_generation;
    QPointer<NoteSearchIndex> self(this);
    QThreadPool::globalInstance()->start([self, generation, copies = std::shared_ptr<const NoteCopies>(copies)] {
        std::shared_ptr<const SearchIndexContent> content = contentOf(*copies);
        // Looked at on the GUI thread only; a newer content or an index gone drops this one.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, content] {
            if (self && self->m_generation == generation)
                self->replaceContent(content);
        }, Qt::QueuedConnection);
    });
}

void NoteSearchIndex::deleteAll()
{
    replaceContent(std::make_shared<const SearchIndexContent>());
}

} // namespace pellora
