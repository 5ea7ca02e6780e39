/*
 * Turns one button press into a stop or a start, depending on whether the dialogue is idle.
 */
#include "speech/voice/VoiceNoteToggle.h"

#include "speech/voice/VoiceAgentService.h"

namespace pellora {

VoiceNoteToggleOutcome toggleVoiceNote(VoiceAgentService& agent, const std::function<bool()>& checkModelAvailability)
{
    if (!agent.state().isIdle()) {
        agent.stop();
        return VoiceNoteToggleOutcome::stopped;
    }
    // Asked only when idle, so stopping does not depend on the model.
    if (!checkModelAvailability())
        return VoiceNoteToggleOutcome::modelMissing;
    agent.start();
    return VoiceNoteToggleOutcome::started;
}

} // namespace pellora
