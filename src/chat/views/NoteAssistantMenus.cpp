/*
 * Fills a menu with one item per assistant action and passes the chosen action to the caller.
 */
#include "chat/views/NoteAssistantMenus.h"

#include "base/views/SymbolIcon.h"

#include <QMenu>

namespace pellora {

void addNoteAssistantMenuItems(QMenu& menu, const std::function<void(NoteAssistantAction)>& onChoose)
{
    for (const NoteAssistantAction action : NoteAssistantAction::allCases()) {
        QAction* item = menu.addAction(symbolIcon(action.symbol(), &menu), action.title());
        // The callback is captured by value because the items outlive this call.
        QObject::connect(item, &QAction::triggered, &menu, [onChoose, action] { onChoose(action); });
    }
}

} // namespace pellora
