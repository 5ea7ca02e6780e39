/*
 * Runs whisper.cpp behind the RecognizerBackend interface. loadWhisperRecognizerBackend turns a
 * model file into a context and gives it to a backend, which owns it until destroyed. Each
 * transcribe call maps the decoding options to whisper.cpp's parameters, runs whisper_full to its
 * end on the calling thread, and copies the segments out of the context. Progress and cancelling
 * go through C callbacks that share one CallbackState on that call's stack. Failures leave as
 * SpeechRecognitionFailure exceptions.
 */
#include "speech/WhisperRecognizerBackend.h"

#include "base/ComputeTeams.h"

#include "speech/SpeechRecognitionFailure.h"

#include <QFile>
#include <QFileInfo>

#include <whisper.h>

#include <algorithm>
#include <mutex>

namespace pellora {

namespace {

// Lets unique_ptr release the context with whisper_free; a null handle is never passed to it.
struct ContextFree {
    void operator()(whisper_context* context) const noexcept { whisper_free(context); }
};
using ContextHandle = std::unique_ptr<whisper_context, ContextFree>;

void discardLog(ggml_log_level, const char*, void*) {}

// whisper_log_set also sets ggml's one log callback; a quiet one is installed once so that
// model loading does not write to the terminal.
void installQuietWhisperLogging()
{
    static std::once_flag installed;
    // A second thread loading a model at the same moment waits here until the callback is in
    // place.
    std::call_once(installed, [] { whisper_log_set(discardLog, nullptr); });
}

// What the C callbacks of one whisper_full call reach.
struct CallbackState {
    // Both pointers borrow transcribe's arguments, which outlive the whisper_full call; the
    // functions they point to may be empty.
    const std::function<void(int)>* progress = nullptr;
    const std::function<bool()>* shouldAbort = nullptr;
    bool aborted = false;

    // Once true, the answer sticks and shouldAbort is not asked again. transcribe reads the flag
    // afterwards to tell a cancelled run from a failed one.
    bool abortRequested()
    {
        if (!aborted && *shouldAbort && (*shouldAbort)())
            aborted = true;
        return aborted;
    }
};

void onProgress(whisper_context*, whisper_state*, int percent, void* userData)
{
    auto* state = static_cast<CallbackState*>(userData);
    if (*state->progress)
        (*state->progress)(std::clamp(percent, 0, 100));
}

// Returning false stops the run before the encoder starts.
bool onEncoderBegin(whisper_context*, whisper_state*, void* userData)
{
    return !static_cast<CallbackState*>(userData)->abortRequested();
}

// The sense is the reverse of onEncoderBegin: here true stops the computation.
bool onAbortCheck(void* userData)
{
    return static_cast<CallbackState*>(userData)->abortRequested();
}

class WhisperRecognizerBackend final : public RecognizerBackend {
public:
    explicit WhisperRecognizerBackend(ContextHandle context) : m_context(std::move(context)) {}

