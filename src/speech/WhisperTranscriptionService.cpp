/*
 * Carries a take from microphone blocks to cleaned text. The capture thread appends samples to a
 * mutex-guarded Take and posts each block's power to the service's thread, where receivePower
 * keeps the counters and checkSilence judges the latest value. Stopping ends the capture first,
 * then moves the samples out and hands them to the recogniser, whose result arrives later through
 * a future. Since blocks, loads and transcriptions finish asynchronously, m_takeNumber and
 * m_loadNumber tell current ones from outdated ones.
 */
#include "speech/WhisperTranscriptionService.h"

#include "base/FutureDelivery.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "platform/PulseAudio.h"
#include "speech/SpeechRecognitionFailure.h"
#include "speech/WhisperTranscriptionError.h"

#include <QPromise>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace pellora {

namespace {

// One digit after the point, with a dot in every locale: 2.34 gives "2.3".
QString oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

QString noDecimals(float value)
{
    return QString::asprintf("%.0f", double(value));
}

} // namespace

WhisperTranscriptionService::WhisperTranscriptionService(QObject* parent)
    : WhisperTranscriptionService(Environment{}, parent)
{
}

WhisperTranscriptionService::WhisperTranscriptionService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.makeCapture)
        m_environment.makeCapture = [] { return PulseAudio::makeCapture(PulseAudio::CaptureTarget::microphone); };
    if (!m_environment.now) {
        m_environment.now = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
    // Must follow the defaults above: now() calls m_environment.now, and calling an empty
    // std::function throws.
    m_lastSpeechTime = now();
    m_silenceTimer = new QTimer(this);
    m_silenceTimer->setInterval(silenceCheckIntervalMs);
    connect(m_silenceTimer, &QTimer::timeout, this, &WhisperTranscriptionService::checkSilence);
}

WhisperTranscriptionService::~WhisperTranscriptionService()
{
    // After this no block callback can reach the service.
    endCapture();
}

double WhisperTranscriptionService::now() const
{
    return m_environment.now();
}

QFuture<void> WhisperTranscriptionService::loadModel(const QString& modelFolder)
{
    // Example: load 1 is still running when load 2 starts. If load 1 ends last, 1 no longer equals
    // m_loadNumber and its recogniser is dropped, yet its future still finishes without an error.
    const quint64 load = ++m_loadNumber;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    whenFinished(this, SpeechRecognizer::load(modelFolder, m_environment.loadBackend),
                 [this, promise, load](QFuture<std::shared_ptr<SpeechRecognizer>> loaded) {
            try {
                // result() rethrows a failure stored in the future, so the assignment below is
                // skipped and the previous recogniser stays.
                std::shared_ptr<SpeechRecognizer> recognizer = loaded.result();
                // A release or a newer load since this one started has the last word.
                if (load == m_loadNumber)
                    m_speechEngine = std::move(recognizer);
            } catch (const SpeechRecognitionFailure& failure) {
                promise->setException(failure);
            }
            promise->finish();
        });
    return promise->future();
}

void WhisperTranscriptionService::releaseModel()
{
    // Makes a load still in progress outdated, so it cannot bring a model back after the release.
    ++m_loadNumber;
    m_speechEngine.reset();
}

std::optional<AudioInputDevice> WhisperTranscriptionService::preferredInputDevice(
    const std::vector<AudioInputDevice>& devices)
{
    static const QStringList words{QStringLiteral("macbook"), QStringLiteral("built-in"), QStringLiteral("microphone")};
    // The order of the devices decides, not that of the words: with "USB Microphone" listed before
    // "Built-in Audio", the USB device is chosen.
    for (const AudioInputDevice& device : devices) {
        const QString name = text::lowercased(device.name);
        for (const QString& word : words) {
            if (name.contains(word))
                return device;
        }
    }
    return std::nullopt;
}

void WhisperTranscriptionService::startRecording(std::function<void()> onSilence)
{
    // The new onSilence is dropped here; the running take keeps its own callback.
    if (m_isRecording)
        return;
    m_lastDiagnostic.clear();
    m_callbackCount = 0;
    m_nonSilenceCallbackCount = 0;

    std::unique_ptr<AudioCapture> capture = m_environment.makeCapture();
    if (!capture)
        throw WhisperTranscriptionError::audioEngineSetupFailed();
    const std::optional<AudioInputDevice> device = preferredInputDevice(capture->inputDevices());

    const quint64 take = ++m_takeNumber;
    // Shared by the service and the capture callback, so the sample store lives as long as either
    // still holds it.
    auto buffer = std::make_shared<Take>();
    // Runs on the capture's thread: keeps the samples and hands one number to the GUI thread.
    // The capture is stopped before the service goes, so `this` outlives every call.
    capture->start(device, [this, take, buffer](std::span<const float> samples) {
        // An empty block has no power and is neither stored nor counted.
        const std::optional<float> power = blockPowerDB(samples);
        if (!power)
            return;
        {
            // The lock covers only the append, so the capture thread does not hold it while
            // posting the power below.
            std::lock_guard lock(buffer->mutex);
            buffer->samples.insert(buffer->samples.end(), samples.begin(), samples.end());
        }
        // Queued, so the counters and power values are touched only on the service's thread and
        // need no lock.
        QMetaObject::invokeMethod(this, [this, take, p = *power] { receivePower(take, p); }, Qt::QueuedConnection);
    });

    // State changes only after start() has returned: if it throws, m_isRecording stays false and
    // the local pointer destroys the capture. Power values posted in the meantime wait in the
    // event queue, so they are handled after the fields below are set.
    m_audioProcessor = std::move(capture);
    m_take = buffer;
    m_isRecording = true;
    m_recordingStartTime = now();
    m_silenceCallback = std::move(onSilence);
    m_hasSpeechStarted = false;
    m_lastSpeechTime = now();
    m_peakPowerDB = -160.0f;
    m_silenceCheckActive = true;
    if (m_environment.checkSilencePeriodically)
        m_silenceTimer->start();
}

