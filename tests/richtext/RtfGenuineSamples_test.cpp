// Genuine RTF and flat RTFD written by the macOS text system (see tests/fixtures/richtext/SOURCES-*.md):
// each must read with the text, links, styles and list structure it holds.
#include "richtext/document/FlatRtfd.h"
#include "store/body/NoteBody.h"
#include "richtext/document/RtfReader.h"
#include "richtext/document/RtfWriter.h"
#include "richtext/document/RtfdDocument.h"

#include "BodyTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace pellora;
using pellora::test::attributesOver;
using pellora::test::readRtfFixture;
using pellora::test::richTextFixture;

namespace {

// Reads a fixture as it is loaded for display: colours are turned into roles, Times is replaced
// and list markers become text. The tests compare this with readRtfFixture, which keeps what the
// document says. A fixture that can't be read gives an empty text, so a failed read shows up as a
// mismatch in the text checks.
AttributedText loadSample(const char* name)
{
    return attributedText(richTextFixture(QString::fromLatin1(name))).value_or(AttributedText());
}

// QString::count returns a qsizetype, so the cast lets the result be compared with plain int
// literals without a sign or width mismatch.
int countOf(const QString& text, const QString& needle)
{
    return int(text.count(needle));
}

QString fontFamily(const TextAttributes& attributes)
{
    return attributes.font ? attributes.font->family : QStringLiteral("<none>");
}

// Gives 0 for a run without a font. The sizes expected here are above zero, so a missing font
// can't pass a size check.
double fontSize(const TextAttributes& attributes)
{
    return attributes.font ? attributes.font->pointSize : 0;
}

// False means either a regular font or no font. A test that expects false therefore says more when
// it also checks the family or the size of the same text.
bool isBold(const TextAttributes& attributes)
{
    return attributes.font && attributes.font->bold;
}

// As with isBold, a run without a font counts as not italic.
bool isItalic(const TextAttributes& attributes)
{
    return attributes.font && attributes.font->italic;
}

} // namespace

// Reads one document twice: first as written, with its own colours and fonts, then as loaded for
// display, where both are adapted.
TEST(RtfGenuineSamples, TextStylesUnderlineStrikeAndColours)
{
    // The sample starts with an empty paragraph, so the text begins with a line break and "Some
    // bold text." starts at index 1.
    const AttributedText text = readRtfFixture("text-styles-underline-strike-colors.rtf");
    EXPECT_EQ(text.string(), QStringLiteral("\nSome bold text. Some italic text.\n"
                                            "Single Underlined. Double Underlined. Red Underlined\n"
                                            "Single Strikethrough. Double Strikethrough. Red Strikethrough\n"
                                            "Red Double Strikethrough Underline\n"
                                            "Purple text.\n"));
    const TextAttributes bold = attributesOver(text, QStringLiteral("Some bold text."));
    // Bold is held in a flag beside the family: the family stays plain "Helvetica" while isBold is
    // true.
    EXPECT_EQ(fontFamily(bold), QStringLiteral("Helvetica"));
    EXPECT_EQ(fontSize(bold), 16.0);
    EXPECT_TRUE(isBold(bold));
    EXPECT_FALSE(isItalic(bold));
    const TextAttributes italic = attributesOver(text, QStringLiteral("Some italic text."));
    EXPECT_TRUE(isItalic(italic));
    EXPECT_FALSE(isBold(italic));
    EXPECT_EQ(attributesOver(text, QStringLiteral("Single Underlined.")).underlineStyle, 1);
    // Underline styles are numbers, not a yes or no: single reads as 1 and double as 9.
    // Strikethrough uses the same two values.
    EXPECT_EQ(attributesOver(text, QStringLiteral("Double Underlined.")).underlineStyle, 9);
    EXPECT_EQ(attributesOver(text, QStringLiteral("Single Strikethrough.")).strikethroughStyle, 1);
    const TextAttributes both = attributesOver(text, QStringLiteral("Red Double Strikethrough Underline"));
    // Underline and strikethrough are independent of each other, so one run can hold the double
    // style in both.
    EXPECT_EQ(both.underlineStyle, 9);
    EXPECT_EQ(both.strikethroughStyle, 9);
    const TextAttributes purple = attributesOver(text, QStringLiteral("Purple text."));
    // As read, the document's own colour is kept under the custom role, and the exact RGB value
    // goes with it.
    EXPECT_EQ(purple.colorRole, ColorRole::custom);
    EXPECT_EQ(purple.color, QColor(251, 0, 255));
    // The paragraph break after the italic line is set in Times-Roman 12.
    const int lineEnd = int(text.string().indexOf(QStringLiteral("text.\n"))) + 5;
    // lineEnd is the line break itself. The first "text.\n" is the one after "italic", since the
    // one after "bold" is followed by a space: it starts at 29, and 29 + 5 gives 34. A line break
    // has attributes of its own, so its font can differ from the line it ends.
    EXPECT_EQ(fontFamily(text.attributesAt(lineEnd)), QStringLiteral("Times-Roman"));
    EXPECT_EQ(fontSize(text.attributesAt(lineEnd)), 12.0);

    // Loaded for display: every colour follows the appearance, Times becomes the system font.
    const AttributedText loaded = loadSample("text-styles-underline-strike-colors.rtf");
    // The custom purple is given up on loading and becomes the label role, which lets the text
    // stay readable in a light or a dark appearance.
    EXPECT_EQ(attributesOver(loaded, QStringLiteral("Purple text.")).colorRole, ColorRole::label);
    // The index found in the text as read still fits here because loading adds no list markers to
    // this sample; inserted markers would shift it.
    EXPECT_TRUE(loaded.attributesAt(lineEnd).font->isSystemFont());
    // Replacing Times changes the family and leaves the size at 12.
    EXPECT_EQ(loaded.attributesAt(lineEnd).font->pointSize, 12.0);
    // The replacement is limited to certain families: Helvetica comes through loading unchanged.
    EXPECT_EQ(fontFamily(attributesOver(loaded, QStringLiteral("Some bold text."))), QStringLiteral("Helvetica"));
}

