/*
 * Exercises the note-editing functions on small attributed strings and checks the resulting text,
 * attributes and return values. Each test builds its own string from runs, edits it in place
 * through free functions taking a start and, where a range applies, a length, then reads
 * attributes back by character index. Several tests apply successive edits to the same string, so
 * later expectations depend on earlier calls and their order matters.
 */
#include "EditTestSupport.h"

#include "richtext/CheckboxAttributes.h"
#include "richtext/editing/BodyEditing.h"

#include <gtest/gtest.h>

using namespace pellora;

namespace {

TextAttributes plain()
{
    return bodyAttributes(15);
}

// The trailing arguments of withFont are size, bold and, where given, italic; the other attributes
// come from plain().
TextAttributes bold()
{
    return test::withFont(plain(), 15, true);
}

} // namespace

TEST(TraitToggles, EachRunFlipsByItselfAndRunsWithoutAFontStay)
{
    // Default attributes hold no font, which lets the last run show that a toggle does not invent
    // one.
    TextAttributes noFont;
    AttributedText text = test::runsOf({{QStringLiteral("bold"), bold()}, {QStringLiteral("thin"), plain()},
                                        {QStringLiteral("bare"), noFont}});
    // The range covers all three runs: "bold" at 0–3, "thin" at 4–7 and "bare" at 8–11. The first
    // loses bold while the second gains it, so no single on/off decision is shared across the
    // selection.
    toggleBold(text, 0, 12);
    EXPECT_EQ(text.attributesAt(0).font, TextFont::system(15, false));
    EXPECT_EQ(text.attributesAt(4).font, TextFont::system(15, true));
    EXPECT_FALSE(text.attributesAt(8).font.has_value());

    toggleItalic(text, 2, 4); // "ld" and "th" only
    EXPECT_FALSE(text.attributesAt(1).font->italic);
    EXPECT_TRUE(text.attributesAt(2).font->italic);
    EXPECT_TRUE(text.attributesAt(5).font->italic);
    EXPECT_FALSE(text.attributesAt(6).font->italic);
    EXPECT_TRUE(text.attributesAt(5).font->bold); // other traits stay
}

TEST(LineStyleToggles, TheWholeRangeFollowsItsFirstCharacter)
{
    TextAttributes underlined = plain();
    underlined.underlineStyle = 1;
    AttributedText text = test::runsOf({{QStringLiteral("ab"), underlined}, {QStringLiteral("cd"), plain()}});
    // Character 0 is underlined, so the toggle means off for all four, including "cd", which had
    // no underline to begin with.
    toggleUnderline(text, 0, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text.attributesAt(i).underlineStyle, 0) << i;
    // Now the range starts at an unstyled character, so characters 1 and 2 both turn on and
    // character 0, just outside, keeps its 0.
    toggleUnderline(text, 1, 2);
    EXPECT_EQ(text.attributesAt(0).underlineStyle, 0);
    EXPECT_EQ(text.attributesAt(1).underlineStyle, 1);
    EXPECT_EQ(text.attributesAt(2).underlineStyle, 1);

    TextAttributes thick = plain();
    thick.strikethroughStyle = 2; // any non-zero value counts as on
    AttributedText struck = test::runsOf({{QStringLiteral("x"), thick}, {QStringLiteral("y"), plain()}});
    toggleStrikethrough(struck, 0, 2);
    EXPECT_EQ(struck.attributesAt(1).strikethroughStyle, 0);
    toggleStrikethrough(struck, 0, 0); // an empty range does nothing
    EXPECT_EQ(struck.attributesAt(0).strikethroughStyle, 0);
}

TEST(ListMarkers, GoInWithTheBodyAttributes)
{
    // The existing text is 22 point bold so that a marker inheriting its neighbour's attributes
    // would fail the comparisons below.
    TextAttributes heading = test::withFont(plain(), 22, true);
    AttributedText text(QStringLiteral("milk"), heading);
    // The return value is the number of characters inserted, 3 for "3. ", which lets a caller move
    // the caret past the marker.
    EXPECT_EQ(insertNumberPrefix(text, 0, 3, 15), 3);
    EXPECT_EQ(text.string(), QStringLiteral("3. milk"));
    EXPECT_EQ(text.attributesAt(0), bodyAttributes(15));
    EXPECT_EQ(text.attributesAt(2), bodyAttributes(15));
    EXPECT_EQ(insertBulletPrefix(text, 0, 14.5), 2);
    EXPECT_EQ(text.attributesAt(0).font, TextFont::system(14.5)); // the note size, not rounded
}

TEST(Checkboxes, InsertTwoAndTickOnlyTheSecond)
{
    AttributedText text = test::bodyOf(QStringLiteral("a\nb"));
    // The later line goes first: a box at 0 adds two characters and would move "b" from offset 2
    // to 4.
    const QString second = insertCheckbox(text, 2, 15);
    const QString first = insertCheckbox(text, 0, 15);
    EXPECT_EQ(text.string(), QStringLiteral("☐ a\n☐ b"));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(text.attributesAt(0).checkboxID, first);
    EXPECT_EQ(text.attributesAt(0).checkboxState, std::optional<bool>(false));
    EXPECT_TRUE(text.attributesAt(1).checkboxID.isEmpty());

    // The box is found by its ID, not by position. Ticking swaps one character for another, so the
    // text keeps its length and the second box remains at index 4 with the same ID.
    EXPECT_TRUE(setCheckboxState(text, second, true));
    EXPECT_EQ(text.string(), QStringLiteral("☐ a\n☑ b"));
    EXPECT_EQ(text.attributesAt(4).checkboxState, std::optional<bool>(true));
    EXPECT_EQ(text.attributesAt(4).checkboxID, second);
    EXPECT_EQ(text.attributesAt(0).checkboxState, std::optional<bool>(false));

    EXPECT_TRUE(setCheckboxState(text, second, false));
    EXPECT_EQ(text.string(), QStringLiteral("☐ a\n☐ b"));
    // An unknown ID is reported through the return value.
    EXPECT_FALSE(setCheckboxState(text, QStringLiteral("NO-SUCH-BOX"), true));
}

