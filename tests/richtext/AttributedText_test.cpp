/*
 * Checks the text type that stores a string with runs of attributes, and the paragraph helpers
 * beside it. The tests follow two rules through edits: runs cover the text without gaps, with
 * equal neighbours merged, and sharing never lets a change leak. Sharing happens on two levels, as
 * copies of a text share their run list and runs share attribute records, so the tests compare
 * addresses and records as well as values.
 */
#include "richtext/document/AttributedText.h"

#include "AttributeSetCount.h"
#include "BodyTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pellora;
using pellora::test::bodyAttributes;

namespace {

// Flattens the runs to pairs of text and point size, with 0 for a run without a font. Other
// attributes, such as bold, do not show in the result.
std::vector<std::pair<QString, double>> sizedRuns(const AttributedText& text)
{
    std::vector<std::pair<QString, double>> out;
    for (const auto& run : text.runs())
        out.emplace_back(text.string().mid(run.start, run.length), run.attributes->font ? run.attributes->font->pointSize : 0);
    return out;
}

} // namespace

TEST(AttributedText, EditsKeepRunsContiguousAndMerged)
{
    AttributedText text(QStringLiteral("hello world"), bodyAttributes(15));
    text.setAttributes(6, 5, bodyAttributes(22, true));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"hello ", 15}, {"world", 22}}));

    // Position 6 is the border between the two runs. The inserted text has the attributes of the
    // run after it, so it joins that run instead of making a third.
    text.insert(6, QStringLiteral("big "), bodyAttributes(22, true));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"hello ", 15}, {"big world", 22}}));

    text.remove(3, 5); // "hel" + "g world"
    EXPECT_EQ(text.string(), QStringLiteral("helg world"));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"hel", 15}, {"g world", 22}}));

    // Both runs now have equal attributes, so they must merge into one that covers the whole text.
    text.setAttributes(0, text.length(), bodyAttributes(15));
    ASSERT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.runs().front().length, text.length());

    // The replacement is one character shorter than what it replaces, so the run behind it has to
    // move: "helg world" becomes "HEg world".
    text.replace(0, 3, QStringLiteral("HE"), bodyAttributes(18));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"HE", 18}, {"g world", 15}}));
    // Characters 1 to 3 are "Eg ", which cuts both runs. The expected value is built by appending,
    // so equality covers text, runs and attributes together.
    EXPECT_EQ(text.mid(1, 3), [] {
        AttributedText expected(QStringLiteral("E"), bodyAttributes(18));
        expected.append(QStringLiteral("g "), bodyAttributes(15));
        return expected;
    }());
}

TEST(AttributedText, ModifyTouchesOnlyTheRange)
{
    AttributedText text(QStringLiteral("abcdef"), bodyAttributes(15));
    text.modifyAttributes(2, 2, [](TextAttributes& a) { a.underlineStyle = 1; });
    // The range of two characters splits the single run into "ab", "cd" and "ef". Undoing the
    // change below makes them equal again, and they merge.
    ASSERT_EQ(text.runs().size(), 3u);
    EXPECT_EQ(text.attributesAt(1).underlineStyle, 0);
    EXPECT_EQ(text.attributesAt(2).underlineStyle, 1);
    EXPECT_EQ(text.attributesAt(3).underlineStyle, 1);
    EXPECT_EQ(text.attributesAt(4).underlineStyle, 0);
    text.modifyAttributes(0, 6, [](TextAttributes& a) { a.underlineStyle = 0; });
    EXPECT_EQ(text.runs().size(), 1u);
}

TEST(AttributedText, FromRunsRejectsLengthsThatDoNotCoverTheText)
{
    // The run covers two of the three characters, and the result is an empty text, not a partly
    // covered one.
    EXPECT_TRUE(AttributedText::fromRuns(QStringLiteral("abc"), {{0, 2, {}}}).isEmpty());
    // All three starts are 0 and the text is still accepted, so the lengths, 1 + 0 + 2 = 3, are
    // what counts. The empty run vanishes and the equal ones merge.
    const AttributedText merged = AttributedText::fromRuns(QStringLiteral("abc"), {{0, 1, {}}, {0, 0, {}}, {0, 2, {}}});
    EXPECT_EQ(merged.runs().size(), 1u);
}

