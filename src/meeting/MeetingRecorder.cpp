/*
 * Runs a transcription as a state machine, live from two audio sources or from a file. Live,
 * capture callbacks fill the channels, tick() cuts chunks from them, the queue turns each into
 * text, and finishStop() builds the transcript after the last one. A file is decoded on m_decoder
 * and then transcribed whole. Both paths first wait for the shared speech engine. m_run ties late
 * results to their run: start(), transcribeFile() and discard() raise it, and a callback holding
 * an older number drops its result.
 */
#include "meeting/MeetingRecorder.h"

#include "base/FutureDelivery.h"
#include "base/SerialExecutor.h"
#include "meeting/ChunkingRules.h"
#include "meeting/MeetingMinutesNote.h"
#include "meeting/MeetingTranscriptCleaning.h"
#include "platform/AudioDeviceFailure.h"
#include "platform/AudioFileDecoder.h"
#include "platform/PulseAudio.h"
#include "speech/SpeechRecognitionFailure.h"
#include "speech/WhisperModelService.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/OwnRecordSave.h"
#include "store/chunking/ChunkingService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace pellora {

namespace {

// The callbacks keep a reference to the model service, so it must outlive the recorder.
MeetingRecorder::Environment environmentOf(WhisperModelService& whisperModel)
{
    MeetingRecorder::Environment environment;
    environment.modelAvailable = [&whisperModel] { return whisperModel.checkModelAvailability(); };
    environment.modelFolder = [&whisperModel] { return whisperModel.modelFolderURL(); };
    return environment;
}

// These three failure types carry a text meant for the user; any other exception falls back to
// what(), read in the local encoding.
QString descriptionOf(const std::exception& error)
{
    if (const auto* speech = dynamic_cast<const SpeechRecognitionFailure*>(&error))
        return speech->localizedDescription();
    if (const auto* file = dynamic_cast<const AudioFileFailure*>(&error))
        return file->localizedDescription();
    if (const auto* device = dynamic_cast<const AudioDeviceFailure*>(&error))
        return device->localizedDescription();
    return QString::fromLocal8Bit(error.what());
}

// Entries with the same time keep the order in which their texts arrived.
QList<TranscriptEntry> sortedByTime(QList<TranscriptEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TranscriptEntry& a, const TranscriptEntry& b) { return a.time < b.time; });
    return entries;
}

} // namespace

MeetingRecorder::MeetingRecorder(WhisperModelService& whisperModel, QObject* parent)
    : MeetingRecorder(environmentOf(whisperModel), parent)
{
}

