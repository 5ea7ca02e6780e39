#pragma once

#include "notes/MoveToNoteSheetState.h"
#include "notes/views/NoteChoiceSheet.h"

namespace pellora {

// The sheet in which the user picks a new parent for a note, or takes a sub-note back to the top
// level. Choosing a row moves the note at once (not saved here: the store's autosave writes it)
// and closes the sheet with Accepted; Cancel and Escape change nothing. A move the store no
// longer allows is refused with a line saying why, and the sheet stays open.
class MoveToNoteSheet : public NoteChoiceSheet {
    Q_OBJECT
public:
    MoveToNoteSheet(ModelContext& context, const QString& noteId, QWidget* parent = nullptr);

    const MoveToNoteSheetState& state() const { return m_state; }

signals:
    // The note was moved (under another note, or to the top level).
    void noteMoved(const QString& noteId);

protected:
    void searchTextChanged(const QString& text) override;
    std::vector<NoteChoiceRow> buildRows() override;
    bool carryOut(const NoteChoiceRow& row, QString* problem) override;

private:
    MoveToNoteSheetState m_state;
};

// Opens the move sheet for the note over `parent`'s window, without waiting for it (see
// base/views/WindowModal.h); it goes with `parent`. Returns the open sheet.
MoveToNoteSheet* openMoveToNoteSheet(QWidget* parent, ModelContext& context, const QString& noteId);

} // namespace pellora
