#pragma once

#include "app/SidebarItem.h"
#include "store/notelist/NoteGrouping.h"
#include "store/notelist/NoteSortOrder.h"

#include <functional>

namespace pellora {

// A two-way binding to one value of a window's state: read it, or set it in that window.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// What the menu commands may know of, and do to, the focused main window. The window rebuilds
// it on every update; the flags are copies of its state at that moment and the actions reach
// back into that window. Holds no state of its own.
struct MainWindowActions {
    bool hasSelectedNote = false;       // a selected note that is not in Deleted Notes
    bool isSelectedNotePinned = false;
    bool isVoiceNoteActive = false;     // the voice agent is not idle
    Binding<NoteSortOrder> sortOrder;
    Binding<NoteGrouping> grouping;
    std::function<void()> togglePin;
    // Inside an editable text this deletes to the start of the line instead of the note.
    std::function<void()> deleteSelectedNote;
    // Clears the window's search text and selects the item.
    std::function<void(const SidebarItem&)> showSidebarItem;
    std::function<void()> toggleVoiceNote;
};

} // namespace pellora