// Runs one set of expectations over two documents with the same content but different headers, so
// both must give the same text, links and fonts.
TEST(RtfGenuineSamples, ShiftJisLinksComposedKanaAndSizes)
{
    for (const char* name : {"alignment-links-japanese-supersub.rtf", "legacy-cocoartf1187-no-expandedcolortbl.rtf"}) {
        // Names the fixture in the message of a failing check, as the same lines run for both.
        SCOPED_TRACE(name);
        const AttributedText text = readRtfFixture(name);
        const QString& s = text.string();
        EXPECT_TRUE(s.contains(QStringLiteral("このファイルを開いた後または保存した後で、別のアプリケーションによって変更されています。\n")));
        EXPECT_EQ(fontFamily(attributesOver(text, QStringLiteral("このファイル"))), QStringLiteral("HiraKakuPro-W3"));
        EXPECT_TRUE(s.contains(QStringLiteral("<a>\n")));
        // This kana is two code points, the base letter U+304B and the combining mark U+309A. They
        // must stay in this order and next to each other, for the mark belongs to the letter
        // before it.
        EXPECT_TRUE(s.contains(QStringLiteral("\u304B\u309A\n")));
        EXPECT_TRUE(s.contains(QStringLiteral("Center")));
        EXPECT_TRUE(s.contains(QStringLiteral("Right Justified.")));

        // The link wraps one bold letter of "Right".
        const int h = int(s.indexOf(QStringLiteral("Right"))) + 3;
        // Makes sure the index points at the linked letter before its neighbours are checked: in
        // "Right", R is at 0 and h at 3.
        EXPECT_EQ(s[h], u'h');
        EXPECT_EQ(text.attributesAt(h).link, QStringLiteral("http://google.com"));
        EXPECT_TRUE(isBold(text.attributesAt(h)));
        // The letters on both sides must have no link. A field that opens too early or closes too
        // late would show here.
        EXPECT_TRUE(text.attributesAt(h - 1).link.isEmpty());
        EXPECT_TRUE(text.attributesAt(h + 1).link.isEmpty());

        // The address is kept as written: the escape %22 isn't decoded, and the apostrophe neither
        // ends the address nor is dropped.
        EXPECT_EQ(attributesOver(text, QStringLiteral("Link to Apple")).link, QStringLiteral("http://google.com/?a=%22b'"));
        EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("Size 16"))), 16.0);
        EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("Size 14"))), 14.0);
        const TextAttributes boldItalic = attributesOver(text, QStringLiteral("BoldItalic"));
        EXPECT_TRUE(isBold(boldItalic));
        EXPECT_TRUE(isItalic(boldItalic));
        // The family is the PostScript name from the document's font table, not the name shown to
        // users, so it differs from the sample text that is set in it.
        EXPECT_EQ(fontFamily(attributesOver(text, QStringLiteral("Times New Roman"))), QStringLiteral("TimesNewRomanPSMT"));
        EXPECT_EQ(fontFamily(attributesOver(text, QStringLiteral("American Typewriter"))), QStringLiteral("AmericanTypewriter"));
        EXPECT_TRUE(s.contains(QStringLiteral("Contrary to popular belief, Lorem Ipsum")));
        EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("Contrary to popular belief"))), 11.0);
        EXPECT_TRUE(s.contains(QStringLiteral("00\n"))); // font-feature words between the digits carry no text
    }
}

// Covers a list inside a list, first as structure held by the paragraphs, then as text once the
// sample is loaded for display.
TEST(RtfGenuineSamples, NestedDiscAndHyphenLists)
{
    const AttributedText text = readRtfFixture("list-disc-hyphen-nested.rtf");
    // The drawn markers ({\listtext}) are not part of the text: the lists are.
    EXPECT_EQ(text.string(), QStringLiteral("one\ntwo\nsub\nnew list\n"));
    const ParagraphStyle one = attributesOver(text, QStringLiteral("one")).paragraph;
    // Must stop the test on failure, since the next line indexes the list directly.
    ASSERT_EQ(one.textLists.size(), 1);
    EXPECT_EQ(one.textLists[0].markerFormat, QStringLiteral("{disc}"));
    // The two indents make a hanging indent: the first line starts at 0, where the marker is
    // drawn, and wrapped lines start at 36 points.
    EXPECT_EQ(one.headIndent, 36.0);
    EXPECT_EQ(one.firstLineHeadIndent, 0.0);
    const ParagraphStyle sub = attributesOver(text, QStringLiteral("sub")).paragraph;
    // A nested item holds its whole chain of lists, outermost first: entry 0 is the surrounding
    // disc list, entry 1 its own hyphen list. The chain's length is the nesting depth.
    ASSERT_EQ(sub.textLists.size(), 2);
    EXPECT_EQ(sub.textLists[0].markerFormat, QStringLiteral("{disc}"));
    EXPECT_EQ(sub.textLists[1].markerFormat, QStringLiteral("{hyphen}"));
    EXPECT_EQ(sub.headIndent, 72.0);
    // After the nested item the depth is back to one, so the inner list doesn't leak into the
    // paragraphs that follow it.
    ASSERT_EQ(attributesOver(text, QStringLiteral("new list")).paragraph.textLists.size(), 1);

    const AttributedText loaded = loadSample("list-disc-hyphen-nested.rtf");
    // For display each item gets a bullet and a space in its text. The hyphen item "sub" gets the
    // same bullet, so the kind of marker is no longer visible.
    EXPECT_EQ(loaded.string(), QStringLiteral("\u2022 one\n\u2022 two\n\u2022 sub\n\u2022 new list\n"));
    // Once the markers are text, the list structure must be gone from each run. If both stayed, an
    // item would have two markers.
    for (const auto& run : loaded.runs())
        EXPECT_TRUE(run.attributes->paragraph.textLists.isEmpty());
    // Index 0 is the inserted bullet, so this also shows that the marker shares the indent of its
    // item.
    EXPECT_EQ(loaded.attributesAt(0).paragraph.headIndent, 36.0); // indents stay
}

