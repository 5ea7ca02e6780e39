#pragma once

#include "speech/DecodingOptions.h"
#include "speech/RecognizerBackend.h"
#include "speech/TranscriptionResult.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace pellora {

// A loaded speech model. Everything it does runs on its own worker thread, one job at a time in
// the order asked, so two transcriptions never use the model at once, whoever asks.
//
// Handles are shared: the voice note and the meeting recorder each hold their own recogniser,
// and a queued transcription holds the one it runs on. When the last handle goes, a running
// transcription is told to stop and the ones still waiting end as cancelled without touching
// the model; the model itself is freed on the worker once its last job has ended.
class SpeechRecognizer {
    struct PrivateTag {};

public:
    // Makes a backend from a model folder; runs on the recogniser's worker. Throws
    // SpeechRecognitionFailure::loadFailed when the folder holds no usable model.
    using BackendLoader = std::function<std::unique_ptr<RecognizerBackend>(const QString& modelFolder)>;
    // Called on the worker thread with the percentage done.
    using ProgressCallback = std::function<void(int percent)>;

    // Loads the model of the folder on a new worker. The future holds the recogniser, or
    // SpeechRecognitionFailure. Without a loader, the folder's whisper.cpp model file is loaded.
    static QFuture<std::shared_ptr<SpeechRecognizer>> load(const QString& modelFolder, BackendLoader loader = {});
    // The whisper.cpp model file of a folder as a backend.
    static std::unique_ptr<RecognizerBackend> loadWhisperModelFolder(const QString& modelFolder);

    explicit SpeechRecognizer(PrivateTag);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // Any thread. Transcribes after every job asked for earlier. The future holds the result or
    // SpeechRecognitionFailure; progress reports arrive on the worker thread. Once `cancelled`
    // reads true the job ends as cancelled (before it starts, or between the engine's steps).
    QFuture<TranscriptionResult> transcribe(std::vector<float> samples,
                                            DecodingOptions options = DecodingOptions::recognizerDefaults(),
                                            ProgressCallback progress = {},
                                            std::shared_ptr<const std::atomic<bool>> cancelled = {});

private:
    struct Engine;
    std::shared_ptr<Engine> m_engine;
};

} // namespace pellora
