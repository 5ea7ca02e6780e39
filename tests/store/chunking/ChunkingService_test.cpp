/*
 * Checks the text side of chunking, which needs no store: splitting into sentences, naming a
 * passage's type, joining sentences into passages and choosing the overlap. Positions and limits
 * count user-perceived characters, not UTF-16 units, and a sentence's range covers surrounding
 * white space that its text leaves out. Tables of cases fix the rules one at a time; those that
 * depend on character classes or case run in each pinned locale. The last test checks general
 * invariants on generated text, where the sentences from splitSentences are compared with the
 * passages that chunk makes from the same input.
 */
#include "store/chunking/ChunkingService.h"

#include "base/Graphemes.h"
#include "base/Text.h"
#include "store/notelist/PinnedLocales.h"
#include "store/notelist/TextPrinting.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <stdexcept>

namespace pellora {

// Readable failure output (found by argument-dependent look-up, so outside the anonymous namespace).
void PrintTo(const ChunkingService::SentenceInfo& s, std::ostream* os)
{
    *os << '"' << s.text.toStdString() << "\" [" << s.startChar << ", " << s.endChar << ')';
}

// Prints the type by its raw value, so a mismatch shows a word such as "list" and not a number.
void PrintTo(const ChunkingService::ChunkData& c, std::ostream* os)
{
    *os << '#' << c.chunkIndex << " \"" << c.text.toStdString() << "\" [" << c.startChar << ", " << c.endChar
        << ") " << ChunkingService::rawValue(c.type).toStdString() << ", " << c.sentenceCount << " sentences";
}

namespace {

using Sentence = ChunkingService::SentenceInfo;
using Type = ChunkingService::ChunkType;

// Counts copies of the unit, not code units: five copies of the thumbs-up with a skin tone are 20
// UTF-16 units but 5 characters.
QString repeated(const QString& unit, int times)
{
    return unit.repeated(times);
}

// In the expected sentences the text is trimmed while the range is not. "Hello." at [0, 7) has 6
// characters, and the seventh is the space that follows.
struct SentenceCase {
    const char* name;
    QString text;
    qint64 maxChunkSize;
    QList<Sentence> expected;
};

// Character rules and case mapping must not depend on the user's locale.
class ChunkingLocales : public test::PinnedLocaleTest {};

TEST_P(ChunkingLocales, SentenceBoundariesAndRawOffsets)
{
    // Four UTF-16 units here and eight in the family below, yet each moves a position by just one.
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");                      // one character
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    // A piece longer than the limit is cut in windows. For "aaaa bbbb cccc" with 6, the window
    // "aaaa b" is shortened to end after its last space, giving [0, 5); "bbbb c" gives [5, 10) in
    // the same way, and the rest fits. White space at the very start of a window does not shorten
    // it, because the window would then hold nothing else.
    const SentenceCase cases[] = {
        {"two sentences, space kept in the first range", QStringLiteral("Hello. World"), 1000,
         {{QStringLiteral("Hello."), 0, 7}, {QStringLiteral("World"), 7, 12}}},
        {"leading spaces belong to the range", QStringLiteral("  Hi."), 1000, {{QStringLiteral("Hi."), 0, 5}}},
        {"blank line: both line feeds in the first range", QStringLiteral("Line one\n\nLine two"), 1000,
         {{QStringLiteral("Line one"), 0, 10}, {QStringLiteral("Line two"), 10, 18}}},
        {"full stop before a digit is no boundary", QStringLiteral("3.14 is pi"), 1000,
         {{QStringLiteral("3.14 is pi"), 0, 10}}},
        {"run of punctuation", QStringLiteral("Wow!!! Great"), 1000,
         {{QStringLiteral("Wow!!!"), 0, 7}, {QStringLiteral("Great"), 7, 12}}},
        {"punctuation at a line end", QStringLiteral("Really?\nYes"), 1000,
         {{QStringLiteral("Really?"), 0, 8}, {QStringLiteral("Yes"), 8, 11}}},
        {"CRLF after a full stop is one character", QStringLiteral("One.\r\nTwo"), 1000,
         {{QStringLiteral("One."), 0, 5}, {QStringLiteral("Two"), 5, 8}}},
        // The line feed of a CRLF lies inside one character, so that match cannot be mapped
        // onto character positions and is skipped: the lines stay one sentence.
        {"bare CRLF does not split", QStringLiteral("One\r\nTwo"), 1000,
         {{QStringLiteral("One\r\nTwo"), 0, 7}}},
        {"emoji count as one character each",
         QStringLiteral("I love ") + thumbs + QStringLiteral(" dogs! ") + family + QStringLiteral(" family."), 1000,
         {{QStringLiteral("I love ") + thumbs + QStringLiteral(" dogs!"), 0, 15},
          {family + QStringLiteral(" family."), 15, 24}}},
        {"combining accent is one character", QStringLiteral("Cafe\u0301 ok. Next"), 1000,
         {{QStringLiteral("Cafe\u0301 ok."), 0, 9}, {QStringLiteral("Next"), 9, 13}}},
        {"ideographic space and no-break space are white space",
         QStringLiteral("\u3000Hi.\u3000There\u00A0"), 1000,
         {{QStringLiteral("Hi."), 0, 5}, {QStringLiteral("There"), 5, 11}}},
        {"white-space piece leaves a gap", QStringLiteral("  \nHello"), 1000,
         {{QStringLiteral("Hello"), 3, 8}}},
        {"trailing separator stays in the range", QStringLiteral("Hello.  "), 1000,
         {{QStringLiteral("Hello."), 0, 8}}},
        {"window shortened after its last white space", QStringLiteral("aaaa bbbb cccc"), 6,
         {{QStringLiteral("aaaa"), 0, 5}, {QStringLiteral("bbbb"), 5, 10}, {QStringLiteral("cccc"), 10, 14}}},
        {"white space as the window's first character does not shorten it", QStringLiteral("x\n yyyyyy"), 4,
         {{QStringLiteral("x"), 0, 2}, {QStringLiteral("yyy"), 2, 6}, {QStringLiteral("yyy"), 6, 9}}},
        {"a window of white space yields nothing", QStringLiteral("x\n  yyyyyy"), 4,
         {{QStringLiteral("x"), 0, 2}, {QStringLiteral("yyyy"), 4, 8}, {QStringLiteral("yy"), 8, 10}}},
        {"windows count characters, not code units", repeated(thumbs, 5), 2,
         {{repeated(thumbs, 2), 0, 2}, {repeated(thumbs, 2), 2, 4}, {thumbs, 4, 5}}},
        {"size limit of one", QStringLiteral("ab c"), 1,
         {{QStringLiteral("a"), 0, 1}, {QStringLiteral("b"), 1, 2}, {QStringLiteral("c"), 3, 4}}},
        {"empty text", QString(), 1000, {}},
        {"white space only", QStringLiteral(" \n\t "), 1000, {}},
        // A space carrying a combining mark is one white-space character: never an orphan mark.
        {"space with a mark after a line break yields nothing", QStringLiteral("a\n \u0323"), 1000,
         {{QStringLiteral("a"), 0, 2}}},
        {"space with a mark ends a sentence", QStringLiteral("a. \u0323b"), 1000,
         {{QStringLiteral("a."), 0, 3}, {QStringLiteral("b"), 3, 4}}},
        {"space with a mark trimmed from a window", QStringLiteral("a \u0323bb"), 2,
         {{QStringLiteral("a"), 0, 2}, {QStringLiteral("bb"), 2, 4}}},
    };
    // Each case is run in full even if an earlier one failed; the trace puts the case's name into
    // the failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChunkingService::splitSentences(c.text, c.maxChunkSize), c.expected);
    }
}

// Without white space there is no better place to cut, so the windows are full: 1000, 1000 and the
// remaining 500.
TEST(ChunkingSentences, LongRunWithoutSpacesIsCutAtTheLimit)
{
    const QString run = repeated(QStringLiteral("x"), 2500);
    const auto sentences = ChunkingService::splitSentences(run, 1000);
    ASSERT_EQ(sentences.size(), 3);
    EXPECT_EQ(sentences[0], (Sentence{repeated(QStringLiteral("x"), 1000), 0, 1000}));
    EXPECT_EQ(sentences[1], (Sentence{repeated(QStringLiteral("x"), 1000), 1000, 2000}));
    EXPECT_EQ(sentences[2], (Sentence{repeated(QStringLiteral("x"), 500), 2000, 2500}));
}

// A limit below one could never take in a character, so both entry points throw instead of looping
// or returning nothing. The text is not empty, so the size alone causes the refusal.
TEST(ChunkingSentences, SizeBelowOneIsRefused)
{
    for (qint64 size : {0, -1}) {
        EXPECT_THROW(ChunkingService::splitSentences(QStringLiteral("Hello."), size), std::invalid_argument);
        EXPECT_THROW(ChunkingService::chunk(QStringLiteral("Hello."), size, 0), std::invalid_argument);
    }
}

TEST_P(ChunkingLocales, TypeDetection)
{
    // 98 letters and the colon are 99 characters, the longest header in this table; one more
    // letter in front makes 100 and a paragraph. The emoji version also has 99 characters but 98 *
    // 4 + 1 = 393 UTF-16 units, which shows that the length is counted in characters.
    const QString colon99 = repeated(QStringLiteral("a"), 98) + QStringLiteral(":");
    const QString emojiColon99 = repeated(QStringLiteral("\U0001F44D\U0001F3FD"), 98) + QStringLiteral(":");
    // A table needs two "|" characters, and they may stand side by side. A list marker needs a
    // space after it, so "-milk" is a paragraph, and a letter marker must be lower case, so "A)
    // first" is one too. Texts without letters, such as "12345" or three spaces, are expected to
    // be headers just like upper-case text.
    const struct {
        QString text;
        Type expected;
    } cases[] = {
        {QStringLiteral("a | b"), Type::paragraph},
        {QStringLiteral("a | b | c"), Type::table},
        {QStringLiteral("||"), Type::table},
        // A "|" carrying a mark, or held by a prepended mark, is another character.
        {QStringLiteral(u"a |\u0301 b | c"), Type::paragraph},
        {QStringLiteral(u"x \u0600| y | z"), Type::paragraph},
        {QStringLiteral(u"|\u0301|\u0301"), Type::header},
        {QStringLiteral(u"a |\u0301 b | c | d"), Type::table},
        {QStringLiteral("  - milk"), Type::list},
        {QStringLiteral("\u2022 bread"), Type::list},
        {QStringLiteral("* eggs and more"), Type::list},
        {QStringLiteral("12. twelfth"), Type::list},
        {QStringLiteral("a) first"), Type::list},
        {QStringLiteral("A) first"), Type::paragraph},
        {QStringLiteral("-milk"), Type::paragraph},
        {QStringLiteral("intro line\n- item"), Type::list}, // a list marker at any line start
        {QStringLiteral("   "), Type::header},
        {QStringLiteral("12345"), Type::header},
        {QStringLiteral("SHOPPING LIST"), Type::header},
        {QStringLiteral("Shopping list:"), Type::header},
        {QStringLiteral("Stra\u00DFe"), Type::paragraph}, // upper-cases to STRASSE
        {QStringLiteral("STRASSE"), Type::header},
        {colon99, Type::header},
        {colon99 + QStringLiteral("a"), Type::paragraph},
        {QStringLiteral("a") + colon99, Type::paragraph}, // 100 characters
        {emojiColon99, Type::header},                      // 99 characters, far more code units
        {QStringLiteral("Just a sentence."), Type::paragraph},
    };
    for (const auto& c : cases) {
        // These cases have no name, so the text itself identifies a failure.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ChunkingService::detectType(c.text), c.expected);
    }
}

// Runs both parameterised tests above once for each pinned locale. Without it they would have no
// parameters and would not be run.
INSTANTIATE_TEST_SUITE_P(Locales, ChunkingLocales, testing::ValuesIn(test::kPinnedLocales), test::pinnedLocaleName);

TEST(ChunkingType, RawValues)
{
    // Every type must survive the way to its raw value and back.
    for (Type t : {Type::paragraph, Type::table, Type::list, Type::header})
        EXPECT_EQ(ChunkingService::chunkTypeFromRawValue(ChunkingService::rawValue(t)), t);
    EXPECT_EQ(ChunkingService::rawValue(Type::header), QStringLiteral("header"));
    // The look-up is case-sensitive: "paragraph" is known, "Paragraph" is not.
    EXPECT_EQ(ChunkingService::chunkTypeFromRawValue(QStringLiteral("Paragraph")), std::nullopt);
    EXPECT_EQ(ChunkingService::chunkTypeFromRawValue(QString()), std::nullopt);
}

TEST(ChunkingPassages, SmallTexts)
{
    EXPECT_TRUE(ChunkingService::chunk(QString(), 1000, 200).isEmpty());

    // splitSentences finds no sentence in white space, but chunk still returns the text as one
    // passage, untrimmed and with a sentence count of 1. Only a text of no characters gives an
    // empty list.
    const auto blank = ChunkingService::chunk(QStringLiteral("   "), 1000, 200);
    ASSERT_EQ(blank.size(), 1);
    EXPECT_EQ(blank[0], (ChunkingService::ChunkData{QStringLiteral("   "), 0, 0, 3, Type::header, 1}));

    const auto two = ChunkingService::chunk(QStringLiteral("Hello. World"), 1000, 200);
    ASSERT_EQ(two.size(), 1);
    EXPECT_EQ(two[0], (ChunkingService::ChunkData{QStringLiteral("Hello. World"), 0, 0, 12, Type::paragraph, 2}));

    // Sentences are joined with one space; a list marker at the start makes a list.
    const auto list = ChunkingService::chunk(QStringLiteral("- milk\n- eggs\n"), 1000, 200);
    ASSERT_EQ(list.size(), 1);
    // The range covers all 14 characters, including the final line feed, while the joined text has
    // only 13. The length of a passage's text therefore cannot be used to work out its end.
    EXPECT_EQ(list[0], (ChunkingService::ChunkData{QStringLiteral("- milk - eggs"), 0, 0, 14, Type::list, 2}));
}

// Each piece but the last has 1000 characters and is far larger than the overlap of 200, so
// nothing is carried and every passage starts where the one before it ended.
TEST(ChunkingPassages, LongRunGivesPassagesWithoutOverlap)
{
    const auto passages = ChunkingService::chunk(repeated(QStringLiteral("x"), 2500), 1000, 200);
    ASSERT_EQ(passages.size(), 3);
    const qint64 bounds[][2] = {{0, 1000}, {1000, 2000}, {2000, 2500}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(passages[i].chunkIndex, i);
        EXPECT_EQ(passages[i].startChar, bounds[i][0]);
        EXPECT_EQ(passages[i].endChar, bounds[i][1]);
        EXPECT_EQ(passages[i].sentenceCount, 1);
        EXPECT_EQ(passages[i].text.size(), bounds[i][1] - bounds[i][0]);
    }
}

TEST(ChunkingPassages, SentencesCarriedOverAsOverlap)
{
    // Ten sentences of 150 characters each (149 letters and a full stop).
    QStringList sentences;
    // Each sentence uses a different letter, so a passage with a wrong or missing sentence cannot
    // compare equal by chance.
    for (int i = 0; i < 10; ++i)
        sentences << repeated(QString(QChar(u'a' + i)), 149) + QStringLiteral(".");
    const auto passages = ChunkingService::chunk(sentences.join(u' '), 1000, 200);
    ASSERT_EQ(passages.size(), 2);
    // A seventh sentence would bring the sum to 1050, above the limit of 1000.
    EXPECT_EQ(passages[0].sentenceCount, 6); // 900 characters of sentence text
    EXPECT_EQ(passages[0].text, sentences.mid(0, 6).join(u' '));
    EXPECT_EQ(passages[0].startChar, 0);
    // Each sentence takes up 151 positions, its 150 characters and the space after it, so six of
    // them end at 906.
    EXPECT_EQ(passages[0].endChar, 6 * 151);
    // The sixth sentence is carried over (150 <= 200; the fifth and sixth together are 300).
    EXPECT_EQ(passages[1].sentenceCount, 5);
    EXPECT_EQ(passages[1].text, sentences.mid(5).join(u' '));
    EXPECT_EQ(passages[1].startChar, 5 * 151);
    // One less than 10 * 151, because no space follows the last sentence. The passage holds the
    // carried sentence and four new ones, 750 characters in all.
    EXPECT_EQ(passages[1].endChar, 10 * 151 - 1);
}

TEST(ChunkingPassages, CarriedSentencesAndTheInclusiveLimit)
{
    // "One two." 8, "Three four." 11, "Five six." 9, "Seven." 6 characters.
    const QString text = QStringLiteral("One two. Three four. Five six. Seven.");
    const auto passages = ChunkingService::chunk(text, 20, 12);
    // 8 + 11 = 19 fits within 20, and adding 9 would not. Next, 11 + 9 = 20 fits and adding 6
    // would not. The carried "Five six." then joins "Seven." for 9 + 6 = 15.
    ASSERT_EQ(passages.size(), 3);
    EXPECT_EQ(passages[0], (ChunkingService::ChunkData{QStringLiteral("One two. Three four."), 0, 0, 21, Type::paragraph, 2}));
    // "Three four." is carried; with "Five six." the sentence text is exactly 20: it still fits.
    EXPECT_EQ(passages[1], (ChunkingService::ChunkData{QStringLiteral("Three four. Five six."), 1, 9, 31, Type::paragraph, 2}));
    // Only "Five six." is carried here: 9 is within the overlap of 12, but together with "Three
    // four." it would be 20. The start of 21 is that of the carried sentence, so it repeats part
    // of the range before it.
    EXPECT_EQ(passages[2], (ChunkingService::ChunkData{QStringLiteral("Five six. Seven."), 2, 21, 37, Type::paragraph, 2}));

    // One character more than the limit starts a new passage.
    const auto over = ChunkingService::chunk(QStringLiteral("abcd. efgh."), 10, 0);
    // 5 + 5 is exactly 10. The joined text has 11 characters, so the space between sentences is
    // not counted against the limit.
    ASSERT_EQ(over.size(), 1);
    const auto split = ChunkingService::chunk(QStringLiteral("abcd. efghi."), 10, 0);
    // Here the sum is 5 + 6 = 11, one too many.
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[1].text, QStringLiteral("efghi."));

