/*
 * Offers the notes a link can point to and checks the one that was picked. rows() turns the result
 * of candidates() into display rows through candidateRow(). A row carries the note's id and not a
 * pointer, so choose() looks the note up again before it gives the id back. The search text and
 * the current note's id are the only state kept here, and candidates() reads both at each call.
 */
#include "notes/NoteLinkPickerState.h"

#include "notes/NoteLookup.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/notelist/NoteRowText.h"
#include "store/retrieval/NoteTextFilter.h"

#include <utility>

namespace pellora {

NoteLinkPickerState::NoteLinkPickerState(ModelContext& context, QString currentNoteID)
    : m_context(context)
    , m_currentNoteID(std::move(currentNoteID))
{
}

std::vector<Note*> NoteLinkPickerState::candidates() const
{
    std::vector<Note*> notes = activeNotesNewestFirst(m_context);
    std::erase_if(notes, [this](const Note* note) {
        return note->id() == m_currentNoteID || NoteRowText::isBlank(*note);
    });
    // The test is on the text as typed, so a search of only spaces still goes through the filter.
    if (m_searchText.isEmpty())
        return notes;
    return NoteTextFilter::filterNotes(m_searchText, notes);
}

NoteChoiceRow NoteLinkPickerState::candidateRow(const Note& note)
{
    NoteChoiceRow row;
    row.kind = NoteChoiceRow::Kind::note;
    row.noteId = note.id();
    const QString title = note.displayTitle();
    row.title = title.isEmpty() ? QStringLiteral("Untitled Note") : title;
    row.titleLines = 2;
    const QString preview = note.preview();
    if (!preview.isEmpty())
        row.detail = NoteRowText::compactPreviewText(preview);
    return row;
}

std::vector<NoteChoiceRow> NoteLinkPickerState::rows() const
{
    std::vector<NoteChoiceRow> result;
    for (const Note* note : candidates())
        result.push_back(candidateRow(*note));
    return result;
}

QString NoteLinkPickerState::emptyDescription() const
{
    return m_searchText.isEmpty() ? QStringLiteral("There are no other notes yet.")
                                  : QStringLiteral("No notes match that search.");
}

std::optional<QString> NoteLinkPickerState::choose(const NoteChoiceRow& row, QString* problem) const
{
    // A row of another kind leaves `note` null and so ends in the same refusal as a deleted note.
    const Note* note = row.kind == NoteChoiceRow::Kind::note ? findNote(m_context, row.noteId) : nullptr;
    if (note == nullptr || note->isSoftDeleted()) {
        if (problem != nullptr)
            *problem = QStringLiteral("That note was deleted. Choose another one.");
        return std::nullopt;
    }
    return note->id();
}

} // namespace pellora