// Headings and lists alternate in this sample, so it tests where a list starts and ends and what
// formatting a marker inserted after a bold heading gets.
TEST(RtfGenuineSamples, ReleaseNotesWithThreeLists)
{
    const AttributedText text = readRtfFixture("list-disc-and-hyphen-release-notes.rtf");
    const QString& s = text.string();
    EXPECT_TRUE(s.startsWith(QStringLiteral("1.0.0 (Build: 8)\n\n")));
    const TextAttributes heading = attributesOver(text, QStringLiteral("1.0.0 (Build: 8)"));
    // Here the font table names the bold face itself. The family keeps that name, and the bold
    // flag is set as well.
    EXPECT_EQ(fontFamily(heading), QStringLiteral("Helvetica-Bold"));
    EXPECT_TRUE(isBold(heading));
    EXPECT_EQ(fontSize(heading), 13.0);
    EXPECT_TRUE(s.contains(QStringLiteral("Fix \u201C0\u201D for some production years on SeasonItemView\n")));
    // value(0) gives a default entry when the paragraph is in no list, so a lost list fails as a
    // wrong marker format and not as an index out of range.
    EXPECT_EQ(attributesOver(text, QStringLiteral("Sort search")).paragraph.textLists.value(0).markerFormat,
              QStringLiteral("{disc}"));
    EXPECT_EQ(attributesOver(text, QStringLiteral("Also adds Fastlane")).paragraph.textLists.value(0).markerFormat,
              QStringLiteral("{hyphen}"));
    const TextAttributes lastItem = attributesOver(text, QStringLiteral("Fixed pointer dereferencing error"));
    EXPECT_EQ(lastItem.paragraph.textLists.value(0).markerFormat, QStringLiteral("{hyphen}"));
    EXPECT_FALSE(isBold(lastItem));
    // A heading between two lists belongs to neither: the first list must end before it, and the
    // next one starts after it.
    EXPECT_TRUE(attributesOver(text, QStringLiteral("1.0.0 (Build: 9)")).paragraph.textLists.isEmpty());

    const AttributedText loaded = loadSample("list-disc-and-hyphen-release-notes.rtf");
    const QString& l = loaded.string();
    // An exact count catches markers added twice as well as items left out, which the single
    // checks below could miss.
    EXPECT_EQ(countOf(l, QStringLiteral("\u2022 ")), 16); // 13 disc and 3 hyphen items
    EXPECT_TRUE(l.contains(QStringLiteral("\n\u2022 Fix progress bar on ContinueWatchingView\n")));
    EXPECT_TRUE(l.contains(QStringLiteral("\n\u2022 Also adds Fastlane\n")));
    // The marker goes after the heading's line break, at the start of the item's own paragraph.
    EXPECT_TRUE(l.contains(QStringLiteral("1.0.0 (Build: 9)\n\u2022 Fixed pointer dereferencing error in ContinueWatchingView:67\n")));
    // The inserted marker takes the attributes of the item's first character.
    const int marker = int(l.indexOf(QStringLiteral("\u2022 Fixed")));
    // The heading right before this marker is bold. Had the marker taken the attributes of the
    // text before it, it would be bold too.
    EXPECT_FALSE(isBold(loaded.attributesAt(marker)));
    EXPECT_EQ(fontFamily(loaded.attributesAt(marker)), QStringLiteral("Helvetica"));
}

// Each list item here is a link whose label differs from its address, so list structure, link and
// underline must be held by the same text.
TEST(RtfGenuineSamples, SquareListWithLinkPerItem)
{
    const AttributedText text = readRtfFixture("list-square-with-hyperlinks.rtf");
    const TextAttributes homepage = attributesOver(text, QStringLiteral("https://macai.chat"));
    EXPECT_EQ(homepage.link, QStringLiteral("https://macai.chat"));
    EXPECT_EQ(homepage.underlineStyle, 1);
    // Ordinary text and links in one paragraph join without gaps: nothing of the link field's
    // instruction may end up in the text.
    EXPECT_TRUE(text.string().contains(QStringLiteral("Project homepage: https://macai.chat\n\nThird-party dependencies:\n")));
    // Pairs of visible label and expected target. Some differ in spelling, such as "Fira Code" and
    // FiraCode, so the address can't have come from the label.
    const struct {
        const char* label;
        const char* url;
    } items[] = {{"AttributedText", "https://github.com/gonzalezreal/AttributedText"},
                 {"Highlightr", "https://github.com/raspu/Highlightr"},
                 {"Sparkle", "https://github.com/sparkle-project/Sparkle"},
                 {"SwiftMath", "https://github.com/mgriebling/SwiftMath"},
                 {"SwipeModifier", "https://github.com/lloydsargent/SwipeModifier"},
                 {"Fira Code", "https://github.com/tonsky/FiraCode"},
                 {"KeychainAccess", "https://github.com/kishikawakatsumi/KeychainAccess"}};
    for (const auto& item : items) {
        const TextAttributes attributes = attributesOver(text, QString::fromLatin1(item.label));
        // The label is added to the message, because the marker format is the same for each item
        // and wouldn't tell which one failed.
        EXPECT_EQ(attributes.paragraph.textLists.value(0).markerFormat, QStringLiteral("{square}")) << item.label;
        EXPECT_EQ(attributes.link, QString::fromLatin1(item.url));
        EXPECT_EQ(attributes.underlineStyle, 1);
    }
    EXPECT_FALSE(text.string().contains(QChar(0x25AA))); // the drawn square marker is not text

    const AttributedText loaded = loadSample("list-square-with-hyperlinks.rtf");
    // Square markers also become the round bullet on loading, just as disc and hyphen markers do.
    EXPECT_TRUE(loaded.string().contains(QStringLiteral("\n\u2022 AttributedText\n\u2022 Highlightr\n")));
    // Links get a colour role of their own, so they stay apart from ordinary text, which is given
    // the label role below.
    EXPECT_EQ(attributesOver(loaded, QStringLiteral("Highlightr")).colorRole, ColorRole::link);
    EXPECT_EQ(attributesOver(loaded, QStringLiteral("Third-party")).colorRole, ColorRole::label);
}

