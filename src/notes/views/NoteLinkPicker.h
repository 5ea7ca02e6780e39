#pragma once

#include "notes/NoteLinkPickerState.h"
#include "notes/views/NoteChoiceSheet.h"

#include <functional>

namespace pellora {

// The sheet in which the user chooses the note to link to. Choosing a row calls `onChoose` with
// the note's id and closes the sheet with Accepted; Cancel and Escape close it without a call.
// The caller makes the link (a "pellora://note/<id>" link over the note's title) and inserts it.
class NoteLinkPicker : public NoteChoiceSheet {
    Q_OBJECT
public:
    using ChooseCallback = std::function<void(const QString& noteId)>;

    NoteLinkPicker(ModelContext& context, const QString& currentNoteID, ChooseCallback onChoose = {},
                   QWidget* parent = nullptr);

    const NoteLinkPickerState& state() const { return m_state; }

protected:
    void searchTextChanged(const QString& text) override;
    std::vector<NoteChoiceRow> buildRows() override;
    bool carryOut(const NoteChoiceRow& row, QString* problem) override;
    std::optional<EmptyState> emptyState() const override;

private:
    NoteLinkPickerState m_state;
    ChooseCallback m_onChoose;
};

// Opens the link picker over `parent`'s window, without waiting for it (see
// base/views/WindowModal.h); it goes with `parent`, so `choose` is called only while `parent`
// exists, with the picked note as the store has it then. Returns the open picker.
NoteLinkPicker* openNoteLinkPicker(QWidget* parent, ModelContext& context, const QString& currentNoteId,
                                   std::function<void(Note& chosen)> choose);

} // namespace pellora