std::optional<float> WhisperTranscriptionService::blockPowerDB(std::span<const float> samples)
{
    if (samples.empty())
        return std::nullopt;
    float sum = 0.0f;
    for (const float sample : samples)
        sum += sample * sample;
    const float meanSquare = sum / float(samples.size());
    // The logarithm of zero would be minus infinity, so a block of zeros takes the fixed value
    // below. A NaN mean fails this comparison too and ends up there.
    if (meanSquare > 0.0f)
        return 10.0f * std::log10(meanSquare);
    return -160.0f;
}

void WhisperTranscriptionService::receivePower(quint64 take, float power)
{
    // A block of an ended take arriving late changes nothing.
    if (take != m_takeNumber || !m_isRecording)
        return;
    ++m_callbackCount;
    m_currentPowerDB = power;
    if (power > m_peakPowerDB)
        m_peakPowerDB = power;
    if (isNonSilent(power))
        ++m_nonSilenceCallbackCount;
}

void WhisperTranscriptionService::checkSilence()
{
    if (!m_isRecording || !m_silenceCheckActive)
        return;
    const double moment = now();
    // Looks only at the most recent block at each tick, so speech times are known to the timer
    // interval, not to the block.
    if (isSpeech(m_currentPowerDB)) {
        m_hasSpeechStarted = true;
        m_lastSpeechTime = moment;
    }
    // Until speech has been heard, silence never ends the turn, however long it lasts.
    if (!m_hasSpeechStarted || !m_recordingStartTime)
        return;
    if (moment - *m_recordingStartTime < minimumRecordingDuration)
        return;
    // Example with the default 1.8 s and ticks every 0.25 s: speech last seen at 3.00 gives 1.75 s
    // at 4.75, which is too short, and 2.00 s at 5.00, which fires. The capture itself keeps
    // running until the recording is stopped or cancelled.
    if (moment - m_lastSpeechTime >= m_silenceDuration) {
        m_silenceTimer->stop();
        // Ended before the call, so the callback fires once per recording even when it
        // reacts by stopping or restarting the recording.
        m_silenceCheckActive = false;
        if (m_silenceCallback) {
            // Called through a copy because the callback may stop the recording, and endCapture()
            // clears m_silenceCallback, which would destroy the function while it runs.
            const std::function<void()> callback = m_silenceCallback;
            callback();
        }
    }
}

// Common first step of stopping, cancelling and destruction. It leaves m_audioProcessor and m_take
// in place, so stopping can still collect the samples; the callers reset them.
void WhisperTranscriptionService::endCapture()
{
    m_silenceTimer->stop();
    m_silenceCheckActive = false;
    m_silenceCallback = nullptr;
    if (m_audioProcessor)
        m_audioProcessor->stop();
}

