// One spoken turn through a scripted microphone and a fake recogniser: block power, the
// silence rule on an injected clock, the "nothing heard" limits with their exact diagnostics,
// late blocks and loads of ended runs, and the clean-up table.
#include "speech/SpeechRecognitionFailure.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/WhisperTranscriptionService.h"
#include "support/EventLoop.h"
#include "support/FakeRecognizerBackend.h"
#include "support/ScriptedAudioCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

namespace pellora {
namespace {

using test::CaptureScript;
using test::FakeRecognizerBackend;
using test::RecognizerScript;
using test::ScriptedAudioCapture;

// Equal samples make the block's RMS the amplitude itself, so a test can choose a power exactly:
// blockAt(-20) asks for 10^(-20/20) = 0.1.
std::vector<float> block(size_t count, float amplitude) { return std::vector<float>(count, amplitude); }
// A block whose power is about the given decibels.
std::vector<float> blockAt(float decibels, size_t count = 1600) { return block(count, std::pow(10.0f, decibels / 20.0f)); }

// Drives one service by hand: the tests feed blocks through the capture script, move the clock
// themselves and ask for each silence check.
class WhisperTranscriptionServiceTest : public ::testing::Test {
protected:
    WhisperTranscriptionServiceTest()
        : service(environment())
    {
    }

    // The hooks read the fixture through this, so a test can change the clock or the scripts after
    // the service is built and the next call sees the change. The fixture must therefore outlive
    // whatever service is given the result.
    WhisperTranscriptionService::Environment environment()
    {
        WhisperTranscriptionService::Environment environment;
        // Each capture made shares the one script, so the same handle feeds the microphone of a
        // second or third take as well.
        environment.makeCapture = [this] { return std::make_unique<ScriptedAudioCapture>(capture); };
        environment.now = [this] { return clock; };
        // Checks then come from checkUntil alone, at moments the test picks, and the results do
        // not depend on real time.
        environment.checkSilencePeriodically = false;
        // The path is ignored, so a load succeeds without a model on disk.
        environment.loadBackend = [this](const QString&) { return std::make_unique<FakeRecognizerBackend>(recognizer); };
        return environment;
    }

    // Feeds a block and lets the service take in its power.
    void feed(const std::vector<float>& samples)
    {
        // The count is read before feeding and must rise before feed returns. Without the wait, a
        // following checkSilence could still judge the previous block's power.
        const qint64 before = service.callbackCount();
        ASSERT_TRUE(capture->feed(samples));
        ASSERT_TRUE(test::processEventsUntil([&] { return service.callbackCount() > before; }));
    }
    // Moves the clock in the service's 0.25 s steps, checking at each.
    void checkUntil(double moment)
    {
        // The small tolerance keeps rounding in the sum from dropping the last step. From 100.25,
        // checkUntil(102.0) makes seven checks; a moment already reached makes none.
        while (clock + 0.25 <= moment + 1e-9) {
            clock += 0.25;
            service.checkSilence();
        }
    }
    void loadModel()
    {
        // A finished future alone does not prove that a model is in place, since a load overtaken
        // by a release finishes too. That is why isModelLoaded is asserted as well.
        QFuture<void> loading = service.loadModel(QStringLiteral("/models/tiny"));
        ASSERT_TRUE(test::processEventsUntil([&] { return loading.isFinished(); }));
        ASSERT_TRUE(service.isModelLoaded());
    }
    // Turns the outcome into a pair of text and error sentence. A turn in which nothing was heard
    // gives empty text and no error, so tests must look at the second half, or at lastDiagnostic,
    // to tell the cases apart.
    std::pair<QString, std::optional<QString>> stop()
    {
        QFuture<QString> future = service.stopRecordingAndTranscribe();
        try {
            return {test::awaitWithEvents(future, "the transcription"), std::nullopt};
        } catch (const WhisperTranscriptionError& error) {
            return {QString(), error.errorDescription()};
        } catch (const SpeechRecognitionFailure& failure) {
            return {QString(), failure.localizedDescription()};
        }
    }