    // A carried sentence that does not fit with the new one is dropped again.
    const auto dropped = ChunkingService::chunk(QStringLiteral("abcd. efghi."), 10, 5);
    // "abcd." has 5 characters and qualifies for the overlap, but 5 + 6 = 11 exceeds the limit of
    // 10. It must not come out again as a passage of its own, so there are two passages and not
    // three.
    ASSERT_EQ(dropped.size(), 2);
    EXPECT_EQ(dropped[1], (ChunkingService::ChunkData{QStringLiteral("efghi."), 1, 6, 12, Type::paragraph, 1}));
}

TEST(ChunkingPassages, OverlapSelection)
{
    // The texts have 4, 2 and 3 characters. Counting from the end gives 3, then 5, then 9. The
    // text counts and not the range: the last two ranges add up to 6, yet an overlap of 5 takes
    // both sentences.
    const QList<Sentence> sentences = {
        {QStringLiteral("aaaa"), 0, 5}, {QStringLiteral("bb"), 5, 8}, {QStringLiteral("ccc"), 8, 11}};
    EXPECT_EQ(ChunkingService::overlapSentences(sentences, 5), sentences.mid(1));
    EXPECT_EQ(ChunkingService::overlapSentences(sentences, 8), sentences.mid(1)); // 9 would be needed for all
    EXPECT_EQ(ChunkingService::overlapSentences(sentences, 9), sentences);
    // "bb" would fit in 2, but the choice starts at the last sentence and stops at the first that
    // does not fit. The overlap is thus an unbroken tail, without gaps in the text it repeats.
    EXPECT_TRUE(ChunkingService::overlapSentences(sentences, 2).isEmpty());
    EXPECT_TRUE(ChunkingService::overlapSentences({}, 200).isEmpty());
}