TEST(RtfGenuineSamples, ParagraphBreaksAndHyperlinks)
{
    // In RTF a backslash right before a line end means the same as \par. Read as an ignored line
    // end, the three letters would run together as "ABC".
    EXPECT_EQ(readRtfFixture("paragraph-breaks-backslash-newline.rtf").string(), QStringLiteral("A\nB\nC\n"));

    const AttributedText text = readRtfFixture("hyperlinks-with-and-without-scheme.rtf");
    EXPECT_EQ(text.string(), QStringLiteral("macOS text edit hyperlink\n\n\nFirst one is: striprtf.dev (plain)\n\n"
                                            "Second one is: github (real)"));
    // An address without a scheme is kept as it stands; none is put in front of it.
    EXPECT_EQ(attributesOver(text, QStringLiteral("striprtf.dev")).link, QStringLiteral("striprtf.dev"));
    EXPECT_EQ(attributesOver(text, QStringLiteral("github")).link, QStringLiteral("http://github.com/joshy/striprtf"));
    // The link ends with its label: the text right after it, starting at the space, has none.
    EXPECT_TRUE(attributesOver(text, QStringLiteral(" (real)")).link.isEmpty());
}

// A table has no structure of its own after reading. Its cells become paragraphs, row by row and
// left to right.
TEST(RtfGenuineSamples, TableCellsBecomeParagraphs)
{
    const AttributedText text = readRtfFixture("table-pasted-from-pages.rtf");
    const QString& s = text.string();
    EXPECT_TRUE(s.startsWith(QStringLiteral("Hier steht normaler Text, dann kommt eine Tabelle.\n\nTabelle ist:\n")));
    // Four rows of three cells give twelve paragraphs. A row's end adds no line break of its own:
    // "Header C" is followed directly by "A1".
    EXPECT_TRUE(s.contains(QStringLiteral("Header A\nHeader B\nHeader C\nA1\nB1\nC1\nA2\nB2\nC2\nA3\nB3\nC3\n")));
    EXPECT_TRUE(s.endsWith(QStringLiteral("\nHier steht wieder normaler Text.")));
    EXPECT_EQ(fontFamily(attributesOver(text, QStringLiteral("Header B"))), QStringLiteral("HelveticaNeue"));
    // Cell text keeps its own size of 10 while the text around the table has 11, so table
    // formatting doesn't spill over.
    EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("Header B"))), 10.0);
    EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("Tabelle ist:"))), 11.0);
}

TEST(RtfGenuineSamples, Windows1252AccentsAndUnderline)
{
    const AttributedText text = readRtfFixture("underline-bold-font-cp1252-accents.rtf");
    // The semicolon in "je; suis" is plain text. It must not be taken for a separator, as it is in
    // font and colour tables.
    EXPECT_EQ(text.string(), QStringLiteral("Bonjour les nazes\n\nJe suis un retour \u00E0 la ligne soulign\u00E9\nje; suis"));
    EXPECT_EQ(attributesOver(text, QStringLiteral("les")).underlineStyle, 1);
    // The searched text includes the space before "les", so the underline must begin exactly at
    // the word and not one character early.
    EXPECT_EQ(attributesOver(text, QStringLiteral("Bonjour ")).underlineStyle, 0);
    const TextAttributes nazes = attributesOver(text, QStringLiteral("nazes"));
    EXPECT_EQ(fontFamily(nazes), QStringLiteral("Helvetica-Bold"));
    EXPECT_TRUE(isBold(nazes));
    EXPECT_EQ(attributesOver(text, QStringLiteral("soulign\u00E9")).underlineStyle, 1);
    // The underline is switched off again after "soulignÉ": the next paragraph doesn't inherit it.
    EXPECT_EQ(attributesOver(text, QStringLiteral("je; suis")).underlineStyle, 0);
}

TEST(RtfGenuineSamples, FrenchAndArabic)
{
    const AttributedText text = readRtfFixture("french-accents-and-arabic-unicode.rtf");
    // The Arabic is spelled out in escapes, in reading order from the first letter, with each
    // vowel mark after its letter. Editors can reorder or hide such marks, and the comparison is
    // by code point.
    const QString arabic = QStringLiteral("\u0628\u0650\u0633\u0652\u0645\u0650 \u0671\u0644\u0644\u064E\u0651\u0647\u0650 "
                                          "\u0671\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0640\u0670\u0646\u0650 "
                                          "\u0671\u0644\u0631\u064E\u0651\u062D\u0650\u064A\u0645\u0650");
    EXPECT_EQ(text.string(), QStringLiteral("Script TextEdit de test\n\nRAISON 1 : LES LETTRES\n\n"
                                            "Voil\u00E0 un texte \u00AB accentu\u00E9 \u00BB \u00E9crit dans TextEdit \u2014 avec des guillemets.\n\n") +
                                 arabic + QStringLiteral("\n\nFin du script.\n"));
    // A face name with a weight in it doesn't make text bold by itself: Light stays in the family,
    // and the bold flag remains false.
    const TextAttributes light = attributesOver(text, QStringLiteral("Script TextEdit"));
    EXPECT_EQ(fontFamily(light), QStringLiteral("Helvetica-Light"));
    EXPECT_FALSE(isBold(light));
}

