/*
 * Checks that text is counted, cut and indexed by user-perceived characters instead of UTF-16
 * units. Graphemes takes the text on each call, while GraphemeMap is built for one text and then
 * queried; several tests ask both and expect the same answers. The shared constants and mixed()
 * supply characters of several units, where a cut at the wrong unit would show.
 */
#include "base/GraphemeMap.h"
#include "base/Graphemes.h"

#include <gtest/gtest.h>

#include <QString>

#include <thread>
#include <vector>

using pellora::GraphemeMap;
using pellora::Graphemes;

namespace {

// Four emoji of two units each, held together by three zero-width joiners: 11 units, one
// character.
const QString kFamily = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
// A flag is a pair of regional indicators, each a surrogate pair, so it takes four units.
const QString kGermanFlag = QStringLiteral(u"\U0001F1E9\U0001F1EA");
const QString kFrenchFlag = QStringLiteral(u"\U0001F1EB\U0001F1F7");
const QString kDecomposedE = QStringLiteral(u"e\u0301");
const QString kThumbTone = QStringLiteral(u"\U0001F44D\U0001F3FD");

// "a" 🇩🇪 "é" (decomposed) 👨‍👩‍👧‍👦 "b": five characters, eighteen UTF-16 units.
QString mixed() { return QStringLiteral("a") + kGermanFlag + kDecomposedE + kFamily + QStringLiteral("b"); }

struct CountCase {
    const char* name;
    QString text;
    qsizetype characters;
};

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    // Regional indicators pair up from the left, so three of them make one flag and one leftover
    // character.
    const std::vector<CountCase> cases = {
        {"empty", QString(), 0},
        {"ascii", QStringLiteral("abc"), 3},
        {"combining mark", kDecomposedE, 1},
        {"several marks", QStringLiteral(u"a\u0323\u0302\u0301"), 1},
        {"family ZWJ sequence", kFamily, 1},
        {"two flags", kGermanFlag + kFrenchFlag, 2},
        {"three regional indicators", kGermanFlag + QStringLiteral(u"\U0001F1EB"), 2},
        {"skin tone", kThumbTone, 1},
        {"CR LF", QStringLiteral("\r\n"), 1},
        {"Hangul jamo", QStringLiteral(u"\u1112\u1161\u11AB"), 1},
        {"astral symbol", QStringLiteral(u"a\U0001D11E"), 2},
        {"mixed", mixed(), 5},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(Graphemes::count(c.text), c.characters) << c.name;
        EXPECT_EQ(GraphemeMap(c.text).count(), c.characters) << c.name;
    }
}

TEST(Graphemes, CutsByCharacters)
{
    const QString text = mixed();
    EXPECT_EQ(Graphemes::prefix(text, 2), QStringLiteral("a") + kGermanFlag);
    EXPECT_EQ(Graphemes::prefix(text, 3), QStringLiteral("a") + kGermanFlag + kDecomposedE);
    EXPECT_EQ(Graphemes::prefix(text, 0), QString());
    // Counts outside the text are clamped: a negative one gives an empty string, one that is too
    // large gives the whole text.
    EXPECT_EQ(Graphemes::prefix(text, -4), QString());
    EXPECT_EQ(Graphemes::prefix(text, 100), text);

    EXPECT_EQ(Graphemes::suffix(text, 2), kFamily + QStringLiteral("b"));
    EXPECT_EQ(Graphemes::suffix(text, 5), text);
    EXPECT_EQ(Graphemes::suffix(text, 9), text);
    EXPECT_EQ(Graphemes::suffix(text, -1), QString());

    EXPECT_EQ(Graphemes::mid(text, 1, 2), kGermanFlag + kDecomposedE);
    // Without a length, mid runs to the end of the text.
    EXPECT_EQ(Graphemes::mid(text, 3), kFamily + QStringLiteral("b"));
    EXPECT_EQ(Graphemes::mid(text, 4, 10), QStringLiteral("b"));
    EXPECT_EQ(Graphemes::mid(text, 5), QString());
    EXPECT_EQ(Graphemes::mid(text, 9, 1), QString());
    // A negative start counts as 0 and the length stays whole. Taking the two missing characters
    // off the length would leave nothing here.
    EXPECT_EQ(Graphemes::mid(text, -2, 1), QStringLiteral("a"));
    EXPECT_EQ(Graphemes::mid(text, 2, 0), QString());
}

