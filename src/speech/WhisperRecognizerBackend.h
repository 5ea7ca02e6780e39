#pragma once

#include "speech/RecognizerBackend.h"

#include <QString>

#include <memory>

namespace pellora {

// Loads a whisper.cpp model file (CPU only) as a recogniser backend. Throws
// SpeechRecognitionFailure::loadFailed when the file cannot be read as a speech model.
std::unique_ptr<RecognizerBackend> loadWhisperRecognizerBackend(const QString& modelFile);

// The threads whisper.cpp works with when a transcription names none: a small team on the
// processors free now (ComputeTeams::smallTeamNow).
int defaultWhisperThreadCount();

} // namespace pellora
