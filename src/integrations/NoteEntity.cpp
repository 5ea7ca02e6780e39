/*
 * Turns stored notes into small value copies that can be offered for picking, and lists the
 * phrases that go with the note actions. The three lookups take the same path: they stop with the
 * store's sentence if it is not open, fetch the active notes, narrow or reorder that list, and
 * convert what is left. The reply is a variant, so a caller must check whether it holds the list
 * or the failure sentence. An empty list is a success that found nothing.
 */
#include "integrations/NoteEntity.h"

#include "base/Graphemes.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/retrieval/NoteTextFilter.h"

#include <QSet>

#include <algorithm>

namespace pellora {
namespace {

constexpr qsizetype previewLength = 80;

// Converts in the order given and tests the limit before appending, so a limit of 20 stops with 20
// entities. A negative limit takes the whole list.
QList<NoteEntity> entitiesOf(const std::vector<Note*>& notes, qsizetype limit)
{
    QList<NoteEntity> result;
    for (const Note* note : notes) {
        if (limit >= 0 && result.size() == limit)
            break;
        result.append(NoteEntity::from(*note));
    }
    return result;
}

} // namespace

std::vector<Note*> NoteEntityQuery::fetchNotes(ModelContext& context)
{
    return context.fetch<Note>([](const Note& note) { return !note.isSoftDeleted(); },
                               [](const Note& a, const Note& b) { return a.updatedAt() > b.updatedAt(); });
}

QList<NoteEntity> NoteEntityQuery::matchingEntities(const std::vector<Note*>& kept)
{
    return entitiesOf(kept, resultLimit);
}

QString storeOpenFailureMessage(const ModelContainerResult& store)
{
    return store.error ? store.error->message : QStringLiteral("Your notes couldn't be opened.");
}

NoteEntity NoteEntity::from(const Note& note)
{
    const QString title = note.displayTitle();
    return NoteEntity{note.id(), title.isEmpty() ? QStringLiteral("Untitled Note") : title,
                      Graphemes::prefix(note.preview(), previewLength)};
}

NoteEntityQuery::Reply NoteEntityQuery::entities(const ModelContainerResult& store, const QStringList& identifiers)
{
    if (!store.isOpen())
        return storeOpenFailureMessage(store);
    // A set, so an identifier listed twice does not repeat its note. The answer follows the fetch
    // order, not the order of the identifiers, and identifiers that match no active note are left
    // out without an error.
    const QSet<QString> wanted(identifiers.begin(), identifiers.end());
    std::vector<Note*> kept;
    for (Note* note : fetchNotes(store.container->mainContext()))
        if (wanted.contains(note->id()))
            kept.push_back(note);
    return entitiesOf(kept, -1);
}

NoteEntityQuery::Reply NoteEntityQuery::entities(const ModelContainerResult& store, const QString& matching)
{
    if (!store.isOpen())
        return storeOpenFailureMessage(store);
    const auto notes = fetchNotes(store.container->mainContext());
    // The filter sees the whole fetched list and the cut to the result limit comes after it, so an
    // older match is not lost behind newer notes that do not match.
    return matchingEntities(NoteTextFilter::filterNotes(matching, notes));
}

NoteEntityQuery::Reply NoteEntityQuery::suggestedEntities(const ModelContainerResult& store)
{
    if (!store.isOpen())
        return storeOpenFailureMessage(store);
    auto notes = fetchNotes(store.container->mainContext());
    // Pinned notes move to the front before the cut, and the stable partition keeps
    // newest-edited-first within both groups. With 25 notes of which 3 are pinned, the answer is
    // those 3 and then the 17 most recently edited others.
    std::stable_partition(notes.begin(), notes.end(), [](const Note* note) { return note->pinned(); });
    return entitiesOf(notes, resultLimit);
}

QList<AppShortcut> pelloraShortcuts()
{
    const QString app = QStringLiteral("${applicationName}");
    return {
        {QStringLiteral("CreateNoteIntent"),
         {"Create a note in " + app, "Save a note in " + app, "Add a note to " + app},
         QStringLiteral("Save Text as Note"),
         QStringLiteral("note.text.badge.plus")},
        {QStringLiteral("AppendToNoteIntent"),
         {"Add to a note in " + app, "Add to my " + app + " note"},
         QStringLiteral("Add to Note"),
         QStringLiteral("text.append")},
        {QStringLiteral("SearchNotesIntent"),
         {"Search " + app, "Search my notes in " + app},
         QStringLiteral("Search Notes"),
         QStringLiteral("magnifyingglass")},
    };
}

} // namespace pellora
