#pragma once

#include "meeting/AudioChannel.h"
#include "meeting/MeetingRecorderState.h"
#include "meeting/MeetingTranscript.h"
#include "meeting/TranscriptionQueue.h"
#include "platform/AudioCapture.h"
#include "speech/SpeechRecognizer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace pellora {

class ModelContext;
class Note;
class SerialExecutor;
class WhisperModelService;

// Records a meeting from two sources at once, the microphone ("You") and what the computer plays
// ("Others"), cuts each source into speech chunks on a half-second tick, has them transcribed
// one at a time and collects the live transcript; stop turns it into a MeetingTranscript for
// review. Also transcribes an audio or movie file into such a transcript. Lives on the GUI
// thread; only the capture callbacks (into the channels) and the recogniser run elsewhere.
//
// Every run (a recording or a file) has a token. Each step that comes back later (the engine
// loaded, a chunk's text, the end of a stop, decoded samples, a file's progress and result)
// first checks that its run is still the current one, so a discarded or replaced run changes
// nothing of the new one.
//
// Differences from letting the captures run while paused: a paused recording drops the blocks
// it captures (a pause means the app stops listening, and a long pause would otherwise grow one
// chunk without bound); the chunk cut at the pause is transcribed as usual. pendingChunks
// counts the current run's chunks: a discard sets it to 0.
class MeetingRecorder : public QObject {
    Q_OBJECT

public:
    using State = MeetingRecorderState;
    // Reads a file's samples (16 kHz mono) on a worker thread; throws AudioFileFailure.
    using AudioFileLoader = std::function<std::vector<float>(const QString& path, const std::atomic<bool>& cancelled)>;

    struct Environment {
        std::function<bool()> modelAvailable; // is a speech model on disk (checks anew)
        std::function<QString()> modelFolder; // the folder to load it from
        SpeechRecognizer::BackendLoader loadBackend; // empty: the folder's whisper.cpp model
        AudioCaptureFactory makeMicrophone;   // empty: PulseAudio's microphone capture
        AudioCaptureFactory makeSystemAudio;  // empty: PulseAudio's capture of the default output
        std::function<QDateTime()> now;       // empty: the wall clock
        bool tickPeriodically = true;         // false: the test calls tick() itself
        AudioFileLoader loadAudioFile;        // empty: FFmpeg
    };

    explicit MeetingRecorder(WhisperModelService& whisperModel, QObject* parent = nullptr);
    explicit MeetingRecorder(Environment environment, QObject* parent = nullptr);
    ~MeetingRecorder() override;

    const State& state() const { return m_state; }
    const QList<TranscriptEntry>& entries() const { return m_entries; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    double elapsed() const { return m_elapsed; }
    float microphoneLevel() const { return m_microphoneLevel; }
    float systemLevel() const { return m_systemLevel; }
    int pendingChunks() const { return m_pendingChunks; }
    const std::optional<MeetingTranscript>& completedTranscript() const { return m_completedTranscript; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    bool isSpeechEngineLoaded() const { return m_speechEngine != nullptr; }
    bool isCapturing() const { return m_microphone || m_systemAudio; }

    // Controls; each does nothing in a state where it does not apply (see the tests' table).
    void start();
    void pause();
    void resume();
    void stop();
    void discard();
    void transcribeFile(const QString& path);

    // Saves the finished transcript as a meeting-minutes note, clears it and returns the note.
    // Without a transcript: nothing. A note the store cannot write yet stays with it (listed,
    // written by the store's retry) and `error` gets the store's sentence, which says so; other
    // records' refused changes leave `error` empty.
    Note* saveAsNote(ModelContext& context, QString* error = nullptr);

    // One half-second step: recording time, levels and the cut of due chunks (recording only).
    void tick();

    // The default title of a recording started at the moment: "Meeting " and the date and time.
    static QString defaultTitle(const QDateTime& moment);

signals:
    void stateChanged();
    void entriesChanged();
    void elapsedChanged();
    void levelsChanged();
    void pendingChunksChanged();
    void completedTranscriptChanged();
    void titleChanged();

private:
    using RunToken = quint64;

    QDateTime now() const;
    void setState(const State& state);
    void setElapsed(double seconds);
    void setLevels(float microphone, float system);
    void setPendingChunks(int count);
    void setEntries(QList<TranscriptEntry> entries);
    void setCompletedTranscript(std::optional<MeetingTranscript> transcript);

    // Loads the engine once; calls `done` with an error sentence or none (at once when loaded).
    void ensureSpeechEngineLoaded(RunToken run, std::function<void(std::optional<QString> error)> done);
    void startCapture(RunToken run);
    void failStart(const QString& message);
    void stopCapture();
    void flushChannels(bool final);
    void transcribeChunk(std::vector<float> samples, TranscriptSpeaker speaker, double startTime);
    void finishStop();
    void decodeFile(RunToken run, const QString& path);
    void transcribeFileSamples(RunToken run, const QString& path, std::vector<float> samples);

    Environment m_environment;

    State m_state;
    QList<TranscriptEntry> m_entries;
    std::optional<QDateTime> m_startedAt;
    double m_elapsed = 0;
    float m_microphoneLevel = 0;
    float m_systemLevel = 0;
    int m_pendingChunks = 0;
    std::optional<MeetingTranscript> m_completedTranscript;
    QString m_title;

    std::shared_ptr<SpeechRecognizer> m_speechEngine;
    bool m_engineLoading = false;
    std::vector<std::function<void(std::optional<QString>)>> m_engineWaiters;
    std::unique_ptr<AudioCapture> m_microphone;
    std::unique_ptr<AudioCapture> m_systemAudio;
    AudioChannel m_microphoneChannel{TranscriptSpeaker::you};
    AudioChannel m_systemChannel{TranscriptSpeaker::others};
    QTimer* m_tickTimer = nullptr;
    std::optional<QDateTime> m_lastTick;
    TranscriptionQueue m_transcriptionQueue;

    RunToken m_run = 0;
    std::shared_ptr<std::atomic<bool>> m_fileCancel; // of the running file transcription
    std::unique_ptr<SerialExecutor> m_decoder;       // file decoding, one at a time
};

} // namespace pellora
