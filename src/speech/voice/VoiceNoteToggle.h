#pragma once

#include <functional>

namespace pellora {

class VoiceAgentService;

enum class VoiceNoteToggleOutcome { stopped, modelMissing, started };

// The main window's voice-note button and command: stops a running voice note; otherwise looks
// for the speech model on disk (which also refreshes what the button shows) and starts one only
// when it is there. On modelMissing the window asks the user to download the model.
VoiceNoteToggleOutcome toggleVoiceNote(VoiceAgentService& agent, const std::function<bool()>& checkModelAvailability);

} // namespace pellora
