// Spoken prompts on a silent output whose clock the test moves: speaking in turn, cutting a
// prompt short, stopping, the voice choice and order, and voices that are read late.
#include "base/Settings.h"
#include "platform/SilentAudioOutput.h"
#include "speech/SpeechSynthesizer.h"
#include "speech/TTSService.h"
#include "support/EventLoop.h"
#include "support/ScriptedSynthesisEngine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace pellora {
namespace {

using test::ScriptedSynthesisEngine;

// Builds a voice from plain UTF-8 literals. The quality defaults to standard, so only the ordering
// test has to spell it out.
SpeechVoice voice(const char* id, const char* name, const char* language,
                  SpeechVoice::Quality quality = SpeechVoice::Quality::standard)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(language), quality};
}

class TTSServiceTest : public ::testing::Test {
protected:
    // The service already exists when this body runs, since members are built first. The voice
    // choice sits in the shared settings, so it is cleared here and again in the destructor to
    // keep one test's choice out of the next. The slot records what isSpeaking() says at the
    // moment of the signal, which lets tests compare the whole sequence of changes.
    TTSServiceTest()
    {
        Settings::shared().remove(SettingsKey::ttsVoiceIdentifier);
        QObject::connect(&service, &TTSService::isSpeakingChanged, [this] { speakingChanges.push_back(service.isSpeaking()); });
    }
    ~TTSServiceTest() override { Settings::shared().remove(SettingsKey::ttsVoiceIdentifier); }

    // Runs while the service member is being initialized, so the engine and the clock must be
    // declared above it. The output factory holds its own copy of the clock pointer, and the test
    // moves that same clock.
    TTSService::Environment environment()
    {
        TTSService::Environment environment;
        environment.engine = engine;
        environment.makeOutput = [clock = clock] { return std::make_unique<SilentAudioOutput>(clock); };
        return environment;
    }

    // Lets virtual time pass in twentieths of a second until the condition holds.
    bool playUntil(const std::function<bool()>& condition, double limitSeconds = 30)
    {
        // The condition is tried before the clock moves, so one that already holds costs no
        // virtual time. Events are processed in each round because the service's reports reach the
        // test through the event loop. A condition that is always false simply plays for about the
        // given limit.
        for (double passed = 0; passed < limitSeconds; passed += 0.05) {
            if (test::processEventsUntil(condition, 20))
                return true;
            clock->advance(0.05);
        }
        // The last step moved the clock after the last check, so the condition gets one more look.
        return condition();
    }

    // British English stands before American English on purpose: a fallback that merely took the
    // first English voice would give the wrong answer in the preference test.
    std::shared_ptr<ScriptedSynthesisEngine> engine = std::make_shared<ScriptedSynthesisEngine>(std::vector<SpeechVoice>{
        voice("gmw/en-GB", "English (Great Britain)", "en-gb"), voice("gmw/en-US", "English (America)", "en-us"),
        voice("gmw/de", "German", "de")});
    std::shared_ptr<VirtualAudioClock> clock = std::make_shared<VirtualAudioClock>();
    TTSService service{environment()};
    std::vector<bool> speakingChanges;
};

// The scripted engine's speech lasts a tenth of a second per character: "Title?" has 6 and takes
// 0.6 s, "Body?" has 5 and takes 0.5 s. The 1e-9 allows for rounding in the summed clock steps.
TEST_F(TTSServiceTest, TwoPromptsInTurnAreBothSpokenInFull)
{
    const double start = clock->now();
    QFuture<void> first = service.speak(QStringLiteral("Title?")); // 0.6 s
    EXPECT_TRUE(service.isSpeaking());
    ASSERT_TRUE(playUntil([&] { return first.isFinished(); }));
    EXPECT_GE(clock->now() - start, 0.6 - 1e-9);
    EXPECT_FALSE(service.isSpeaking());

    const double second = clock->now();
    QFuture<void> next = service.speak(QStringLiteral("Body?"));
    ASSERT_TRUE(playUntil([&] { return next.isFinished(); }));
    EXPECT_GE(clock->now() - second, 0.5 - 1e-9);
    EXPECT_EQ(speakingChanges, (std::vector<bool>{true, false, true, false}));
}

TEST_F(TTSServiceTest, ANewPromptCutsTheFirstShortAndIsHeardInFull)
{
    QFuture<void> first = service.speak(QStringLiteral("A rather long first prompt")); // 2.6 s
    // Plays about 0.3 s of the 2.6 s prompt, so the next call arrives in the middle of it.
    playUntil([] { return false; }, 0.3);
    const double cutAt = clock->now();
    QFuture<void> second = service.speak(QStringLiteral("Short one")); // 0.9 s
    ASSERT_TRUE(playUntil([&] { return first.isFinished(); }));
    // Some 2.3 s of the first prompt were still to come, so a wait under 0.2 s can only mean that
    // it was cut and not played out.
    EXPECT_LT(clock->now() - cutAt, 0.2) << "the first caller is released when the cut is reported";
    EXPECT_TRUE(service.isSpeaking());
    EXPECT_FALSE(second.isFinished());
    ASSERT_TRUE(playUntil([&] { return second.isFinished(); }));
    EXPECT_GE(clock->now() - cutAt, 0.9 - 1e-9);
    // The end of the first prompt must not report silence while the second is pending; otherwise
    // the list would read true, false, true, false as in the test above.
    EXPECT_EQ(speakingChanges, (std::vector<bool>{true, false})) << "speaking throughout, then done";
}

