#pragma once

#include "speech/DecodingOptions.h"
#include "speech/TranscriptionResult.h"

#include <functional>
#include <span>

namespace pellora {

// One loaded speech model and its decoding state, behind the one call the recogniser makes.
// The real one is the whisper.cpp adapter; tests script a fake. A backend is never used by two
// threads at once: SpeechRecognizer calls it from its own worker only.
class RecognizerBackend {
public:
    virtual ~RecognizerBackend() = default;

    // Transcribes 16 kHz mono samples. `progress` gets the percentage done (0 to 100) as the
    // work goes on; `shouldAbort` is asked between steps and, once it says true, the call ends
    // with SpeechRecognitionFailure::cancelled(). Other failures throw transcriptionFailed.
    virtual TranscriptionResult transcribe(std::span<const float> samples, const DecodingOptions& options,
                                           const std::function<void(int percent)>& progress,
                                           const std::function<bool()>& shouldAbort) = 0;
};

} // namespace pellora
