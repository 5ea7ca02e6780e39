/*
 * Checks IcuRegex by compiling small patterns and comparing the ranges, groups and replaced texts
 * it gives with values counted by hand. Positions are UTF-16 code units, as QString counts them,
 * so an emoji moves what follows by two. Bad patterns still give a usable object that carries an
 * error and matches nothing. The last test has several threads search through one copy after the
 * original is gone.
 */
#include "base/IcuRegex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using pellora::IcuRegex;
using pellora::RegexMatch;
using pellora::TextRange;

namespace {

// Drops the groups and keeps the whole-match ranges, in the order found, so a result can be
// compared with a literal list of {start, length} pairs.
std::vector<TextRange> rangesOf(const QList<RegexMatch>& matches)
{
    std::vector<TextRange> ranges;
    for (const RegexMatch& m : matches)
        ranges.push_back(m.range);
    return ranges;
}

TEST(IcuRegex, FindsAllMatchesAsUtf16RangesPastAstralCharacters)
{
    // The alternatives are tried from left to right: an end mark with the white space after it,
    // then an end mark at a line's end, then bare line breaks.
    const IcuRegex sentenceEnd(QStringLiteral("[.!?]+\\s+|[.!?]+$|\\n+"), IcuRegex::Option::MultiLine);
    ASSERT_TRUE(sentenceEnd.isValid()) << sentenceEnd.errorString().toStdString();

    // "Hi😀. Next!\nLast" : the emoji takes two code units, so the "." sits at 4.
    const QString text = QStringLiteral(u"Hi\U0001F600. Next!\nLast");
    // The second match starts at the "!" at 10 and takes the line break at 11 as its white space,
    // so the break isn't reported again by the third alternative.
    EXPECT_EQ(rangesOf(sentenceEnd.findAll(text)), (std::vector<TextRange>{{4, 2}, {10, 2}}));

    // "$" also matches before a line break: the "." at the end of the first line counts alone.
    EXPECT_EQ(rangesOf(sentenceEnd.findAll(QStringLiteral("End.\n\nMore."))),
              (std::vector<TextRange>{{3, 3}, {10, 1}}));
    // The "." is followed by a digit, neither white space nor a line's end, so a decimal point
    // doesn't end a sentence.
    EXPECT_EQ(rangesOf(sentenceEnd.findAll(QStringLiteral("3.14 is pi"))), std::vector<TextRange>{});

    // One dot takes a whole code point: the emoji is a single match of length 2, and "b" starts at
    // 3.
    const IcuRegex any(QStringLiteral("."));
    EXPECT_EQ(rangesOf(any.findAll(QStringLiteral(u"a\U0001F600b"))),
              (std::vector<TextRange>{{0, 1}, {1, 2}, {3, 1}}));

    // Empty matches advance by a whole code point, never into a surrogate pair.
    const IcuRegex nothing(QStringLiteral("x*"));
    // The text is three units long. Nothing matches "x", so there is an empty match before the
    // emoji, one before the "a" at 2 and one at the very end, 3.
    EXPECT_EQ(rangesOf(nothing.findAll(QStringLiteral(u"\U0001F600a"))),
              (std::vector<TextRange>{{0, 0}, {2, 0}, {3, 0}}));
}

TEST(IcuRegex, AnchorsMatchAtLinesOnlyInMultiLineMode)
{
    const QString text = QStringLiteral("one\ntwo 2\nthree");
    const IcuRegex lines(QStringLiteral("^\\w+$"), IcuRegex::Option::MultiLine);
    // The middle line has a space, which \w doesn't take, so it gives no match; "three" starts at
    // 10, after "one", "two 2" and two line breaks.
    EXPECT_EQ(rangesOf(lines.findAll(text)), (std::vector<TextRange>{{0, 3}, {10, 5}}));

    const IcuRegex whole(QStringLiteral("^\\w+$"));
    // Without MultiLine the anchors hold to the ends of the text, and \w+ can't cross the line
    // breaks between them.
    EXPECT_FALSE(whole.hasMatch(text));
    EXPECT_TRUE(whole.hasMatch(QStringLiteral("three")));

    // The "-" stands first in its brackets, so it is a plain character there and not a range.
    const IcuRegex bullet(QStringLiteral("^[\\s]*[-\u2022*][\\s]+"), IcuRegex::Option::MultiLine);
    EXPECT_TRUE(bullet.hasMatch(QStringLiteral("intro\n  - milk")));
    EXPECT_FALSE(bullet.hasMatch(QStringLiteral("intro - milk")));

    const IcuRegex dot(QStringLiteral("a.b"));
    const IcuRegex dotAll(QStringLiteral("a.b"), IcuRegex::Option::DotAll);
    EXPECT_FALSE(dot.hasMatch(QStringLiteral("a\nb")));
    EXPECT_TRUE(dotAll.hasMatch(QStringLiteral("a\nb")));
}

TEST(IcuRegex, ReportsCaptureGroups)
{
    const IcuRegex time(QStringLiteral("^\\d{1,2}:\\d{2}(\\s*(AM|PM|am|pm))?$"));
    // The outer group takes the optional space together with the marker, the inner one the marker
    // alone.
    EXPECT_EQ(time.captureGroupCount(), 2);

    const QString evening = QStringLiteral("10:30 PM");
    const std::optional<RegexMatch> m = time.firstMatch(evening);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->range, (TextRange{0, 8}));
    // "10:30" fills units 0 to 4, so group 1 is " PM" from 5 with length 3, while group 2 leaves
    // the space out.
    EXPECT_EQ(m->group(1), (TextRange{5, 3}));
    EXPECT_EQ(m->captured(evening, 2), QStringLiteral("PM"));

