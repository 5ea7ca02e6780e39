#pragma once

#include "app/MainWindowActions.h"

#include <QString>

#include <optional>

namespace pellora {

// What the menus show for the focused main window: labels, enabled states and the pickers'
// selections. Commands that need no main window (New Note, Record Meeting…, Quick Note…, the
// text sizes, the windows) are always enabled and are not listed.
struct MenuCommandStates {
    QString pinLabel;
    bool pinEnabled = false;
    QString voiceNoteLabel;
    bool voiceNoteEnabled = false;
    bool deleteEnabled = false;
    // "Group Notes By" and "Sort By": without a main window disabled, showing the first entries.
    bool pickersEnabled = false;
    NoteGrouping grouping = NoteGrouping::date;
    NoteSortOrder sortOrder = NoteSortOrder::edited;
    // The library items (Ctrl+1 to Ctrl+5).
    bool sidebarItemsEnabled = false;

    friend bool operator==(const MenuCommandStates&, const MenuCommandStates&) = default;
};

MenuCommandStates menuCommandStates(const std::optional<MainWindowActions>& mainWindow);

} // namespace pellora