TEST(RtfGenuineSamples, EmojiFromSurrogatePairs)
{
    const AttributedText text = readRtfFixture("emoji-surrogate-pairs-background-color.rtf");
    EXPECT_EQ(text.string(), QStringLiteral("Wave resonance (\U0001F604)^\U0001F4A7=\U0001F605"));
    EXPECT_EQ(fontFamily(attributesOver(text, QStringLiteral("\U0001F4A7"))), QStringLiteral("AppleColorEmoji"));
    const TextAttributes words = attributesOver(text, QStringLiteral("Wave resonance ("));
    // The emoji font applies to the emoji alone; the words before them keep theirs.
    EXPECT_EQ(fontFamily(words), QStringLiteral("HelveticaNeue"));
    EXPECT_EQ(words.color, QColor(24, 24, 24));
}

TEST(RtfGenuineSamples, TibetanInACustomFont)
{
    const AttributedText text = readRtfFixture("tibetan-unicode-custom-font.rtf");
    const QStringList lines = text.string().split(u'\n');
    // The split keeps empty parts, so six lines with text in the last one mean that the document
    // ends without a line break. The check also guards the index 5 used below.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("[\u0FDD] tsegchung (small interpunct, for syllable breaks): U+0FDD"));
    EXPECT_EQ(lines[5], QStringLiteral("[\u0FFE] drudragtreg (square, for transliteration + uppercase): U+0FFE"));
    const TextAttributes attributes = text.attributesAt(0);
    // A font name from the document is kept character for character, underscores included.
    EXPECT_EQ(fontFamily(attributes), QStringLiteral("MonlamUniOuChan1_Pema_Tsal"));
    EXPECT_EQ(fontSize(attributes), 20.0);
}

TEST(RtfGenuineSamples, CyrillicCodePageDocumentWithLargeSizes)
{
    const AttributedText text = readRtfFixture("ansicpg1251-strike-sizes-colors.rtf");
    EXPECT_TRUE(text.string().startsWith(QStringLiteral("Sample\nRTF document\nLorem ipsum dolor sit amet")));
    const TextAttributes sample = attributesOver(text, QStringLiteral("Sample"));
    EXPECT_EQ(fontSize(sample), 48.0);
    EXPECT_EQ(sample.color, QColor(217, 11, 0));
    // One line of the sample has two sizes: "RTF " is 36 and bold, "document" is 24. The searched
    // text includes the space, which still belongs to the larger run.
    const TextAttributes rtf = attributesOver(text, QStringLiteral("RTF "));
    EXPECT_TRUE(isBold(rtf));
    EXPECT_EQ(fontSize(rtf), 36.0);
    EXPECT_EQ(fontFamily(rtf), QStringLiteral("LucidaGrande"));
    EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("document"))), 24.0);
    EXPECT_EQ(attributesOver(text, QStringLiteral("Morbi eu est purus.")).strikethroughStyle, 1);
    // Text outside the struck sentence must read 0, which shows that the style applies to a
    // stretch of text and not to the whole document.
    EXPECT_EQ(attributesOver(text, QStringLiteral("Nunc suscipit")).strikethroughStyle, 0);
    const TextAttributes last = attributesOver(text, QStringLiteral("Praesent ultricies adipiscing tellus"));
    EXPECT_TRUE(isBold(last));
    EXPECT_EQ(last.underlineStyle, 1);
    EXPECT_EQ(last.color, QColor(103, 103, 103));
}

TEST(RtfGenuineSamples, HeadingsBySizeAndEscapedBraces)
{
    const AttributedText text = readRtfFixture("underline-sizes-code-block-background.rtf");
    const QString& s = text.string();
    EXPECT_TRUE(s.startsWith(QStringLiteral("Install Directions for Omsi Signal\n\nMac / OSX\n\nPrepare:\n")));
    EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("Install Directions"))), 24.0);
    EXPECT_EQ(attributesOver(text, QStringLiteral("Prepare:")).underlineStyle, 1);
    EXPECT_TRUE(s.contains(QStringLiteral("1. You\u2019ll need an 8GB or greater micro SD Card")));
    EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("1. You"))), 16.0);
    // Braces group formatting in RTF and are escaped when they are text. The escaped pair must
    // show up in the text without opening or closing a group, and the tabs between them must be
    // kept.
    EXPECT_TRUE(s.contains(QStringLiteral("network={\n\tssid=\u201Cyour_wifi_network_name\u201D\n\tpsk=\u201Cyour_wifi_password_or_blank\u201D\n}\n")));
    EXPECT_EQ(fontSize(attributesOver(text, QStringLiteral("network="))), 14.0);
    EXPECT_TRUE(s.endsWith(QStringLiteral("on the displays tab.")));
}

TEST(RtfGenuineSamples, MacRomanDocument)
{
    const AttributedText text = readRtfFixture("macroman-ansicpg10000-apple-readme.rtf");
    const TextAttributes title = attributesOver(text, QStringLiteral("IKImageViewDemo"));
    EXPECT_TRUE(isBold(title));
    EXPECT_EQ(fontSize(title), 24.0);
    EXPECT_EQ(fontFamily(title), QStringLiteral("Verdana"));
    // The ellipsis depends on the code page: its Mac Roman byte 0xC9 would be É in Windows-1252.
    EXPECT_TRUE(text.string().contains(QStringLiteral("For handling the 'Save as\u2026', the sample code")));
    EXPECT_TRUE(isBold(attributesOver(text, QStringLiteral("IKSaveOptions"))));
    // Starts with the space after a bold word, so the bold must end before that space.
    EXPECT_FALSE(isBold(attributesOver(text, QStringLiteral(" to display a single image."))));
}

