#pragma once

#include "platform/AudioCapture.h"
#include "speech/SpeechRecognizer.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class QTimer;

namespace pellora {

// Records one spoken turn of a voice note from the microphone and turns it into text: measures
// the power of every captured block, notices the end of speech by silence and calls back, and
// on request transcribes the whole take with the loaded recogniser and cleans the text of what
// the recogniser produces for silence and noise. Lives on the GUI thread; readers poll it.
class WhisperTranscriptionService : public QObject {
    Q_OBJECT

public:
    static constexpr float silenceThresholdDB = -45.0f;      // louder than this is speech
    static constexpr float nonSilenceThresholdDB = -80.0f;   // louder than this counts in the diagnostics
    static constexpr double minimumRecordingDuration = 1.0;  // seconds before a turn may end
    static constexpr qsizetype minimumSampleCount = 4800;    // 0.3 s: no fewer samples are transcribed
    static constexpr int silenceCheckIntervalMs = 250;

    struct Environment {
        // Makes the microphone capture of each take; empty: PulseAudio's.
        AudioCaptureFactory makeCapture;
        // Seconds on a monotonic clock; empty: the process's steady clock.
        std::function<double()> now;
        // False: no timer runs the silence check; the test calls checkSilence() itself.
        bool checkSilencePeriodically = true;
        // How loadModel() makes a recogniser's backend; empty: the folder's whisper.cpp model.
        SpeechRecognizer::BackendLoader loadBackend;
    };

    explicit WhisperTranscriptionService(QObject* parent = nullptr);
    explicit WhisperTranscriptionService(Environment environment, QObject* parent = nullptr);
    ~WhisperTranscriptionService() override;

    // Loads a recogniser from the folder and keeps it, replacing the previous one. Fails with
    // SpeechRecognitionFailure; the previous recogniser then stays.
    QFuture<void> loadModel(const QString& modelFolder);
    // Releases the recogniser (a transcription still running on it ends as cancelled).
    void releaseModel();
    bool isModelLoaded() const { return m_speechEngine != nullptr; }
    std::shared_ptr<SpeechRecognizer> speechEngine() const { return m_speechEngine; }

    // Starts the microphone and the silence check; onSilence is called once when speech has
    // been followed by silenceDuration of quiet. Does nothing while recording. Throws
    // AudioDeviceFailure when the microphone cannot start; the service then stays idle.
    void startRecording(std::function<void()> onSilence);
    // Ends the take and gives its cleaned text, "" when there was nothing to transcribe (the
    // reason is in lastDiagnostic). Fails with WhisperTranscriptionError::modelNotLoaded or the
    // recogniser's SpeechRecognitionFailure.
    QFuture<QString> stopRecordingAndTranscribe();
    // Ends the take and drops its audio.
    void cancelRecording();

    bool isRecording() const { return m_isRecording; }
    QString lastDiagnostic() const { return m_lastDiagnostic; }
    float peakPowerDB() const { return m_peakPowerDB; }
    float currentPowerDB() const { return m_currentPowerDB; }
    qint64 callbackCount() const { return m_callbackCount; }
    qint64 nonSilenceCallbackCount() const { return m_nonSilenceCallbackCount; }
    bool hasSpeechStarted() const { return m_hasSpeechStarted; }
    double silenceDuration() const { return m_silenceDuration; }
    void setSilenceDuration(double seconds) { m_silenceDuration = seconds; }

    // Runs every 0.25 s while recording: ends the turn after speech and enough quiet.
    void checkSilence();

    // A block louder than -45 dB is speech; one louder than -80 dB is not silence.
    static bool isSpeech(float powerDB) { return powerDB > silenceThresholdDB; }
    static bool isNonSilent(float powerDB) { return powerDB > nonSilenceThresholdDB; }
    // The power of a block in decibels: exactly -160 for silence, none for an empty block.
    static std::optional<float> blockPowerDB(std::span<const float> samples);
    // Whisper's output for silence and noise removed; see hallucinatedPhrases.
    static QString cleanTranscription(const QString& text);
    // Texts that, alone, count as no speech (compared ignoring case).
    static const QStringList& hallucinatedPhrases();
    // The microphone a take records from: the first device whose name, lower-cased, contains
    // "macbook", "built-in" or "microphone"; none (the default microphone) otherwise.
    static std::optional<AudioInputDevice> preferredInputDevice(const std::vector<AudioInputDevice>& devices);

private:
    // What the capture thread hands over: the take's samples, guarded by `mutex`.
    struct Take {
        std::mutex mutex;
        std::vector<float> samples;
    };

    double now() const;
    void receivePower(quint64 take, float power);
    void endCapture();

    Environment m_environment;
    std::shared_ptr<SpeechRecognizer> m_speechEngine;
    std::unique_ptr<AudioCapture> m_audioProcessor;
    std::shared_ptr<Take> m_take;
    quint64 m_takeNumber = 0; // run token: blocks and results of an ended take do nothing
    quint64 m_loadNumber = 0; // a later load or a release wins over an earlier load
    QTimer* m_silenceTimer = nullptr;

    bool m_isRecording = false;
    std::optional<double> m_recordingStartTime;
    QString m_lastDiagnostic;
    float m_peakPowerDB = -160.0f;
    float m_currentPowerDB = -160.0f;
    qint64 m_callbackCount = 0;
    qint64 m_nonSilenceCallbackCount = 0;
    std::function<void()> m_silenceCallback;
    bool m_hasSpeechStarted = false;
    bool m_silenceCheckActive = false; // the take's check still runs (ends when it fires)
    double m_lastSpeechTime = 0;
    double m_silenceDuration = 1.8;
};

} // namespace pellora
