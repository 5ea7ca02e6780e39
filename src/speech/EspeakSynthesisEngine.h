#pragma once

#include "speech/SpeechSynthesisEngine.h"

#include <memory>

namespace pellora {

// espeak-ng, whose state is global to the process: every user shares this one instance and
// its one worker thread. Voices are espeak-ng's; the default is "en-us".
std::shared_ptr<SpeechSynthesisEngine> espeakSynthesisEngine();

} // namespace pellora