TEST(Graphemes, CutsNeverSplitACharacter)
{
    const QString text = mixed() + kThumbTone + QStringLiteral("\r\n") + kFrenchFlag;
    // Eight characters: five from mixed(), then the thumb, the CR LF pair and the flag. The loop
    // includes n itself, where the head is the whole text and the tail is empty.
    const qsizetype n = Graphemes::count(text);
    const GraphemeMap map(text);
    for (qsizetype i = 0; i <= n; ++i) {
        const QString head = Graphemes::prefix(text, i);
        const QString tail = Graphemes::mid(text, i);
        // Head and tail must join up to the text with nothing lost or doubled, and the suffix of
        // the remaining n - i characters must equal that tail.
        EXPECT_EQ(head + tail, text) << i;
        EXPECT_EQ(Graphemes::count(head), i) << i;
        EXPECT_EQ(Graphemes::suffix(text, n - i), tail) << i;
        EXPECT_TRUE(Graphemes::isBoundary(text, head.size())) << i;
        // back() may not be called on an empty string, which is what i = 0 gives.
        if (!head.isEmpty()) {
            EXPECT_FALSE(head.back().isHighSurrogate()) << i;
        }
        EXPECT_EQ(map.mid(0, i), head) << i;
        EXPECT_EQ(map.mid(i), tail) << i;
    }
}

// Plain Latin text is cut without the break rules; where it meets CR LF or a mark at the cut the
// result is still whole characters.
TEST(Graphemes, PrefixesOfPlainTextEndOnCharacterBoundaries)
{
    const QString texts[] = {
        QStringLiteral("plain words, digits 123 and \u00E9t\u00E9"),
        QStringLiteral("a\r\nb\r\n\r\nc\r"),
        QStringLiteral("line\nbreaks\ttabs"),
        QStringLiteral("cafe\u0301 and more"),
        QStringLiteral("ship\u200D\u2708"),
        QStringLiteral("abc") + kGermanFlag,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const qsizetype n = Graphemes::count(text);
        // Goes one past the end to cover a count larger than the text.
        for (qsizetype i = 0; i <= n + 1; ++i) {
            const QString head = Graphemes::prefix(text, i);
            // The offset lookup serves as the reference for the cut. It has no value past n, so
            // the index is clamped before the dereference. In the "cafe" text, prefix 4 must be
            // five units long, since the accent belongs to the e.
            EXPECT_EQ(head, text.left(*Graphemes::utf16Offset(text, std::min(i, n)))) << i;
            EXPECT_EQ(Graphemes::count(head), std::min(i, n)) << i;
        }
    }
}

TEST(Graphemes, OffsetsAndIndexesRoundTrip)
{
    const QString text = mixed();
    const GraphemeMap map(text);
    // Character starts: "a" 0, flag 1, "é" 5, family 7, "b" 18, end 19.
    const std::vector<qsizetype> starts = {0, 1, 5, 7, 7 + kFamily.size(), text.size()};
    // The last entry is the end of the text. It starts no character, yet it is a valid position in
    // both directions: index 5 and offset 19.
    for (qsizetype i = 0; i < static_cast<qsizetype>(starts.size()); ++i) {
        const qsizetype offset = starts[static_cast<size_t>(i)];
        EXPECT_EQ(Graphemes::utf16Offset(text, i), offset) << i;
        EXPECT_EQ(Graphemes::index(text, offset), i) << i;
        EXPECT_EQ(map.utf16Offset(i), offset) << i;
        EXPECT_EQ(map.index(offset), i) << i;
    }
    // Inside a surrogate pair, between the two halves of a flag, before a combining mark,
    // inside the family sequence, and out of range: no character position.
    for (qsizetype inside : std::vector<qsizetype>{2, 3, 6, 9, 12, -1, text.size() + 1}) {
        EXPECT_EQ(Graphemes::index(text, inside), std::nullopt) << inside;
        EXPECT_EQ(map.index(inside), std::nullopt) << inside;
        EXPECT_FALSE(Graphemes::isBoundary(text, inside)) << inside;
    }
    // Five characters have positions 0 to 5, the end included, so 6 is the first one out of range.
    EXPECT_EQ(Graphemes::utf16Offset(text, 6), std::nullopt);
    EXPECT_EQ(Graphemes::utf16Offset(text, -1), std::nullopt);
    EXPECT_EQ(map.utf16Offset(6), std::nullopt);
    // In an empty text, position 0 is both start and end, so it converts instead of giving no
    // value.
    EXPECT_EQ(Graphemes::utf16Offset(QString(), 0), 0);
    EXPECT_EQ(Graphemes::index(QString(), 0), 0);
}

TEST(Graphemes, WorksOnSeveralThreadsAtOnce)
{
    // Each thread has its own break iterator; a shared one would mix up the texts.
    const std::vector<QString> texts = {mixed(), kFamily.repeated(50), QStringLiteral("plain text ").repeated(40),
                                        kDecomposedE.repeated(70)};
    // The plain text has 11 characters, spaces included, and 11 * 40 = 440. The other repeated
    // strings are one character each, and their copies do not merge with their neighbours.
    const std::vector<qsizetype> expected = {5, 50, 440, 70};
    // One slot per thread: each thread writes its own int, so no lock is needed.
    std::vector<int> failures(texts.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                if (Graphemes::count(texts[t]) != expected[t] || GraphemeMap(texts[t]).count() != expected[t])
                    ++failures[t];
            }
        });
    }
    // The joins must come before the counts are read, and before the vectors the threads refer to
    // are destroyed.
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < texts.size(); ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

} // namespace
