// The synthesizer plays an utterance while its engine is still making it: the first word is
// heard and reported before the rest exists, a pause waits for a word that has not been made
// yet, and a stop ends the engine's work instead of waiting for it.
#include "platform/SilentAudioOutput.h"
#include "speech/SpeechStream.h"
#include "speech/SpeechSynthesizer.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pellora {
namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 30s;

// An engine that hands over "one" (0.3 s at 1,000 samples a second) at once and keeps the
// stream, so the test makes the rest of the utterance when it chooses.
class HeldBackEngine final : public SpeechSynthesisEngine {
public:
    std::optional<std::vector<SpeechVoice>> voices() override { return std::vector<SpeechVoice>{}; }
    void whenVoicesKnown(std::function<void()> known) override { known(); }

    void synthesize(const QString&, const QString&, int, std::shared_ptr<SpeechStream> stream) override
    {
        stream->setSampleRate(1000);
        stream->append(std::vector<float>(300, 0.1f), std::vector<SpokenWord>{{{0, 3}, 0}});
        {
            std::lock_guard lock(m_mutex);
            m_stream = std::move(stream);
        }
        m_changed.notify_all();
    }

    std::shared_ptr<SpeechStream> stream()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kLimit, [this] { return m_stream != nullptr; });
        return m_stream;
    }

private:
    std::mutex m_mutex; // guards m_stream
    std::condition_variable m_changed;
    std::shared_ptr<SpeechStream> m_stream;
};

// What the synthesizer reported, in order, from its thread.
class Reports {
public:
    SpeechSynthesizer::Delegate delegate()
    {
        SpeechSynthesizer::Delegate delegate;
        delegate.didStart = [this](quint64) { add(QStringLiteral("start")); };
        delegate.willSpeakRange = [this](quint64, TextRange range) {
            add(QStringLiteral("word %1").arg(range.start));
        };
        delegate.didFinish = [this](quint64) { add(QStringLiteral("finish")); };
        delegate.didCancel = [this](quint64) { add(QStringLiteral("cancel")); };
        return delegate;
    }

    // Waits until `count` reports have come, letting the clock run when given one.
    QStringList waitFor(qsizetype count, VirtualAudioClock* clock = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        std::unique_lock lock(m_mutex);
        while (m_reports.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (clock) {
                lock.unlock();
                clock->advance(0.05);
                lock.lock();
            }
            m_changed.wait_for(lock, 10ms, [&] { return m_reports.size() >= count; });
        }
        return m_reports;
    }

private:
    void add(const QString& report)
    {
        {
            std::lock_guard lock(m_mutex);
            m_reports << report;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex; // guards m_reports
    std::condition_variable m_changed;
    QStringList m_reports;
};

class SpeechSynthesizerStreamingTest : public ::testing::Test {
protected:
    std::shared_ptr<HeldBackEngine> engine = std::make_shared<HeldBackEngine>();
    std::shared_ptr<VirtualAudioClock> clock = std::make_shared<VirtualAudioClock>();
    SilentAudioOutput* output = nullptr; // owned by the synthesizer
    Reports reports;
    SpeechSynthesizer synthesizer{engine,
                                  [this] {
                                      auto made = std::make_unique<SilentAudioOutput>(clock);
                                      output = made.get();
                                      return made;
                                  },
                                  reports.delegate()};

    // Speaks "one two" and hands over the engine's stream once "one" has been reported.
    std::shared_ptr<SpeechStream> speakUntilTheFirstWord()
    {
        synthesizer.speak({QStringLiteral("one two"), {}, 0, 1.0f});
        std::shared_ptr<SpeechStream> stream = engine->stream();
        EXPECT_EQ(reports.waitFor(2), (QStringList{"start", "word 0"}));
        return stream;
    }
};

TEST_F(SpeechSynthesizerStreamingTest, TheFirstWordIsHeardBeforeTheEngineHasMadeTheRest)
{
    const std::shared_ptr<SpeechStream> stream = speakUntilTheFirstWord();
    ASSERT_TRUE(stream) << "the engine was never asked";

    ASSERT_TRUE(stream->append(std::vector<float>(400, 0.1f), std::vector<SpokenWord>{{{4, 3}, 300}}));
    stream->finish();
    EXPECT_EQ(reports.waitFor(4, clock.get()), (QStringList{"start", "word 0", "word 4", "finish"}));
    EXPECT_EQ(output->writtenSamples(), 700);
}

TEST_F(SpeechSynthesizerStreamingTest, APauseWaitsForTheNextWordToBeMadeAndHoldsBeforeIt)
{
    const std::shared_ptr<SpeechStream> stream = speakUntilTheFirstWord();
    ASSERT_TRUE(stream) << "the engine was never asked";
    synthesizer.pauseSpeaking();
    // The second word's start is known only once its samples arrive: up to it is played, no further.
    ASSERT_TRUE(stream->append(std::vector<float>(100, 0.1f)));
    ASSERT_TRUE(stream->append(std::vector<float>(300, 0.1f), std::vector<SpokenWord>{{{4, 3}, 400}}));
    stream->finish();
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (output->writtenSamples() < 400 && std::chrono::steady_clock::now() < deadline) {
        clock->advance(0.05);
        std::this_thread::sleep_for(5ms);
    }
    // Time enough to go on, were it not held.
    clock->advance(2.0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(output->writtenSamples(), 400);
    EXPECT_EQ(reports.waitFor(2), (QStringList{"start", "word 0"})) << "held before the second word";

    ASSERT_TRUE(synthesizer.continueSpeaking());
    EXPECT_EQ(reports.waitFor(4, clock.get()), (QStringList{"start", "word 0", "word 4", "finish"}));
    EXPECT_EQ(output->writtenSamples(), 700);
}

TEST_F(SpeechSynthesizerStreamingTest, AStopEndsTheEnginesWorkWithoutWaitingForIt)
{
    const std::shared_ptr<SpeechStream> stream = speakUntilTheFirstWord();
    ASSERT_TRUE(stream) << "the engine was never asked";
    synthesizer.stopSpeaking();
    EXPECT_EQ(reports.waitFor(3), (QStringList{"start", "word 0", "cancel"}));
    EXPECT_FALSE(stream->append(std::vector<float>(100, 0.1f))) << "the engine is told to stop";
}

} // namespace
} // namespace pellora