    std::shared_ptr<CaptureScript> capture = std::make_shared<CaptureScript>();
    std::shared_ptr<RecognizerScript> recognizer = std::make_shared<RecognizerScript>();
    double clock = 100.0;
    int silenceCalls = 0;
    // Declared last, so it is destroyed first, while the scripts and the clock its hooks refer to
    // still exist.
    WhisperTranscriptionService service;
};

TEST(BlockPowerTest, DecibelsOfABlock)
{
    // The logarithm of zero has no finite value, so a block of zeros is given -160 outright; an
    // empty block has no power at all and gives nullopt.
    EXPECT_EQ(WhisperTranscriptionService::blockPowerDB(block(480, 0.0f)), -160.0f) << "exactly, for zeros";
    EXPECT_EQ(WhisperTranscriptionService::blockPowerDB({}), std::nullopt);
    EXPECT_NEAR(*WhisperTranscriptionService::blockPowerDB(block(480, 1.0f)), 0.0f, 1e-5);
    // An amplitude of 0.1 gives 20 * log10(0.1) = -20 dB. By the same sum 1e-9 gives about -180
    // dB, which the last check relies on.
    EXPECT_NEAR(*WhisperTranscriptionService::blockPowerDB(block(480, 0.1f)), -20.0f, 1e-3);
    // No floor below -160: a very quiet block lies beneath it.
    EXPECT_LT(*WhisperTranscriptionService::blockPowerDB(block(480, 1e-9f)), -160.0f);

    // Both limits are exclusive: speech must lie above -45 dB and non-silence above -80 dB. The
    // pairs hold the expected isSpeech and isNonSilent, in that order.
    const std::vector<std::pair<float, std::pair<bool, bool>>> thresholds{
        {-44.9f, {true, true}}, {-45.0f, {false, true}}, {-79.9f, {false, true}}, {-80.0f, {false, false}},
        {-160.0f, {false, false}},
    };
    for (const auto& [power, expected] : thresholds) {
        EXPECT_EQ(WhisperTranscriptionService::isSpeech(power), expected.first) << power;
        EXPECT_EQ(WhisperTranscriptionService::isNonSilent(power), expected.second) << power;
    }
}

TEST_F(WhisperTranscriptionServiceTest, TurnEndsOnceAfterSpeechAndEnoughQuiet)
{
    // With checks every 0.25 s, 1.8 s falls between two of them. Quiet counts from the last check
    // that heard speech, at 100.25: the check at 102.0 sees 1.75 s and waits, the one at 102.25
    // sees 2.0 s and fires.
    service.setSilenceDuration(1.8);
    service.startRecording([this] { ++silenceCalls; });
    feed(blockAt(-20));
    checkUntil(100.25); // hears speech at 100.25
    EXPECT_TRUE(service.hasSpeechStarted());
    feed(blockAt(-60));
    checkUntil(102.0);
    EXPECT_EQ(silenceCalls, 0) << "1.75 s of quiet";
    checkUntil(102.25);
    EXPECT_EQ(silenceCalls, 1);
    checkUntil(110.0);
    EXPECT_EQ(silenceCalls, 1) << "once per recording";
    EXPECT_TRUE(service.isRecording()) << "the owner stops it";
}

TEST_F(WhisperTranscriptionServiceTest, NoTurnEndsInTheFirstSecondOrWithoutSpeech)
{
    // A silence limit shorter than a second lets the minimum recording time decide. At 100.75 the
    // quiet has lasted 0.5 s but the take just 0.75 s; at 101.0 the take is exactly one second
    // old, which is enough.
    service.setSilenceDuration(0.5);
    service.startRecording([this] { ++silenceCalls; });
    feed(blockAt(-30));
    checkUntil(100.25);
    feed(blockAt(-70));
    checkUntil(100.75);
    EXPECT_EQ(silenceCalls, 0) << "0.5 s of quiet, but under a second recorded";
    checkUntil(101.0);
    EXPECT_EQ(silenceCalls, 1);

    service.cancelRecording();
    service.startRecording([this] { ++silenceCalls; });
    // The previous take's last power stands until a block of this one arrives.
    EXPECT_FLOAT_EQ(service.currentPowerDB(), -70.0f);
    // -60 dB is above the non-silent limit but below the speech limit, so even 19 seconds of it
    // never opens a turn that silence could end.
    feed(blockAt(-60));
    checkUntil(120.0);
    EXPECT_EQ(silenceCalls, 1) << "no speech heard, no callback";
}

TEST_F(WhisperTranscriptionServiceTest, OnlyTheMostRecentBlockCountsAtACheck)
{
    service.setSilenceDuration(0.5);
    service.startRecording([this] { ++silenceCalls; });
    // Both blocks arrive before the first check, so the check finds -70 dB and speech never
    // starts. The peak is updated per block and keeps the -10.
    feed(blockAt(-10)); // a short loud sound between two checks
    feed(blockAt(-70));
    checkUntil(110.0);
    EXPECT_FALSE(service.hasSpeechStarted());
    EXPECT_EQ(silenceCalls, 0);
    EXPECT_FLOAT_EQ(std::round(service.peakPowerDB()), -10.0f) << "the peak still saw it";
}

TEST_F(WhisperTranscriptionServiceTest, NothingHeardDiagnostics)
{
    // Stopping without a start is no error: it gives empty text and leaves the reason in the
    // diagnostic.
    EXPECT_EQ(stop().first, QString());
    EXPECT_EQ(service.lastDiagnostic(), QStringLiteral("No audio processor"));

    service.startRecording({});
    clock += 0.5;
    EXPECT_EQ(stop().first, QString());
    EXPECT_EQ(service.lastDiagnostic(),
              QStringLiteral("No audio callbacks received! Engine may not have started. callbacks:0 nonSilent:0 | 0.5s"));

    service.startRecording({});
    // -52 dB counts as non-silent without being speech, hence nonSilent:1. The 0.24 s on the clock
    // are printed with one decimal, as 0.2s.
    feed(blockAt(-52, 3200));
    clock += 0.24;
    EXPECT_EQ(stop().first, QString());
    EXPECT_EQ(service.lastDiagnostic(),
              QStringLiteral("Too few samples: 3200 after 0.2s | peakDB: -52 | callbacks:1 nonSilent:1"));

    service.startRecording({});
    // 4000 + 800 = 4800 samples are still too few; the next test shows that 4801 pass. The
    // counters start afresh with each take, so this one reports two callbacks.
    feed(blockAt(-90, 4000));
    feed(blockAt(-90, 800));
    EXPECT_EQ(stop().first, QString());
    EXPECT_EQ(service.lastDiagnostic(),
              QStringLiteral("Too few samples: 4800 after 0.0s | peakDB: -90 | callbacks:2 nonSilent:0"));
}

TEST_F(WhisperTranscriptionServiceTest, EnoughSamplesNeedAModelAndThenGiveTheCleanedText)
{
    service.startRecording({});
    // One sample over the limit, so the take gets past the length rule and fails on the missing
    // model instead.
    feed(blockAt(-20, 4801));
    const auto [text, error] = stop();
    EXPECT_EQ(error, QStringLiteral("Whisper model is not loaded"));
    EXPECT_EQ(service.lastDiagnostic(), QStringLiteral("Model not loaded"));

    loadModel();
    recognizer->texts = {QStringLiteral(" [BLANK_AUDIO] Buy milk \n")};
    service.startRecording({});
    // 35 blocks of 1600 make 56000 samples. The seconds in the diagnostic come from the injected
    // clock and not from the samples, so the clock is moved by hand; the takes below leave it
    // alone and report 0.0s.
    for (int i = 0; i < 35; ++i)
        feed(blockAt(-21, 1600));
    clock += 3.5;
    EXPECT_EQ(stop(), (std::pair<QString, std::optional<QString>>{QStringLiteral("Buy milk"), std::nullopt}));
    EXPECT_EQ(service.lastDiagnostic(),
              QStringLiteral("OK: 'Buy milk' | 56000 samples, 3.5s, peakDB: -21 | callbacks:35 nonSilent:35"));

    // A known phrase standing alone is cleaned away to nothing. The diagnostic keeps the raw text,
    // so the reason for the empty result can still be seen.
    recognizer->texts = {QStringLiteral("Thank you.")};
    service.startRecording({});
    feed(blockAt(-30, 16000));
    EXPECT_EQ(stop().first, QString());
    EXPECT_EQ(service.lastDiagnostic(),
              QStringLiteral("Empty. Raw: 'Thank you.' | 16000 samples, 0.0s, peakDB: -30, segs: 1 | callbacks:1 nonSilent:1"));

    // The third entry meets the recogniser's third run: the two takes above used the first two,
    // and the take stopped without a model never reached it.
    recognizer->failures = {false, false, true};
    service.startRecording({});
    feed(blockAt(-30, 8000));
    EXPECT_EQ(stop().second, QStringLiteral("scripted failure"));
    EXPECT_EQ(service.lastDiagnostic(),
              QStringLiteral("Transcribe threw: scripted failure (8000 samples, 0.0s) | callbacks:1 nonSilent:1"));
}

TEST_F(WhisperTranscriptionServiceTest, BlocksOfAnEndedTakeDoNothing)
{
    service.startRecording({});
    // Copied under the script's lock before the next take puts its own callback there, so that a
    // late block of the first take can be imitated.
    const AudioCapture::BlockCallback oldCallback = [&] {
        std::lock_guard lock(capture->mutex);
        return capture->callback;
    }();
    feed(blockAt(-20));
    service.cancelRecording();
    EXPECT_FALSE(capture->isRunning());
    service.startRecording({});
    // A block the old capture had already taken arrives after the new take began.
    oldCallback(blockAt(-10, 100));
    // Lets the late block arrive, if it is going to, before the new one is fed. Had it been taken
    // in, the count would be 2 and the peak -10 instead of -60.
    QCoreApplication::processEvents();
    feed(blockAt(-60));
    EXPECT_EQ(service.callbackCount(), 1);
    EXPECT_FLOAT_EQ(std::round(service.peakPowerDB()), -60.0f);
}

TEST_F(WhisperTranscriptionServiceTest, SecondStartChangesNothingAndAFailedStartStaysIdle)
{
    service.startRecording([this] { ++silenceCalls; });
    // Ignored while a take is running: no second capture starts, and the silence callback stays
    // the one given first.
    service.startRecording([] { FAIL() << "the second callback must never be used"; });
    EXPECT_EQ(capture->starts, 1);
    service.setSilenceDuration(0.5);
    feed(blockAt(-20));
    checkUntil(100.25);
    feed(blockAt(-70));
    checkUntil(102.0);
    EXPECT_EQ(silenceCalls, 1);
    service.cancelRecording();

    capture->failStart = true;
    // The device failure reaches the caller, and the service is left as if never started, so the
    // stop below gives the same diagnostic as one without a take.
    EXPECT_THROW(service.startRecording({}), AudioDeviceFailure);
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(stop().first, QString());
    EXPECT_EQ(service.lastDiagnostic(), QStringLiteral("No audio processor"));
}

TEST_F(WhisperTranscriptionServiceTest, AReleaseWinsOverALoadStillRunning)
{
    QFuture<void> loading = service.loadModel(QStringLiteral("/models/tiny"));
    // Released before the load's result is taken in. The future still finishes, so nobody waits
    // for ever, but the late model is not kept.
    service.releaseModel();
    ASSERT_TRUE(test::processEventsUntil([&] { return loading.isFinished(); }));
    EXPECT_FALSE(service.isModelLoaded());

    loadModel();
    WhisperTranscriptionService::Environment failing = environment();
    failing.loadBackend = [](const QString&) -> std::unique_ptr<RecognizerBackend> {
        throw SpeechRecognitionFailure::loadFailed(QStringLiteral("no model"));
    };
    WhisperTranscriptionService other(failing);
    QFuture<void> failed = other.loadModel(QStringLiteral("/nowhere"));
    ASSERT_TRUE(test::processEventsUntil([&] { return failed.isFinished(); }));
    // waitForFinished rethrows what the loader threw. The failure belongs to this second service;
    // the first keeps its model.
    EXPECT_THROW(failed.waitForFinished(), SpeechRecognitionFailure);
    EXPECT_TRUE(service.isModelLoaded());
}

TEST(InputDeviceChoiceTest, FirstNameWithAKnownWord)
{
    const auto device = [](uint32_t id, const char* name) { return AudioInputDevice{id, QString::fromUtf8(name), {}}; };
    const auto chosen = [](const std::vector<AudioInputDevice>& devices) {
        const std::optional<AudioInputDevice> d = WhisperTranscriptionService::preferredInputDevice(devices);
        return d ? int(d->deviceID) : -1;
    };
    // The order of the list decides among matching names, so "External Microphone" wins when it
    // comes first. With no matching name the choice is empty, shown here as -1.
    EXPECT_EQ(chosen({device(1, "USB Audio"), device(2, "MacBook Pro Microphone")}), 2);
    EXPECT_EQ(chosen({device(1, "External Microphone"), device(2, "MacBook Pro Microphone")}), 1);
    EXPECT_EQ(chosen({device(1, "Built-in Audio Analog Stereo")}), 1);
    EXPECT_EQ(chosen({device(1, "USB Audio"), device(2, "Webcam")}), -1);
    EXPECT_EQ(chosen({}), -1);
}

TEST(VoiceCleanupTest, Table)
{
    // Phrases are dropped just when they are the whole text, ignoring case and outer spaces: "you"
    // goes, "you know" stays. Known sound markers are cut wherever they stand, leaving the spaces
    // around them, hence the two in "hello  there"; an unknown one such as "[door]" is kept.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Thank you."), QString()},
        {QStringLiteral("  thank you.  "), QString()},
        {QStringLiteral("THANKS FOR WATCHING."), QString()},
        {QStringLiteral("(Applause)"), QString()},
        {QStringLiteral("[ Silence ]"), QString()},
        {QStringLiteral("you"), QString()},
        {QStringLiteral("you know"), QStringLiteral("you know")},
        {QStringLiteral("Thank you. Bye"), QStringLiteral("Thank you. Bye")},
        {QStringLiteral("[BLANK_AUDIO] hello"), QStringLiteral("hello")},
        {QStringLiteral("(Music) hello"), QStringLiteral("hello")},
        {QStringLiteral("hello [noise] there (laughter)"), QStringLiteral("hello  there")},
        {QStringLiteral("[door] stays"), QStringLiteral("[door] stays")},
        {QStringLiteral("\n\t"), QString()},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(WhisperTranscriptionService::cleanTranscription(input), expected) << input.toStdString();
    // Pins the size of the list, so adding or removing a phrase means changing this number too.
    EXPECT_EQ(WhisperTranscriptionService::hallucinatedPhrases().size(), 14);
}

TEST(WhisperTranscriptionErrorTest, Sentences)
{
    // The detail is set into the sentence here; the three errors below take none and have fixed
    // wording.
    EXPECT_EQ(WhisperTranscriptionError::transcriptionFailed(QStringLiteral("x")).errorDescription(),
              QStringLiteral("Transcription failed: x"));
    EXPECT_EQ(WhisperTranscriptionError::audioEngineSetupFailed().errorDescription(),
              QStringLiteral("Failed to set up audio recording"));
    EXPECT_EQ(WhisperTranscriptionError::notRecording().errorDescription(), QStringLiteral("Not currently recording"));
    EXPECT_EQ(WhisperTranscriptionError::microphonePermissionDenied().errorDescription(),
              QStringLiteral("Microphone access is required for voice dictation"));
}

} // namespace
} // namespace pellora