MeetingRecorder::MeetingRecorder(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_decoder(std::make_unique<SerialExecutor>())
{
    // Only the three factories get defaults. The other callbacks may stay empty and are tested
    // where they are used.
    if (!m_environment.makeMicrophone)
        m_environment.makeMicrophone = [] { return PulseAudio::makeCapture(PulseAudio::CaptureTarget::microphone); };
    if (!m_environment.makeSystemAudio)
        m_environment.makeSystemAudio = [] { return PulseAudio::makeCapture(PulseAudio::CaptureTarget::systemOutput); };
    if (!m_environment.loadAudioFile) {
        m_environment.loadAudioFile = [](const QString& path, const std::atomic<bool>& cancelled) {
            return decodeAudioFile(path, {}, cancelled);
        };
    }
    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(ChunkingRules::tickMilliseconds);
    connect(m_tickTimer, &QTimer::timeout, this, &MeetingRecorder::tick);
}

MeetingRecorder::~MeetingRecorder()
{
    // The flag goes up before the decoder is destroyed, since that waits for the running decode
    // and would otherwise last as long as the rest of the file.
    if (m_fileCancel)
        *m_fileCancel = true;
    stopCapture();
    // Waits for a decode still running (it stops at its next packet); its result finds no recorder.
    m_decoder.reset();
}

QDateTime MeetingRecorder::now() const
{
    return m_environment.now ? m_environment.now() : QDateTime::currentDateTime();
}

QString MeetingRecorder::defaultTitle(const QDateTime& moment)
{
    const QLocale locale;
    return QStringLiteral("Meeting %1 %2")
        .arg(locale.toString(moment.date(), QStringLiteral("MMM d, yyyy")),
             locale.toString(moment.time(), QLocale::ShortFormat));
}

// ---- observable properties ----

void MeetingRecorder::setState(const State& state)
{
    // Setting an equal value emits nothing, which spares listeners a signal on each tick without a
    // change. setEntries() and setCompletedTranscript() do not compare and emit on each call.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void MeetingRecorder::setElapsed(double seconds)
{
    if (m_elapsed == seconds)
        return;
    m_elapsed = seconds;
    emit elapsedChanged();
}

void MeetingRecorder::setLevels(float microphone, float system)
{
    if (m_microphoneLevel == microphone && m_systemLevel == system)
        return;
    m_microphoneLevel = microphone;
    m_systemLevel = system;
    emit levelsChanged();
}

void MeetingRecorder::setPendingChunks(int count)
{
    if (m_pendingChunks == count)
        return;
    m_pendingChunks = count;
    emit pendingChunksChanged();
}

void MeetingRecorder::setEntries(QList<TranscriptEntry> entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
}

void MeetingRecorder::setCompletedTranscript(std::optional<MeetingTranscript> transcript)
{
    m_completedTranscript = std::move(transcript);
    emit completedTranscriptChanged();
}

void MeetingRecorder::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

// ---- the speech engine ----

void MeetingRecorder::ensureSpeechEngineLoaded(RunToken run, std::function<void(std::optional<QString>)> done)
{
    Q_UNUSED(run);
    // With the engine loaded, done runs before this function returns, so callers must have set
    // their state beforehand.
    if (m_speechEngine) {
        done(std::nullopt);
        return;
    }
    // Queued before the loading test, so a run that asks during a load waits for that load instead
    // of starting a second one.
    m_engineWaiters.push_back(std::move(done));
    if (m_engineLoading)
        return;
    if (!m_environment.modelAvailable || !m_environment.modelAvailable()) {
        // The list is emptied before the calls, so a waiter that asks for the engine again adds to
        // a new list and not to the one being walked.
        auto waiters = std::exchange(m_engineWaiters, {});
        for (auto& waiter : waiters)
            waiter(localizedDescription(MeetingRecorderError::modelNotDownloaded));
        return;
    }
    m_engineLoading = true;
    const QString folder = m_environment.modelFolder ? m_environment.modelFolder() : QString();
    whenFinished(this, SpeechRecognizer::load(folder, m_environment.loadBackend),
                 [this](QFuture<std::shared_ptr<SpeechRecognizer>> loading) {
            m_engineLoading = false;
            std::optional<QString> error;
            // result() rethrows a failure of the load. Each waiter then gets its text, and
            // m_engineLoading is already false, so a later run can try again.
            try {
                m_speechEngine = loading.result();
                if (!m_speechEngine)
                    error = localizedDescription(MeetingRecorderError::modelNotLoaded);
            } catch (const std::exception& failure) {
                error = descriptionOf(failure);
            }
            // The engine stays loaded for later runs even when the run that asked is gone.
            auto waiters = std::exchange(m_engineWaiters, {});
            for (auto& waiter : waiters)
                waiter(error);
        });
}

// ---- recording ----

void MeetingRecorder::start()
{
    if (m_state.isRecordingRun())
        return;
    // Raised first, so that results of a file run still under way no longer match; its cancel flag
    // then ends the work itself.
    const RunToken run = ++m_run;
    if (m_fileCancel)
        *m_fileCancel = true;
    setState(State::of(State::Kind::starting));
    setEntries({});
    setElapsed(0);
    setCompletedTranscript(std::nullopt);
    // Read once, so the start time and the default title name the same moment.
    const QDateTime moment = now();
    m_startedAt = moment;
    // A title set before the start is kept.
    if (m_title.isEmpty())
        setTitle(defaultTitle(moment));
    m_microphoneChannel.reset();
    m_systemChannel.reset();
    // A run that ended while paused leaves the channels refusing audio, so they are opened again
    // here.
    m_microphoneChannel.setAccepting(true);
    m_systemChannel.setAccepting(true);
    ensureSpeechEngineLoaded(run, [this, run](std::optional<QString> error) {
        // Loading can take a while, and the run may have been discarded or replaced by then.
        if (run != m_run)
            return;
        if (error) {
            failStart(*error);
            return;
        }
        startCapture(run);
    });
}

void MeetingRecorder::startCapture(RunToken run)
{
    Q_UNUSED(run);
    try {
        m_microphone = m_environment.makeMicrophone();
        // The callback holds a bare pointer to the channel. That works because stopCapture() runs
        // in the destructor, before the members go away.
        m_microphone->start(std::nullopt, [channel = &m_microphoneChannel](std::span<const float> block) {
            channel->append(block);
        });
    } catch (const AudioDeviceFailure& failure) {
        failStart(failure.localizedDescription());
        return;
    }
    // The microphone is already running at this point; if the system audio fails, failStart()
    // stops it again, so a recording has both sources or none.
    try {
        auto systemAudio = m_environment.makeSystemAudio();
        systemAudio->start(std::nullopt, [channel = &m_systemChannel](std::span<const float> block) {
            channel->append(block);
        });
        m_systemAudio = std::move(systemAudio);
    } catch (const AudioDeviceFailure& failure) {
        failStart(failure.localizedDescription());
        return;
    }
    setState(State::of(State::Kind::recording));
    // Time counts from here and not from start(), so waiting for the engine adds nothing to the
    // elapsed time.
    m_lastTick = now();
    // Without the periodic timer, time advances and chunks are cut only when tick() is called.
    if (m_environment.tickPeriodically)
        m_tickTimer->start();
}

void MeetingRecorder::failStart(const QString& message)
{
    stopCapture();
    setState(State::failed(message));
}

void MeetingRecorder::stopCapture()
{
    // Once stop() returns no capture callback runs any more.
    if (m_microphone)
        m_microphone->stop();
    m_microphone.reset();
    if (m_systemAudio)
        m_systemAudio->stop();
    m_systemAudio.reset();
    setLevels(0, 0);
}

void MeetingRecorder::tick()
{
    // pause() leaves the timer running, so ticks arrive during a pause and are ignored here.
    if (m_state.kind != State::Kind::recording)
        return;
    const QDateTime moment = now();
    // Adds the time that really passed, not the nominal interval: a tick that comes after 730 ms
    // adds 0.73 s, so late timers do not make the clock drift.
    if (m_lastTick)
        setElapsed(m_elapsed + double(m_lastTick->msecsTo(moment)) / 1000.0);
    m_lastTick = moment;
    setLevels(m_microphoneChannel.meterLevel(), m_systemChannel.meterLevel());
    // The elapsed time is updated before this call because the chunks' start times are counted
    // back from it.
    flushChannels(false);
}

void MeetingRecorder::flushChannels(bool final)
{
    const double elapsed = m_elapsed;
    for (AudioChannel* channel : {&m_microphoneChannel, &m_systemChannel}) {
        // cut() has already emptied the channel when a chunk is skipped below, so silence does not
        // pile up in front of later speech.
        std::optional<SpeechChunk> chunk = channel->cut(final, elapsed);
        // Silence is never sent to the recogniser.
        if (!chunk || !chunk->hasSpeech || !m_speechEngine)
            continue;
        // Counted before the chunk is queued; the watcher in transcribeChunk() counts it down
        // again when its text is there.
        setPendingChunks(m_pendingChunks + 1);
        transcribeChunk(std::move(chunk->samples), channel->speaker(), chunk->startTime);
    }
}

void MeetingRecorder::transcribeChunk(std::vector<float> samples, TranscriptSpeaker speaker, double startTime)
{
    // Fixed when the chunk is handed over, so the result can be matched with the run it was
    // recorded in.
    const RunToken run = m_run;
    // A watcher rather than a continuation: the queue chains its next chunk onto the same future.
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, run, speaker, startTime] {
        watcher->deleteLater();
        // discard() has already set the count to zero, so a stale result must not lower the count
        // of a newer run.
        if (run != m_run)
            return;
        const QFuture<QString> future = watcher->future();
        // A future that ends without a result gives an empty text but is still counted down, so
        // that stop() is not left waiting for it.
        const QString text = future.isValid() && future.resultCount() > 0 ? future.result() : QString();
        setPendingChunks(std::max(0, m_pendingChunks - 1));
        const QString cleaned = MeetingTranscriptCleaning::cleanTranscript(text);
        if (!cleaned.isEmpty()) {
            // Entries are kept in order of arrival, which can differ from their start times;
            // finishStop() sorts them.
            QList<TranscriptEntry> entries = m_entries;
            entries.append(TranscriptEntry{QUuid::createUuid(), startTime, speaker, cleaned});
            setEntries(std::move(entries));
        }
        // While finishing, the chunk that brings the count to zero completes the stop.
        if (m_state.kind == State::Kind::finishing && m_pendingChunks == 0)
            finishStop();
    });
    // Set after the connection, since a future that is already finished could otherwise signal
    // before anyone listens.
    watcher->setFuture(m_transcriptionQueue.enqueue(std::move(samples), m_speechEngine));
}