TEST_F(TTSServiceTest, StopReleasesEveryWaitingCallAtOnce)
{
    service.stop();
    EXPECT_TRUE(speakingChanges.empty()) << "stopping silence changes nothing";

    QFuture<void> first = service.speak(QStringLiteral("First prompt here"));
    QFuture<void> second = service.speak(QStringLiteral("Second prompt here"));
    // Neither the clock nor the event loop has run since the two calls, so no cancellation of the
    // first has been handled and both callers are still waiting.
    EXPECT_EQ(service.pendingSpeakCount(), 2);
    service.stop();
    // No events are processed between the stop and these checks: stop() itself must finish the
    // futures, without waiting for the synthesizer's cancellation reports.
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(service.isSpeaking());
    EXPECT_EQ(service.pendingSpeakCount(), 0);
    // The late cancellation reports find nothing to do.
    playUntil([] { return false; }, 0.5);
    EXPECT_FALSE(service.isSpeaking());
    EXPECT_EQ(speakingChanges, (std::vector<bool>{true, false}));

    QFuture<void> after = service.speak(QStringLiteral("Again"));
    ASSERT_TRUE(playUntil([&] { return after.isFinished(); })) << "a stop does not silence later prompts";
}

TEST_F(TTSServiceTest, PreferredVoiceFallsBackToAmericanEnglish)
{
    EXPECT_EQ(service.preferredVoice()->identifier, QStringLiteral("gmw/en-US"));
    Settings::shared().setTtsVoiceIdentifier(QStringLiteral("gmw/en-GB"));
    EXPECT_EQ(service.preferredVoice()->identifier, QStringLiteral("gmw/en-GB"));
    // A stored identifier that is not in the engine's list counts as no choice. The setting keeps
    // its value, and the fallback is worked out when asked for.
    Settings::shared().setTtsVoiceIdentifier(QStringLiteral("removed-voice"));
    EXPECT_EQ(service.preferredVoice()->identifier, QStringLiteral("gmw/en-US"));
    QFuture<void> spoken = service.speak(QStringLiteral("Hi"));
    ASSERT_TRUE(playUntil([&] { return spoken.isFinished(); }));
    // The engine is handed the voice that was resolved, not the stored "removed-voice".
    EXPECT_EQ(engine->requestedVoices().back(), QStringLiteral("gmw/en-US"));

    // With only a German voice left there is no fallback at all, so the result is empty and not a
    // voice of another language.
    engine->setVoices({voice("gmw/de", "German", "de")});
    EXPECT_EQ(service.preferredVoice(), std::nullopt);
}

TEST_F(TTSServiceTest, AvailableVoicesAreEnglishBestFirstThenByName)
{
    using Q = SpeechVoice::Quality;
    // Anna is premium but German, so she is dropped. Quality sorts first: Evan and Zoe are
    // premium, Ava is enhanced, and the rest are standard. Within a quality the names compare
    // case-sensitively, which puts "adam" after "Isha".
    engine->setVoices({voice("1", "Alex", "en-US", Q::standard), voice("2", "Zoe", "en-US", Q::premium),
                       voice("3", "Ava", "en-US", Q::enhanced), voice("4", "Evan", "en-GB", Q::premium),
                       voice("5", "Anna", "de-DE", Q::premium), voice("6", "Isha", "en-IN", Q::standard),
                       voice("7", "adam", "en-AU", Q::standard)});
    QStringList names;
    for (const SpeechVoice& v : service.availableVoices())
        names << v.name;
    EXPECT_EQ(names, (QStringList{"Evan", "Zoe", "Ava", "Alex", "Isha", "adam"}));
}

