// RTF in the forms other writers use (tests/fixtures/richtext/libreoffice-*.rtf: written by hand in
// the form LibreOffice 7.4 writes, or saved by it, libreoffice-saved-*; see
// SOURCES-libreoffice-form.md), and what our own RTF must give every reader: paragraph settings,
// raised text, paragraph ends and the size and weight of complex-script text.
#include "richtext/document/RtfReader.h"
#include "richtext/document/RtfWriter.h"
#include "store/body/NoteBody.h"

#include "BodyTestSupport.h"

#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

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

TextAttributes inFont(double size, bool bold = false, bool italic = false)
{
    TextAttributes attributes;
    attributes.font = TextFont::system(size, bold, italic);
    return attributes;
}

TextAttributes bodyAttributesIn(const QString& family)
{
    TextAttributes attributes;
    attributes.font = TextFont{family, 15, false, false};
    return attributes;
}

QStringList markersOf(const AttributedText& text, const QString& needle)
{
    QStringList markers;
    for (const TextList& list : attributesOver(text, needle).paragraph.textLists)
        markers.append(list.markerFormat);
    return markers;
}

struct WeightAndSizeCase {
    const char* name;
    const char* rtf;
    const char* needle;
    bool bold;
    double size;
};

// Reads each case's RTF and looks at the weight and size of its needle.
void expectWeightAndSize(std::initializer_list<WeightAndSizeCase> cases)
{
    for (const WeightAndSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReadResult result = readRtf(c.rtf);
        ASSERT_TRUE(result.text.has_value());
        const TextAttributes attributes = attributesOver(*result.text, QString::fromUtf8(c.needle));
        ASSERT_TRUE(attributes.font.has_value());
        EXPECT_EQ(attributes.font->bold, c.bold);
        EXPECT_EQ(attributes.font->pointSize, c.size);
    }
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

TEST(RtfOtherWriters, ParagraphEndsAreWrittenAsParagraphEndsAndReadBackAsTheyWere)
{
    const AttributedText text(QStringLiteral("a\rb\u2029c\u0085d\r\ne\nf"));
    const std::optional<RtfWriteResult> written = writeRtf(text);
    ASSERT_TRUE(written.has_value());
    // Other readers see five paragraph ends, each its own paragraph (no character of it in the text).
    EXPECT_EQ(written->rtf.count("\\\n"), 5);
    QByteArray withoutOwnGroups = written->rtf;
    for (qsizetype at; (at = withoutOwnGroups.indexOf("{\\*\\pelloraparend")) >= 0;)
        withoutOwnGroups.remove(at, withoutOwnGroups.indexOf('}', at) - at + 1);
    EXPECT_FALSE(withoutOwnGroups.contains("\\u13"));
    EXPECT_FALSE(withoutOwnGroups.contains("\\u8233"));
    EXPECT_FALSE(withoutOwnGroups.contains("\\u133"));
    EXPECT_EQ(readRtf(withoutOwnGroups).text->string(), QStringLiteral("a\nb\nc\nd\ne\nf"));
    // We read back each paragraph end's own character.
    EXPECT_EQ(readRtf(written->rtf).text->string(), text.string());

    // A CR LF whose halves have different formats is still one paragraph end.
    AttributedText split(QStringLiteral("bold\r"), inFont(12, true));
    split.append(QStringLiteral("\nplain"), inFont(12));
    EXPECT_EQ(writtenAndReadBack(split).string(), split.string());

    // The group names the paragraph end that follows it, and nothing else.
    const struct {
        const char* rtf;
        QString text;
    } cases[] = {
        {"{\\rtf1 a{\\*\\pelloraparend\\uc0\\u13 }\\par b}", QStringLiteral("a\rb")},
        {"{\\rtf1 a{\\*\\pelloraparend\\uc0\\u13 }b\\par c}", QStringLiteral("ab\nc")},
        {"{\\rtf1 a{\\*\\pelloraparend x}\\par b}", QStringLiteral("a\nb")},
        {"{\\rtf1 a{\\*\\pelloraparend\\uc0\\u10\\u13 }\\par b}", QStringLiteral("a\nb")},
        {"{\\rtf1 a{\\*\\pelloraparend\\uc0\\u8233 }\\cell b\\par c}", QStringLiteral("a\nb\nc")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readRtf(c.rtf).text->string(), c.text) << c.rtf;
}

TEST(RtfOtherWriters, PicturesSavedByLibreOfficeAsShapesOrInline)
{
    const struct {
        const char* fixture;
        QString text;
        const char* fileName;
        const char* format;
    } cases[] = {
        {"libreoffice-saved-picture-png-anchored.rtf", QStringLiteral("\uFFFCBefore after\nNext line\n"), "image.png", "PNG"},
        {"libreoffice-saved-picture-jpeg-anchored.rtf", QStringLiteral("Before \uFFFCafter\nNext line\n"), "image.jpg", "JPEG"},
        {"libreoffice-saved-picture-png-inline.rtf", QStringLiteral("Before \uFFFCafter\nNext line\n"), "image.png", "PNG"},
        {"libreoffice-saved-picture-jpeg-inline.rtf", QStringLiteral("Before \uFFFCafter\nNext line\n"), "image.jpg", "JPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const AttributedText text = readRtfFixture(c.fixture);
        EXPECT_EQ(text.string(), c.text);
        const TextAttributes picture = text.attributesAt(int(text.string().indexOf(QChar(0xFFFC))));
        ASSERT_TRUE(picture.attachment.has_value());
        EXPECT_EQ(picture.attachment->fileName, QLatin1String(c.fileName));
        const QImage image = QImage::fromData(picture.attachment->contents, c.format);
        EXPECT_EQ(image.size(), QSize(8, 6)) << "the whole picture, decodable";
        // 2 cm by 1.5 cm, as the document shows it.
        EXPECT_NEAR(picture.attachment->width, 56.7, 0.05);
        EXPECT_NEAR(picture.attachment->height, 42.45, 0.05);

        // Loaded as a note body, the picture is there too.
        const std::optional<AttributedText> body = attributedText(richTextFixture(QString::fromLatin1(c.fixture)));
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(body->string().count(QChar(0xFFFC)), 1);
    }
}

TEST(RtfOtherWriters, OnlyTheShapesPictureIsRead)
{
    const QByteArray pib = "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + tinyPng.toHex() + "}}}";
    const QByteArray fill = "{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip " + tinyPng.toHex() + "}}}";
    const struct {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"picture shape", "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 75}}" + pib + "}}b}", QStringLiteral("a\uFFFCb")},
        {"its stand-in is not read too",
         "{\\rtf1 a{\\shp{\\*\\shpinst" + pib + "}{\\shprslt{\\pict\\pngblip " + tinyPng.toHex() + "}\\par}}b}",
         QStringLiteral("a\uFFFCb")},
        {"a fill picture is no picture of the text", "{\\rtf1 a{\\shp{\\*\\shpinst" + fill + "}}b}", QStringLiteral("ab")},
        {"text box text and property values are not body text",
         "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn wzName}{\\sv Frame}}{\\shptxt boxed}}}b}", QStringLiteral("ab")},
        {"a shape outside the text", "{\\rtf1 {\\header{\\shp{\\*\\shpinst" + pib + "}}}ab}", QStringLiteral("ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReadResult result = readRtf(c.rtf);
        ASSERT_TRUE(result.text.has_value());
        EXPECT_EQ(result.text->string(), c.text);
        if (c.text.contains(QChar(0xFFFC))) {
            const std::optional<TextAttachment> picture = result.text->attributesAt(1).attachment;
            ASSERT_TRUE(picture.has_value());
            EXPECT_EQ(picture->contents, tinyPng);
        }
    }
}

TEST(RtfOtherWriters, SpacesInsideARightToLeftRunTakeItsSizeAndWeight)
{
    // Saved by LibreOffice: Arabic and Hebrew words, bold at 18 points, given only as associated
    // properties; the spaces between the words are inside the run.
    const AttributedText saved = readRtfFixture("libreoffice-saved-rtl-bold-run.rtf");
    const QString words = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                                         "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    EXPECT_EQ(saved.string(), QStringLiteral("Plain ") + words + QStringLiteral(" end\n"));
    const TextAttributes run = attributesOver(saved, words);
    ASSERT_TRUE(run.font.has_value());
    EXPECT_TRUE(run.font->bold);
    EXPECT_EQ(run.font->pointSize, 18.0);
    EXPECT_FALSE(attributesOver(saved, QStringLiteral(" end")).font->bold);

    // Characters of no script go with the text they stand in: the text before them, or at the
    // start of a right-to-left paragraph the text after them; Latin text keeps the Latin properties.
    expectWeightAndSize({
        {"space between words", "{\\rtf1 \\rtlch\\afs36\\ab \\u1605\\'3f \\u1605\\'3f}", "\u0645 \u0645", true, 18},
        // A left-to-right paragraph opens in the Latin script; a right-to-left one in the Arabic.
        {"space and digits first", "{\\rtf1 \\rtlch\\afs36\\ab  12 \\u1605\\'3f}", " 12 ", false, 12},
        {"space and digits first, right to left", "{\\rtf1 \\rtlpar\\rtlch\\afs36\\ab  12 \\u1605\\'3f}", " 12 \u0645",
         true, 18},
        {"punctuation at the end", "{\\rtf1 \\rtlch\\afs36\\ab \\u1605\\'3f!?}", "\u0645!?", true, 18},
        {"space before Latin words", "{\\rtf1 \\rtlch\\afs36\\ab  abc}", " abc", false, 12},
        {"space after Latin words", "{\\rtf1 \\rtlch\\afs36\\ab abc{ }}", "abc ", false, 12},
        {"left-to-right run", "{\\rtf1 \\ltrch\\afs36\\ab \\u1605\\'3f \\u1605\\'3f}", "\u0645 \u0645", false, 12},
    });
}

TEST(RtfOtherWriters, ComplexScriptRunsCarryTheirOwnSizeAndWeight)
{
    // Other readers size and weigh Arabic, Hebrew, Indic and Thai text by \afs and \ab alone, and
    // take those only after \rtlch.
    const struct {
        const char* script;
        QString text;
        bool complex;
    } cases[] = {
        {"Arabic", QStringLiteral("\u0645\u0631\u062D\u0628\u0627"), true},
        {"Hebrew", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), true},
        {"Devanagari", QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947"), true},
        {"Thai", QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"), true},
        {"Latin with Arabic", QStringLiteral("ok \u0645"), true},
        {"Latin", QStringLiteral("Hello"), false},
        {"Cyrillic", QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442"), false},
        {"Japanese", QStringLiteral("\u65E5\u672C"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        AttributedText text(QStringLiteral("x "), inFont(12));
        text.append(c.text, inFont(15, true, true));
        text.append(QStringLiteral(" y"), inFont(12));
        const std::optional<RtfWriteResult> written = writeRtf(text);
        ASSERT_TRUE(written.has_value());
        const QByteArray& rtf = written->rtf;
        EXPECT_TRUE(rtf.contains("\\b\\i\\fs30"));
        // After \rtlch: other readers take \ab \ai \afs after \ltrch as \b \i \fs.
        EXPECT_EQ(rtf.contains("\\rtlch\\ab\\ai\\afs30\\ltrch\\b\\i\\fs30"), c.complex);
        EXPECT_EQ(rtf.contains("\\rtlch"), c.complex);
        // The space opening the plain text after it is laid out with the letter before it, so that
        // text gives the associated properties its own values; after other scripts none are written.
        EXPECT_EQ(rtf.contains("\\rtlch\\ab0\\ai0\\afs24\\ltrch"), c.complex);
        const AttributedText back = readRtf(rtf).text.value_or(AttributedText());
        EXPECT_EQ(back, text);
    }

    // A complex-script run after another sets what changed.
    AttributedText two(QStringLiteral("\u0645\u0631\u062D\u0628\u0627 "), inFont(15, true));
    two.append(QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), inFont(12));
    const std::optional<RtfWriteResult> written = writeRtf(two);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->rtf.contains("\\rtlch\\ab\\afs30\\ltrch\\b\\fs30"));
    EXPECT_TRUE(written->rtf.contains("\\rtlch\\ab0\\afs24\\ltrch\\b0\\fs24"));
    EXPECT_EQ(writtenAndReadBack(two), two);
}

TEST(RtfOtherWriters, DigitsAndPunctuationBesideComplexScriptKeepTheirOwnSizeAndWeight)
{
    // Other readers lay out characters of no script of their own (spaces, digits, punctuation) in
    // the script of the nearest letter before them in the paragraph, or at its start of the nearest
    // one after: beside Arabic they take \ab and \afs, so those must be the run's own.
    const QString arabic = QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627");
    struct Piece {
        QString text;
        TextAttributes attributes;
    };
    const struct {
        const char* name;
        std::vector<Piece> pieces;
        const char* needle; // the run whose associated weight and size are looked at
        std::optional<std::pair<bool, int>> associated; // \ab and \afs in effect there; nothing: none written
    } cases[] = {
        {"digits after a bold Arabic word", {{arabic, inFont(24, true)}, {" 2024 ok", inFont(12)}}, " 2024 ok",
         std::pair(false, 24)},
        {"digits between Latin and Arabic",
         {{"ok ", inFont(12)}, {arabic, inFont(24, true)}, {" 77 !!", inFont(12)}}, " 77 !!", std::pair(false, 24)},
        {"bold digits between plain Arabic words",
         {{arabic + " ", inFont(12)}, {"88", inFont(24, true)}, {" " + arabic, inFont(12)}}, "88", std::pair(true, 48)},
        {"digits opening a paragraph of Arabic", {{"12 ", inFont(24, true)}, {arabic, inFont(12)}}, "12 ",
         std::pair(true, 48)},
        {"digits beside Latin words", {{"x", inFont(12)}, {"99", inFont(24, true)}, {" y", inFont(12)}}, "99", std::nullopt},
        {"digits opening the paragraph after Arabic",
         {{arabic + "\n", inFont(24, true)}, {"4321", inFont(12)}, {" ok", inFont(12, false, true)}}, "4321",
         std::pair(true, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedText text;
        for (const Piece& piece : c.pieces)
            text.append(piece.text, piece.attributes);
        const std::optional<RtfWriteResult> written = writeRtf(text);
        ASSERT_TRUE(written.has_value());
        const QString before = QString::fromLatin1(written->rtf.left(written->rtf.indexOf(c.needle)));
        const QRegularExpressionMatch bold =
            QRegularExpression(QStringLiteral(R"(.*\\ab(0?)(?![0-9]))"), QRegularExpression::DotMatchesEverythingOption)
                .match(before);
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral(R"(.*\\afs([0-9]+))"), QRegularExpression::DotMatchesEverythingOption)
                .match(before);
        if (c.associated) {
            ASSERT_TRUE(bold.hasMatch() && size.hasMatch());
            EXPECT_EQ(bold.captured(1).isEmpty(), c.associated->first);
            EXPECT_EQ(size.captured(1).toInt(), c.associated->second);
        } else {
            EXPECT_FALSE(written->rtf.contains("\\rtlch"));
        }
        EXPECT_EQ(readRtf(written->rtf).text.value_or(AttributedText()), text);
    }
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

TEST(RtfOtherWriters, PicturesTakeTheSizeTheDocumentShowsThemAt)
{
    // Saved by LibreOffice: a half-centimetre picture of a 16-inch image, whose shape's picture is
    // scaled to 1 per cent of its goal, and a turned picture read back from a Word document, a
    // drawing shape whose picture gives no size at all. Each fills its shape's box.
    const struct {
        const char* fixture;
        double width;
        double height;
    } saved[] = {
        {"libreoffice-saved-picture-small-of-large.rtf", 14.15, 10.65},
        {"libreoffice-saved-docx-picture-turned.rtf", 56.65, 42.45},
    };
    for (const auto& c : saved) {
        SCOPED_TRACE(c.fixture);
        const AttributedText text = readRtfFixture(c.fixture);
        ASSERT_EQ(text.string().count(QChar(0xFFFC)), 1);
        const std::optional<TextAttachment> picture = text.attributesAt(int(text.string().indexOf(QChar(0xFFFC)))).attachment;
        ASSERT_TRUE(picture.has_value());
        EXPECT_FALSE(QImage::fromData(picture->contents).isNull());
        EXPECT_DOUBLE_EQ(picture->width, c.width);
        EXPECT_DOUBLE_EQ(picture->height, c.height);
    }

    // The arithmetic: a shape's box wins; otherwise the goal (twips) times the scale (per cent);
    // a side without a goal keeps the picture's proportions; without any goal, the picture's
    // pixels at 96 per inch. Sizes are whole twips, as RTF keeps them.
    const QByteArray png = tinyPng.toHex();
    const auto inShape = [&](const char* box, const char* picture) {
        return "{\\rtf1 a{\\shp{\\*\\shpinst" + QByteArray(box) + "{\\sp{\\sn pib}{\\sv {\\pict" + picture + "\\pngblip " + png
               + "}}}}}b}";
    };
    const auto inText = [&](const char* picture) { return "{\\rtf1 a{\\pict" + QByteArray(picture) + "\\pngblip " + png + "}b}"; };
    const struct {
        const char* name;
        QByteArray rtf;
        double width;
        double height;
    } cases[] = {
        {"goal", inText("\\picw2\\pich1\\picwgoal600\\pichgoal300"), 30, 15},
        {"goal and scale", inText("\\picscalex50\\picscaley200\\picw2\\pich1\\picwgoal600\\pichgoal300"), 15, 30},
        {"one per cent of a large goal", inText("\\picscalex1\\picscaley1\\picwgoal23040\\pichgoal17280"), 11.5, 8.65},
        {"a scale that leaves part of a twip", inText("\\picscalex945\\picscaley944\\picwgoal120\\pichgoal90"), 56.7, 42.5},
        {"pixels only", inText("\\picw40\\pich20"), 30, 15},
        {"pixels and scale", inText("\\picscalex200\\picscaley50\\picw40\\pich20"), 60, 7.5},
        {"width goal only", inText("\\picw40\\pich20\\picwgoal1200"), 60, 30},
        {"height goal only", inText("\\picw40\\pich20\\pichgoal1200"), 120, 60},
        {"nothing given", inText(""), 0, 0},
        {"shape box over goal and scale", inShape("\\shpleft100\\shpright383\\shptop0\\shpbottom213",
                                                  "\\picscalex1\\picscaley1\\picw1536\\pich1152\\picwgoal23040\\pichgoal17280"),
         14.15, 10.65},
        {"shape box, picture without a size", inShape("\\shptop10\\shpbottom310\\shpleft0\\shpright400", "\\picw0\\pich0"), 20, 15},
        {"shape without a box", inShape("", "\\picw2\\pich1\\picwgoal600\\pichgoal300"), 30, 15},
        {"shape with an empty box", inShape("\\shpleft5\\shpright5\\shptop0\\shpbottom100", "\\picscalex50\\picscaley50\\picwgoal600\\pichgoal300"),
         15, 7.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReadResult result = readRtf(c.rtf);
        ASSERT_TRUE(result.text.has_value());
        ASSERT_EQ(result.text->string(), QStringLiteral("a\uFFFCb"));
        const std::optional<TextAttachment> picture = result.text->attributesAt(1).attachment;
        ASSERT_TRUE(picture.has_value());
        EXPECT_DOUBLE_EQ(picture->width, c.width);
        EXPECT_DOUBLE_EQ(picture->height, c.height);
    }
}

TEST(RtfOtherWriters, DigitsBesideComplexScriptTakeItsAssociatedProperties)
{
    // Saved by LibreOffice: "2024" after an Arabic word, and "12 … 34" around one, in runs made
    // bold at 18 points for complex scripts only ({\rtlch\afs36\ab \ltrch\loch 2024}). Laid out as
    // the Arabic before them, "2024" and "34" are bold at 18 points; the Latin word after them is
    // not, nor is "12 ", which opens a left-to-right paragraph and so is laid out as Latin text.
    const AttributedText saved = readRtfFixture("libreoffice-saved-complex-script-digits.rtf");
    const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627");
    EXPECT_EQ(saved.string(), arabic + QStringLiteral(" 2024 end\n12 ") + arabic + QStringLiteral(" 34\n"));
    const TextAttributes opening = attributesOver(saved, QStringLiteral("12 "));
    EXPECT_FALSE(opening.font->bold);
    EXPECT_EQ(opening.font->pointSize, 12.0);
    for (const QString& needle : {QStringLiteral("2024"), arabic + QStringLiteral(" 34")}) {
        SCOPED_TRACE(needle.toStdString());
        const TextAttributes attributes = attributesOver(saved, needle);
        ASSERT_TRUE(attributes.font.has_value());
        EXPECT_TRUE(attributes.font->bold);
        EXPECT_EQ(attributes.font->pointSize, 18.0);
    }
    const TextAttributes end = attributesOver(saved, QStringLiteral("end"));
    EXPECT_FALSE(end.font->bold);
    EXPECT_EQ(end.font->pointSize, 12.0);

    // Associated properties set after \rtlch hold after \ltrch; each character takes those of the
    // script it is laid out in. East Asian text takes those set after \dbch, Latin text its own.
    expectWeightAndSize({
        {"digits after Arabic", "{\\rtf1 \\u1605\\'3f {\\rtlch\\afs36\\ab \\ltrch\\loch 2024}}", "2024", true, 18},
        {"digits before Arabic", "{\\rtf1 {\\rtlch\\afs36\\ab \\ltrch\\loch 12 }\\u1605\\'3f}", "12 ", false, 12},
        {"digits before Arabic, right to left", "{\\rtf1 \\rtlpar{\\rtlch\\afs36\\ab \\ltrch\\loch 12 }\\u1605\\'3f}", "12 ",
         true, 18},
        {"digits after Latin", "{\\rtf1 abc {\\rtlch\\afs36\\ab \\ltrch\\loch 2024}}", "2024", false, 12},
        {"digits alone", "{\\rtf1 {\\rtlch\\afs36\\ab \\ltrch\\loch 2024}}", "2024", false, 12},
        {"digits after Arabic of the paragraph before", "{\\rtf1 \\u1605\\'3f\\par {\\rtlch\\afs36\\ab \\ltrch 7 x}}", "7 ",
         false, 12},
        {"Arabic after \\ltrch", "{\\rtf1 \\rtlch\\afs36\\ab \\ltrch\\loch \\u1605\\'3f}", "\u0645", true, 18},
        {"Latin beside it", "{\\rtf1 \\rtlch\\afs36\\ab \\ltrch\\loch \\u1605\\'3f abc}", "abc", false, 12},
        {"East Asian after \\dbch", "{\\rtf1 \\dbch\\afs40\\ab \\loch \\u26085\\'3f x}", "\u65E5", true, 20},
        {"East Asian does not take the complex-script ones", "{\\rtf1 \\rtlch\\afs36\\ab \\ltrch \\u26085\\'3f}", "\u65E5",
         false, 12},
        {"\\plain ends them", "{\\rtf1 \\rtlch\\afs36\\ab \\ltrch\\plain \\u1605\\'3f}", "\u0645", false, 12},
    });
}

TEST(RtfOtherWriters, FontNamesOutsideAsciiGoOutAndComeBack)
{
    // Read right from other writers (in their code page, or as \uN), a font's name is written so
    // that the body reads back in the same font: a save must not change the note's font.
    const struct {
        const char* name;
        QByteArray rtf;
        QString family;
    } cases[] = {
        {"Japanese in its code page", "{\\rtf1{\\fonttbl\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}\\f0 x}",
         QStringLiteral("\uFF2D\uFF33 \u660E\u671D")},
        {"Chinese as \\uN", "{\\rtf1{\\fonttbl\\f0\\fnil\\fcharset134 \\u24494?\\u36719?\\u38597?\\u40657?;}\\f0 x}",
         QStringLiteral("\u5FAE\u8F6F\u96C5\u9ED1")},
        {"accents in Windows-1252", "{\\rtf1{\\fonttbl\\f0\\fnil\\fcharset0 Caf\\'e9 Display;}\\f0 x}", QStringLiteral("Caf\u00E9 Display")},
        {"beyond the BMP", "{\\rtf1{\\fonttbl\\f0\\fnil \\u-10187?\\u-9216? Serif;}\\f0 x}", QStringLiteral("\U0001D400 Serif")},
        {"braces and a backslash", "{\\rtf1{\\fonttbl\\f0\\fnil A\\{1\\}\\\\B;}\\f0 x}", QStringLiteral("A{1}\\B")},
        {"ASCII", "{\\rtf1{\\fonttbl\\f0\\fnil Noto Sans CJK JP;}\\f0 x}", QStringLiteral("Noto Sans CJK JP")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReadResult read = readRtf(c.rtf);
        ASSERT_TRUE(read.text.has_value());
        ASSERT_TRUE(read.text->attributesAt(0).font.has_value());
        EXPECT_EQ(read.text->attributesAt(0).font->family, c.family);

        const std::optional<RtfWriteResult> written = writeRtf(*read.text);
        ASSERT_TRUE(written.has_value());
        EXPECT_TRUE(std::all_of(written->rtf.begin(), written->rtf.end(), [](char byte) { return byte > 0; }))
            << "RTF is seven-bit text";
        EXPECT_EQ(readRtf(written->rtf).text.value_or(AttributedText()), *read.text);

        // The app's own save and load keep the font too.
        AttributedText body(QStringLiteral("note"), bodyAttributesIn(c.family));
        const NoteBodyEncoding saved = encodeNoteBody(body);
        ASSERT_TRUE(saved.body.has_value());
        const std::optional<AttributedText> stored = readStoredRichText(saved.body->richTextData);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->attributesAt(0).font->family, c.family);
    }
}

TEST(RtfOtherWriters, EastAsianTextTakesItsSizeAndWeightAsOtherWritersShowIt)
{
    // Written by hand as LibreOffice writes it: an ideograph beyond the BMP as two \u words, and
    // punctuation, full-width digits and kana signs in groups of their own after a change of
    // weight, all sized only by East Asian associated properties (\dbch\afs40).
    const AttributedText text = readRtfFixture("libreoffice-east-asian-punctuation-and-ideographs.rtf");
    EXPECT_EQ(text.string(), QStringLiteral("\u65E5\U00020BB7\u65E5\n\u592A\u5B57\u3001\uFF11\uFF12\u30AB\u30FC\u301C\u30FB Latin\n"));
    const struct {
        QString needle;
        bool bold;
    } fixtureCases[] = {
        {QStringLiteral("\u65E5\U00020BB7\u65E5"), false},
        {QStringLiteral("\u592A\u5B57"), true},
        {QStringLiteral("\u3001\uFF11\uFF12"), false},
        {QStringLiteral("\u30AB"), true},
        {QStringLiteral("\u30FC\u301C\u30FB"), false},
    };
    for (const auto& c : fixtureCases) {
        SCOPED_TRACE(c.needle.toStdString());
        const TextAttributes attributes = attributesOver(text, c.needle);
        ASSERT_TRUE(attributes.font.has_value());
        EXPECT_EQ(attributes.font->pointSize, 20.0);
        EXPECT_EQ(attributes.font->bold, c.bold);
        EXPECT_EQ(attributes.font->family, QStringLiteral("Noto Sans CJK JP"));
    }
    EXPECT_EQ(attributesOver(text, QStringLiteral(" Latin")).font->pointSize, 12.0);

    expectWeightAndSize({
        {"a surrogate pair across \\uc", "{\\rtf1 {\\dbch\\afs40 \\u26085?\\uc0 \\u55362\\uc1 \\u57271?\\u26085?}}",
         "\u65E5\U00020BB7\u65E5", false, 20},
        {"a surrogate pair alone in its group", "{\\rtf1 {\\dbch\\afs40\\ab \\u-10174?\\u-8265?}}", "\U00020BB7", true, 20},
        {"punctuation after a change of weight", "{\\rtf1 {\\dbch\\afs40\\ab \\u22826?\\u23383?}{\\dbch\\afs40\\ab0 \\u12289?}}",
         "\u3001", false, 20},
        {"the ideographic space and full stop", "{\\rtf1 {\\dbch\\afs40 \\u12288?\\u12290?}}", "\u3000\u3002", false, 20},
        {"full-width digits and letters", "{\\rtf1 {\\dbch\\afs40 \\u65297?\\u65298?\\u65313?}}", "\uFF11\uFF12\uFF21", false, 20},
        {"long-vowel mark, wave dash, middle dot", "{\\rtf1 {\\dbch\\afs40 \\u12540?\\u12316?\\u12539?}}", "\u30FC\u301C\u30FB",
         false, 20},
        {"digits after East Asian letters", "{\\rtf1 {\\dbch\\afs40\\ab \\u26085?}{\\dbch\\afs40 2024!}}", "2024!", false, 20},
        {"digits after Latin letters", "{\\rtf1 abc{\\dbch\\afs40 2024}}", "2024", false, 12},
        {"a lone first half", "{\\rtf1 {\\dbch\\afs40 \\u26085?}\\u55362?x}", "x", false, 12},
    });
    // A first half with nothing after it, or something else, stays as it came.
    const QString aHigh = QStringLiteral("a") + QChar(0xD842);
    EXPECT_EQ(readRtf("{\\rtf1 a\\u55362?}").text->string(), aHigh);
    EXPECT_EQ(readRtf("{\\rtf1 a\\u55362?b}").text->string(), aHigh + u'b');
    EXPECT_EQ(readRtf("{\\rtf1 a\\u55362?{b}\\u57271?}").text->string(), aHigh + u'b' + QChar(0xDFB7));
}

TEST(RtfOtherWriters, DigitsOpeningAParagraphFollowItsDirection)
{
    // Written by hand as LibreOffice writes it: "12 " bold at 36 points for complex scripts only,
    // before an Arabic word, in a left-to-right paragraph and then in a right-to-left one. A
    // left-to-right paragraph opens in the Latin script, so there the digits keep the Latin size
    // and weight; in a right-to-left one they are laid out with the Arabic.
    const AttributedText text = readRtfFixture("libreoffice-rtl-paragraph-digits.rtf");
    const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627");
    EXPECT_EQ(text.string(), QStringLiteral("12 ") + arabic + QStringLiteral("\n12 ") + arabic + u'\n');
    const TextAttributes leftToRight = text.attributesAt(0);
    EXPECT_FALSE(leftToRight.font->bold);
    EXPECT_EQ(leftToRight.font->pointSize, 12.0);
    const TextAttributes rightToLeft = text.attributesAt(int(text.string().lastIndexOf(QStringLiteral("12 "))));
    EXPECT_TRUE(rightToLeft.font->bold);
    EXPECT_EQ(rightToLeft.font->pointSize, 36.0);

    expectWeightAndSize({
        {"left to right", "{\\rtf1 {\\rtlch\\afs72\\ab \\ltrch\\loch 12 }\\u1605\\'3f}", "12 ", false, 12},
        {"right to left", "{\\rtf1 \\rtlpar{\\rtlch\\afs72\\ab \\ltrch\\loch 12 }\\u1605\\'3f}", "12 ", true, 36},
        {"right to left, then \\pard", "{\\rtf1 \\rtlpar x\\par\\pard{\\rtlch\\afs72\\ab \\ltrch\\loch 12 }\\u1605\\'3f}", "12 ",
         false, 12},
        {"right to left before Latin", "{\\rtf1 \\rtlpar{\\rtlch\\afs72\\ab \\ltrch\\loch 12 }abc}", "12 ", false, 12},
        {"\\ltrpar", "{\\rtf1 \\rtlpar\\ltrpar{\\rtlch\\afs72\\ab \\ltrch\\loch 12 }\\u1605\\'3f}", "12 ", false, 12},
    });
}

TEST(RtfOtherWriters, NumberedLevelsKeepTheirFullStopThroughASave)
{
    // LibreOffice's "1." level (\leveltext \'02\'00.;) reads as the number alone, which the text
    // system draws with a full stop; written back, other readers are told "1." too.
    const AttributedText text = readRtfFixture("libreoffice-lists-marker-before-ls.rtf");
    ASSERT_EQ(markersOf(text, QStringLiteral("first")), QStringList{QStringLiteral("{decimal}")});
    const std::optional<RtfWriteResult> written = writeRtf(text);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->rtf.contains("\\'02\\'00.;}"));
    EXPECT_TRUE(written->rtf.contains("{\\listtext\t1.\t}"));
    EXPECT_TRUE(written->rtf.contains("{\\listtext\t2.\t}"));
    EXPECT_TRUE(written->rtf.contains("\\'02\\'00);}")) << "what surrounds a number stays as it is";
    EXPECT_FALSE(written->rtf.contains("\\'01\\'00;}"));

    // Read back, by a reader of \levelmarker or one of \leveltext alone, it is "1." again.
    const AttributedText again = readRtf(written->rtf).text.value_or(AttributedText());
    EXPECT_EQ(markersOf(again, QStringLiteral("first")), QStringList{QStringLiteral("{decimal}")});
    QByteArray withoutMarkers = written->rtf;
    for (qsizetype at; (at = withoutMarkers.indexOf("{\\*\\levelmarker")) >= 0;)
        withoutMarkers.remove(at, withoutMarkers.indexOf("}{\\leveltext", at) - at + 1);
    const std::optional<AttributedText> body = attributedText(withoutMarkers);
    ASSERT_TRUE(body.has_value());
    EXPECT_TRUE(body->string().contains(QStringLiteral("1. first\n2. second\n")));
    EXPECT_TRUE(body->string().contains(QStringLiteral("1) one\n2) two\n")));

    // Every numbering keyword alone is drawn with a full stop.
    TextAttributes roman;
    roman.paragraph.textLists = {TextList{QStringLiteral("{upper-roman}"), 3}};
    const std::optional<RtfWriteResult> romanWritten = writeRtf(AttributedText(QStringLiteral("item\n"), roman));
    ASSERT_TRUE(romanWritten.has_value());
    EXPECT_TRUE(romanWritten->rtf.contains("{\\listtext\tIII.\t}"));
}

TEST(RtfOtherWriters, LinkAddressesHoldingQuotesAreReadWhole)
{
    // Written by hand as LibreOffice writes a link of a Word document: the quotes inside the
    // address are not escaped, so it runs to the last quote before the switches or the end.
    const AttributedText text = readRtfFixture("libreoffice-hyperlink-quotes-in-address.rtf");
    EXPECT_EQ(text.string(), QStringLiteral("See the page and the search\n"));
    EXPECT_EQ(attributesOver(text, QStringLiteral("the page")).link, QStringLiteral("https://example.com/a?b=1&c=\"x\"#frag"));
    EXPECT_EQ(attributesOver(text, QStringLiteral("the search")).link, QStringLiteral("https://example.com/q?s=\"a b\""));

    const struct {
        const char* name;
        const char* instruction;
        QString link;
    } cases[] = {
        {"quotes inside", "HYPERLINK \"https://example.com/a?b=1&c=\"x\"#frag\"", QStringLiteral("https://example.com/a?b=1&c=\"x\"#frag")},
        {"trailing space", "HYPERLINK \"https://e.example/\"x\"\" ", QStringLiteral("https://e.example/\"x\"")},
        {"a switch after", "HYPERLINK \"https://e.example/\"x\"\" \\\\o \"tip\"", QStringLiteral("https://e.example/\"x\"")},
        {"a switch before", "HYPERLINK \\\\l \"anchor\"", QStringLiteral("anchor")},
        {"plain", "HYPERLINK \"https://e.example/p\"", QStringLiteral("https://e.example/p")},
        {"no closing quote", "HYPERLINK \"https://e.example/open", QStringLiteral("https://e.example/open")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray rtf = "{\\rtf1{\\field{\\*\\fldinst " + QByteArray(c.instruction) + "}{\\fldrslt x}}}";
        EXPECT_EQ(readRtf(rtf).text->attributesAt(0).link, c.link);
    }

    // Saved again, each address comes back whole; a quote before white space is written %22, so
    // that it cannot be taken for the address's end before a switch.
    EXPECT_EQ(writtenAndReadBack(text), text);
    for (const QString& link : {QStringLiteral("https://e.example/?q=\"a\"&r=\"\""), QStringLiteral("https://e.example/\"")}) {
        SCOPED_TRACE(link.toStdString());
        TextAttributes linked = inFont(12);
        linked.link = link;
        EXPECT_EQ(writtenAndReadBack(AttributedText(QStringLiteral("x"), linked)).attributesAt(0).link, link);
    }
    TextAttributes spaced = inFont(12);
    spaced.link = QStringLiteral("https://e.example/?q=\"a\" \\x");
    EXPECT_EQ(writtenAndReadBack(AttributedText(QStringLiteral("x"), spaced)).attributesAt(0).link,
              QStringLiteral("https://e.example/?q=\"a%22 \\x"));
}

TEST(RtfOtherWriters, RaisedTextEndsForEveryReader)
{
    // Some readers take \nosupersub for nothing, others \super0 for \super: our raised and lowered
    // runs are groups of their own, so their end is the group's.
    AttributedText text(QStringLiteral("E = mc"), inFont(12));
    TextAttributes raised = inFont(12);
    raised.superscript = 1;
    text.append(QStringLiteral("2"), raised);
    text.append(QStringLiteral(" and H"), inFont(12));
    TextAttributes lowered = inFont(12);
    lowered.superscript = -2;
    text.append(QStringLiteral("2"), lowered);
    text.append(QStringLiteral("O\n"), inFont(12));
    TextAttributes raisedBold = inFont(12, true);
    raisedBold.superscript = 1;
    text.append(QStringLiteral("x"), raisedBold);
    text.append(QStringLiteral("y"), raised);
    text.append(QStringLiteral(" end"), inFont(12));
    const std::optional<RtfWriteResult> written = writeRtf(text);
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(written->rtf.contains("nosupersub"));
    EXPECT_FALSE(written->rtf.contains("\\super0"));
    EXPECT_FALSE(written->rtf.contains("\\sub0"));
    EXPECT_EQ(readRtf(written->rtf).text.value_or(AttributedText()), text);

    // Read as a reader that knows only \super and \sub, and groups, the runs end where they did.
    QByteArray plainReader = written->rtf;
    plainReader.replace("\\nosupersub", "");
    const AttributedText back = readRtf(plainReader).text.value_or(AttributedText());
    EXPECT_EQ(attributesOver(back, QStringLiteral(" and H")).superscript, 0);
    EXPECT_EQ(attributesOver(back, QStringLiteral("O")).superscript, 0);
    EXPECT_EQ(attributesOver(back, QStringLiteral(" end")).superscript, 0);
    EXPECT_EQ(attributesOver(back, QStringLiteral(" end")).font->bold, false);

    // Our reader reads every form of the end.
    const struct {
        const char* form;
        const char* rtf;
    } forms[] = {
        {"\\nosupersub", "{\\rtf1 a\\super 2\\nosupersub b}"},
        {"\\super0", "{\\rtf1 a\\super 2\\super0 b}"},
        {"\\sub0", "{\\rtf1 a\\sub 2\\sub0 b}"},
        {"a group", "{\\rtf1 a{\\super 2}b}"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        const AttributedText read = readRtf(f.rtf).text.value_or(AttributedText());
        ASSERT_EQ(read.string(), QStringLiteral("a2b"));
        EXPECT_NE(read.attributesAt(1).superscript, 0);
        EXPECT_EQ(read.attributesAt(2).superscript, 0);
    }
}