    const std::optional<RegexMatch> bare = time.firstMatch(QStringLiteral("9:05"));
    ASSERT_TRUE(bare.has_value());
    // Groups 1 and 2 exist but took no part in this match, and group 3 isn't in the pattern; both
    // cases give nullopt, not an empty range.
    EXPECT_EQ(bare->group(1), std::nullopt);
    EXPECT_EQ(bare->group(2), std::nullopt);
    EXPECT_EQ(bare->group(3), std::nullopt);

    EXPECT_TRUE(time.matchesEntirely(QStringLiteral("7:15am")));
    // The marker is spelled out in two cases only, and without CaseInsensitive the mixed "Pm" fits
    // neither.
    EXPECT_FALSE(time.matchesEntirely(QStringLiteral("10:30 Pm")));
    EXPECT_FALSE(time.hasMatch(QStringLiteral("12:45 meeting with Sam")));

    const IcuRegex word(QStringLiteral("\\w+"));
    const QString words = QStringLiteral("alpha beta");
    // The second argument is where the search starts, not where a word must: from 1 it finds
    // "lpha", and from the space at 5 it moves on to "beta" at 6. The text has 10 units, so 11
    // lies past its end and gives no match.
    EXPECT_EQ(word.firstMatch(words, 1)->range, (TextRange{1, 4}));
    EXPECT_EQ(word.firstMatch(words, 5)->range, (TextRange{6, 4}));
    EXPECT_EQ(word.firstMatch(words, 11), std::nullopt);
}

TEST(IcuRegex, ReplacesAllMatches)
{
    const IcuRegex noise(QStringLiteral("\\[(?:BLANK_AUDIO|silence|music|noise)\\]"), IcuRegex::Option::CaseInsensitive);
    // Just the bracketed tags go. The spaces on both sides of "[Music]" stay, which leaves two in
    // a row.
    EXPECT_EQ(noise.replaceAll(QStringLiteral("Hello [Music] world [BLANK_AUDIO]"), QString()),
              QStringLiteral("Hello  world "));

    const IcuRegex pair(QStringLiteral("(\\w+)@(\\w+)"));
    QString error;
    // In the template $1 and $2 stand for groups, and a backslash makes the next "$" a plain one.
    // Text between the matches, the emoji included, is carried over as it is.
    EXPECT_EQ(pair.replaceAll(QStringLiteral(u"mail bob@home, \U0001F600 ann@work"), QStringLiteral("$2/$1 \\$"),
                              &error),
              QStringLiteral(u"mail home/bob $, \U0001F600 work/ann $"));
    EXPECT_TRUE(error.isEmpty());

    // A template naming a group the pattern lacks keeps the text and says why.
    EXPECT_EQ(pair.replaceAll(QStringLiteral("bob@home"), QStringLiteral("$3"), &error), QStringLiteral("bob@home"));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IcuRegex, BadPatternGivesAnErrorAndNeverMatches)
{
    for (const QString& pattern : {QStringLiteral("(unclosed"), QStringLiteral("[a-"), QStringLiteral("a{2,1}"),
                                  QStringLiteral("\\"), QStringLiteral("*a"), QStringLiteral("[z-a]")}) {
        const IcuRegex bad(pattern);
        EXPECT_FALSE(bad.isValid()) << pattern.toStdString();
        EXPECT_TRUE(bad.errorString().contains(pattern)) << bad.errorString().toStdString();
        // The text holds some of the bad patterns letter for letter, so falling back to a plain
        // text search would show up here.
        EXPECT_FALSE(bad.hasMatch(QStringLiteral("a (unclosed [a- *a")));
        EXPECT_FALSE(bad.matchesEntirely(pattern));
        EXPECT_TRUE(bad.findAll(QStringLiteral("anything")).isEmpty());
        QString error;
        EXPECT_EQ(bad.replaceAll(QStringLiteral("keep me"), QStringLiteral("x"), &error), QStringLiteral("keep me"));
        EXPECT_EQ(error, bad.errorString());
        EXPECT_EQ(bad.captureGroupCount(), 0);
    }
    const IcuRegex paren(QStringLiteral("(ab"));
    // The position counts characters from 1: the pattern has three, and the missing parenthesis is
    // noticed just past them, at 4.
    EXPECT_EQ(paren.errorString().toStdString(),
              "The pattern \"(ab\" can't be used: a parenthesis is not matched (at character 4).");
}

TEST(IcuRegex, CopiesShareThePatternAcrossThreads)
{
    // Held in an optional so that the original can be destroyed before its copy is used; the copy
    // must not depend on it.
    std::optional<IcuRegex> original(std::in_place, QStringLiteral("[.!?]+\\s+"), IcuRegex::Option::MultiLine);
    const IcuRegex shared = *original;
    original.reset();
    ASSERT_TRUE(shared.isValid());

    const QString text = QStringLiteral(u"One. Two! Three? \U0001F600 Four. ").repeated(50);
    // Each thread has a counter of its own, so they need no lock, and the counters are read only
    // after the joins. The vector's size also sets the number of threads.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // One round of the text has four end marks followed by a space, so 50 repeats give
                // 200 matches.
                if (shared.findAll(text).size() != 200)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

} // namespace
