#include "richtext/document/AttributedText.h"

#include "BodyTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pellora;
using pellora::test::bodyAttributes;

namespace {

std::vector<std::pair<QString, double>> sizedRuns(const AttributedText& text)
{
    std::vector<std::pair<QString, double>> out;
    for (const auto& run : text.runs())
        out.emplace_back(text.string().mid(run.start, run.length), run.attributes.font ? run.attributes.font->pointSize : 0);
    return out;
}

} // namespace

TEST(AttributedText, EditsKeepRunsContiguousAndMerged)
{
    AttributedText text(QStringLiteral("hello world"), bodyAttributes(15));
    text.setAttributes(6, 5, bodyAttributes(22, true));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"hello ", 15}, {"world", 22}}));

    text.insert(6, QStringLiteral("big "), bodyAttributes(22, true));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"hello ", 15}, {"big world", 22}}));

    text.remove(3, 5); // "hel" + "g world"
    EXPECT_EQ(text.string(), QStringLiteral("helg world"));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"hel", 15}, {"g world", 22}}));

    text.setAttributes(0, text.length(), bodyAttributes(15));
    ASSERT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.runs().front().length, text.length());

    text.replace(0, 3, QStringLiteral("HE"), bodyAttributes(18));
    EXPECT_EQ(sizedRuns(text), (std::vector<std::pair<QString, double>>{{"HE", 18}, {"g world", 15}}));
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
    EXPECT_TRUE(AttributedText::fromRuns(QStringLiteral("abc"), {{0, 2, {}}}).isEmpty());
    const AttributedText merged = AttributedText::fromRuns(QStringLiteral("abc"), {{0, 1, {}}, {0, 0, {}}, {0, 2, {}}});
    EXPECT_EQ(merged.runs().size(), 1u);
}

TEST(AttributedText, ParagraphsEndAtLineTerminators)
{
    const QString text = QStringLiteral("one\r\ntwo\nthree\u2029\n");
    const auto spans = paragraphsIn(text, 0, int(text.size()));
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
    const auto original = [] {
        AttributedText text(QStringLiteral("hello "), bodyAttributes(15));
        text.append(QStringLiteral("world"), bodyAttributes(22, true));
        return text;
    };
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
        EXPECT_EQ(&first.runs(), &second.runs()) << "a copy shares the runs";
        change(second);
        EXPECT_EQ(first, original()) << "the other copy is unchanged";
        EXPECT_EQ(sizedRuns(first), (std::vector<std::pair<QString, double>>{{"hello ", 15}, {"world", 22}}));
        EXPECT_NE(first, second);
        // And the other way round.
        AttributedText third = first;
        change(first);
        EXPECT_EQ(third, original());
    }
}
