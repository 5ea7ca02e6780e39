#pragma once

#include "chat/NoteAssistantAction.h"

#include <functional>

class QMenu;

namespace pellora {

// The three assistant actions in the order Summarise, Find Action Items, Tidy Up Wording; the
// caller presents the sheet for the chosen one.
void addNoteAssistantMenuItems(QMenu& menu, const std::function<void(NoteAssistantAction)>& onChoose);

} // namespace pellora
