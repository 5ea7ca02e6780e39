// The read-aloud player on a scripted engine and a silent output whose clock the test moves:
// passages in turn with their highlights, skips, pause at a word and resume, speed changes while
// playing and paused, media commands, a late end ignored; then espeak-ng's own word events.
#include "base/Settings.h"
#include "platform/SilentAudioOutput.h"
#include "speech/EspeakSynthesisEngine.h"
#include "speech/readaloud/ListenToAnswer.h"
#include "speech/readaloud/ReadAloudPlayer.h"
#include "support/EventLoop.h"
#include "support/ScriptedSynthesisEngine.h"
#include "support/WholeSpeech.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace pellora {
namespace {

using Command = ReadAloudPlayer::MediaCommand;

// Runs the player with no sound and no real playing time. The engine is scripted, the clock moves
// only when a test advances it, and the highlights are collected as they change.
class ReadAloudPlayerTest : public ::testing::Test {
protected:
    ReadAloudPlayerTest()
    {
        // Settings are shared by the whole process, so a speed or voice left by another test would
        // change the rates and voices expected here. The destructor clears them again for the
        // tests that follow.
        Settings::shared().remove(SettingsKey::readAloudSpeed);
        Settings::shared().remove(SettingsKey::ttsVoiceIdentifier);
        player = makePlayer();
    }
    ~ReadAloudPlayerTest() override
    {
        // Members are destroyed in reverse order, which would take highlights away before the
        // player. Ending the player here means that none of its signals can reach a destroyed
        // vector.
        player.reset();
        Settings::shared().remove(SettingsKey::readAloudSpeed);
        Settings::shared().remove(SettingsKey::ttsVoiceIdentifier);
    }

    // Uses whatever engine the fixture holds at the time of the call, so a test can replace the
    // engine first and then ask for a new player.
    std::unique_ptr<ReadAloudPlayer> makePlayer()
    {
        ReadAloudPlayer::Environment environment;
        environment.engine = engine;
        environment.makeOutput = [clock = clock] { return std::make_unique<SilentAudioOutput>(clock); };
        auto made = std::make_unique<ReadAloudPlayer>(environment);
        QObject::connect(made.get(), &ReadAloudPlayer::spokenRangeChanged, [this, p = made.get()] {
            // The signal also comes when the highlight is cleared. Only real ranges are kept.
            if (p->spokenRange())
                highlights.push_back(*p->spokenRange());
        });
        return made;
    }

    // Lets virtual time pass in twentieths of a second until the condition holds.
    bool playUntil(const std::function<bool()>& condition, double limitSeconds = 30)
    {
        // Events are handled for up to 20 real milliseconds before each step, so the player can
        // react to one piece of virtual time before the next passes. The limit counts virtual
        // seconds: 30 of them are about 600 steps.
        for (double passed = 0; passed < limitSeconds; passed += 0.05) {
            if (test::processEventsUntil(condition, 20))
                return true;
            clock->advance(0.05);
        }
        return condition();
    }
    // The condition is never met, so the full time passes and the result is of no interest.
    void play(double seconds) { playUntil([] { return false; }, seconds); }

    void startThree()
    {
        player->start(QStringLiteral("note-1"), QStringLiteral("Three"),
                      ReadAloudPlayer::passages(QString(), QStringLiteral("One a\nTwo b\nThree c")));
    }

