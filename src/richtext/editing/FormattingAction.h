#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pellora {

// The thirteen commands of the formatting toolbar. The host carries them out.
enum class FormattingAction {
    bold,
    italic,
    underline,
    strikethrough,
    bulletList,
    numberedList,
    checkboxList,
    indent,
    outdent,
    insertDate,
    insertPhoto,
    undo,
    redo,
};

inline constexpr std::array<FormattingAction, 13> allFormattingActions = {
    FormattingAction::bold,         FormattingAction::italic,     FormattingAction::underline,
    FormattingAction::strikethrough, FormattingAction::bulletList, FormattingAction::numberedList,
    FormattingAction::checkboxList, FormattingAction::indent,     FormattingAction::outdent,
    FormattingAction::insertDate,   FormattingAction::insertPhoto, FormattingAction::undo,
    FormattingAction::redo};

// The user-visible name: button tooltip and accessible name.
QString title(FormattingAction action);
// The symbol name of the action's icon (mapped to a themed icon by the toolbar).
QString systemImage(FormattingAction action);
// One upper-case character, or nothing for the actions without a keyboard shortcut.
std::optional<QString> shortcutKey(FormattingAction action);
// The shortcut in portable form ("Ctrl+B", "Ctrl+Shift+Z"); empty without a key. Only redo adds
// Shift.
QString shortcutSequence(FormattingAction action);

} // namespace pellora