TEST(Indents, StepBy24AndNeverGoBelowZero)
{
    TextAttributes at12 = plain();
    at12.paragraph.headIndent = 12;
    at12.paragraph.firstLineHeadIndent = 12;
    // The paragraphs occupy 0–3, 4–7 and 8–12, each newline belonging to the paragraph it ends.
    AttributedText text = test::runsOf({{QStringLiteral("one\n"), plain()}, {QStringLiteral("two\n"), at12},
                                        {QStringLiteral("three"), plain()}});
    // A full step would give 12 - 24 = -12; the result is held at 0 and still counts as a change,
    // hence true.
    EXPECT_TRUE(outdentParagraphs(text, 5, 0));
    EXPECT_EQ(text.attributesAt(5).paragraph.headIndent, 0);
    EXPECT_EQ(text.attributesAt(5).paragraph.firstLineHeadIndent, 0);

    EXPECT_TRUE(indentParagraphs(text, 5, 0)); // the caret's paragraph, terminator included
    EXPECT_EQ(text.attributesAt(4).paragraph.headIndent, 24);
    EXPECT_EQ(text.attributesAt(7).paragraph.headIndent, 24);
    EXPECT_EQ(text.attributesAt(3).paragraph.headIndent, 0);

    // Characters 1 to 9 only partly cover the first and third paragraphs, yet both are indented
    // whole. The middle one goes from 24 to 48.
    EXPECT_TRUE(indentParagraphs(text, 1, 9)); // a selection touching all three
    EXPECT_EQ(text.attributesAt(0).paragraph.firstLineHeadIndent, 24);
    EXPECT_EQ(text.attributesAt(5).paragraph.firstLineHeadIndent, 48); // levels keep their difference
    EXPECT_EQ(text.attributesAt(10).paragraph.firstLineHeadIndent, 24);

    AttributedText trailing = test::bodyOf(QStringLiteral("x\n"));
    // Offset 2 lies after the newline, where no character exists to carry a paragraph style. The
    // call returns false and must not indent the preceding "x" paragraph instead.
    EXPECT_FALSE(indentParagraphs(trailing, 2, 0)); // the empty last line
    EXPECT_EQ(trailing.attributesAt(0).paragraph.headIndent, 0);
    AttributedText empty;
    EXPECT_FALSE(indentParagraphs(empty, 0, 0));
}

TEST(TextStyles, HeadingAndBodyRestyleWholeParagraphs)
{
    TextAttributes italic = test::withFont(plain(), 15, false, true);
    AttributedText text = test::runsOf({{QStringLiteral("Big "), plain()}, {QStringLiteral("idea"), italic},
                                        {QStringLiteral("\nnext"), plain()}});
    // A caret at 2 restyles 0–8, newline included; "next" starts at 9 and keeps its font. The last
    // argument is the body size, and a heading at body size 15 comes out at 22.
    applyTextStyleToParagraphs(text, NoteTextStyle::heading, 2, 0, 15);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(text.attributesAt(i).font, TextFont::system(22, true)) << i; // italic dropped
    EXPECT_EQ(text.attributesAt(9).font, TextFont::system(15));

    applyTextStyleToParagraphs(text, NoteTextStyle::body, 0, 1, 15);
    EXPECT_EQ(text.attributesAt(0).font, TextFont::system(15)); // the heading's bold goes

    AttributedText mixed = test::runsOf({{QStringLiteral("a "), plain()}, {QStringLiteral("bold"), bold()},
                                         {QStringLiteral(" "), plain()}, {QStringLiteral("it"), italic}});
    // Unlike the heading above, this paragraph mixes fonts at body size, so its inline bold and
    // italic must survive being set to body again.
    applyTextStyleToParagraphs(mixed, NoteTextStyle::body, 0, 0, 15);
    EXPECT_EQ(mixed.attributesAt(2).font, TextFont::system(15, true));
    EXPECT_EQ(mixed.attributesAt(7).font, TextFont::system(15, false, true));

    // With a body size of 11 the subheading is 13 point bold, and it covers the formerly plain,
    // bold and italic runs alike.
    applyTextStyleToParagraphs(mixed, NoteTextStyle::subheading, 0, 0, 11);
    EXPECT_EQ(mixed.attributesAt(0).font, TextFont::system(13, true));

    AttributedText empty;
    applyTextStyleToParagraphs(empty, NoteTextStyle::heading, 0, 0, 15);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(InsertedDate, IsTheShortDateOfTheLocaleInBodyText)
{
    // Bold text before the insertion point would reveal a date that picked up its neighbour's
    // font.
    AttributedText text = test::runsOf({{QStringLiteral("Due "), bold()}});
    // Passing the locale explicitly keeps the expected string independent of the machine's
    // settings. "3/7/26" is 6 characters, the returned length.
    const int length = insertDate(text, 4, QDate(2026, 3, 7), QLocale(QLocale::English, QLocale::UnitedStates), 15);
    EXPECT_EQ(text.string(), QStringLiteral("Due 3/7/26"));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(text.attributesAt(4), bodyAttributes(15));
    // The same day in German order is zero-padded, so the text's length varies by locale and
    // callers should rely on the returned count.
    EXPECT_EQ(shortDateText(QDate(2026, 3, 7), QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("07.03.26"));
}
