/*
 * Binds the voice-note dialogue's ports to the real services. Most ports are thin lambdas that
 * forward one call; those that load the model, start a take or transcribe it also turn the
 * services' failures into sentences, so that the dialogue handles plain values. sleepFor()
 * supplies the timer port.
 */
#include "speech/voice/VoiceAgentPorts.h"

#include "platform/AudioDeviceFailure.h"
#include "speech/SpeechRecognitionFailure.h"
#include "speech/TTSService.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/WhisperTranscriptionService.h"

#include <QPromise>
#include <QTimer>

#include <memory>

namespace pellora {

QFuture<void> sleepFor(int milliseconds)
{
    // QPromise cannot be copied, so the timer's lambda shares ownership of it. That keeps it alive
    // until the timer fires; a promise destroyed unfinished would cancel its future.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // A precise timer: QTimer measures on the monotonic clock.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, [promise] { promise->finish(); });
    return future;
}

// The lambdas hold the services by reference, so all three must outlive the returned ports and
// every copy of them.
VoiceAgentPorts VoiceAgentPorts::over(WhisperModelService& models, WhisperTranscriptionService& transcription,
                                      TTSService& prompts)
{
    VoiceAgentPorts ports;
    ports.checkModelAvailability = [&models] { return models.checkModelAvailability(); };
    ports.modelFolder = [&models] { return models.modelFolderURL(); };
    // The sound server asks nobody's permission: a missing microphone shows when recording starts.
    ports.requestMicrophonePermission = [] { return QtFuture::makeReadyFuture(true); };
    // Success becomes an empty optional. The handlers are tried in order: the typed one passes
    // other exceptions on, and the one without a parameter takes whatever is left, so it must stay
    // last.
    ports.loadModel = [&transcription](const QString& folder) {
        return transcription.loadModel(folder)
            .then([] { return std::optional<QString>(); })
            .onFailed([](const SpeechRecognitionFailure& failure) {
                return std::optional<QString>(failure.localizedDescription());
            })
            .onFailed([] { return std::optional<QString>(QStringLiteral("The speech model could not be read.")); });
    };
    ports.releaseModel = [&transcription] { transcription.releaseModel(); };
    ports.setSilenceDuration = [&transcription](double seconds) { transcription.setSilenceDuration(seconds); };
    // Starting is synchronous, so a device failure arrives as a thrown exception here, not through
    // a future as in the ports around it.
    ports.startRecording = [&transcription](std::function<void()> onEndOfSpeech) -> std::optional<QString> {
        try {
            transcription.startRecording(std::move(onEndOfSpeech));
        } catch (const AudioDeviceFailure& failure) {
            return failure.localizedDescription();
        }
        return std::nullopt;
    };
    // A failed take has empty text and a sentence in failure. Empty text alone is no error, so
    // callers must look at failure to tell the two apart. As in loadModel, the catch-all handler
    // comes last.
    ports.stopRecordingAndTranscribe = [&transcription] {
        return transcription.stopRecordingAndTranscribe()
            .then([](const QString& text) { return TakeOutcome{text, std::nullopt}; })
            .onFailed([](const WhisperTranscriptionError& error) {
                return TakeOutcome{QString(), error.errorDescription()};
            })
            .onFailed([](const SpeechRecognitionFailure& failure) {
                return TakeOutcome{QString(), failure.localizedDescription()};
            })
            .onFailed([] { return TakeOutcome{QString(), QStringLiteral("The recording could not be transcribed.")}; });
    };
    ports.cancelRecording = [&transcription] { transcription.cancelRecording(); };
    ports.lastDiagnostic = [&transcription] { return transcription.lastDiagnostic(); };
    ports.currentPowerDB = [&transcription] { return transcription.currentPowerDB(); };
    ports.speak = [&prompts](const QString& prompt) { return prompts.speak(prompt); };
    ports.stopSpeaking = [&prompts] { prompts.stop(); };
    ports.sleep = sleepFor;
    // Stores the function, not its result, so the style is asked for anew at each call.
    ports.style = currentVoiceNoteStyle;
    return ports;
}

} // namespace pellora
