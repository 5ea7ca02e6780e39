/*
 * Builds the rows for choosing a note's new parent and carries the choice out. The moved note is
 * looked up by id on each use, and the pool is then narrowed in steps: notes without a parent,
 * less the moved note and its descendants, less those the search text misses. rows turns what is
 * left into display rows. choose repeats the narrowing without the search, then leaves the change
 * itself to the move functions.
 */
#include "notes/MoveToNoteSheetState.h"

#include "base/Color.h"
#include "notes/NoteLookup.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/notelist/NoteRowText.h"

#include <algorithm>
#include <utility>

namespace pellora {

namespace {

const QString kUntitled = QStringLiteral("Untitled Note");

// Rows and the refusal in choose use this fallback; navigationTitle shows the display title as it
// is, even when empty.
QString titleOf(const Note& note)
{
    const QString title = note.displayTitle();
    return title.isEmpty() ? kUntitled : title;
}

} // namespace

MoveToNoteSheetState::MoveToNoteSheetState(ModelContext& context, QString noteId)
    : m_context(context)
    , m_noteId(std::move(noteId))
{
}

std::vector<Note*> MoveToNoteSheetState::allNotes(const ModelContext& context)
{
    std::vector<Note*> pool = activeNotesNewestFirst(context);
    // Erasing keeps the order of the rest, so newest first carries through to the rows.
    std::erase_if(pool, [](const Note* note) { return note->parentNote() != nullptr; });
    return pool;
}

Note* MoveToNoteSheetState::note() const
{
    return findNote(m_context, m_noteId);
}

std::vector<Note*> MoveToNoteSheetState::eligible(const Note& moved) const
{
    // Every descendant is left out, not only the direct children: the pool holds only top-level
    // notes today, but a parent below the moved note would make a cycle whatever the pool.
    std::vector<Note*> result = allNotes(m_context);
    std::erase_if(result, [&moved](const Note* candidate) { return moved.isSelfOrDescendant(candidate); });
    return result;
}

std::vector<Note*> MoveToNoteSheetState::candidates() const
{
    const Note* moved = note();
    // Once the moved note is gone there are no candidates and no top-level row, so rows comes down
    // to the header and the placeholder.
    if (moved == nullptr)
        return {};
    std::vector<Note*> result = eligible(*moved);
    if (m_searchText.isEmpty())
        return result;
    const QString query = m_searchText.toLower();
    // Either text is enough to stay: the query "Plan" is lowered to "plan" and finds a note whose
    // body holds "Planning".
    std::erase_if(result, [&query](const Note* candidate) {
        return !candidate->displayTitle().toLower().contains(query) && !candidate->bodyText().toLower().contains(query);
    });
    return result;
}

bool MoveToNoteSheetState::offersTopLevel() const
{
    const Note* moved = note();
    return moved != nullptr && moved->parentNote() != nullptr;
}

QString MoveToNoteSheetState::navigationTitle() const
{
    const Note* moved = note();
    return QStringLiteral("Move \"%1\"").arg(moved != nullptr ? moved->displayTitle() : QString());
}

QString MoveToNoteSheetState::subNoteCountText(int activeChildCount)
{
    if (activeChildCount <= 0)
        return {};
    if (activeChildCount == 1)
        return QStringLiteral("1 sub-note");
    return QStringLiteral("%1 sub-notes").arg(activeChildCount);
}

NoteChoiceRow MoveToNoteSheetState::candidateRow(const Note& candidate)
{
    NoteChoiceRow row;
    row.kind = NoteChoiceRow::Kind::note;
    row.noteId = candidate.id();
    row.title = titleOf(candidate);
    const QString preview = candidate.preview();
    if (!preview.isEmpty())
        row.detail = NoteRowText::compactPreviewText(preview);
    row.trailing = subNoteCountText(candidate.activeChildCount());
    // Note::defaultColor must be a colour fromHex can read: its result is dereferenced unchecked,
    // and value_or has it evaluated even when the candidate's own colour is good.
    row.bar = Color::fromHex(candidate.color()).value_or(*Color::fromHex(Note::defaultColor));
    return row;
}

std::vector<NoteChoiceRow> MoveToNoteSheetState::rows() const
{
    std::vector<NoteChoiceRow> result;
    if (offersTopLevel()) {
        NoteChoiceRow topLevel;
        topLevel.kind = NoteChoiceRow::Kind::topLevel;
        topLevel.title = QStringLiteral("No Parent (Top Level)");
        topLevel.symbol = QStringLiteral("arrow.up.to.line");
        result.push_back(topLevel);
    }
    NoteChoiceRow header;
    header.kind = NoteChoiceRow::Kind::sectionHeader;
    header.title = QStringLiteral("Move under");
    result.push_back(header);
    const std::vector<Note*> found = candidates();
    for (const Note* candidate : found)
        result.push_back(candidateRow(*candidate));
    // This covers a search that matches nothing as well as a store without other top-level notes;
    // the header stays above it.
    if (found.empty()) {
        NoteChoiceRow none;
        none.kind = NoteChoiceRow::Kind::placeholder;
        none.title = QStringLiteral("No notes available");
        result.push_back(none);
    }
    return result;
}

MoveResult MoveToNoteSheetState::choose(const NoteChoiceRow& row)
{
    if (row.kind == NoteChoiceRow::Kind::topLevel)
        return moveNoteToTopLevel(m_context, m_noteId);
    // Headers and placeholders carry no note to move under, so they are refused before any lookup.
    if (row.kind != NoteChoiceRow::Kind::note)
        return {false, QStringLiteral("Choose a note to move this note under.")};
    const Note* moved = note();
    const Note* parent = findNote(m_context, row.noteId);
    // The list may be a moment older than the store: a parent that has since become a sub-note
    // is no longer offered. A cycle or a deleted note is refused by the move itself, with why.
    if (moved != nullptr && parent != nullptr && !parent->isSoftDeleted() && !moved->isSelfOrDescendant(parent)) {
        // The search text plays no part here, so a row stays valid if the search changed after it
        // was built. The parent is found by pointer, which needs findNote and the pool to give the
        // same object for a note.
        const std::vector<Note*> now = eligible(*moved);
        if (std::find(now.begin(), now.end(), parent) == now.end())
            return {false, QStringLiteral("\u201C%1\u201D is now a sub-note itself. Choose a top-level note.")
                               .arg(titleOf(*parent))};
    }
    return moveNoteUnder(m_context, m_noteId, row.noteId);
}

} // namespace pellora
