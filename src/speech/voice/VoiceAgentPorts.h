#pragma once

#include "speech/voice/VoiceAgentState.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace pellora {

class TTSService;
class WhisperModelService;
class WhisperTranscriptionService;

// What one take gave: its text ("" when nothing was heard), or why it could not be transcribed.
struct TakeOutcome {
    QString text;
    std::optional<QString> failure; // the error's sentence
};

// Everything the voice-note dialogue asks of the world: the speech model on disk, the
// recording and transcription, the spoken prompts and a monotonic timer. Failures arrive as
// sentences, never as exceptions. The app binds them to its services (`over`); tests script them.
struct VoiceAgentPorts {
    std::function<bool()> checkModelAvailability;
    std::function<QString()> modelFolder;
    std::function<QFuture<bool>()> requestMicrophonePermission;
    // Finishes with the failure's sentence, or none when the recogniser is loaded.
    std::function<QFuture<std::optional<QString>>(const QString& folder)> loadModel;
    std::function<void()> releaseModel;
    std::function<void(double seconds)> setSilenceDuration;
    // Starts a take; onEndOfSpeech runs on the GUI thread once the user has stopped talking.
    // Returns the failure's sentence when the microphone cannot start.
    std::function<std::optional<QString>(std::function<void()> onEndOfSpeech)> startRecording;
    std::function<QFuture<TakeOutcome>()> stopRecordingAndTranscribe;
    std::function<void()> cancelRecording;
    std::function<QString()> lastDiagnostic;
    std::function<float()> currentPowerDB;
    // Finishes when the prompt has been heard, cut short or stopped.
    std::function<QFuture<void>(const QString& prompt)> speak;
    std::function<void()> stopSpeaking;
    // Finishes after the milliseconds have passed on a monotonic clock.
    std::function<QFuture<void>(int milliseconds)> sleep;
    std::function<VoiceNoteStyle()> style;

    static VoiceAgentPorts over(WhisperModelService& models, WhisperTranscriptionService& transcription,
                                TTSService& prompts);
};

// A future that finishes after the milliseconds on the calling thread's event loop.
QFuture<void> sleepFor(int milliseconds);

} // namespace pellora
