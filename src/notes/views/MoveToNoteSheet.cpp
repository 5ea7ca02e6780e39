/*
 * Feeds a note-choice list from a search state and carries the chosen row out through that same
 * state, so the rows, the title and the move all concern the one note id given at construction.
 */
#include "notes/views/MoveToNoteSheet.h"

#include "base/views/WindowModal.h"

namespace pellora {

MoveToNoteSheet::MoveToNoteSheet(ModelContext& context, const QString& noteId, QWidget* parent)
    : NoteChoiceSheet(context, MoveToNoteSheetState::searchPrompt(), parent)
    , m_state(context, noteId)
{
    setMinimumSize(400, 300);
    resize(440, 420);
    // m_state is constructed after the base class, so the first refresh waits for this
    // constructor's body, where the state exists and this class's overrides are in effect.
    refresh();
}

void MoveToNoteSheet::searchTextChanged(const QString& text)
{
    m_state.setSearchText(text);
}

std::vector<NoteChoiceRow> MoveToNoteSheet::buildRows()
{
    // The title follows the note's display title; a note deleted meanwhile keeps the last one.
    if (m_state.note() != nullptr)
        setNavigationTitle(m_state.navigationTitle());
    return m_state.rows();
}

bool MoveToNoteSheet::carryOut(const NoteChoiceRow& row, QString* problem)
{
    const MoveResult result = m_state.choose(row);
    if (!result) {
        *problem = result.problem;
        return false;
    }
    emit noteMoved(m_state.noteId());
    return true;
}

MoveToNoteSheet* openMoveToNoteSheet(QWidget* parent, ModelContext& context, const QString& noteId)
{
    auto* sheet = new MoveToNoteSheet(context, noteId, parent);
    openWindowModal(sheet);
    return sheet;
}

} // namespace pellora