// An attachment is one U+FFFC character whose attributes hold the file name and size. The four
// samples place it in different surroundings, two of them with text after it or at the very end.
TEST(RtfGenuineSamples, AttachmentsNamedByNeXTGraphic)
{
    struct Case {
        const char* file;
        const char* name;
        // Size as the document states it. The last sample expects 0 for both width and height and
        // is still read as an attachment.
        double width;
        double height;
        const char* before; // text right before the attachment character
    };
    const Case cases[] = {
        {"attachment-nextgraphic-apple-readme-cocoartf905.rtf", "TypographyMenu.png", 492, 469, "Panther and later:\n\n"},
        {"attachment-nextgraphic-centered-links.rtf", "shinydroplets.png", 385, 136, ""},
        {"attachment-nextgraphic-at-document-end.rtf", "horizontal.png", 809, 324, "Views\u201D\n\n"},
        {"attachment-modern-txt-rtf-from-flat-rtfd.rtf", "pic.png", 0, 0, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AttributedText text = readRtfFixture(c.file);
        const QString& s = text.string();
        // Exactly one attachment character is needed for what follows: with none, indexOf would
        // give -1, and with two, the wrong one could be checked.
        ASSERT_EQ(s.count(QChar(0xFFFC)), 1);
        EXPECT_FALSE(s.contains(QChar(0x00AC))); // the stand-in byte is not text
        const int at = int(s.indexOf(QChar(0xFFFC)));
        const TextAttributes& attributes = text.attributesAt(at);
        // The attachment is read through the optional right below, so the test has to stop here if
        // it is missing.
        ASSERT_TRUE(attributes.attachment.has_value());
        EXPECT_EQ(attributes.attachment->fileName, QString::fromLatin1(c.name));
        EXPECT_EQ(attributes.attachment->width, c.width);
        EXPECT_EQ(attributes.attachment->height, c.height);
        EXPECT_TRUE(attributes.attachment->contents.isEmpty()); // plain RTF carries no files
        EXPECT_TRUE(s.left(at).endsWith(QString::fromUtf8(c.before)));
        // The neighbour must not carry the attachment. The character before is used because the
        // attachment can be the last one in the text; at index 0 there is none before it, so index
        // 1 is taken. For "A", attachment, "B" that means index 0.
        EXPECT_FALSE(text.attributesAt(at == 0 ? 1 : at - 1).attachment.has_value());
    }

    const AttributedText readme = readRtfFixture("attachment-nextgraphic-apple-readme-cocoartf905.rtf");
    const TextAttributes code = attributesOver(readme, QStringLiteral("DoFontPanelSelectionEvent()"));
    EXPECT_EQ(fontFamily(code), QStringLiteral("Monaco"));
    EXPECT_EQ(fontSize(code), 9.0);
    EXPECT_TRUE(readme.string().endsWith(QStringLiteral("Zapfino\nHoefler Text\nSkia (includes variation support)")));

    const AttributedText centred = readRtfFixture("attachment-nextgraphic-centered-links.rtf");
    EXPECT_EQ(attributesOver(centred, QStringLiteral("Shiny Frog")).link, QStringLiteral("http://www.shinyfrog.net/"));
    EXPECT_EQ(fontFamily(attributesOver(centred, QStringLiteral("Copyright 2008 Shiny Frog"))), QStringLiteral("Monaco"));

    const AttributedText end = readRtfFixture("attachment-nextgraphic-at-document-end.rtf");
    EXPECT_TRUE(end.string().contains(QStringLiteral("\u201CCrafting Custom Cocoa Views\u201D")));
    EXPECT_TRUE(isBold(attributesOver(end, QStringLiteral("PSTreeGraph - a tree graph view control"))));
    // Nothing follows the attachment here, not even a line break, so the end of the group must not
    // add a character.
    EXPECT_TRUE(end.string().endsWith(QChar(0xFFFC)));

    EXPECT_EQ(readRtfFixture("attachment-modern-txt-rtf-from-flat-rtfd.rtf").string(), QStringLiteral("A\uFFFCB"));
}

TEST(RtfGenuineSamples, KeyboardMaestroStyledText)
{
    const AttributedText pasted = readRtfFixture("html-paste-artifacts-txt-rtf-from-flat-rtfd.rtf");
    EXPECT_EQ(pasted.string(), QStringLiteral("ExampleRTFText1\n"));
    const TextAttributes times = pasted.attributesAt(0);
    // As read, the bold Times face keeps its name. Loading for display is what would turn it into
    // the system font.
    EXPECT_EQ(fontFamily(times), QStringLiteral("Times-Bold"));
    EXPECT_EQ(fontSize(times), 18.0);
    EXPECT_TRUE(isBold(times));

    const AttributedText comic = readRtfFixture("underline-large-font-txt-rtf-from-flat-rtfd.rtf");
    EXPECT_EQ(comic.string(), QStringLiteral("ExampleRTFText2"));
    EXPECT_EQ(fontFamily(comic.attributesAt(0)), QStringLiteral("ComicSansMS-Bold"));
    EXPECT_EQ(fontSize(comic.attributesAt(0)), 40.0);
    EXPECT_EQ(comic.attributesAt(0).underlineStyle, 1);
    // Text with the same attributes throughout must be held as one run, however the document
    // splits it.
    ASSERT_EQ(comic.runs().size(), 1u);
}

TEST(RtfGenuineSamples, FlatRtfdWithAttachment)
{
    const QByteArray data = richTextFixture(QStringLiteral("rtfd-text-with-png-attachment.flat-rtfd"));
    // readRtfd takes the whole container, so it can join the document's text with the files stored
    // beside it.
    const std::optional<AttributedText> text = readRtfd(data);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->string(), QStringLiteral("A\uFFFCB"));
    const TextAttributes& attributes = text->attributesAt(1);
    ASSERT_TRUE(attributes.attachment.has_value());
    EXPECT_EQ(attributes.attachment->fileName, QStringLiteral("pic.png"));
    // Unlike plain RTF, the container holds the file itself: the entry with the attachment's name
    // supplies its bytes.
    EXPECT_EQ(attributes.attachment->contents, QByteArray("PNGDATA"));
    // The plain text comes from the data and not from the text passed along with it. The
    // attachment character is left out, so three characters become "AB".
    EXPECT_EQ(plainText(data, QStringLiteral("stale")), QStringLiteral("AB"));
}