QFuture<QString> WhisperTranscriptionService::stopRecordingAndTranscribe()
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    // Captures the promise by reference, which is enough because it is called only before this
    // function returns.
    const auto finishWith = [&promise](const QString& text) {
        promise->addResult(text);
        promise->finish();
    };

    endCapture();
    // Has to be read before the start time is reset below.
    const double duration = m_recordingStartTime ? now() - *m_recordingStartTime : 0.0;
    m_isRecording = false;
    m_recordingStartTime.reset();
    // Marks blocks still queued as outdated and names this transcription. Example: take 5 becomes
    // 6 on stopping; a new recording makes it 7, so the result of 6 leaves the diagnostic alone.
    const quint64 take = ++m_takeNumber;

    // Taken when no recording was started, or when the last one was already stopped or cancelled.
    if (!m_audioProcessor) {
        m_lastDiagnostic = QStringLiteral("No audio processor");
        finishWith(QString());
        return future;
    }
    std::vector<float> samples;
    {
        std::lock_guard lock(m_take->mutex);
        // Swapping takes over the storage without copying the audio.
        samples.swap(m_take->samples);
    }
    m_audioProcessor.reset();
    m_take.reset();

    // Formatted now because a new recording would zero both counters before the result arrives.
    const QString counts = QStringLiteral("callbacks:%1 nonSilent:%2").arg(m_callbackCount).arg(m_nonSilenceCallbackCount);
    const qsizetype count = qsizetype(samples.size());
    if (m_callbackCount == 0) {
        m_lastDiagnostic = QStringLiteral("No audio callbacks received! Engine may not have started. ") + counts
                           + QStringLiteral(" | ") + oneDecimal(duration) + QStringLiteral("s");
        finishWith(QString());
        return future;
    }
    // The limit itself is still too few: 4800 samples give an empty text, 4801 go on.
    if (count <= minimumSampleCount) {
        m_lastDiagnostic = QStringLiteral("Too few samples: %1 after %2s | peakDB: %3 | %4")
                               .arg(QString::number(count), oneDecimal(duration), noDecimals(m_peakPowerDB), counts);
        finishWith(QString());
        return future;
    }
    // Checked after the audio, so a take with nothing to transcribe gives "" rather than an error
    // even without a model.
    if (!m_speechEngine) {
        m_lastDiagnostic = QStringLiteral("Model not loaded");
        promise->setException(WhisperTranscriptionError::modelNotLoaded());
        promise->finish();
        return future;
    }

    const float peak = m_peakPowerDB;
    whenFinished(this, m_speechEngine->transcribe(std::move(samples)),
                 [this, promise, take, count, duration, peak, counts](QFuture<TranscriptionResult> done) {
            // The diagnostic describes the latest take only: a newer take's is not overwritten.
            const bool current = take == m_takeNumber;
            try {
                const TranscriptionResult result = done.result();
                const QString raw = text::trimmedWhitespaceAndNewlines(result.text);
                const QString cleaned = cleanTranscription(raw);
                // One multi-argument arg() each: a "%1" inside the recognised text stays text.
                const QString measures = QStringLiteral("%1 samples, %2s").arg(QString::number(count), oneDecimal(duration));
                if (current && !cleaned.isEmpty()) {
                    m_lastDiagnostic = QStringLiteral("OK: '%1' | %2, peakDB: %3 | %4")
                                           .arg(cleaned, measures, noDecimals(peak), counts);
                } else if (current) {
                    m_lastDiagnostic = QStringLiteral("Empty. Raw: '%1' | %2, peakDB: %3, segs: %4 | %5")
                                           .arg(raw, measures, noDecimals(peak),
                                                QString::number(qsizetype(result.segments.size())), counts);
                }
                // The caller gets its text even when a newer take has started; only the diagnostic
                // is withheld.
                promise->addResult(cleaned);
            } catch (const SpeechRecognitionFailure& failure) {
                if (current) {
                    m_lastDiagnostic = QStringLiteral("Transcribe threw: %1 (%2 samples, %3s) | %4")
                                           .arg(failure.localizedDescription(), QString::number(count),
                                                oneDecimal(duration), counts);
                }
                promise->setException(failure);
            }
            promise->finish();
        });
    return future;
}

void WhisperTranscriptionService::cancelRecording()
{
    endCapture();
    // Outdates queued blocks and also any earlier transcription still running, which then no
    // longer writes the diagnostic.
    ++m_takeNumber;
    m_audioProcessor.reset();
    m_take.reset();
    m_isRecording = false;
    m_recordingStartTime.reset();
}

const QStringList& WhisperTranscriptionService::hallucinatedPhrases()
{
    static const QStringList phrases{
        QStringLiteral("[BLANK_AUDIO]"), QStringLiteral("(blank audio)"), QStringLiteral("(silence)"),
        QStringLiteral("(music)"),       QStringLiteral("(noise)"),       QStringLiteral("(applause)"),
        QStringLiteral("(laughter)"),    QStringLiteral("[ Silence ]"),   QStringLiteral("[silence]"),
        QStringLiteral("[music]"),       QStringLiteral("you"),           QStringLiteral("Thank you."),
        QStringLiteral("Thanks for watching."), QStringLiteral("Thank you for watching."),
    };
    return phrases;
}

// Works in two steps. A text that as a whole equals a listed phrase becomes empty, so "you" alone
// is dropped while "Thank you. Goodbye." stays. Otherwise only the bracketed tags and remarks are
// cut out, wherever they stand: "[Music] hello (noise)" becomes "hello".
QString WhisperTranscriptionService::cleanTranscription(const QString& text)
{
    static const IcuRegex noiseTags(QStringLiteral("\\[(?:BLANK_AUDIO|silence|music|noise)\\]"),
                                    IcuRegex::Option::CaseInsensitive);
    static const IcuRegex noiseRemarks(QStringLiteral("\\((?:blank audio|silence|music|noise|applause|laughter)\\)"),
                                       IcuRegex::Option::CaseInsensitive);

    const QString trimmed = text::trimmedWhitespaceAndNewlines(text);
    for (const QString& phrase : hallucinatedPhrases()) {
        if (text::equalsIgnoringCase(trimmed, phrase))
            return {};
    }
    QString cleaned = noiseTags.replaceAll(trimmed, u"");
    cleaned = noiseRemarks.replaceAll(cleaned, u"");
    // Trimmed again because a removed tag leaves the space that stood beside it.
    return text::trimmedWhitespaceAndNewlines(cleaned);
}

} // namespace pellora
