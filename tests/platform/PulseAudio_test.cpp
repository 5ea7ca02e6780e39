// The PulseAudio layers against the private server the test script starts (one null sink, no
// microphone). Skipped when there is none.
#include "platform/AudioDeviceFailure.h"
#include "platform/PulseAudio.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace pellora {
namespace {

// A skip in SetUp keeps the test body from running, so the tests of this fixture may take a
// reachable server for granted.
class PulseAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("PELLORA_TEST_SOUND_SERVER") != u"1" || !PulseAudio::isServerAvailable())
            GTEST_SKIP() << "no test sound server (scripts/test starts one)";
    }
};

TEST_F(PulseAudioTest, AMonitorIsNeverOfferedOrTakenAsAMicrophone)
{
    const std::unique_ptr<AudioCapture> capture = PulseAudio::makeCapture();
    for (const AudioInputDevice& device : capture->inputDevices())
        EXPECT_FALSE(device.sourceName.endsWith(".monitor")) << device.sourceName.constData();
    // The server's default source is the null sink's monitor; it must not stand in for one.
    if (capture->inputDevices().empty()) {
        try {
            // The call must throw. FAIL is reached only if it returns, and the exception type also
            // has to match, as any other would escape this catch.
            capture->start(std::nullopt, [](std::span<const float>) {});
            FAIL() << "recording started without a microphone";
        } catch (const AudioDeviceFailure& failure) {
            EXPECT_EQ(failure.localizedDescription(), QStringLiteral("No microphone was found."));
        }
    }
}

TEST_F(PulseAudioTest, SystemOutputCaptureHearsWhatIsPlayed)
{
    // The mutex guards the three totals, which the capture's callback writes while the test goes
    // on playing and may do so from another thread.
    std::mutex mutex;
    size_t blocks = 0;
    size_t samples = 0;
    float loudest = 0;
    const std::unique_ptr<AudioCapture> capture = PulseAudio::makeCapture(PulseAudio::CaptureTarget::systemOutput);
    // Capture starts before the output opens, so that the beginning of the tone is not lost.
    capture->start(std::nullopt, [&](std::span<const float> block) {
        std::lock_guard lock(mutex);
        ++blocks;
        samples += block.size();
        for (const float sample : block)
            loudest = std::max(loudest, std::fabs(sample));
    });

    // A second of a 440 Hz tone at 22,050 Hz, the rate speech is played at.
    std::vector<float> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / 22050.0f);
    const std::unique_ptr<AudioOutput> output = PulseAudio::makeOutput();
    output->open(22050);
    EXPECT_TRUE(output->write(tone));
    EXPECT_TRUE(output->drain());
    EXPECT_GT(output->playedSamples(), (long long)tone.size() / 2);
    output->close();
    capture->stop();

    // The capture is stopped by now, but the totals are still read under the lock that their
    // writer uses.
    std::lock_guard lock(mutex);
    EXPECT_GT(blocks, 5u);
    EXPECT_GT(samples, 8000u) << "at least half a second at 16 kHz";
    // The tone's peak of 0.5 is about -6 dB and the limit of -20 dB is a peak of 0.1, which leaves
    // room for losses on the way. The floor of 1e-9 keeps the logarithm finite when only zeros
    // were heard.
    EXPECT_GT(20 * std::log10(std::max(loudest, 1e-9f)), -20.0f) << "the tone was heard, not silence";
}

// Runs without the test server too: it points the client at a socket where none listens.
TEST(PulseAudioWithoutServerTest, SystemAudioCaptureNamesTheFailingStep)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pellora-test/native");
    const std::unique_ptr<AudioCapture> capture = PulseAudio::makeCapture(PulseAudio::CaptureTarget::systemOutput);
    try {
        capture->start(std::nullopt, [](std::span<const float>) {});
        // ADD_FAILURE lets the test go on, where FAIL would return and leave PULSE_SERVER changed
        // for the tests that follow.
        ADD_FAILURE() << "capture started without a server";
    } catch (const AudioDeviceFailure& failure) {
        const QString message = failure.localizedDescription();
        // The start and the end are matched separately because the error number between them is
        // left open.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Connecting to the sound server failed (PulseAudio error ")))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral(
            "). Check that a sound server (PulseAudio or PipeWire) is running for your session.")));
    }
    // A null array means the variable was not set at all, which is different from set but empty,
    // so it is removed instead of being set to nothing.
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

TEST_F(PulseAudioTest, AStoppedOutputEndsItsWriteAtOnce)
{
    const std::unique_ptr<AudioOutput> output = PulseAudio::makeOutput();
    output->open(16000);
    std::vector<float> tenSeconds(160000, 0.01f);
    // The write runs on a thread of its own because it is expected to block: 160,000 samples at
    // 16,000 Hz last ten seconds, and the stop comes after about 0.3.
    std::future<bool> written = std::async(std::launch::async, [&] { return output->write(tenSeconds); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    output->stop();
    EXPECT_FALSE(test::await(written, "the stopped write to return"));
    EXPECT_LT(output->playedSamples(), 160000);
    // Once stopped, the output also reports false for draining, so a caller cannot take the
    // cut-off sound for one played to its end.
    EXPECT_FALSE(output->drain());
}

} // namespace
} // namespace pellora
