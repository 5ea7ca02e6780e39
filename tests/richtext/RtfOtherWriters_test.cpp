// RTF in the forms other writers use (tests/fixtures/richtext/libreoffice-*.rtf, written by hand
// in the form LibreOffice 7.4 writes; see SOURCES-libreoffice-form.md), and what our own RTF must
// give every reader: paragraph settings, raised text and paragraph ends.
#include "richtext/document/RtfReader.h"
#include "richtext/document/RtfWriter.h"
#include "store/body/NoteBody.h"

#include "BodyTestSupport.h"

#include <gtest/gtest.h>

using namespace pellora;
using pellora::test::attributesOver;
using pellora::test::readRtfFixture;
using pellora::test::richTextFixture;

namespace {

AttributedText writtenAndReadBack(const AttributedText& text)
{
    const std::optional<RtfWriteResult> written = writeRtf(text);
    EXPECT_TRUE(written.has_value());
    if (!written)
        return {};
    return readRtf(written->rtf).text.value_or(AttributedText());
}

QStringList markersOf(const AttributedText& text, const QString& needle)
{
    QStringList markers;
    for (const TextList& list : attributesOver(text, needle).paragraph.textLists)
        markers.append(list.markerFormat);
    return markers;
}

const QByteArray tinyPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf0004ff01070001ff"
    "e2239e59000000004945"
    "4e44ae426082");

} // namespace

TEST(RtfOtherWriters, ListMarkersBeforeTheListWordsAreNotText)
{
    // The drawn marker comes before \ilvl and \ls in each paragraph; the paragraph is a list item
    // all the same, and its markers, bullets of their own and number suffixes included, are kept.
    const AttributedText text = readRtfFixture("libreoffice-lists-marker-before-ls.rtf");
    EXPECT_EQ(text.string(), QStringLiteral("apple\npear\nseeds\nfirst\nsecond\nmilk\ndash\none\ntwo\nafter\n"));
    EXPECT_EQ(markersOf(text, QStringLiteral("apple")), QStringList{QStringLiteral("{disc}")});
    EXPECT_EQ(markersOf(text, QStringLiteral("seeds")), (QStringList{QStringLiteral("{disc}"), QStringLiteral("{circle}")}));
    EXPECT_EQ(markersOf(text, QStringLiteral("first")), QStringList{QStringLiteral("{decimal}")});
    EXPECT_EQ(markersOf(text, QStringLiteral("milk")), QStringList{QStringLiteral("\u2610")});
    EXPECT_EQ(markersOf(text, QStringLiteral("dash")), QStringList{QStringLiteral("\u2013")});
    EXPECT_EQ(markersOf(text, QStringLiteral("one")), QStringList{QStringLiteral("{decimal})")});
    EXPECT_TRUE(attributesOver(text, QStringLiteral("after")).paragraph.textLists.isEmpty());

    // Loaded as a body, as LibreOffice shows it: each list keeps its own marker.
    const std::optional<AttributedText> body = attributedText(richTextFixture(QStringLiteral("libreoffice-lists-marker-before-ls.rtf")));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->string(), QStringLiteral("\u2022 apple\n\u2022 pear\n\u2022 seeds\n1. first\n2. second\n\u2610 milk\n"
                                             "\u2013 dash\n1) one\n2) two\nafter\n"));
    // The custom markers go out and come back.
    const AttributedText again = writtenAndReadBack(text);
    EXPECT_EQ(again.string(), text.string());
    EXPECT_EQ(markersOf(again, QStringLiteral("milk")), QStringList{QStringLiteral("\u2610")});
    EXPECT_EQ(markersOf(again, QStringLiteral("one")), QStringList{QStringLiteral("{decimal})")});
}