    // Exactly one voice is installed, which lets a test tell a known voice from a removed one.
    std::shared_ptr<test::ScriptedSynthesisEngine> engine = std::make_shared<test::ScriptedSynthesisEngine>(
        std::vector<SpeechVoice>{{QStringLiteral("gmw/en-GB"), QStringLiteral("English"), QStringLiteral("en-gb")}});
    std::shared_ptr<VirtualAudioClock> clock = std::make_shared<VirtualAudioClock>();
    std::unique_ptr<ReadAloudPlayer> player;
    std::vector<TextRange> highlights;
};

// Covers a whole reading: the title, a checkbox paragraph and a plain one, then the state that
// remains after the end.
TEST_F(ReadAloudPlayerTest, readsTitleThenParagraphsHighlightingTheSourceWords)
{
    const QString body = QString::fromUtf16(u"☐ Buy milk\nEggs");
    player->start(QStringLiteral("note-1"), QStringLiteral("Groceries"), ReadAloudPlayer::passages(QStringLiteral("Groceries"), body));
    EXPECT_TRUE(player->isActive());
    EXPECT_TRUE(player->isReading(QStringLiteral("note-1")));
    EXPECT_EQ(player->nowPlaying(), (ReadAloudPlayer::NowPlaying{"Groceries", "Read aloud by Pellora AI", 1.0}));
    play(0.5);
    EXPECT_EQ(player->spokenRange(), std::nullopt) << "the title has no place in the body";

    ASSERT_TRUE(playUntil([&] { return !player->isActive(); }));
    // "To" and "do:" both map to the checkbox at 0, length 2, and appear as one highlight because
    // the range does not change between them. "Buy" is at 2, "milk" at 6 and "Eggs" at 11, after
    // the line break. The title adds nothing.
    EXPECT_EQ(highlights, (std::vector<TextRange>{{0, 2}, {2, 3}, {6, 4}, {11, 4}}));
    EXPECT_EQ(player->sourceID(), std::nullopt);
    EXPECT_TRUE(player->currentPassages().isEmpty());
    EXPECT_EQ(player->spokenRange(), std::nullopt);
    EXPECT_EQ(player->nowPlaying(), std::nullopt);
    EXPECT_EQ(player->title(), QStringLiteral("Groceries")); // kept after the end
    // One past the last of the three passages, which are numbered 0 to 2.
    EXPECT_EQ(player->index(), 3);
    EXPECT_EQ(engine->requestedRates(), (std::vector<int>{175, 175, 175}));
}

TEST_F(ReadAloudPlayerTest, skipsRestartPassagesAndEndPastTheLast)
{
    startThree();
    play(0.2);
    // The index alone cannot show a restart, since it stays 0. A different utterance does.
    const auto first = player->currentUtterance();
    player->skip(-1);
    EXPECT_EQ(player->index(), 0);
    EXPECT_NE(player->currentUtterance(), first) << "the first passage starts again";
    player->skip(1);
    player->skip(1);
    EXPECT_EQ(player->index(), 2);
    // From index 2 there is no next passage, so the skip ends the reading.
    player->skip(1);
    EXPECT_FALSE(player->isActive());
    EXPECT_EQ(player->sourceID(), std::nullopt);
    player->skip(1); // nothing is read: nothing happens
    EXPECT_FALSE(player->isActive());
}

TEST_F(ReadAloudPlayerTest, pauseHoldsAtAWordAndResumeGoesOnInTheSameUtterance)
{
    // The second passage is there so that an end of the first would show as index 1, both while
    // paused and after resuming.
    player->start(QStringLiteral("note-1"), QString(),
                  ReadAloudPlayer::passages(QString(), QStringLiteral("One two three four five six\nNext")));
    ASSERT_TRUE(playUntil([&] { return player->spokenRange().has_value(); }));
    player->togglePause();
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(player->nowPlaying()->playbackRate, 0.0);
    const auto utterance = player->currentUtterance();
    // Pausing takes effect at the next word boundary, so the current word may still finish. The
    // count is taken after that, and five more virtual seconds must leave it unchanged.
    play(0.5); // the word under way is finished
    const size_t heardBeforeHold = highlights.size();
    play(5);
    EXPECT_EQ(player->index(), 0) << "a paused passage does not end";
    EXPECT_EQ(highlights.size(), heardBeforeHold) << "held at a word boundary";

    player->togglePause();
    EXPECT_FALSE(player->isPaused());
    EXPECT_EQ(player->nowPlaying()->playbackRate, 1.0);
    EXPECT_EQ(player->currentUtterance(), utterance) << "resumed, not spoken again";
    ASSERT_TRUE(playUntil([&] { return player->index() == 1; }));
    // "Next" may already be highlighted by now, so there can be more than six ranges. Only the six
    // of the first passage are compared.
    ASSERT_GE(highlights.size(), 6u);
    // The words start at 0, 4, 8, 14, 19 and 24. A passage spoken again from its beginning would
    // break the rising order.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_GT(highlights[i].start, highlights[i - 1].start) << "each word once, in order";
    // The second request belongs to "Next". Had resuming synthesized the first passage again, the
    // count would already be higher.
    EXPECT_TRUE(playUntil([&] { return engine->requestedRates().size() == 2; })) << "one synthesis per passage";
}

TEST_F(ReadAloudPlayerTest, speedChangesRestartWhilePlayingAndOnlyStoreWhilePaused)
{
    int speedWrites = 0;
    // The settings object outlives this test and the lambda refers to a local counter, so the
    // connection must not outlast the function.
    QObject listening; // the connection ends with the test
    QObject::connect(&Settings::shared(), &Settings::changed, &listening, [&](const QString& key) {
        speedWrites += key == SettingsKey::readAloudSpeed;
    });
    startThree();
    play(0.2);
    player->setSpeed(ReadAloudSpeed::fast);
    EXPECT_EQ(Settings::shared().readAloudSpeed(), QStringLiteral("fast"));
    // The request to the engine may follow after setSpeed returns, so it is waited for. The index
    // checked below shows that the same passage was restarted at the new rate.
    ASSERT_TRUE(playUntil([&] { return engine->requestedRates().size() == 2; }));
    EXPECT_EQ(engine->requestedRates(), (std::vector<int>{175, 193}));
    EXPECT_EQ(player->index(), 0);
    player->setSpeed(ReadAloudSpeed::fast);
    EXPECT_EQ(speedWrites, 1) << "the same speed writes nothing";

    player->togglePause();
    // While paused, the new speed is stored and nothing is synthesized: there are still two
    // requests after half a second. The held passage then goes on with the sound it already has,
    // and the third request, for index 1, is the first at 147.
    player->setSpeed(ReadAloudSpeed::slow);
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(Settings::shared().readAloudSpeed(), QStringLiteral("slow"));
    play(0.5);
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(engine->requestedRates().size(), 2u);
    player->togglePause();
    ASSERT_TRUE(playUntil([&] { return engine->requestedRates().size() == 3; }));
    EXPECT_EQ(player->index(), 1);
    EXPECT_EQ(engine->requestedRates().back(), 147) << "the new rate applies from the next passage";
    // One write for fast and one for slow. Setting fast a second time added none.
    EXPECT_EQ(speedWrites, 2);
}

TEST_F(ReadAloudPlayerTest, speedComesFromTheSettingAndAnUnknownOneIsNormal)
{
    // Stored names are compared with their case, so "Fast" is as unknown as an empty string and
    // both give normal.
    const std::pair<const char*, ReadAloudSpeed> rows[] = {
        {"slow", ReadAloudSpeed::slow}, {"faster", ReadAloudSpeed::faster}, {"Fast", ReadAloudSpeed::normal}, {"", ReadAloudSpeed::normal}};
    for (const auto& [stored, expected] : rows) {
        Settings::shared().setValue(SettingsKey::readAloudSpeed, QString::fromUtf8(stored));
        // A new player is made after each value is stored, so the speed it reports comes from that
        // value.
        EXPECT_EQ(makePlayer()->speed(), expected) << stored;
    }
    // The words per minute follow the rate in proportion, with 0.5 matching 175: 0.42 gives 147,
    // 0.60 gives 210, and 0.55 gives 192.5, which is rounded up to 193.
    const std::tuple<ReadAloudSpeed, const char*, float, int> speeds[] = {
        {ReadAloudSpeed::slow, "Slow", 0.42f, 147}, {ReadAloudSpeed::normal, "Normal", 0.5f, 175},
        {ReadAloudSpeed::fast, "Fast", 0.55f, 193}, {ReadAloudSpeed::faster, "Faster", 0.60f, 210}};
    for (const auto& [speed, name, rate, wpm] : speeds) {
        EXPECT_EQ(label(speed), QString::fromUtf8(name));
        EXPECT_FLOAT_EQ(utteranceRate(speed), rate);
        EXPECT_EQ(wordsPerMinute(speed), wpm);
    }
}

// An end that was reported for an old utterance must not advance the new one. The test gets that
// order by letting the passage finish while it handles no events, and replacing the utterance
// before it handles the first.
TEST_F(ReadAloudPlayerTest, aLateEndOfAReplacedUtteranceChangesNothing)
{
    player->start(QStringLiteral("a"), QString(), ReadAloudPlayer::passages(QString(), QStringLiteral("Hi\nThere")));
    // The first passage ends on the synthesizer's thread while this thread does not look.
    for (int step = 0; step < 10; ++step) {
        // A plain sleep instead of playUntil, which would process events and let the player see
        // the end too early. The ten steps give the short passage 5 virtual seconds to run out.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        clock->advance(0.5);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player->skip(0); // the same passage again, as a new utterance, before the end is seen
    // Now the late end is delivered. If it counted for the new utterance, the index would become
    // 1.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(player->index(), 0);
    EXPECT_TRUE(player->isActive());
}

// Play and pause set a state and can be repeated without effect, while togglePlayPause switches
// it. None of them starts a reading when there is none.
TEST_F(ReadAloudPlayerTest, mediaCommandsActOnlyWhileReading)
{
    player->mediaCommand(Command::togglePlayPause);
    EXPECT_FALSE(player->isActive());
    EXPECT_FALSE(player->isPaused());

    startThree();
    player->mediaCommand(Command::play);
    EXPECT_FALSE(player->isPaused()) << "play while playing does nothing";
    player->mediaCommand(Command::pause);
    EXPECT_TRUE(player->isPaused());
    player->mediaCommand(Command::pause);
    EXPECT_TRUE(player->isPaused());
    player->mediaCommand(Command::play);
    EXPECT_FALSE(player->isPaused());
    player->mediaCommand(Command::togglePlayPause);
    EXPECT_TRUE(player->isPaused());
    // Sent while paused, so this covers both the move to the next passage and the return to
    // playing.
    player->mediaCommand(Command::nextTrack);
    EXPECT_EQ(player->index(), 1);
    EXPECT_FALSE(player->isPaused()) << "a skip plays again";
    player->mediaCommand(Command::previousTrack);
    EXPECT_EQ(player->index(), 0);
}

TEST_F(ReadAloudPlayerTest, startWithNothingStopsTheOtherReadingAndTheDefaultTitleShows)
{
    player->start(QStringLiteral("answer-1"), QString(), ReadAloudPlayer::passages(QString(), QStringLiteral("Hello")));
    EXPECT_EQ(player->nowPlaying()->title, QStringLiteral("Pellora AI"));
    // An empty list of passages still ends the reading of the other source, and the new source
    // does not become the current one.
    player->start(QStringLiteral("answer-2"), QStringLiteral("Chat answer"), {});
    EXPECT_FALSE(player->isActive());
    EXPECT_EQ(player->sourceID(), std::nullopt);
    EXPECT_EQ(player->nowPlaying(), std::nullopt);
}

TEST_F(ReadAloudPlayerTest, readsInTheChosenVoiceOnlyWhenItIsInstalled)
{
    Settings::shared().setTtsVoiceIdentifier(QStringLiteral("gmw/en-GB"));
    player->start(QStringLiteral("a"), QString(), ReadAloudPlayer::passages(QString(), QStringLiteral("Hi")));
    ASSERT_TRUE(playUntil([&] { return !player->isActive(); }));
    // The setting keeps a voice that the engine's list does not contain. The player then asks with
    // an empty name instead of passing the unknown one on.
    Settings::shared().setTtsVoiceIdentifier(QStringLiteral("removed-voice"));
    player->start(QStringLiteral("a"), QString(), ReadAloudPlayer::passages(QString(), QStringLiteral("Hi")));
    ASSERT_TRUE(playUntil([&] { return !player->isActive(); }));
    // One entry for each reading, since each text is a single passage.
    EXPECT_EQ(engine->requestedVoices(), (std::vector<QString>{"gmw/en-GB", ""}));
}

TEST_F(ReadAloudPlayerTest, readsInTheChosenVoiceBeforeTheEngineHasListedItsVoices)
{
    // With nullopt the engine has no list of voices yet, which differs from a list without the
    // chosen voice. The player cannot check the name then, so it passes it on as stored.
    engine = std::make_shared<test::ScriptedSynthesisEngine>(std::nullopt);
    // The fixture's first player was built with the old engine and would go on using it.
    player = makePlayer();
    Settings::shared().setTtsVoiceIdentifier(QStringLiteral("gmw/en-GB"));
    player->start(QStringLiteral("a"), QString(), ReadAloudPlayer::passages(QString(), QStringLiteral("Hi")));
    ASSERT_TRUE(playUntil([&] { return !player->isActive(); }));
    EXPECT_EQ(engine->requestedVoices(), (std::vector<QString>{"gmw/en-GB"})) << "the engine falls back by itself";
}

// A button stops the reading if its own answer is being read. Otherwise its answer takes over from
// whatever is playing.
TEST_F(ReadAloudPlayerTest, listenButtonsReadTheCleanedAnswerAndSwitchBetweenAnswers)
{
    toggleAnswerReading(*player, QStringLiteral("a1"), QStringLiteral("The sky is blue [1]. It is **clear** today."));
    EXPECT_TRUE(player->isReading(QStringLiteral("a1")));
    EXPECT_EQ(player->title(), QStringLiteral("Chat answer"));
    ASSERT_EQ(player->currentPassages().size(), 1);
    // Only the marker itself is cut out, so the space before it stays in front of the full stop.
    EXPECT_EQ(player->currentPassages()[0].spoken, QStringLiteral("The sky is blue . It is clear today."));

    toggleAnswerReading(*player, QStringLiteral("a2"), QStringLiteral("Other answer"));
    EXPECT_TRUE(player->isReading(QStringLiteral("a2")));
    EXPECT_FALSE(player->isReading(QStringLiteral("a1")));
    toggleAnswerReading(*player, QStringLiteral("a2"), QStringLiteral("Other answer"));
    EXPECT_FALSE(player->isActive());

    toggleAnswerReading(*player, QStringLiteral("a1"), QStringLiteral("x"));
    // Removing the markers leaves an empty text and so no passages. Starting with none stops "a1",
    // just as an empty list does in start().
    toggleAnswerReading(*player, QStringLiteral("a3"), QStringLiteral("[1][12]"));
    EXPECT_FALSE(player->isActive()) << "an answer of only markers stops the other reading and reads nothing";
}

TEST(AnswerTextForReading, removesMarkersAndBoldButKeepsItalics)
{
    // A marker is digits directly between square brackets, so "[a]" and "[ 1]" stay. Doubled
    // asterisks and underscores are removed and single ones kept. Hashes at the start of a line go
    // with or without a space after them, and blank space left around the text is trimmed.
    const std::pair<const char*, const char*> rows[] = {
        {"The sky is blue [1]. It is **clear** today.", "The sky is blue . It is clear today."},
        {"## Summary\nAll good\n#Next", "Summary\nAll good\nNext"},
        {"# \n\nText", "Text"}, // the white space after hashes includes line breaks
        {"*maybe* _so_ __bold__", "*maybe* _so_ bold"},
        {"[1][23]", ""},
        {"[a] [ 1]", "[a] [ 1]"},
    };
    for (const auto& [answer, spoken] : rows)
        EXPECT_EQ(answerTextForReading(QString::fromUtf8(answer)), QString::fromUtf8(spoken)) << answer;
}

// espeak-ng's own word events for the example passage land on the checkbox, "Buy" and "milk".
TEST(ReadAloudEspeak, wordEventsOfTheExamplePassageMapToTheSourceRanges)
{
    const std::shared_ptr<SpeechSynthesisEngine> engine = espeakSynthesisEngine();
    // Without installed voice data there is nothing to measure. The check fails early and says
    // why, instead of letting the ranges below look wrong.
    ASSERT_FALSE(test::knownVoices(*engine).value_or(std::vector<SpeechVoice>{}).empty()) << "espeak-ng data missing";
    // Thirty-nine letters and a line break fill positions 0 to 39, so the checkbox stands at 40
    // and its paragraph is the second passage.
    QString source = QString(40, QLatin1Char('x'));
    source[39] = QLatin1Char('\n');
    source += QString::fromUtf16(u"☐ Buy milk");
    const QList<ReadAloudPassage> passages = readAloudPassages(QString(), source);
    ASSERT_EQ(passages.size(), 2);
    const ReadAloudPassage& todo = passages[1];
    ASSERT_EQ(todo.spoken, QStringLiteral("To do: Buy milk"));

    const std::optional<test::SynthesizedSpeech> speech = test::synthesizeWhole(*engine, todo.spoken);
    ASSERT_TRUE(speech.has_value());
    std::vector<TextRange> mapped;
    for (const SpokenWord& word : speech->words) {
        const std::optional<TextRange> range = sourceRangeOfSpokenRange(todo, word.range);
        ASSERT_TRUE(range.has_value());
        // Neighbouring words with the same range count once: "To" and "do:" both fall in the
        // spoken prefix and map to the checkbox. This also keeps the test independent of how
        // finely the engine splits that prefix into words.
        if (mapped.empty() || mapped.back() != *range)
            mapped.push_back(*range);
    }
    EXPECT_EQ(mapped, (std::vector<TextRange>{{40, 2}, {42, 3}, {46, 4}}));
    // Cuts the text out of the source at the expected ranges, which shows that the numbers above
    // really point at these words.
    EXPECT_EQ(source.mid(42, 3), QStringLiteral("Buy"));
    EXPECT_EQ(source.mid(46, 4), QStringLiteral("milk"));
}

} // namespace
} // namespace pellora
