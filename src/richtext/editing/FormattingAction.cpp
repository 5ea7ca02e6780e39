/*
 * Maps each formatting action to its fixed texts: a title, an icon name and a keyboard shortcut.
 * The first three functions are plain switches with no shared state, while the shortcut sequence
 * is built from the key function, so a changed key carries over to it. A new action needs its own
 * case in the title and icon switches, or it would take the texts of redo.
 */
#include "richtext/editing/FormattingAction.h"

namespace pellora {

QString title(FormattingAction action)
{
    // Listing every action without a default lets compilers warn about a missing one. Redo leaves
    // the switch, so the return after it also gives the function a result on every path.
    switch (action) {
    case FormattingAction::bold: return QStringLiteral("Bold");
    case FormattingAction::italic: return QStringLiteral("Italic");
    case FormattingAction::underline: return QStringLiteral("Underline");
    case FormattingAction::strikethrough: return QStringLiteral("Strikethrough");
    case FormattingAction::bulletList: return QStringLiteral("Bullet List");
    case FormattingAction::numberedList: return QStringLiteral("Numbered List");
    case FormattingAction::checkboxList: return QStringLiteral("Checkbox List");
    case FormattingAction::indent: return QStringLiteral("Increase Indent");
    case FormattingAction::outdent: return QStringLiteral("Decrease Indent");
    case FormattingAction::insertDate: return QStringLiteral("Insert Date");
    case FormattingAction::insertPhoto: return QStringLiteral("Insert Photo");
    case FormattingAction::undo: return QStringLiteral("Undo");
    case FormattingAction::redo: break;
    }
    return QStringLiteral("Redo");
}

// Follows the same pattern as title: redo falls out of the switch to the last return.
QString systemImage(FormattingAction action)
{
    switch (action) {
    case FormattingAction::bold: return QStringLiteral("bold");
    case FormattingAction::italic: return QStringLiteral("italic");
    case FormattingAction::underline: return QStringLiteral("underline");
    case FormattingAction::strikethrough: return QStringLiteral("strikethrough");
    case FormattingAction::bulletList: return QStringLiteral("list.bullet");
    case FormattingAction::numberedList: return QStringLiteral("list.number");
    case FormattingAction::checkboxList: return QStringLiteral("checklist");
    case FormattingAction::indent: return QStringLiteral("increase.indent");
    case FormattingAction::outdent: return QStringLiteral("decrease.indent");
    case FormattingAction::insertDate: return QStringLiteral("calendar.badge.plus");
    case FormattingAction::insertPhoto: return QStringLiteral("photo.badge.plus");
    case FormattingAction::undo: return QStringLiteral("arrow.uturn.backward");
    case FormattingAction::redo: break;
    }
    return QStringLiteral("arrow.uturn.forward");
}

std::optional<QString> shortcutKey(FormattingAction action)
{
    switch (action) {
    case FormattingAction::bold: return QStringLiteral("B");
    case FormattingAction::italic: return QStringLiteral("I");
    case FormattingAction::underline: return QStringLiteral("U");
    case FormattingAction::indent: return QStringLiteral("]");
    case FormattingAction::outdent: return QStringLiteral("[");
    // Undo and redo share a key and differ only by the Shift that shortcutSequence adds, so this
    // key alone cannot tell them apart.
    case FormattingAction::undo:
    case FormattingAction::redo: return QStringLiteral("Z");
    // Strikethrough, the three lists and the two insert actions end here.
    default: return std::nullopt;
    }
}

QString shortcutSequence(FormattingAction action)
{
    const std::optional<QString> key = shortcutKey(action);
    if (!key)
        return {};
    // The key is dereferenced only after the empty check above. Indent gives "Ctrl+]", undo
    // "Ctrl+Z" and redo "Ctrl+Shift+Z".
    return (action == FormattingAction::redo ? QStringLiteral("Ctrl+Shift+") : QStringLiteral("Ctrl+")) + *key;
}

} // namespace pellora