void MeetingRecorder::pause()
{
    if (m_state.kind != State::Kind::recording)
        return;
    // Speech collected so far is cut now and not left for the first chunk after the pause, whose
    // start is counted back over its own samples only.
    flushChannels(true);
    // The capture streams stay open during a pause; the channels just drop their blocks.
    m_microphoneChannel.setAccepting(false);
    m_systemChannel.setAccepting(false);
    setState(State::of(State::Kind::paused));
}

void MeetingRecorder::resume()
{
    if (m_state.kind != State::Kind::paused)
        return;
    // Moving the last tick to now keeps the pause out of the elapsed time: paused at 60 s for ten
    // minutes, the recording goes on from 60 s.
    m_lastTick = now();
    m_microphoneChannel.setAccepting(true);
    m_systemChannel.setAccepting(true);
    setState(State::of(State::Kind::recording));
}

void MeetingRecorder::stop()
{
    if (m_state.kind != State::Kind::recording && m_state.kind != State::Kind::paused)
        return;
    // Adds the time since the last tick. It must come before the state changes, as tick() works
    // only while recording; after a pause it does nothing.
    tick();
    setState(State::of(State::Kind::finishing));
    m_tickTimer->stop();
    // Capture ends before the last flush, so no block can arrive afterwards and be left behind in
    // a channel.
    stopCapture();
    flushChannels(true);
    // The transcript is built once the last chunk of this run has its text.
    if (m_pendingChunks == 0)
        finishStop();
}