TEST(TTSServiceLateVoicesTest, VoicesReadLaterAreAnnouncedAndNobodyWaitsForThem)
{
    Settings::shared().setTtsVoiceIdentifier(QStringLiteral("gmw/en-GB"));
    // An empty optional means the engine has not read its voices yet, which differs from having
    // read an empty list.
    auto engine = std::make_shared<ScriptedSynthesisEngine>(std::nullopt);
    auto clock = std::make_shared<VirtualAudioClock>();
    TTSService service(TTSService::Environment{engine, [clock] { return std::make_unique<SilentAudioOutput>(clock); }});
    int announced = 0;
    QObject::connect(&service, &TTSService::voicesChanged, [&] { ++announced; });
    EXPECT_TRUE(service.availableVoices().empty());
    EXPECT_EQ(service.preferredVoice(), std::nullopt);

    // Before the list exists the choice goes as it is: the engine speaks an unknown one in its default.
    QFuture<void> spoken = service.speak(QStringLiteral("Hi"));
    // Up to 100 steps of 0.05 s give the prompt 5 s of virtual time, far more than "Hi" needs.
    for (int step = 0; step < 100 && !spoken.isFinished(); ++step) {
        clock->advance(0.05);
        test::processEventsUntil([&] { return spoken.isFinished(); }, 20);
    }
    ASSERT_TRUE(spoken.isFinished());
    EXPECT_EQ(engine->requestedVoices(), (std::vector<QString>{"gmw/en-GB"}));

    // The engine's thread reads them; the service hears of it on its own.
    std::thread reader([&] {
        engine->setVoices({voice("gmw/en-GB", "English (Great Britain)", "en-gb"), voice("gmw/de", "German", "de")});
    });
    // Once joined, the list is set and only the announcement may still be on its way, so the wait
    // below is for the signal alone.
    reader.join();
    ASSERT_TRUE(test::processEventsUntil([&] { return announced == 1; }, 5'000));
    ASSERT_EQ(service.availableVoices().size(), 1u);
    EXPECT_EQ(service.preferredVoice()->identifier, QStringLiteral("gmw/en-GB"));
    Settings::shared().remove(SettingsKey::ttsVoiceIdentifier);
}

TEST(SpeechSynthesizerTest, WordsAreAnnouncedInOrderAndAStopCancelsTheQueue)
{
    auto clock = std::make_shared<VirtualAudioClock>();
    // The delegate is called from the synthesizer's thread, so the mutex guards both lists against
    // the reading test.
    std::mutex mutex;
    std::vector<std::pair<quint64, TextRange>> ranges;
    std::vector<QString> endings;
    SpeechSynthesizer::Delegate delegate;
    delegate.willSpeakRange = [&](quint64 id, TextRange range) {
        std::lock_guard lock(mutex);
        ranges.emplace_back(id, range);
    };
    delegate.didFinish = [&](quint64 id) {
        std::lock_guard lock(mutex);
        endings.push_back(QStringLiteral("finished %1").arg(id));
    };
    delegate.didCancel = [&](quint64 id) {
        std::lock_guard lock(mutex);
        endings.push_back(QStringLiteral("cancelled %1").arg(id));
    };
    SpeechSynthesizer synthesizer(std::make_shared<ScriptedSynthesisEngine>(),
                                  [clock] { return std::make_unique<SilentAudioOutput>(clock); }, delegate);
    const quint64 first = synthesizer.speak({QStringLiteral("one two three"), {}, 0, 1.0f});
    // Moves the clock on until `count` utterances have ended.
    const auto playUntilEndings = [&](size_t count) {
        // The lock is dropped before the clock moves, so that a callback set off by the new time
        // can take it.
        return test::pollUntil([&] {
            {
                std::lock_guard lock(mutex);
                if (endings.size() >= count)
                    return true;
            }
            clock->advance(0.05);
            return false;
        });
    };
    ASSERT_TRUE(playUntilEndings(1));
    {
        std::lock_guard lock(mutex);
        // Each range is a start and a length in the text: "two" begins at 4 and has 3 characters,
        // "three" begins at 8 and has 5.
        EXPECT_EQ(ranges, (std::vector<std::pair<quint64, TextRange>>{
                              {first, {0, 3}}, {first, {4, 3}}, {first, {8, 5}}}));
        EXPECT_EQ(endings, (std::vector<QString>{QStringLiteral("finished %1").arg(first)}));
    }

    const quint64 second = synthesizer.speak({QStringLiteral("a long sentence to cut"), {}, 0, 1.0f});
    const quint64 third = synthesizer.speak({QStringLiteral("never heard"), {}, 0, 1.0f});
    // The 22 characters would take 2.2 s, so 0.3 s cannot bring the second utterance to its end
    // before the stop.
    clock->advance(0.3);
    synthesizer.stopSpeaking();
    // The count includes the first utterance's finish, so three endings mean that both later ones
    // have ended too, the queued one without having been played.
    ASSERT_TRUE(playUntilEndings(3));
    std::lock_guard lock(mutex);
    EXPECT_EQ(endings[1], QStringLiteral("cancelled %1").arg(second));
    EXPECT_EQ(endings[2], QStringLiteral("cancelled %1").arg(third));
    EXPECT_FALSE(synthesizer.isSpeaking());
}

TEST(TTSServiceOnSoundServerTest, APromptPlaysThroughTheSoundServer)
{
    // Runs only where the variable is exactly "1". The service below is built with its default
    // environment, so time here is real and the wait is correspondingly long.
    if (qEnvironmentVariable("PELLORA_TEST_SOUND_SERVER") != u"1")
        GTEST_SKIP() << "no test sound server (scripts/test starts one)";
    TTSService service;
    QFuture<void> spoken = service.speak(QStringLiteral("What is the title?"));
    EXPECT_TRUE(service.isSpeaking());
    ASSERT_TRUE(test::processEventsUntil([&] { return spoken.isFinished(); }, 20'000));
    EXPECT_FALSE(service.isSpeaking());
}

} // namespace
} // namespace pellora
