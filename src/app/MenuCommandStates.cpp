/*
 * Computes the menu state afresh from the focused main window's actions, keeping nothing between
 * calls. With no window every item is disabled and the labels fall back to their starting wording.
 */
#include "app/MenuCommandStates.h"

#include <QCoreApplication>

namespace pellora {

MenuCommandStates menuCommandStates(const std::optional<MainWindowActions>& mainWindow)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("MenuCommand", text); };
    MenuCommandStates states;
    const bool hasWindow = mainWindow.has_value();
    // Testing hasWindow first keeps the empty optional from being dereferenced.
    states.pinLabel = hasWindow && mainWindow->isSelectedNotePinned ? tr("Unpin Note") : tr("Pin Note");
    states.pinEnabled = hasWindow && mainWindow->hasSelectedNote;
    states.voiceNoteLabel = hasWindow && mainWindow->isVoiceNoteActive ? tr("Stop Voice Note") : tr("Start Voice Note");
    states.voiceNoteEnabled = hasWindow;
    states.deleteEnabled = hasWindow && mainWindow->hasSelectedNote;
    states.pickersEnabled = hasWindow;
    states.sidebarItemsEnabled = hasWindow;
    if (hasWindow) {
        // The getter may be unset; the struct's default, the first entry, then stays selected.
        if (mainWindow->grouping.get)
            states.grouping = mainWindow->grouping.get();
        if (mainWindow->sortOrder.get)
            states.sortOrder = mainWindow->sortOrder.get();
    }
    return states;
}

} // namespace pellora