void MeetingRecorder::finishStop()
{
    MeetingTranscript transcript;
    transcript.title = m_title;
    transcript.startedAt = m_startedAt.value_or(now());
    transcript.duration = m_elapsed;
    transcript.entries = sortedByTime(m_entries);
    // Set before the state turns idle, so whoever reacts to stateChanged() finds the transcript in
    // place.
    setCompletedTranscript(std::move(transcript));
    setState(State::idle());
}

void MeetingRecorder::discard()
{
    // Raised before anything is torn down, so chunk, engine and file callbacks that still arrive
    // find another run and return.
    ++m_run;
    if (m_fileCancel)
        *m_fileCancel = true;
    m_tickTimer->stop();
    stopCapture();
    m_transcriptionQueue.reset();
    // Cleared by hand, because the dropped results return before they reach the countdown.
    setPendingChunks(0);
    setEntries({});
    setCompletedTranscript(std::nullopt);
    setTitle(QString());
    setState(State::idle());
}

// ---- files ----

void MeetingRecorder::transcribeFile(const QString& path)
{
    if (m_state.isRecordingRun())
        return;
    const RunToken run = ++m_run;
    if (m_fileCancel)
        *m_fileCancel = true;
    // Each file gets a flag of its own: an earlier decode may still hold the old one and must go
    // on seeing it set.
    m_fileCancel = std::make_shared<std::atomic<bool>>(false);
    // Set before the engine is asked for, since its answer may come at once and move the state on.
    setState(State::transcribingFile(0));
    setEntries({});
    setCompletedTranscript(std::nullopt);
    ensureSpeechEngineLoaded(run, [this, run, path](std::optional<QString> error) {
        if (run != m_run)
            return;
        if (error) {
            setState(State::failed(*error));
            return;
        }
        decodeFile(run, path);
    });
}