TEST(RtfGenuineSamples, FlatRtfdTimesBoldLoadsAsBoldSystemFont)
{
    const QByteArray data = richTextFixture(QStringLiteral("keyboard-maestro-styledtext-times-bold.flat-rtfd"));
    // The loading function used for RTF takes the flat RTFD container as well; the caller doesn't
    // name the format.
    const std::optional<AttributedText> loaded = attributedText(data);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->string(), QStringLiteral("ExampleRTFText1\n"));
    // value() throws when there is no font, which fails the test before any of its properties are
    // looked at.
    const TextFont font = loaded->attributesAt(0).font.value();
    EXPECT_TRUE(font.isSystemFont());
    // The bold was part of the face name that the system font replaces, so it has to survive as a
    // flag, along with the size of 18.
    EXPECT_TRUE(font.bold);
    EXPECT_FALSE(font.italic);
    EXPECT_EQ(font.pointSize, 18.0);
}

TEST(RtfGenuineSamples, SerializedFolderTreeWithSubFolderAndLink)
{
    const QByteArray data = richTextFixture(QStringLiteral("filewrapper-tree-nested-folder-and-symlink.flat-rtfd"));
    const auto entries = parseFlatRtfd(data);
    ASSERT_TRUE(entries.has_value());
    QStringList names;
    for (const FlatRtfdEntry& entry : *entries)
        names << entry.name;
    // The order of entries in the container isn't part of what is tested. After sorting, capitals
    // come before small letters, which puts TXT.rtf first.
    names.sort();
    // The extra parentheses keep the macro from taking the commas in the braces as separators
    // between its arguments.
    EXPECT_EQ(names, (QStringList{"TXT.rtf", "lnk", "pic.png", "sub"}));
    for (const FlatRtfdEntry& entry : *entries) {
        if (entry.name == QLatin1String("sub")) {
            // A folder has its content in children, which are entries of the same kind, so a tree
            // can be walked level by level.
            ASSERT_TRUE(entry.isFolder);
            ASSERT_EQ(entry.children.size(), 1u);
            EXPECT_EQ(entry.children[0].name, QStringLiteral("z"));
            EXPECT_EQ(entry.children[0].contents, QByteArray("Z"));
        } else if (entry.name == QLatin1String("lnk")) {
            // A link's contents are the path it points to. The path is kept as data and not
            // followed.
            EXPECT_EQ(entry.contents, QByteArray("/tmp/t"));
        } else if (entry.name == QLatin1String("pic.png")) {
            EXPECT_EQ(entry.contents, QByteArray("PNGDATA"));
        }
    }
    const std::optional<AttributedText> text = readRtfd(data);
    ASSERT_TRUE(text.has_value());
    // The folder also holds an image, a link and a sub-folder, but the text has no attachment
    // characters for them: what the document doesn't refer to isn't added.
    EXPECT_EQ(text->string(), QStringLiteral("hi"));
}

TEST(RtfGenuineSamples, LineSpacingAndTabStopsAreWrittenBack)
{
    // Saved again, a body names the line spacing and tab stops it was read with: a list's marker
    // keeps its gap, a paragraph its lines' height.
    const struct {
        const char* fixture;
        // RTF measures in twips, 20 to the point: \tx220 is a stop at 11 points and \sl280 a line
        // height of 14. With \slmult1 the number counts 240ths of a line instead, so \sl360 is 1.5
        // lines. A negative \sl sets an exact height, a positive one a minimum.
        const char* written;
    } cases[] = {
        {"alignment-links-japanese-supersub.rtf", "\\sl280\\slmult0"},
        {"list-disc-hyphen-nested.rtf", "\\pard\\tx220\\tx720\\tx1440"},
        {"list-disc-hyphen-nested.rtf", "\\pard\\tx940\\tx1440"},
        {"hyperlinks-with-and-without-scheme.rtf", "\\pard\\tx566\\tx1133\\tx1700"},
        {"libreoffice-saved-line-spacing-tabs.rtf", "\\sl360\\slmult1"},
        {"libreoffice-saved-line-spacing-tabs.rtf", "\\sl400\\slmult0"},
        {"libreoffice-saved-line-spacing-tabs.rtf", "\\sl-360\\slmult0"},
        {"libreoffice-saved-line-spacing-tabs.rtf", "\\pard\\tx567\\tqc\\tx2268\\tqr\\tx4535\\tqdec\\tx6236"},
    };
    // A fixture can be listed more than once, as its paragraphs have different settings; it is
    // then read and written anew for each row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::optional<AttributedText> read = readStoredRichText(richTextFixture(QString::fromLatin1(c.fixture)));
        ASSERT_TRUE(read.has_value());
        const std::optional<RtfWriteResult> saved = writeRtf(*read);
        ASSERT_TRUE(saved.has_value());
        // Looks for a piece of the output and leaves the rest open. The pieces that start with
        // \pard also require the stops to follow the paragraph reset directly, since stops written
        // before it would be cleared.
        EXPECT_TRUE(saved->rtf.contains(c.written)) << c.written;
    }
}