TEST(AttributedText, ParagraphsEndAtLineTerminators)
{
    const QString text = QStringLiteral("one\r\ntwo\nthree\u2029\n");
    const auto spans = paragraphsIn(text, 0, int(text.size()));
    // The spans are 0 to 5, 5 to 9, 9 to 15 and 15 to 16. No fifth, empty span follows the final
    // terminator here, although paragraphAt does report one for a position at the very end.
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(text.mid(spans[0].start, spans[0].contentEnd - spans[0].start), QStringLiteral("one"));
    EXPECT_EQ(spans[0].end, 5); // CR LF is one terminator
    EXPECT_EQ(text.mid(spans[1].start, spans[1].end - spans[1].start), QStringLiteral("two\n"));
    EXPECT_EQ(text.mid(spans[2].start, spans[2].contentEnd - spans[2].start), QStringLiteral("three"));
    EXPECT_EQ(spans[3].start, spans[3].contentEnd); // the empty paragraph the last LF ends

    // A position after the final terminator is in the empty last paragraph.
    const ParagraphSpan last = paragraphAt(QStringLiteral("ab\n"), 3);
    EXPECT_EQ(last.start, 3);
    EXPECT_EQ(last.end, 3);
    const ParagraphSpan onLf = paragraphAt(text, 4); // the LF of CR LF
    EXPECT_EQ(onLf.start, 0);
}