void MeetingRecorder::decodeFile(RunToken run, const QString& path)
{
    QPointer<MeetingRecorder> self(this);
    // The job takes copies of the loader and the flag and does not touch the recorder on the
    // decoder's thread; self is only looked at in the call posted below.
    m_decoder->post([self, run, path, cancel = m_fileCancel, load = m_environment.loadAudioFile] {
        std::vector<float> samples;
        std::optional<QString> error;
        try {
            samples = load(path, *cancel);
        } catch (const std::exception& failure) {
            error = descriptionOf(failure);
        }
        // Posted to the application object and not to the recorder, which may be gone by then; the
        // QPointer tells.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, path, samples = std::move(samples), error]() mutable {
                if (!self || run != self->m_run)
                    return;
                if (error) {
                    self->setState(State::failed(*error));
                    return;
                }
                self->transcribeFileSamples(run, path, std::move(samples));
            },
            Qt::QueuedConnection);
    });
}

void MeetingRecorder::transcribeFileSamples(RunToken run, const QString& path, std::vector<float> samples)
{
    const QFileInfo file(path);
    // 1440000 samples at 16000 a second give 90 s.
    const double fileSeconds = double(samples.size()) / ChunkingRules::sampleRate;
    auto finish = [this, file, fileSeconds](QList<TranscriptEntry> entries) {
        MeetingTranscript transcript;
        // A title already set wins; otherwise the file name without its last suffix is used, so
        // "team.call.mp3" gives "team.call".
        transcript.title = m_title.isEmpty() ? file.completeBaseName() : m_title;
        const QDateTime created = file.birthTime();
        // Not every file system records a creation time; the current moment stands in for it.
        transcript.startedAt = created.isValid() ? created : now();
        transcript.duration = fileSeconds;
        transcript.entries = entries;
        transcript.sourceFileName = file.fileName();
        setEntries(std::move(entries));
        setCompletedTranscript(std::move(transcript));
        setState(State::idle());
    };
    // A file without samples is a normal result, an empty transcript, and the engine is not
    // called.
    if (samples.empty()) {
        finish({});
        return;
    }
    QPointer<MeetingRecorder> self(this);
    auto progress = [self, run](int percent) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, percent] {
                // A report can be delivered after the run has finished; without the state test it
                // would turn idle back into transcribing.
                if (!self || run != self->m_run || self->m_state.kind != State::Kind::transcribingFile)
                    return;
                // 37 percent becomes 0.37; values outside 0 to 100 are held at the ends.
                self->setState(State::transcribingFile(std::clamp(percent / 100.0, 0.0, 1.0)));
            },
            Qt::QueuedConnection);
    };
    whenFinished(this, m_speechEngine->transcribe(std::move(samples), DecodingOptions::fileTranscription(), progress, m_fileCancel),
                 [this, run, finish](QFuture<TranscriptionResult> transcription) {
            if (run != m_run)
                return;
            TranscriptionResult result;
            try {
                // Rethrows what the transcription threw, which ends the run as failed with no
                // transcript.
                result = transcription.result();
            } catch (const std::exception& failure) {
                setState(State::failed(descriptionOf(failure)));
                return;
            }
            QList<TranscriptEntry> entries;
            for (const TranscriptionSegment& segment : result.segments) {
                const QString cleaned = MeetingTranscriptCleaning::cleanTranscript(segment.text);
                // Segments that are empty after cleaning are left out. A file has no separate
                // channel for each source, so the speaker stays unknown.
                if (!cleaned.isEmpty())
                    entries.append(TranscriptEntry{QUuid::createUuid(), segment.start, TranscriptSpeaker::unknown, cleaned});
            }
            finish(std::move(entries));
        });
}

// ---- saving ----

Note* MeetingRecorder::saveAsNote(ModelContext& context, QString* error)
{
    // Null means there was nothing to save; the error text is not touched in that case.
    if (!m_completedTranscript)
        return nullptr;
    // The context takes over the note, and the pointer returned to the caller is only borrowed
    // from it.
    Note* note = context.insert(makeMeetingNote(*m_completedTranscript, now()));
    ChunkingService::rechunk(*note, context);
    // The note holds the transcript from here on, written now or by the store's retry.
    if (const OwnRecordSave saved = saveOwnRecord(context, *note); !saved.written && error)
        *error = saved.failure->message;
    // Cleared even when the write failed, so a second call returns null and does not insert the
    // same meeting twice. The caller learns of a failed write from the error text, not from the
    // returned pointer.
    setCompletedTranscript(std::nullopt);
    setEntries({});
    setTitle(QString());
    return note;
}

} // namespace pellora
