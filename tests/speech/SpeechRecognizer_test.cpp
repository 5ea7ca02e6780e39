// The recogniser layer: one transcription at a time whoever asks, results in the order asked,
// failures as sentences, and a release while a transcription runs. The real path runs the
// whisper.cpp adapter on a generated random-weight model.
#include "speech/SpeechRecognitionFailure.h"
#include "speech/SpeechRecognizer.h"
#include "speech/WhisperModelFile.h"
#include "support/EventLoop.h"
#include "support/FakeRecognizerBackend.h"
#include "support/SpokenAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

namespace pellora {
namespace {

using test::loadFakeRecognizer;
using test::RecognizerScript;

// Waits for the future and turns a thrown SpeechRecognitionFailure into a value; nullopt means it
// succeeded. Any other exception passes through and fails the test. The future is taken by value,
// and copies share one result, so the caller can still read its own afterwards.
template <typename T>
std::optional<SpeechRecognitionFailure> failureOf(QFuture<T> future)
{
    try {
        (void)test::await(future, "the recogniser's answer");
    } catch (const SpeechRecognitionFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// The content is the same throughout; the length is what tells one request from another in the
// script's sampleCounts.
std::vector<float> samples(size_t count) { return std::vector<float>(count, 0.01f); }

TEST(SpeechRecognizerTest, TranscriptionsFromManyThreadsRunOneAtATimeInOrder)
{
    auto script = std::make_shared<RecognizerScript>();
    std::shared_ptr<SpeechRecognizer> recognizer = loadFakeRecognizer(script);
    // Closed before the first request, so that one is held in the backend while the others pile up
    // behind it.
    script->closeGate();

    QFuture<TranscriptionResult> first = recognizer->transcribe(samples(100));
    // Without this wait the four requests below could be queued before the first had reached the
    // backend, and nothing would show that they waited for a running one.
    ASSERT_TRUE(script->waitForHeld(1));
    std::vector<QFuture<TranscriptionResult>> others(4);
    for (size_t i = 0; i < others.size(); ++i)
        others[i] = recognizer->transcribe(samples(200 + i));
    // And many more from other threads at once.
    std::vector<std::thread> callers;
    // Each thread holds its own reference to the recogniser and waits for its own answer. Their
    // order among themselves is open, so only their number is checked.
    for (int round = 0; round < 50; ++round)
        callers.emplace_back([recognizer] { test::await(recognizer->transcribe(samples(1)), "a transcription"); });
    script->openGate();
    for (std::thread& caller : callers)
        caller.join();
    // The script numbers its texts by run. The first request gets 1 and the four queued before the
    // threads started get 2 to 5.
    EXPECT_EQ(test::await(first).text, QStringLiteral("text 1"));
    for (size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ(test::await(others[i]).text, QStringLiteral("text %1").arg(i + 2));
    EXPECT_EQ(script->mostAtOnce.load(), 1);
    // The counts are filled in by the backend's runs, so they are read under the script's mutex.
    std::lock_guard lock(script->mutex);
    // 1 held, 4 queued and 50 from threads make 55. Index 0 is the held one, so index 1 has 200
    // samples and index 4 has 200 + 3.
    ASSERT_EQ(script->sampleCounts.size(), 55u);
    EXPECT_EQ(script->sampleCounts[1], 200u);
    EXPECT_EQ(script->sampleCounts[4], 203u);
}

TEST(SpeechRecognizerTest, FailuresCarryTheirSentence)
{
    auto script = std::make_shared<RecognizerScript>();
    // One entry a run: the first fails, the second goes through. The second answers "text 2", so
    // the failed run was counted too.
    script->failures = {true, false};
    std::shared_ptr<SpeechRecognizer> recognizer = loadFakeRecognizer(script);
    const std::optional<SpeechRecognitionFailure> failure = failureOf(recognizer->transcribe(samples(10)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SpeechRecognitionFailure::Kind::transcriptionFailed);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("scripted failure"));
    EXPECT_EQ(test::await(recognizer->transcribe(samples(10))).text, QStringLiteral("text 2")) << "the next one still runs";
}

TEST(SpeechRecognizerTest, LoadingAFolderWithoutAModelFails)
{
    test::TemporaryFolder folder;
    // The file exists and is named like a model but holds plain text, so it is its content that
    // has to be turned down.
    QFile stray(folder.filePath(QStringLiteral("ggml-tiny.en.bin")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("GGUF not a speech model");
    stray.close();
    const std::optional<SpeechRecognitionFailure> failure = failureOf(SpeechRecognizer::load(folder.path()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SpeechRecognitionFailure::Kind::loadFailed);
    EXPECT_FALSE(failure->localizedDescription().isEmpty());

    // A folder that does not exist must give the same kind of failure as one with an unusable
    // file.
    const std::optional<SpeechRecognitionFailure> missing =
        failureOf(SpeechRecognizer::load(folder.filePath(QStringLiteral("nowhere"))));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), SpeechRecognitionFailure::Kind::loadFailed);
}

TEST(SpeechRecognizerTest, ReleasingDuringATranscriptionStopsItAndCancelsTheRest)
{
    auto script = std::make_shared<RecognizerScript>();
    std::shared_ptr<SpeechRecognizer> recognizer = loadFakeRecognizer(script);
    script->closeGate();
    QFuture<TranscriptionResult> running = recognizer->transcribe(samples(10));
    QFuture<TranscriptionResult> waiting = recognizer->transcribe(samples(20));
    // The release below must meet one transcription inside the backend and one still queued, so
    // the test waits until the first is held.
    ASSERT_TRUE(script->waitForHeld(1));

    // The gate stays closed to the end of the test, so the running transcription cannot finish by
    // itself; it ends only if the release stops it.
    recognizer.reset();
    const std::optional<SpeechRecognitionFailure> stopped = failureOf(running);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->kind(), SpeechRecognitionFailure::Kind::cancelled);
    const std::optional<SpeechRecognitionFailure> dropped = failureOf(waiting);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind(), SpeechRecognitionFailure::Kind::cancelled);
    // The backend may be destroyed a little after the futures are answered, so this is waited for
    // rather than checked at once.
    EXPECT_TRUE(test::processEventsUntil([&] { return script->destroyed.load(); }));
    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->sampleCounts.size(), 1u) << "the waiting transcription never reached the model";
}

// Two seconds of something speech-like: a gliding tone with a syllable rhythm.
std::vector<float> twoSecondsOfVoicedSound()
{
    // 32000 samples at 16000 a second make the two seconds.
    std::vector<float> out(32000);
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / 16000.0f;
        // Swings between 0 and 1 four times a second, which gives the syllables; with the factor
        // 0.3 below, the signal stays within -0.3 to 0.3.
        const float envelope = 0.5f + 0.5f * std::sin(2.0f * float(M_PI) * 4.0f * t);
        // The pitch is the rate at which (150 + 50t)t grows, 150 + 100t, so it glides from 150 Hz
        // at the start to 350 Hz after two seconds.
        out[i] = 0.3f * envelope * std::sin(2.0f * float(M_PI) * (150.0f + 50.0f * t) * t);
    }
    return out;
}

// Random weights never satisfy the quality thresholds: without a cap every window would be
// decoded to its limit at every fallback temperature.
DecodingOptions quickOptions()
{
    // Starts from the chunk options and adds the cap: sampleLength bounds the decoding of a
    // window, and a fallback count of 0 leaves out the repeats at other temperatures.
    DecodingOptions options = DecodingOptions::chunkTranscription();
    options.threadCount = 2;
    options.sampleLength = 16;
    options.temperatureFallbackCount = 0;
    return options;
}

class TinyWhisperRecognizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::silenceModelLogging(); }