    TranscriptionResult transcribe(std::span<const float> samples, const DecodingOptions& options,
                                   const std::function<void(int)>& progress,
                                   const std::function<bool()>& shouldAbort) override
    {
        CallbackState callbacks{&progress, &shouldAbort};
        // A request that is already cancelled ends before any decoding work.
        if (callbacks.abortRequested())
            throw SpeechRecognitionFailure::cancelled();

        // Kept in a local because params.language points into its bytes until whisper_full
        // returns.
        const QByteArray language = options.language.toUtf8();
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = options.threadCount.value_or(defaultWhisperThreadCount());
        params.translate = options.translate;
        params.no_timestamps = options.withoutTimestamps;
        params.token_timestamps = options.wordTimestamps;
        params.print_special = false;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.language = language.isEmpty() ? "auto" : language.constData();
        // True would make whisper.cpp stop after detecting the language; with "auto" and false it
        // detects and then transcribes.
        params.detect_language = false;
        params.suppress_blank = options.suppressBlank;
        params.temperature = options.temperature;
        // An increment of 0 turns off whisper.cpp's retries at higher temperatures, so a fallback
        // count of zero or less means a single attempt.
        params.temperature_inc = options.temperatureFallbackCount > 0 ? options.temperatureIncrementOnFallback : 0.0f;
        // whisper.cpp gauges repetition by token entropy where other engines use the
        // compression ratio; the customary threshold is the same number.
        params.entropy_thold = options.compressionRatioThreshold.value_or(params.entropy_thold);
        // An option that is not set keeps the library's default, already in params.
        params.logprob_thold = options.logProbThreshold.value_or(params.logprob_thold);
        params.no_speech_thold = options.noSpeechThreshold.value_or(params.no_speech_thold);
        // At least one candidate is needed: a topK of 0 gives 1, and 5 stays 5.
        params.greedy.best_of = std::max(1, options.topK);
        // Decoding of a window stops after this many tokens.
        params.max_tokens = std::max(0, options.sampleLength);
        // The callbacks get the address of a local, which is valid because whisper_full returns
        // before it goes out of scope.
        params.progress_callback = onProgress;
        params.progress_callback_user_data = &callbacks;
        params.encoder_begin_callback = onEncoderBegin;
        params.encoder_begin_callback_user_data = &callbacks;
        params.abort_callback = onAbortCheck;
        params.abort_callback_user_data = &callbacks;

        const int status = whisper_full(m_context.get(), params, samples.data(), int(samples.size()));
        // Tested before the status, since a stopped run can also return an error code and would
        // then be reported as a failure.
        if (callbacks.aborted)
            throw SpeechRecognitionFailure::cancelled();
        if (status != 0) {
            throw SpeechRecognitionFailure::transcriptionFailed(
                QStringLiteral("The speech recogniser stopped with error %1.").arg(status));
        }

        TranscriptionResult result;
        QString whole;
        // The results live in the context and are replaced by its next run, so the texts are
        // copied into Qt strings here.
        const int count = whisper_full_n_segments(m_context.get());
        result.segments.reserve(size_t(std::max(0, count)));
        for (int i = 0; i < count; ++i) {
            const char* text = whisper_full_get_segment_text(m_context.get(), i);
            TranscriptionSegment segment;
            // Segment times come in hundredths of a second.
            segment.start = double(whisper_full_get_segment_t0(m_context.get(), i)) / 100.0;
            // An end of 250 becomes 2.5 seconds.
            segment.end = double(whisper_full_get_segment_t1(m_context.get(), i)) / 100.0;
            segment.text = QString::fromUtf8(text ? text : "").trimmed();
            // The untrimmed text is joined, because the segments carry their own spaces: " Hello"
            // and " world" give "Hello world" after the final trim, where trimmed pieces would run
            // together.
            whole += QString::fromUtf8(text ? text : "");
            result.segments.push_back(std::move(segment));
        }
        result.text = whole.trimmed();
        return result;
    }

private:
    ContextHandle m_context;
};

} // namespace

// transcribe asks for this on each call, so the number is not fixed when the model is loaded.
int defaultWhisperThreadCount()
{
    return ComputeTeams::smallTeamNow();
}

std::unique_ptr<RecognizerBackend> loadWhisperRecognizerBackend(const QString& modelFile)
{
    installQuietWhisperLogging();
    // Checked apart from the load so that a missing file gets its own message, not the one for an
    // unreadable model.
    if (!QFileInfo(modelFile).isFile())
        throw SpeechRecognitionFailure::loadFailed(QStringLiteral("The speech model file is missing."));
    whisper_context_params params = whisper_context_default_params();
    // Recognition stays on the CPU, whatever the library's default is.
    params.use_gpu = false;
    ContextHandle context(whisper_init_from_file_with_params(QFile::encodeName(modelFile).constData(), params));
    // whisper.cpp reports a failed load by a null context, not by an exception.
    if (!context) {
        throw SpeechRecognitionFailure::loadFailed(
            QStringLiteral("\u201C%1\u201D is not a speech model this app can read.").arg(QFileInfo(modelFile).fileName()));
    }
    return std::make_unique<WhisperRecognizerBackend>(std::move(context));
}

} // namespace pellora
