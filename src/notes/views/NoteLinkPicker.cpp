/*
 * Lets the user search for a note and hands the chosen one to a callback. The sheet's overrides
 * pass search text, rows and choices to one state object, and the opening function turns the
 * chosen id back into a note.
 */
#include "notes/views/NoteLinkPicker.h"

#include "base/views/WindowModal.h"
#include "notes/NoteLookup.h"

namespace pellora {

NoteLinkPicker::NoteLinkPicker(ModelContext& context, const QString& currentNoteID, ChooseCallback onChoose,
                               QWidget* parent)
    : NoteChoiceSheet(context, NoteLinkPickerState::searchPrompt(), parent)
    , m_state(context, currentNoteID)
    , m_onChoose(std::move(onChoose))
{
    setNavigationTitle(NoteLinkPickerState::navigationTitle());
    setMinimumSize(420, 440);
    // Must run here, not in the base constructor: until that returns, m_state does not exist and
    // virtual calls miss this class's overrides.
    refresh();
}

void NoteLinkPicker::searchTextChanged(const QString& text)
{
    m_state.setSearchText(text);
}

std::vector<NoteChoiceRow> NoteLinkPicker::buildRows()
{
    return m_state.rows();
}

bool NoteLinkPicker::carryOut(const NoteChoiceRow& row, QString* problem)
{
    const std::optional<QString> id = m_state.choose(row, problem);
    // Without an id the callback is skipped; `problem` has gone to the state to fill.
    if (!id)
        return false;
    // The callback defaults to empty, and calling an empty std::function throws.
    if (m_onChoose)
        m_onChoose(*id);
    return true;
}

std::optional<NoteChoiceSheet::EmptyState> NoteLinkPicker::emptyState() const
{
    return EmptyState {NoteLinkPickerState::emptySymbol(), NoteLinkPickerState::emptyTitle(),
                       m_state.emptyDescription()};
}

NoteLinkPicker* openNoteLinkPicker(QWidget* parent, ModelContext& context, const QString& currentNoteId,
                                   std::function<void(Note& chosen)> choose)
{
    // The picker is `parent`'s child: a choice is made only while `parent` exists.
    auto pick = [&context, choose = std::move(choose)](const QString& id) {
        // The store may have changed while the picker was open.
        if (Note* note = findNote(context, id))
            choose(*note);
    };
    // `pick` holds the context by reference, so the context must outlive the picker.
    auto* picker = new NoteLinkPicker(context, currentNoteId, std::move(pick), parent);
    openWindowModal(picker);
    return picker;
}

} // namespace pellora