    std::shared_ptr<SpeechRecognizer> loadTiny()
    {
        // The file gets the name WhisperModelFile gives the tiny model, because load is handed
        // only the folder. If the model cannot be written the result is null, so callers assert on
        // it first.
        const QString file = QDir(folder.path()).filePath(WhisperModelFile::fileName(WhisperModelSize::tiny));
        if (!test::writeTinyWhisperModel(file))
            return nullptr;
        return test::await(SpeechRecognizer::load(folder.path()), "the model's load");
    }

    test::TemporaryFolder folder;
};

TEST_F(TinyWhisperRecognizerTest, TranscribesTwoSecondsOfSpeechAndReportsProgress)
{
    std::shared_ptr<SpeechRecognizer> recognizer = loadTiny();
    ASSERT_TRUE(recognizer);
    const std::vector<float> speech = test::spokenAudio16k(QStringLiteral("Buy milk and call the plumber."), 2.0);
    ASSERT_EQ(speech.size(), 32000u);
    DecodingOptions options = quickOptions();
    // Starts at -1, so that a report of 0 percent can be told from no report at all. It is atomic
    // because the callback may run on another thread.
    std::atomic<int> lastPercent = -1;
    QFuture<TranscriptionResult> result =
        recognizer->transcribe(speech, options, [&](int percent) { lastPercent = percent; });
    // Waits for the end as well, so the callback's reference to lastPercent is still good while
    // the model works, and result() below has its answer.
    EXPECT_EQ(failureOf(result), std::nullopt);
    // Random weights give noise words; only that the segments are readable counts.
    for (const TranscriptionSegment& segment : result.result().segments)
        EXPECT_LE(segment.start, segment.end + 30.0);
    EXPECT_GE(lastPercent.load(), 0);
}

TEST_F(TinyWhisperRecognizerTest, ReleasingWhileTheModelWorksDoesNotCrash)
{
    std::shared_ptr<SpeechRecognizer> recognizer = loadTiny();
    ASSERT_TRUE(recognizer);
    std::atomic<bool> started = false;
    QFuture<TranscriptionResult> running =
        recognizer->transcribe(twoSecondsOfVoicedSound(), DecodingOptions::recognizerDefaults(),
                               [&](int) { started = true; });
    QFuture<TranscriptionResult> queued = recognizer->transcribe(twoSecondsOfVoicedSound());
    // Gives the model about three seconds to report progress, so that the release lands in the
    // middle of its work. It stops early if the transcription ends, and goes on to the release
    // even if no progress came.
    for (int i = 0; i < 3000 && !started && !running.isFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    recognizer.reset();
    // Either the first one finished before it saw the release, or it stopped; never a crash.
    (void)failureOf(running);
    // However the first one ended, the queued one has to answer with cancelled rather than leave
    // its caller waiting.
    const std::optional<SpeechRecognitionFailure> dropped = failureOf(queued);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind(), SpeechRecognitionFailure::Kind::cancelled);
}

} // namespace
} // namespace pellora