// Checks the values in the paragraph style itself, so that a wrong number can be traced to reading
// and not to writing.
TEST(RtfGenuineSamples, LineSpacingAndTabStopsAreHeldByTheBody)
{
    const AttributedText japanese = readRtfFixture("alignment-links-japanese-supersub.rtf");
    // The second value is the minimum line height: \sl280 divided by 20 gives 14. The first is a
    // multiple of the line, and the third a maximum, which stays 0 for a minimum alone.
    EXPECT_EQ(attributesOver(japanese, QStringLiteral("Contrary to popular belief")).paragraph.lineSpacing,
              (LineSpacing{0, 14, 0, 0}));
    EXPECT_TRUE(attributesOver(japanese, QStringLiteral("Ce")).paragraph.lineSpacing.isDefault());

    // The list's own stops, where the text system draws its marker and starts the item's text.
    const AttributedText list = readRtfFixture("list-disc-hyphen-nested.rtf");
    // The first two stops are \tx220 and \tx720 in points. The loop adds one at each half inch
    // from 72 to 432 points, which makes thirteen in ascending order, and the lists must match in
    // full.
    QList<TabStop> stops{{11, TabAlignment::left}, {36, TabAlignment::left}};
    for (int halfInch = 2; halfInch <= 12; ++halfInch)
        stops.append(TabStop{36.0 * halfInch, TabAlignment::left});
    EXPECT_EQ(attributesOver(list, QStringLiteral("one")).paragraph.tabStops, stops);
    // The nested level has its own first stop: 940 twips are 47 points.
    EXPECT_EQ(attributesOver(list, QStringLiteral("sub")).paragraph.tabStops.value(0), (TabStop{47, TabAlignment::left}));
    // The text system's own stops, every 28 points, are no stops of the paragraph's.
    EXPECT_TRUE(readRtfFixture("french-accents-and-arabic-unicode.rtf").attributesAt(0).paragraph.tabStops.isEmpty());

    const AttributedText saved = readRtfFixture("libreoffice-saved-line-spacing-tabs.rtf");
    // Multiples of a line are held as a factor, 360 / 240 = 1.5, with no heights set beside it.
    EXPECT_EQ(attributesOver(saved, QStringLiteral("One and a half")).paragraph.lineSpacing, (LineSpacing{1.5, 0, 0, 0}));
    EXPECT_EQ(attributesOver(saved, QStringLiteral("At least 20")).paragraph.lineSpacing, (LineSpacing{0, 20, 0, 0}));
    // An exact height is held as an equal minimum and maximum. That is what tells it from "at
    // least", where the maximum is 0.
    EXPECT_EQ(attributesOver(saved, QStringLiteral("Exactly 18")).paragraph.lineSpacing, (LineSpacing{0, 18, 18, 0}));
    // The alignment is written before the position it applies to, so each \tq word must affect one
    // stop and not the next. The positions are twips divided by 20: 567 gives 28.35 and 6236 gives
    // 311.8.
    EXPECT_EQ(attributesOver(saved, QStringLiteral("left")).paragraph.tabStops,
              (QList<TabStop>{{28.35, TabAlignment::left},
                              {113.4, TabAlignment::center},
                              {226.75, TabAlignment::right},
                              {311.8, TabAlignment::decimal}}));
    EXPECT_TRUE(attributesOver(saved, QStringLiteral("left")).paragraph.lineSpacing.isDefault());
}

TEST(RtfGenuineSamples, EverySampleSavedAgainReadsBackTheSame)
{
    // Every body of the fixtures, saved as the store saves it, reads back with the same text,
    // attributes and attachments, again after a second save.
    const QDir dir(QStringLiteral(PELLORA_FIXTURES_DIR "/richtext"));
    const QStringList names = dir.entryList({QStringLiteral("*.rtf"), QStringLiteral("*.flat-rtfd")}, QDir::Files);
    // Without a lower bound, a wrong path or an empty folder would let the loop run zero times and
    // the test pass.
    ASSERT_GE(names.size(), 25);
    int withLineSpacing = 0;
    int withTabStops = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<AttributedText> read = readStoredRichText(richTextFixture(name));
        ASSERT_TRUE(read.has_value());
        // Tells whether at least one run of the current sample has a paragraph that meets the
        // condition. It takes any callable, so both counters share it.
        const auto holds = [&](const auto& has) {
            return std::any_of(read->runs().begin(), read->runs().end(),
                               [&](const AttributedText::Run& run) { return has(run.attributes->paragraph); });
        };
        // The bool adds 0 or 1, so the counter grows by one for a sample, however many of its runs
        // have line spacing.
        withLineSpacing += holds([](const ParagraphStyle& p) { return !p.lineSpacing.isDefault(); });
        withTabStops += holds([](const ParagraphStyle& p) { return !p.tabStops.isEmpty(); });
        const NoteBodyEncoding saved = encodeNoteBody(*read);
        ASSERT_TRUE(saved.body.has_value());
        const std::optional<AttributedText> back = readStoredRichText(saved.body->richTextData);
        ASSERT_TRUE(back.has_value());
        // Compares the whole attributed text after one round trip through the store's encoding,
        // not just its characters.
        EXPECT_EQ(*back, *read);
        const NoteBodyEncoding savedAgain = encodeNoteBody(*back);
        ASSERT_TRUE(savedAgain.body.has_value());
        // Saves what was read back, to catch changes that appear only when the store's own output
        // is the input. Both sides are optionals, so a failed read differs from back, which has a
        // value here.
        EXPECT_EQ(readStoredRichText(savedAgain.body->richTextData), back);
    }
    // Line spacing and tab stops are part of what is compared: the samples that have them.
    EXPECT_GE(withLineSpacing, 3);
    EXPECT_GE(withTabStops, 5);
}