TEST(AttributedText, ACopySharesItsRunsUntilOneOfTheTwoChanges)
{
    // Builds a new text on each call, so the comparisons below use a value that shares no run list
    // with the copies under test.
    const auto original = [] {
        AttributedText text(QStringLiteral("hello "), bodyAttributes(15));
        text.append(QStringLiteral("world"), bodyAttributes(22, true));
        return text;
    };
    // One entry for each way of changing a text that must first part from its copies. The removal
    // of seven characters takes all of the first run and part of the second.
    const std::vector<std::pair<const char*, std::function<void(AttributedText&)>>> changes = {
        {"append", [](AttributedText& t) { t.append(QStringLiteral("!"), bodyAttributes(18)); }},
        {"insert", [](AttributedText& t) { t.insert(0, QStringLiteral(">"), bodyAttributes(18)); }},
        {"remove", [](AttributedText& t) { t.remove(0, 7); }},
        {"setAttributes", [](AttributedText& t) { t.setAttributes(0, 11, bodyAttributes(18)); }},
        {"modify", [](AttributedText& t) { t.modifyAttributes(2, 2, [](TextAttributes& a) { a.underlineStyle = 1; }); }},
        {"release", [](AttributedText& t) { (void)std::move(t).release(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        AttributedText first = original();
        AttributedText second = first;
        // Compares the addresses of the run lists, not their contents, which would be equal
        // without sharing too.
        EXPECT_EQ(&first.runs(), &second.runs()) << "a copy shares the runs";
        change(second);
        EXPECT_EQ(first, original()) << "the other copy is unchanged";
        EXPECT_EQ(sizedRuns(first), (std::vector<std::pair<QString, double>>{{"hello ", 15}, {"world", 22}}));
        EXPECT_NE(first, second);
        // And the other way round.
        AttributedText third = first;
        // After the first change, first shares its runs with third only. This time the text that
        // was copied from is changed, and the copy must keep its value.
        change(first);
        EXPECT_EQ(third, original());
    }
}

namespace {

// "word bold word bold ...": `pairs` plain words and bold words, each kind from one set.
AttributedText alternating(const SharedAttributes& plain, const SharedAttributes& bold, int pairs)
{
    AttributedText text;
    for (int i = 0; i < pairs; ++i) {
        text.append(QStringLiteral("word "), plain);
        text.append(QStringLiteral("bold "), bold);
    }
    return text;
}

} // namespace

TEST(AttributedText, RunsGivenOneSetShareItAndEqualSetsCompareEqualWhateverTheirRecords)
{
    const SharedAttributes plain = bodyAttributes(15);
    const SharedAttributes bold = bodyAttributes(15, true);
    const AttributedText text = alternating(plain, bold, 4);
    ASSERT_EQ(text.runs().size(), 8u);
    // Checks identity and not just equality: each run must still point at the very record that was
    // passed in.
    for (const AttributedText::Run& run : text.runs())
        EXPECT_TRUE(run.attributes.sharesRecordWith(run.attributes->font->bold ? bold : plain)) << run.start;
    EXPECT_EQ(test::attributeSetCount(text).records, 2u);
    // Characters 3 to 22 touch five runs and cut the first and the last of them. Cutting a run
    // must not copy its record.
    EXPECT_EQ(test::attributeSetCount(text.mid(3, 20)).records, 2u) << "a part shares the sets of the whole";

    // The same text from sets of its own per run is equal, and merges the same way.
    AttributedText own;
    // Each call of bodyAttributes makes a new record, so the eight runs hold eight records with
    // only two different values.
    for (int i = 0; i < 4; ++i) {
        own.append(QStringLiteral("word "), bodyAttributes(15));
        own.append(QStringLiteral("bold "), bodyAttributes(15, true));
    }
    EXPECT_EQ(test::attributeSetCount(own).records, 8u);
    EXPECT_EQ(own, text);
    own.append(QStringLiteral("more"), bodyAttributes(15, true));
    EXPECT_EQ(own.runs().size(), 8u) << "an equal set from another record merges with its neighbour";
}

TEST(AttributedText, ChangingARangeOfRunsThatShareSetsLeavesEveryOtherRunAsItWas)
{
    const SharedAttributes plain = bodyAttributes(15);
    const SharedAttributes bold = bodyAttributes(15, true);
    const auto underline = [](TextAttributes& a) { a.underlineStyle = 1; };
    // Alternating text of 40 characters has borders at every multiple of 5. Position 16 with
    // length 2 splits one bold run into three, and position 7 with length 16 ends at 23, so it
    // cuts a run at each end and takes the ones between whole.
    struct Case {
        const char* name;
        int position;
        int length;
    };
    // "word bold word bold word bold word bold ": runs of 5 characters.
    const std::vector<Case> cases = {
        {"one whole run", 15, 5},
        {"inside one run", 16, 2},
        {"across runs", 7, 16},
        {"everything", 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedText text = alternating(plain, bold, 4);
        const AttributedText copy = text;
        int calls = 0;
        text.modifyAttributes(c.position, c.length, [&](TextAttributes& a) {
            ++calls;
            underline(a);
        });
        EXPECT_EQ(copy, alternating(plain, bold, 4)) << "a copy taken before is unchanged";
        for (int i = 0; i < text.length(); ++i) {
            const bool inside = i >= c.position && i < c.position + c.length;
            const TextAttributes& now = text.attributesAt(i);
            EXPECT_EQ(now.underlineStyle, inside ? 1 : 0) << i;
            EXPECT_EQ(now.font, copy.attributesAt(i).font) << i;
        }
        for (const AttributedText::Run& run : text.runs()) {
            // Leaves only runs wholly outside the range. The pieces left over from a split run are
            // among them and must still use the original record.
            if (run.end() <= c.position || run.start >= c.position + c.length) {
                EXPECT_TRUE(run.attributes.sharesRecordWith(run.attributes->font->bold ? bold : plain)) << run.start;
            }
        }
        // The whole text has eight runs but two sets, so the change is worked out per set and not
        // per run.
        EXPECT_LE(calls, 2) << "each distinct set is changed once";
        // The records passed in are still held by this test, so a change written into them in
        // place would show here.
        EXPECT_EQ(plain->underlineStyle, 0);
        EXPECT_EQ(bold->underlineStyle, 0);
        const test::AttributeSetCount count = test::attributeSetCount(text);
        EXPECT_EQ(count.records, count.sets) << "the changed runs share their changed sets";
    }

    // A run's set changed on its own (copied out of the text and back) changes no other run.
    const AttributedText text = alternating(plain, bold, 2);
    std::vector<AttributedText::Run> runs(text.runs().begin(), text.runs().end());
    // The copied run shares its record with the other bold run, the text and bold. Asking for an
    // editable set must therefore give this run a record of its own first.
    runs[1].attributes.edit().link = QStringLiteral("pellora://note/one");
    const AttributedText changed = AttributedText::fromRuns(text.string(), std::move(runs));
    EXPECT_EQ(changed.attributesAt(5).link, QStringLiteral("pellora://note/one"));
    EXPECT_TRUE(changed.attributesAt(15).link.isEmpty()) << "the other bold word keeps its set";
    EXPECT_TRUE(bold->link.isEmpty());
    EXPECT_TRUE(text.attributesAt(5).link.isEmpty());
}

TEST(AttributedText, SettingARangeSharesTheGivenSet)
{
    AttributedText text = alternating(bodyAttributes(15), bodyAttributes(15, true), 3);
    const SharedAttributes heading = bodyAttributes(22, true);
    text.setAttributes(5, 10, heading);
    text.setAttributes(25, 5, heading);
    EXPECT_TRUE(text.runAt(5).attributes.sharesRecordWith(heading));
    EXPECT_TRUE(text.runAt(25).attributes.sharesRecordWith(heading));
    // The range covers a bold and a plain word. Both now have the same set, so they form one run
    // of 10, while the words at 15 and 20 keep their old attributes.
    EXPECT_EQ(text.runAt(5).length, 10);
    EXPECT_EQ(text.attributesAt(15), bodyAttributes(15, true));
    EXPECT_EQ(text.attributesAt(20), bodyAttributes(15));
}
