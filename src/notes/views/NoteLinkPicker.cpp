#include "notes/views/NoteLinkPicker.h"

namespace pellora {

NoteLinkPicker::NoteLinkPicker(ModelContext& context, const QString& currentNoteID, ChooseCallback onChoose,
                               QWidget* parent)
    : NoteChoiceSheet(context, NoteLinkPickerState::searchPrompt(), parent)
    , m_state(context, currentNoteID)
    , m_onChoose(std::move(onChoose))
{
    setNavigationTitle(NoteLinkPickerState::navigationTitle());
    setMinimumSize(420, 440);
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
    if (!id)
        return false;
    if (m_onChoose)
        m_onChoose(*id);
    return true;
}

std::optional<NoteChoiceSheet::EmptyState> NoteLinkPicker::emptyState() const
{
    return EmptyState {NoteLinkPickerState::emptySymbol(), NoteLinkPickerState::emptyTitle(),
                       m_state.emptyDescription()};
}

std::optional<QString> chooseNoteToLinkTo(QWidget* parent, ModelContext& context, const QString& currentNoteId)
{
    std::optional<QString> chosen;
    NoteLinkPicker picker(context, currentNoteId, [&chosen](const QString& id) { chosen = id; }, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen;
}

} // namespace pellora