TEST(RtfOtherWriters, ParagraphSettingsFieldsEastAsianTextAndPictures)
{
    const AttributedText text = readRtfFixture("libreoffice-paragraphs-field-cjk-picture.rtf");
    EXPECT_EQ(text.string(), QStringLiteral("Centred\nRight\nJustified with space after\nE = mc2 and H2O\n"
                                            "Link: https://x.example/\u041C\n\u65E5\u672C Latin\nPicture: \uFFFC end\n"));
    const ParagraphStyle centred = attributesOver(text, QStringLiteral("Centred")).paragraph;
    EXPECT_EQ(centred.alignment, TextAlignment::center);
    EXPECT_EQ(centred.paragraphSpacingBefore, 12.0);
    EXPECT_EQ(centred.paragraphSpacing, 6.0);
    EXPECT_EQ(attributesOver(text, QStringLiteral("Right")).paragraph.alignment, TextAlignment::right);
    const ParagraphStyle justified = attributesOver(text, QStringLiteral("Justified")).paragraph;
    EXPECT_EQ(justified.alignment, TextAlignment::justified);
    EXPECT_DOUBLE_EQ(justified.paragraphSpacing, 14.15);
    EXPECT_EQ(attributesOver(text, QStringLiteral("E = mc")).paragraph.alignment, TextAlignment::natural);

    const QString& s = text.string();
    EXPECT_EQ(text.attributesAt(int(s.indexOf(QStringLiteral("mc2"))) + 2).superscript, 1);
    EXPECT_EQ(text.attributesAt(int(s.indexOf(QStringLiteral("H2O"))) + 1).superscript, -1);
    EXPECT_EQ(attributesOver(text, QStringLiteral(" and H")).superscript, 0);

    // \u1052 in the field instruction skips its fallback "?" as it does in the text.
    EXPECT_EQ(attributesOver(text, QStringLiteral("https://x.example/\u041C")).link, QStringLiteral("https://x.example/\u041C"));

    // Size and weight given only as associated properties of double-byte text.
    const TextAttributes japanese = attributesOver(text, QStringLiteral("\u65E5\u672C"));
    ASSERT_TRUE(japanese.font.has_value());
    EXPECT_EQ(japanese.font->pointSize, 20.0);
    EXPECT_TRUE(japanese.font->bold);
    EXPECT_EQ(japanese.font->family, QStringLiteral("Noto Sans CJK SC"));
    const TextAttributes latin = attributesOver(text, QStringLiteral(" Latin"));
    EXPECT_EQ(latin.font->pointSize, 12.0);
    EXPECT_FALSE(latin.font->bold);
    EXPECT_EQ(latin.font->family, QStringLiteral("Liberation Serif"));

    // The PNG picture is an attachment; its metafile stand-in is not read as well.
    const TextAttributes picture = text.attributesAt(int(s.indexOf(QChar(0xFFFC))));
    ASSERT_TRUE(picture.attachment.has_value());
    EXPECT_EQ(picture.attachment->fileName, QStringLiteral("image.png"));
    EXPECT_EQ(picture.attachment->contents, tinyPng);
    EXPECT_EQ(picture.attachment->width, 1.5);
    EXPECT_EQ(picture.attachment->height, 0.75);
    EXPECT_EQ(s.count(QChar(0xFFFC)), 1);
}

TEST(RtfOtherWriters, EmbeddedPicturesOnlyOfImageFileKinds)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        std::optional<QByteArray> contents;
    };
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
    const Case cases[] = {
        {"hex PNG", "{\\rtf1 a{\\pict\\pngblip " + tinyPng.toHex() + "}b}", tinyPng},
        {"JPEG given as binary", "{\\rtf1 a{\\pict\\jpegblip\\bin" + QByteArray::number(jpeg.size()) + " " + jpeg + "}b}", jpeg},
        {"PNG word over other bytes", "{\\rtf1 a{\\pict\\pngblip 00112233}b}", std::nullopt},
        {"metafile", "{\\rtf1 a{\\pict\\wmetafile8 0100090000}b}", std::nullopt},
        {"picture outside the text", "{\\rtf1 {\\*\\unknown{\\pict\\pngblip " + tinyPng.toHex() + "}}ab}", std::nullopt},
        {"unfinished picture", "{\\rtf1 a{\\pict\\pngblip 89504e", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReadResult result = readRtf(c.rtf);
        ASSERT_TRUE(result.text.has_value());
        if (!c.contents) {
            EXPECT_FALSE(result.text->string().contains(QChar(0xFFFC)));
            continue;
        }
        EXPECT_EQ(result.text->string(), QStringLiteral("a\uFFFCb"));
        ASSERT_TRUE(result.text->attributesAt(1).attachment.has_value());
        EXPECT_EQ(result.text->attributesAt(1).attachment->contents, *c.contents);
    }
}