// Invariants over generated prose with emoji, lists, CRLF and long words mixed in.
TEST(ChunkingPassages, GeneratedTextKeepsTheInvariants)
{
    // Many of these words have characters made of several code points, where counting code units
    // would give wrong positions. The run of 40 letters is longer than the smallest limits drawn
    // below, so it forces cuts inside a word.
    const QStringList words = {
        QStringLiteral("meeting"), QStringLiteral("caf\u00E9"), QStringLiteral("\U0001F44D\U0001F3FD"),
        QStringLiteral("budget"), QStringLiteral("a"), QStringLiteral("Q3"), QStringLiteral("3.14"),
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("x").repeated(40),
        QStringLiteral("e\u0301t\u00E9"), QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"),
        QStringLiteral("\u1100\u1161\u11A8"), QStringLiteral("\u0915\u094D\u0937"), QStringLiteral("\u00A9\u200D\U0001F44D")};
    const QStringList ends = {QStringLiteral(". "), QStringLiteral("!! "), QStringLiteral("\n"),
                              QStringLiteral("? \n\n- "), QStringLiteral(".\r\n"), QStringLiteral(" ")};
    // The fixed seed gives the same texts and limits on every run, so a failure can be repeated.
    // Adding or moving a draw changes everything drawn after it.
    QRandomGenerator random(42);
    for (int round = 0; round < 20; ++round) {
        QString text;
        for (int i = 0; i < 400; ++i) {
            text += words[random.bounded(words.size())];
            // About one word in five gets a sentence or line ending after it, or just another
            // space; the others get a plain space.
            text += random.bounded(5) == 0 ? ends[random.bounded(ends.size())] : QStringLiteral(" ");
        }
        // The limit lies between 20 and 219 and the overlap between 0 and 59, so some rounds can
        // ask for an overlap larger than the limit.
        const qint64 maxSize = 20 + random.bounded(200);
        const qint64 overlap = random.bounded(60);
        const auto sentences = ChunkingService::splitSentences(text, maxSize);
        const auto passages = ChunkingService::chunk(text, maxSize, overlap);
        // Stops the test here if a list is empty, because last() below needs at least one element.
        ASSERT_FALSE(sentences.isEmpty());
        ASSERT_FALSE(passages.isEmpty());
        // Counted in characters, the unit of the ranges, so that it can serve as their upper
        // bound.
        const qint64 length = Graphemes::count(text);
        for (qsizetype i = 0; i < sentences.size(); ++i) {
            const auto& s = sentences[i];
            EXPECT_FALSE(s.text.isEmpty());
            // This holds for the generated text because its CRLF always follows a full stop. A
            // bare CRLF does not split and would stay inside a sentence.
            EXPECT_FALSE(s.text.contains(u'\n'));
            EXPECT_LE(Graphemes::count(s.text), maxSize);
            EXPECT_LT(s.startChar, s.endChar);
            EXPECT_LE(s.endChar, length);
            // The untrimmed range, trimmed, is the sentence text.
            EXPECT_EQ(text::trimmedWhitespaceAndNewlines(Graphemes::mid(text, s.startChar, s.endChar - s.startChar)),
                      s.text);
            // Ranges may leave a gap but must not overlap: a piece of nothing but white space
            // yields no sentence, and its characters then belong to no range.
            if (i > 0) {
                EXPECT_LE(sentences[i - 1].endChar, s.startChar);
            }
        }
        // Compared with the last sentence and not with the text's length, since white space at the
        // end may lie outside every range.
        EXPECT_EQ(passages.last().endChar, sentences.last().endChar);
        for (qsizetype i = 0; i < passages.size(); ++i) {
            EXPECT_EQ(passages[i].chunkIndex, i);
            if (i > 0) {
                // Starts at or after its predecessor and reaches further.
                EXPECT_GE(passages[i].startChar, passages[i - 1].startChar);
                // The end must grow strictly, even when the overlap is larger than the limit. Each
                // passage therefore takes in at least one new sentence and never consists of
                // carried ones alone.
                EXPECT_GT(passages[i].endChar, passages[i - 1].endChar);
            }
            // The limit holds for the sentence text; the joining spaces come on top.
            EXPECT_LE(Graphemes::count(passages[i].text) - (passages[i].sentenceCount - 1), maxSize);
        }
    }
}

} // namespace
} // namespace pellora
