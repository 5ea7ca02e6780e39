// espeak-ng itself: word ranges in UTF-16, a long text that sounds before it is whole, keeps a
// few seconds ahead of its reader and stops when its reader gives up, and voices answered while
// the engine is busy.
#include "speech/EspeakSynthesisEngine.h"
#include "speech/SpeechStream.h"
#include "support/WholeSpeech.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellora {
namespace {

using namespace std::chrono_literals;

// About three seconds of speech a sentence.
QString sentences(int count)
{
    QStringList sentences;
    for (int i = 0; i < count; ++i)
        sentences << QStringLiteral("The garden party starts at noon on Saturday with lemonade and music");
    return sentences.join(QStringLiteral(". ")) + QLatin1Char('.');
}

// About half an hour of speech in one sentence, with nowhere to stop before its end: espeak-ng
// needs a few seconds for all of it.
QString longText()
{
    return sentences(500).remove(QLatin1Char('.')) + QLatin1Char('.');
}

std::chrono::steady_clock::time_point deadline()
{
    return std::chrono::steady_clock::now() + 30s;
}

TEST(EspeakSynthesisEngineTest, SpeaksWithWordRangesInUtf16)
{
    const std::shared_ptr<SpeechSynthesisEngine> engine = espeakSynthesisEngine();
    const std::vector<SpeechVoice> voices = test::knownVoices(*engine).value_or(std::vector<SpeechVoice>{});
    ASSERT_FALSE(voices.empty()) << "espeak-ng data missing";
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const SpeechVoice& v) { return v.language == u"en-us"; }));

    const QString text = QStringLiteral("Héllo 😀 wörld again");
    const std::optional<test::SynthesizedSpeech> speech = test::synthesizeWhole(*engine, text);
    ASSERT_TRUE(speech.has_value());
    EXPECT_EQ(speech->sampleRate, 22050);
    EXPECT_GT(speech->samples.size(), size_t(speech->sampleRate / 2));
    ASSERT_GE(speech->words.size(), 3u);
    EXPECT_EQ(text.mid(speech->words.front().range.start, speech->words.front().range.length), QStringLiteral("Héllo"));
    EXPECT_EQ(text.mid(speech->words.back().range.start, speech->words.back().range.length), QStringLiteral("again"));
    for (size_t i = 1; i < speech->words.size(); ++i)
        EXPECT_GE(speech->words[i].sampleOffset, speech->words[i - 1].sampleOffset);
    const std::optional<test::SynthesizedSpeech> silence = test::synthesizeWhole(*engine, QString());
    ASSERT_TRUE(silence.has_value());
    EXPECT_TRUE(silence->samples.empty());
}

TEST(EspeakSynthesisEngineTest, ALongTextSoundsBeforeItIsWholeAndStopsWhenItsReaderGivesUp)
{
    const std::shared_ptr<SpeechSynthesisEngine> engine = espeakSynthesisEngine();
    const QString text = longText();
    const auto stream = std::make_shared<SpeechStream>();
    engine->synthesize(text, {}, 0, stream);
    const SpeechStream::Extent first = stream->waitPast(0, deadline());
    ASSERT_GT(first.samples, 0);
    EXPECT_FALSE(first.finished) << "the first sound arrives while the rest is being made";
    std::vector<SpokenWord> words;
    stream->appendWordsFrom(0, words);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), (SpokenWord{{0, 3}, 0}));
    stream->cancel();

    // The engine's next job runs once the cancelled one has ended, and speaks as usual.
    const std::optional<test::SynthesizedSpeech> next = test::synthesizeWhole(*engine, QStringLiteral("Hello again"));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->words.size(), 2u);
    const SpeechStream::Extent stopped = stream->extent();
    EXPECT_TRUE(stopped.finished);
    EXPECT_LT(stopped.samples, 60LL * stopped.sampleRate) << "stopped within a minute of its half hour";
}

TEST(EspeakSynthesisEngineTest, KeepsAFewSecondsAheadOfItsReaderAndGoesOnWhereItStopped)
{
    const std::shared_ptr<SpeechSynthesisEngine> engine = espeakSynthesisEngine();
    const QString text = sentences(20);
    const auto held = std::make_shared<SpeechStream>();
    engine->synthesize(text, {}, 0, held);
    ASSERT_GT(held->waitPast(0, deadline()).samples, 0);
    // The engine takes jobs in turn: once this one is done, the held text has stopped.
    ASSERT_TRUE(test::synthesizeWhole(*engine, QStringLiteral("Meanwhile.")).has_value());
    const SpeechStream::Extent stopped = held->extent();
    EXPECT_FALSE(stopped.finished);
    EXPECT_GE(stopped.samples, SpeechStream::farAheadSeconds * stopped.sampleRate);
    EXPECT_LT(stopped.samples, (SpeechStream::farAheadSeconds + 10) * stopped.sampleRate) << "stopped at a sentence";

    const std::optional<test::SynthesizedSpeech> resumed = test::readWhole(*held);
    const std::optional<test::SynthesizedSpeech> straight = test::synthesizeWhole(*engine, text);
    ASSERT_TRUE(resumed && straight);
    EXPECT_NEAR(double(resumed->samples.size()), double(straight->samples.size()), straight->sampleRate * 0.05);
    ASSERT_EQ(resumed->words.size(), straight->words.size());
    EXPECT_EQ(resumed->words.size(), 20u * 12);
    for (size_t i = 0; i < straight->words.size(); ++i) {
        EXPECT_EQ(resumed->words[i].range, straight->words[i].range) << i;
        EXPECT_NEAR(double(resumed->words[i].sampleOffset), double(straight->words[i].sampleOffset),
                    straight->sampleRate * 0.05)
            << i;
    }
}

TEST(EspeakSynthesisEngineTest, VoicesAreAnsweredWhileTheEngineIsBusy)
{
    const std::shared_ptr<SpeechSynthesisEngine> engine = espeakSynthesisEngine();
    ASSERT_TRUE(test::knownVoices(*engine).has_value());
    const auto stream = std::make_shared<SpeechStream>();
    engine->synthesize(longText(), {}, 0, stream);
    ASSERT_GT(stream->waitPast(0, deadline()).samples, 0);

    EXPECT_TRUE(engine->voices().has_value());
    EXPECT_FALSE(stream->extent().finished) << "the voices did not wait for the synthesis";
    stream->cancel();
}

} // namespace
} // namespace pellora