TEST(RtfOtherWriters, UnicodeFallbackIsSkippedInEveryDestination)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;
        QString link;
    };
    const Case cases[] = {
        {"field instruction", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"https://x.example/\\u1052\\'3f\"}{\\fldrslt x}}}",
         QStringLiteral("x"), QStringLiteral("https://x.example/\u041C")},
        {"\\uc2 in a field instruction", "{\\rtf1{\\field{\\*\\fldinst\\uc2 HYPERLINK \"y/\\u1052 ab\"}{\\fldrslt x}}}",
         QStringLiteral("x"), QStringLiteral("y/\u041C")},
        {"\\uc0 keeps what follows", "{\\rtf1{\\field{\\*\\fldinst\\uc0 HYPERLINK \"y/\\u1052 ab\"}{\\fldrslt x}}}",
         QStringLiteral("x"), QStringLiteral("y/\u041Cab")},
        {"font name", "{\\rtf1{\\fonttbl\\f0\\fnil Caf\\u233\\'3f;}\\f0 z}", QStringLiteral("z"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReadResult result = readRtf(c.rtf);
        ASSERT_TRUE(result.text.has_value());
        EXPECT_EQ(result.text->string(), c.text);
        EXPECT_EQ(result.text->attributesAt(0).link, c.link);
    }
    const RtfReadResult font = readRtf("{\\rtf1{\\fonttbl\\f0\\fnil Caf\\u233\\'3f;}\\f0 z}");
    EXPECT_EQ(font.text->attributesAt(0).font->family, QStringLiteral("Caf\u00E9"));
}

TEST(RtfOtherWriters, ParagraphEndsAreWrittenAsParagraphEnds)
{
    const AttributedText text(QStringLiteral("a\rb\u2029c\u0085d\r\ne\nf"));
    const std::optional<RtfWriteResult> written = writeRtf(text);
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(written->rtf.contains("\\u13 "));
    EXPECT_FALSE(written->rtf.contains("\\u8233"));
    EXPECT_FALSE(written->rtf.contains("\\u133"));
    EXPECT_EQ(written->rtf.count("\\\n"), 5);
    EXPECT_EQ(readRtf(written->rtf).text->string(), QStringLiteral("a\nb\nc\nd\ne\nf"));
}

TEST(RtfOtherWriters, ParagraphSettingsAndRaisedTextGoOutAndComeBack)
{
    AttributedText text;
    TextAttributes centred;
    centred.paragraph.alignment = TextAlignment::center;
    centred.paragraph.paragraphSpacingBefore = 6;
    centred.paragraph.paragraphSpacing = 12.5;
    text.append(QStringLiteral("Title\n"), centred);
    TextAttributes plain;
    plain.paragraph.alignment = TextAlignment::justified;
    text.append(QStringLiteral("x"), plain);
    TextAttributes raised = plain;
    raised.superscript = 2;
    text.append(QStringLiteral("2"), raised);
    TextAttributes lowered = plain;
    lowered.superscript = -1;
    lowered.baselineOffset = -1.5;
    text.append(QStringLiteral("i"), lowered);
    text.append(QStringLiteral(" end"), plain);

    const AttributedText back = writtenAndReadBack(text);
    ASSERT_EQ(back.string(), text.string());
    EXPECT_EQ(attributesOver(back, QStringLiteral("Title")).paragraph, centred.paragraph);
    EXPECT_EQ(back.attributesAt(6).paragraph.alignment, TextAlignment::justified);
    EXPECT_EQ(back.attributesAt(7).superscript, 2);
    EXPECT_EQ(back.attributesAt(8).superscript, -1);
    EXPECT_EQ(back.attributesAt(8).baselineOffset, -1.5);
    EXPECT_EQ(back.attributesAt(9).superscript, 0);
    EXPECT_EQ(back.attributesAt(9).baselineOffset, 0);
}

TEST(RtfOtherWriters, GenuineSampleKeepsAlignmentSpacingAndSuperscriptThroughASave)
{
    const AttributedText text = readRtfFixture("alignment-links-japanese-supersub.rtf");
    const auto check = [](const AttributedText& t) {
        EXPECT_EQ(attributesOver(t, QStringLiteral("Ce")).paragraph.alignment, TextAlignment::center);
        EXPECT_EQ(attributesOver(t, QStringLiteral("Ri")).paragraph.alignment, TextAlignment::right);
        const ParagraphStyle lorem = attributesOver(t, QStringLiteral("Contrary to popular belief")).paragraph;
        EXPECT_EQ(lorem.alignment, TextAlignment::justified);
        EXPECT_EQ(lorem.paragraphSpacing, 14.0);
        EXPECT_EQ(attributesOver(t, QStringLiteral("Super")).superscript, 2);
        EXPECT_EQ(attributesOver(t, QStringLiteral("Normal")).superscript, 0);
        EXPECT_EQ(attributesOver(t, QStringLiteral("Rais")).baselineOffset, 1.0);
        EXPECT_EQ(attributesOver(t, QStringLiteral("Lower")).baselineOffset, -1.0);
    };
    check(text);
    const AttributedText back = writtenAndReadBack(text);
    EXPECT_EQ(back.string(), text.string());
    check(back);
}
