/*
 * Checks that a note's body survives being written into a BodyTextDocument and read back, and that
 * edits made there read back as the matching body. writeBody turns attributed text into blocks and
 * formats, edits go through replaceBody, a cursor or the helper functions, and readBody turns the
 * document into attributed text again for comparison. The later tests hold DocumentParagraphs,
 * which reads again only what changed, to the same result as readBody. It can follow changes only
 * once the document has a layout, so the tests of partial reads call documentLayout() first.
 */
#include "EditTestSupport.h"
#include "../AttributeSetCount.h"

#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/DocumentParagraphs.h"
#include "richtext/editing/PastedContent.h"
#include "support/ImageBytes.h"

#include <QImage>
#include <QSet>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>

#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

QByteArray pngBytes(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return test::encodedImage(image);
}

// A body with every kind of content a note holds: markers, boxes, styles, sizes, links,
// colours, images, indents, unusual terminators and paragraph settings this editor does not
// know. Each paragraph (its terminator included) has one paragraph style.
AttributedText generatedBody(quint32 seed)
{
    // The same seed gives the same body, so a failing seed can be run again. Each draw moves the
    // ones after it, so a draw added or removed in the middle changes the rest of the body for a
    // given seed.
    QRandomGenerator random(seed);
    // The words include a character of two UTF-16 units, and U+2028, a line break that must not
    // end the paragraph.
    const QStringList words{QStringLiteral("plan"), QStringLiteral("café"), QStringLiteral("ünïcode"),
                            QStringLiteral("a\u2028b"), QStringLiteral("😀 emoji"), QStringLiteral("x")};
    // Listed three times, the plain LF has three chances in seven. The other terminators must be
    // read back as they were written and not turned into LF.
    const QStringList terminators{QStringLiteral("\n"), QStringLiteral("\n"), QStringLiteral("\n"),
                                  QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u2029"),
                                  QStringLiteral("\u0085")};
    AttributedText text;
    const int paragraphs = 1 + int(random.bounded(12));
    for (int p = 0; p < paragraphs; ++p) {
        ParagraphStyle paragraph;
        paragraph.headIndent = 24.0 * random.bounded(3);
        paragraph.firstLineHeadIndent = paragraph.headIndent + (random.bounded(4) == 0 ? 24 : 0);
        if (random.bounded(6) == 0)
            paragraph.textLists = {TextList{QStringLiteral("{disc}"), 1}};
        paragraph.alignment = TextAlignment(random.bounded(5));
        if (random.bounded(4) == 0) {
            paragraph.paragraphSpacing = 6;
            paragraph.paragraphSpacingBefore = 3;
        }
        // Drawn apart, so that the rest of each body stays as it was.
        QRandomGenerator spacing(seed * 31 + quint32(p));
        // The four numbers are a multiple, a minimum, a maximum and an extra distance. A block
        // format has one line height type with one value, so a mix such as 1.2 with limits of 10
        // and 30 can only come back if the bridge keeps the whole setting beside what it shows.
        if (spacing.bounded(5) == 0)
            paragraph.lineSpacing = QList<LineSpacing>{{1.5, 0, 0, 0}, {0, 14, 0, 2}, {0, 18, 18, 0}, {1.2, 10, 30, 0}}.at(spacing.bounded(4));
        if (spacing.bounded(5) == 0)
            paragraph.tabStops = {TabStop{11, TabAlignment::left}, TabStop{36.5, TabAlignment::decimal}};
        // Each call draws new character attributes but takes the paragraph style from the
        // enclosing paragraph, so runs in one paragraph can differ in font and colour and still
        // agree on the style.
        auto attributes = [&] {
            TextAttributes a;
            a.paragraph = paragraph;
            switch (random.bounded(5)) {
            case 0: break; // no font
            case 1: a.font = TextFont{QStringLiteral("Helvetica-Bold"), 12.5, true, false}; break;
            default:
                a.font = TextFont::system(QList<double>{15, 22, 18, 14.5}.at(random.bounded(4)), random.bounded(2) == 0,
                                          random.bounded(3) == 0);
            }
            // Some of these values have no counterpart in Qt's character formats, such as
            // underline style 9 or a superscript of 2, and must still come back unchanged.
            a.underlineStyle = QList<int>{0, 0, 1, 2, 9}.at(random.bounded(5));
            a.strikethroughStyle = QList<int>{0, 0, 1}.at(random.bounded(3));
            a.superscript = QList<int>{0, 0, 0, 1, -1, 2}.at(random.bounded(6));
            a.baselineOffset = random.bounded(8) == 0 ? 2.5 : 0;
            a.colorRole = ColorRole(random.bounded(4));
            if (a.colorRole == ColorRole::custom)
                a.color = QColor::fromRgb(int(random.bounded(256)), 40, 90);
            if (random.bounded(5) == 0)
                a.link = random.bounded(2) ? QStringLiteral("https://example.org/x") : QStringLiteral("pellora://note/N");
            return a;
        };
        const TextAttributes base = attributes();
        switch (random.bounded(5)) {
        case 0: text.append(QStringLiteral("• "), base); break;
        case 1: text.append(QString::number(random.bounded(1, 20)) + QStringLiteral(". "), base); break;
        // Only the box character carries the checkbox; the space after it has the plain base
        // attributes. The id is made of the seed and the paragraph number, so no two boxes in a
        // body share one.
        case 2: {
            TextAttributes box = base;
            box.checkboxID = QStringLiteral("BOX-%1-%2").arg(seed).arg(p);
            box.checkboxState = random.bounded(2) == 0;
            text.append(box.checkboxState == true ? QStringLiteral("☑") : QStringLiteral("☐"), box);
            text.append(QStringLiteral(" "), base);
            break;
        }
        default: break;
        }
        // A lone CR before an empty paragraph would read as one CR LF terminator.
        const bool afterCarriageReturn = text.string().endsWith(u'\r');
        // The marker has been added by now, so a paragraph that has one no longer ends in CR and
        // needs no extra piece. Otherwise the extra one makes 1 to 4 pieces, which keeps text
        // between the CR and a LF that may end this paragraph.
        const int pieces = int(random.bounded(4)) + (afterCarriageReturn ? 1 : 0);
        for (int i = 0; i < pieces; ++i) {
            if (random.bounded(6) == 0 && !(afterCarriageReturn && i == 0)) {
                TextAttributes image = attributes();
                // Width and height are drawn apart, so one can be zero while the other is not. 40
                // and 30 also differ from the picture's 4 to 11 by 3 pixels, so a size taken from
                // the pixels instead would show up as a difference.
                image.attachment = TextAttachment{QStringLiteral("image.png"), pngBytes(4 + int(random.bounded(8)), 3, 0xff336699),
                                                  random.bounded(2) ? 0.0 : 40.0, random.bounded(2) ? 0.0 : 30.0};
                text.append(QString(QChar(0xFFFC)), image);
            } else {
                text.append(words.at(random.bounded(words.size())) + QStringLiteral(" "), attributes());
            }
        }
        // Paragraphs before the last need a terminator to be paragraphs at all; the last gets one
        // about one time in three, so that bodies can end either way.
        if (p + 1 < paragraphs || random.bounded(3) == 0)
            text.append(terminators.at(random.bounded(terminators.size())), base);
    }
    return text;
}

AttributedText throughDocument(const AttributedText& text, double lineSpacing = 0)
{
    BodyTextDocument document;
    BridgeOptions options;
    options.lineSpacingFactor = lineSpacing;
    writeBody(document, text, options);
    return readBody(document);
}

} // namespace

TEST(DocumentBridge, ARoundTripGivesBackTheSameBody)
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const AttributedText body = generatedBody(seed);
        // Every third seed is written with extra line spacing for reading. That belongs to the
        // display alone, so the body must come back without it.
        const AttributedText back = throughDocument(body, seed % 3 == 0 ? 0.3 : 0);
        ASSERT_EQ(back.string(), body.string()) << "seed " << seed;
        ASSERT_EQ(back, body) << "seed " << seed << ": " << test::firstDifference(back, body);
    }
    EXPECT_EQ(throughDocument(AttributedText()), AttributedText());
}

TEST(DocumentBridge, RunsWithEqualAttributesShareOneFormat)
{
    // Thousands of runs over a few attribute sets, as a formatted note has: a bold word, an
    // italic one, a coloured one and links to two notes in every line, an image between two lines
    // (an image shares the text's other attributes but not its format).
    const TextAttributes plain = test::withFont({}, 15);
    TextAttributes bold = plain;
    bold.font->bold = true;
    TextAttributes italic = plain;
    italic.font->italic = true;
    TextAttributes coloured = plain;
    coloured.colorRole = ColorRole::custom;
    coloured.color = QColor(200, 40, 40);
    TextAttributes firstLink = plain;
    firstLink.colorRole = ColorRole::link;
    firstLink.link = QStringLiteral("pellora://note/first");
    TextAttributes secondLink = firstLink;
    secondLink.link = QStringLiteral("pellora://note/second");
    TextAttributes image = plain;
    image.attachment = TextAttachment{QStringLiteral("image.png"), pngBytes(6, 4, 0xff336699), 6, 4};
    AttributedText body;
    // Each line appends seven runs. The newline and the next line's opening words have equal
    // attributes, but even if they join, 6 × 1500 = 9000 runs remain, above the 8000 asked for
    // below.
    for (int line = 0; line < 1500; ++line) {
        body.append(QStringLiteral("Line %1: the ").arg(line), plain);
        body.append(QStringLiteral("quick"), bold);
        body.append(QStringLiteral(" brown fox "), italic);
        body.append(QStringLiteral("jumps"), coloured);
        body.append(QStringLiteral(" to "), plain);
        body.append(QStringLiteral("one note"), line % 2 == 0 ? firstLink : secondLink);
        body.append(QStringLiteral("\n"), plain);
        if (line == 750) {
            body.append(QString(QChar(0xFFFC)), image);
            body.append(QStringLiteral("\n"), plain);
        }
    }
    ASSERT_GT(body.runs().size(), 8'000u);

    BodyTextDocument document;
    writeBody(document, body);
    QSet<int> used;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            used.insert(it.fragment().charFormatIndex());
    }
    // Plain, bold, italic, coloured, two links and the image make seven. The links differ only in
    // their target, which is enough to need separate formats.
    EXPECT_EQ(used.size(), 7) << "one character format per attribute set, the image's its own";
    EXPECT_LT(document.allFormats().size(), 16) << "formats in the document: bounded by the attribute sets";
    EXPECT_EQ(readBody(document), body);

    // Read back paragraph by paragraph (what a save reads), the paragraphs add up to the body.
    document.documentLayout();
    EXPECT_EQ(DocumentParagraphs::of(document).snapshot().assemble(), body);

    // Read back, the runs share one attribute set per distinct set (the body's runs had a record each).
    EXPECT_EQ(test::attributeSetCount(body).records, body.runs().size());
    // Both ways of reading must share the attribute sets, the whole-document read and the
    // assembled paragraphs. Equal numbers of records and sets mean that no set is stored twice.
    for (const AttributedText& read : {readBody(document), DocumentParagraphs::of(document).snapshot().assemble()}) {
        const test::AttributeSetCount count = test::attributeSetCount(read);
        EXPECT_EQ(count.sets, 7u);
        EXPECT_EQ(count.records, count.sets);
    }
}

TEST(DocumentBridge, ListMarkersAreCharactersAndIndentsAreBlockMargins)
{
    TextAttributes indented = bodyAttributes(15);
    indented.paragraph.headIndent = 48;
    indented.paragraph.firstLineHeadIndent = 48;
    const AttributedText body = test::runsOf({{QStringLiteral("• a\n"), bodyAttributes(15)}, {QStringLiteral("• b"), indented}});
    BodyTextDocument document;
    writeBody(document, body);
    // toPlainText gives a LF for each paragraph end, so equality means the bullets are ordinary
    // text. A QTextList would draw its marker without any character in the text.
    EXPECT_EQ(document.toPlainText(), body.string());
    EXPECT_EQ(document.blockCount(), 2);
    EXPECT_EQ(document.lastBlock().blockFormat().leftMargin(), 48);
    EXPECT_EQ(document.lastBlock().textList(), nullptr);
    // Writing a body is no edit: if it could be undone, an undo right after opening a note would
    // empty it.
    EXPECT_FALSE(document.isUndoAvailable());
}

TEST(DocumentBridge, LineSpacingAndTabStopsAreShownByTheBlock)
{
    const auto paragraph = [](LineSpacing spacing, QList<TabStop> tabs = {}) {
        TextAttributes attributes = bodyAttributes(15);
        attributes.paragraph.lineSpacing = spacing;
        attributes.paragraph.tabStops = tabs;
        return attributes;
    };
    const QList<TabStop> tabs{{28, TabAlignment::left}, {113.5, TabAlignment::center}, {226, TabAlignment::right},
                              {311, TabAlignment::decimal}};
    const AttributedText body = test::runsOf({{QStringLiteral("a\tb\tc\n"), paragraph({1.5, 0, 0, 0}, tabs)},
                                              {QStringLiteral("exactly\n"), paragraph({0, 18, 18, 0})},
                                              {QStringLiteral("at least\n"), paragraph({0, 20, 0, 0})},
                                              {QStringLiteral("leading\n"), paragraph({0, 0, 0, 4})},
                                              {QStringLiteral("plain"), bodyAttributes(15)}});
    // The reading factor is a share of the font size: 0.2 × 15 = 3. The plain paragraph gets those
    // 3 and the leading one 4 + 3 = 7, while the three with a multiple or a minimum keep their
    // values.
    const struct {
        double readingFactor;
        QList<std::pair<int, double>> heights; // line height type and value of each block; -1: none
    } cases[] = {
        {0, {{QTextBlockFormat::ProportionalHeight, 150}, {QTextBlockFormat::FixedHeight, 18},
             {QTextBlockFormat::MinimumHeight, 20}, {QTextBlockFormat::LineDistanceHeight, 4}, {-1, 0}}},
        // The reading setting's extra space goes where the paragraph has no height of its own.
        {0.2, {{QTextBlockFormat::ProportionalHeight, 150}, {QTextBlockFormat::FixedHeight, 18},
               {QTextBlockFormat::MinimumHeight, 20}, {QTextBlockFormat::LineDistanceHeight, 7}, {QTextBlockFormat::LineDistanceHeight, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readingFactor);
        BodyTextDocument document;
        BridgeOptions options;
        options.lineSpacingFactor = c.readingFactor;
        writeBody(document, body, options);
        ASSERT_EQ(document.blockCount(), 5);
        QTextBlock block = document.begin();
        for (const auto& [type, height] : c.heights) {
            const QTextBlockFormat format = block.blockFormat();
            // lineHeightType() reports 0 for a block without the property just as for one set to
            // single height, so the absence is asked for directly.
            if (type < 0) {
                EXPECT_FALSE(format.hasProperty(QTextFormat::LineHeightType)) << block.text().toStdString();
            } else {
                EXPECT_EQ(format.lineHeightType(), type) << block.text().toStdString();
                EXPECT_DOUBLE_EQ(format.lineHeight(), height) << block.text().toStdString();
            }
            block = block.next();
        }
        // Qt has no tab type called decimal; such a stop is shown as a delimiter tab that aligns
        // the text at a full stop.
        const QList<QTextOption::Tab> shown = document.begin().blockFormat().tabPositions();
        EXPECT_EQ(shown, (QList<QTextOption::Tab>{QTextOption::Tab(28, QTextOption::LeftTab),
                                                  QTextOption::Tab(113.5, QTextOption::CenterTab),
                                                  QTextOption::Tab(226, QTextOption::RightTab),
                                                  QTextOption::Tab(311, QTextOption::DelimiterTab, u'.')}));
        EXPECT_TRUE(document.lastBlock().blockFormat().tabPositions().isEmpty());
        EXPECT_EQ(readBody(document), body);

        // Changing the reading setting keeps each paragraph's own spacing.
        BridgeOptions other;
        other.lineSpacingFactor = c.readingFactor > 0 ? 0 : 0.2;
        // The call gets the document but not the body, so the spacing each paragraph states has to
        // be found in the document itself, apart from the height shown.
        applyLineSpacing(document, other);
        EXPECT_EQ(document.begin().blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight);
        EXPECT_EQ(readBody(document), body);
    }
}

TEST(DocumentBridge, ReplacingABodyIsOneUndoStepOverTheChangedParagraphs)
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const AttributedText before = generatedBody(seed);
        AttributedText after = before;
        QRandomGenerator random(seed * 7);
        switch (random.bounded(4)) {
        // The range may start at the very end, run up to five characters past it, or be empty. An
        // edit can therefore leave the body unchanged, which is why the undo below is checked only
        // when the two bodies differ.
        case 0: toggleBold(after, int(random.bounded(after.length() + 1)), int(random.bounded(6))); break;
        case 1: insertBulletPrefix(after, paragraphAt(after.string(), int(random.bounded(after.length() + 1))).start, 15); break;
        case 2: indentParagraphs(after, int(random.bounded(after.length() + 1)), 0); break;
        default: after.remove(0, std::min(after.length(), 3)); break;
        }
        BodyTextDocument document;
        writeBody(document, before);
        replaceBody(document, before, after);
        ASSERT_EQ(readBody(document), after) << "seed " << seed << ": " << test::firstDifference(readBody(document), after);
        if (before != after) {
            ASSERT_TRUE(document.isUndoAvailable()) << "seed " << seed;
            // One undo must restore everything and leave no further step. Since writeBody leaves
            // none, a step still available would mean that the replacement was recorded in pieces.
            document.undo();
            ASSERT_EQ(readBody(document), before) << "seed " << seed << ": " << test::firstDifference(readBody(document), before);
            EXPECT_FALSE(document.isUndoAvailable()) << "seed " << seed;
        }
    }
}

// Replaces the document's body `old` with `body` (a change from outside the editor) and says
// how the result differs from a fresh write of `body`, or how undoing it differs from `old`.
std::optional<std::string> replacementDiffers(const AttributedText& old, const AttributedText& body)
{
    BodyTextDocument document;
    writeBody(document, old);
    const AttributedText before = readBody(document);
    replaceBody(document, old, body);
    // The measure is a fresh write read back, not `body` itself: where a splice puts a CR right
    // before a LF, the document reads one terminator, so the read need not equal the body it was
    // written from.
    BodyTextDocument fresh;
    writeBody(fresh, body);
    if (document.blockCount() != fresh.blockCount())
        return std::to_string(document.blockCount()) + " paragraphs instead of " + std::to_string(fresh.blockCount());
    const AttributedText back = readBody(document);
    const AttributedText expected = readBody(fresh);
    if (back != expected)
        return test::firstDifference(back, expected);
    // A replacement that changes nothing has no step to undo, so undo is tried only when the two
    // reads differ.
    if (before != expected) {
        document.undo();
        const AttributedText undone = readBody(document);
        if (undone != before)
            return "undone: " + test::firstDifference(undone, before);
    }
    return std::nullopt;
}

// Besides whole bodies, spliced ones keep a head and a tail of the old body around another's
// middle, so the unchanged prefix and suffix end anywhere: inside a run, on a terminator,
// between the CR and LF of one.
TEST(DocumentBridge, ReplacingOneBodyWithAnotherReadsBackAsAFreshWrite)
{
    // Keeps `old` up to head and from tail on, with a random stretch of `other` between. With a
    // length of 10, head 4 and tail 7, characters 4 to 6 give way to the stretch. The limits carry
    // + 1 because bounded() leaves its limit out, so head and tail can also reach the very end.
    const auto spliced = [](const AttributedText& old, const AttributedText& other, quint32 seed) {
        QRandomGenerator random(seed * 13 + 5);
        const int head = int(random.bounded(old.length() + 1));
        const int tail = head + int(random.bounded(old.length() - head + 1));
        const int from = int(random.bounded(other.length() + 1));
        const int length = int(random.bounded(other.length() - from + 1));
        AttributedText text = old.mid(0, head);
        text.append(other.mid(from, length));
        text.append(old.mid(tail, old.length() - tail));
        return text;
    };
    std::string failures;
    for (quint32 seed = 1; seed <= 400; ++seed) {
        // The old body as the document reads it: a lone CR before a LF reads as one terminator.
        const AttributedText old = throughDocument(generatedBody(seed));
        // Seeds 1001 to 1400 never meet the old bodies' 1 to 400, so the two bodies come from
        // different draws.
        const AttributedText other = generatedBody(seed + 1000);
        const std::pair<const char*, AttributedText> replacements[] = {{"whole", other},
                                                                       {"spliced", spliced(old, other, seed)}};
        for (const auto& [kind, body] : replacements)
            if (const std::optional<std::string> difference = replacementDiffers(old, body))
                failures += "seed " + std::to_string(seed) + " " + kind + ": " + *difference + "\n";
    }
    EXPECT_EQ(failures, "");
}

// A CR LF is one paragraph end in the document, however the change cuts it.
TEST(DocumentBridge, ReplacingABodyKeepsEveryCrLfWhole)
{
    // In the first case the two texts share the ending LF X when compared by characters, but the
    // document holds CR LF as one paragraph end, so a cut between the two has no position there.
    // The replacement has to take in the whole terminator.
    const struct {
        const char* old;
        const char* replacement;
    } cases[] = {
        {"a\r\nX", "b\nX"},        // the LF stays while the CR before it goes
        {"a\r\nX", "a\nX"},
        {"a\nX", "b\r\nX"},        // a CR comes before a LF that stays
        {"a\n\nX", "a\n\r\nX"},
        {"a\rY", "a\r\nY"},        // a lone CR becomes a CR LF
        {"a\r\nY", "a\rZY"},       // and back
        {"a\r\n\r\nX", "a\r\nX"},
        {"one\r\ntwo\r\n", "one\ntwo\r\n"},
    };
    const auto visible = [](const char* text) {
        return QString::fromLatin1(text).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")).toStdString();
    };
    for (const auto& c : cases) {
        const std::optional<std::string> difference =
            replacementDiffers(test::bodyOf(QString::fromLatin1(c.old)), test::bodyOf(QString::fromLatin1(c.replacement)));
        EXPECT_FALSE(difference) << visible(c.old) << " -> " << visible(c.replacement) << ": " << *difference;
    }
}

TEST(DocumentBridge, UnknownAttributesRideThroughTypingAndEditing)
{
    TextAttributes listed = bodyAttributes(15);
    listed.paragraph.textLists = {TextList{QStringLiteral("{decimal}"), 3}};
    BodyTextDocument document;
    writeBody(document, AttributedText(QStringLiteral("item"), listed));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("s"));
    const AttributedText back = readBody(document);
    EXPECT_EQ(back.string(), QStringLiteral("items"));
    // Index 4 is the typed s. The bridge never wrote that character, so its list setting can only
    // come from the formats already in the document.
    EXPECT_EQ(back.attributesAt(4).paragraph.textLists, listed.paragraph.textLists);
}

TEST(DocumentBridge, TypingAfterABoxOrAnImageCarriesNeitherOn)
{
    TextAttributes box = bodyAttributes(15);
    box.checkboxID = QStringLiteral("B1");
    box.checkboxState = false;
    TextAttributes image;
    image.attachment = TextAttachment{QStringLiteral("image.png"), pngBytes(5, 5, 0xffff0000), 5, 5};
    BodyTextDocument document;
    writeBody(document, test::runsOf({{QStringLiteral("☐"), box}, {QString(QChar(0xFFFC)), image}}));
    QTextCursor cursor(&document);
    // Position 1 is right after the box, and charFormat() gives the format of the character before
    // the cursor. Without typingFormat() the new letter would be inserted with the box's own
    // format.
    cursor.setPosition(1);
    cursor.insertText(QStringLiteral("a"), typingFormat(cursor.charFormat()));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("b"), typingFormat(cursor.charFormat()));
    const AttributedText back = readBody(document);
    ASSERT_EQ(back.string(), QStringLiteral("☐a\uFFFCb"));
    EXPECT_EQ(back.attributesAt(0).checkboxID, QStringLiteral("B1"));
    EXPECT_TRUE(back.attributesAt(1).checkboxID.isEmpty());
    EXPECT_TRUE(back.attributesAt(2).attachment.has_value());
    EXPECT_FALSE(back.attributesAt(3).attachment.has_value());
    // The typed a now stands at 1, so no box is found there. The box at 0 gives an unticked state,
    // which is a value of false and not the same as having no state.
    EXPECT_FALSE(checkboxAtDocumentIndex(document, 1));
    ASSERT_TRUE(checkboxAtDocumentIndex(document, 0));
    EXPECT_EQ(checkboxAtDocumentIndex(document, 0)->state, std::optional<bool>(false));
}

TEST(DocumentBridge, TextTypedWithAnImagesFormatIsInTheFontRoundIt)
{
    TextAttributes image; // no font, as a pasted image
    image.attachment = TextAttachment{QStringLiteral("image.png"), pngBytes(5, 5, 0xffff0000), 5, 5};
    const TextAttributes larger = test::withFont(bodyAttributes(15), 18);
    BodyTextDocument document;
    writeBody(document, test::runsOf({{QStringLiteral("before "), larger}, {QString(QChar(0xFFFC)), image}}));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The text gets the image's format though it is no U+FFFC character, so the read must treat it
    // as text and take the font from its neighbours. "before " fills 0 to 6, the image is at 7,
    // and " after" runs from 8 to 13.
    cursor.insertText(QStringLiteral(" after"), cursor.charFormat()); // the image's own format
    const AttributedText back = readBody(document);
    ASSERT_EQ(back.string(), QStringLiteral("before \uFFFC after"));
    EXPECT_FALSE(back.attributesAt(7).font) << "the image itself keeps what it had";
    EXPECT_EQ(back.attributesAt(8).font, larger.font);
    EXPECT_EQ(back.attributesAt(13).font, larger.font);

    BodyTextDocument imageFirst;
    writeBody(imageFirst, test::runsOf({{QString(QChar(0xFFFC)), image}, {QStringLiteral("\nwords"), larger}}));
    struct Case {
        const QTextDocument* document;
        int position;
        std::optional<TextFont> font;
    };
    const Case cases[] = {
        {&document, 8, larger.font},   // right after the image: the text before it
        {&imageFirst, 0, larger.font}, // before an image that starts the body: the text after it
        {&imageFirst, 1, larger.font},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontAround(*c.document, c.position), c.font) << c.position;
    // With no text on either side there is no font to take, and the answer is empty rather than a
    // default.
    BodyTextDocument onlyImage;
    writeBody(onlyImage, test::runsOf({{QString(QChar(0xFFFC)), image}}));
    EXPECT_FALSE(fontAround(onlyImage, 1));
}

TEST(DocumentBridge, TabIndentMovesEveryTouchedBlockAndStopsAtZero)
{
    BodyTextDocument document;
    writeBody(document, test::bodyOf(QStringLiteral("one\ntwo\nthree\n")));
    // A start of 1 and a length of 9 reach from "one" (0 to 2) over "two" (4 to 6) into "three" (8
    // to 12), so a block touched only in part is indented whole.
    EXPECT_TRUE(indentBlocks(document, 1, 9, +1));
    const AttributedText indented = readBody(document);
    for (const int i : {0, 5, 9})
        EXPECT_EQ(indented.attributesAt(i).paragraph.headIndent, 24) << i;
    EXPECT_FALSE(indentBlocks(document, 14, 0, +1)); // the empty last line
    // The first call takes the indent from 24 to 0 and the second leaves it there, yet both return
    // true, so the result does not tell whether the indent changed.
    EXPECT_TRUE(indentBlocks(document, 0, 0, -1));
    EXPECT_TRUE(indentBlocks(document, 0, 0, -1));
    EXPECT_EQ(readBody(document).attributesAt(0).paragraph.headIndent, 0);
}

TEST(PastedHtml, KeepsOnlyEmbeddedImages)
{
    const QByteArray bytes = pngBytes(6, 4, 0xff00ff00);
    const QString html = QStringLiteral("<p><b>Hi</b> <img src=\"data:image/png;base64,%1\">"
                                        "<img src=\"file:///etc/hostname\"><img src=\"https://example.org/x.png\">"
                                        "<a href=\"https://example.org\">there</a></p>")
                             .arg(QString::fromLatin1(bytes.toBase64()));
    const std::optional<AttributedText> pasted = attributedTextFromHtml(html);
    ASSERT_TRUE(pasted);
    const AttributedText& text = *pasted;
    // The two images given by address leave no character behind, so the link's text follows the
    // embedded picture directly: the picture is at 3 and the link starts at 4.
    EXPECT_EQ(text.string(), QStringLiteral("Hi \uFFFCthere"));
    EXPECT_TRUE(text.attributesAt(0).font->bold);
    ASSERT_TRUE(text.attributesAt(3).attachment.has_value());
    EXPECT_EQ(text.attributesAt(3).attachment->contents, bytes);
    EXPECT_EQ(text.attributesAt(3).attachment->width, 6);
    EXPECT_EQ(text.attributesAt(4).link, QStringLiteral("https://example.org"));
}

TEST(PasteCleanUp, RecoloursTheBodyAndShrinksWideImages)
{
    TextAttributes red = bodyAttributes(15);
    red.colorRole = ColorRole::custom;
    red.color = Qt::red;
    TextAttributes wide;
    wide.attachment = TextAttachment{QStringLiteral("image.png"), pngBytes(1000, 200, 0xff0000ff), 500, 100};
    BodyTextDocument document;
    writeBody(document, test::runsOf({{QStringLiteral("see https://example.org now "), red}, {QString(QChar(0xFFFC)), wide}}));
    cleanUpPastedText(document);
    // In the text the address fills 4 to 22, "now" starts at 24 and the image is at 28.
    const AttributedText text = readBody(document);
    EXPECT_EQ(text.attributesAt(0).colorRole, ColorRole::label);
    EXPECT_EQ(text.attributesAt(5).colorRole, ColorRole::link);
    EXPECT_TRUE(text.attributesAt(5).link.isEmpty()); // coloured, not linked
    EXPECT_EQ(text.attributesAt(24).colorRole, ColorRole::label);
    const TextAttachment& image = *text.attributesAt(28).attachment;
    // The picture is made anew at its shown width, 1000 pixels down to 500, and the changed file
    // name goes with the new bytes.
    EXPECT_EQ(image.fileName, QStringLiteral("image.tiff"));
    EXPECT_EQ(image.width, 500);
    EXPECT_EQ(QImage::fromData(image.contents).width(), 500);
}

TEST(PasteCleanUp, LinksKeepTheLinkColour)
{
    TextAttributes noteLink = bodyAttributes(15);
    noteLink.link = QStringLiteral("pellora://note/N");
    noteLink.colorRole = ColorRole::link;
    TextAttributes greenLink = noteLink;
    greenLink.link = QStringLiteral("https://example.org/");
    greenLink.colorRole = ColorRole::custom;
    greenLink.color = Qt::green;
    BridgeOptions options;
    options.linkColor = QColor(10, 20, 200);
    BodyTextDocument document;
    writeBody(document,
              test::runsOf({{QStringLiteral("see "), bodyAttributes(15)}, {QStringLiteral("Plan"), noteLink},
                            {QStringLiteral(" and "), bodyAttributes(15)}, {QStringLiteral("site"), greenLink}}),
              options);
    cleanUpPastedText(document, options);
    const AttributedText text = readBody(document);
    // "Plan" starts at 4 and "site" at 13. The second came in green, and its custom colour gives
    // way to the link colour while its link stays.
    for (const int at : {4, 13}) {
        EXPECT_EQ(text.attributesAt(at).colorRole, ColorRole::link) << at;
        EXPECT_FALSE(text.attributesAt(at).link.isEmpty()) << at;
        QTextCursor cursor(&document);
        // charFormat() describes the character before the cursor, hence one position past the
        // letter.
        cursor.setPosition(at + 1);
        EXPECT_EQ(cursor.charFormat().foreground().color(), options.linkColor) << at;
    }
    EXPECT_EQ(text.attributesAt(0).colorRole, ColorRole::label);
}

TEST(DisplayedBody, ColoursTextAndLinksAndMakesAddressesClickable)
{
    TextAttributes custom = bodyAttributes(15);
    custom.colorRole = ColorRole::custom;
    custom.color = Qt::green;
    TextAttributes linked = bodyAttributes(15);
    linked.link = QStringLiteral("pellora://note/N");
    // The address fills 6 to 20 and the linked word starts at 22. The custom green becomes the
    // label colour, while text that is a link, or becomes one here, takes the link colour.
    const AttributedText shown =
        displayedBody(test::runsOf({{QStringLiteral("go to www.example.org "), custom}, {QStringLiteral("note"), linked}}));
    EXPECT_EQ(shown.attributesAt(0).colorRole, ColorRole::label);
    EXPECT_EQ(shown.attributesAt(6).link, QStringLiteral("http://www.example.org"));
    EXPECT_EQ(shown.attributesAt(6).colorRole, ColorRole::link);
    EXPECT_EQ(shown.attributesAt(22).colorRole, ColorRole::link);
}

// ---- reading again only the paragraphs changed since the last read ----

namespace {

// The body as the paragraphs kept by `paragraphs` give it, against a read of the whole document.
::testing::AssertionResult readsAsTheWholeBody(DocumentParagraphs& paragraphs, const QTextDocument& document)
{
    // This snapshot is also the read that lastParagraphsRead() reports afterwards, so the tests
    // that count paragraphs call this function first and check the count next.
    const AttributedText kept = paragraphs.snapshot().assemble();
    const AttributedText whole = readBody(document);
    if (kept == whole)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << test::firstDifference(kept, whole);
}

// One edit of the kinds a user or the editor makes, at a place drawn from `random`.
QString randomEdit(QTextDocument& document, QRandomGenerator& random, quint32 seed)
{
    // Positions run from 0 to the length inclusive, and a selection covers up to 39 characters,
    // fewer near the end and possibly none.
    const int length = documentLength(document);
    const int at = int(random.bounded(length + 1));
    const int end = std::min(length, at + int(random.bounded(40)));
    QTextCursor cursor(&document);
    cursor.setPosition(at);
    switch (random.bounded(9)) {
    case 0: cursor.insertText(QStringLiteral("typed")); return QStringLiteral("typing");
    case 1: cursor.insertBlock(); return QStringLiteral("a new paragraph");
    case 2:
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return QStringLiteral("a deletion");
    case 3: {
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
        return QStringLiteral("bold");
    }
    case 4: {
        // The margin is set on the block directly, past the bridge's own functions, so the change
        // must be noticed from the document and not from the call that made it.
        QTextBlockFormat indented = cursor.blockFormat();
        indented.setLeftMargin(indented.leftMargin() + 24);
        cursor.setBlockFormat(indented);
        return QStringLiteral("an indent");
    }
    case 5:
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        insertBody(cursor, generatedBody(seed + 1000 + random.bounded(50)));
        return QStringLiteral("a paste");
    case 6:
        // Qt signals the edits up to endEditBlock() as one change, though they both add and remove
        // text.
        cursor.beginEditBlock();
        cursor.insertText(QStringLiteral("one"));
        cursor.insertBlock();
        // The document has grown by four, "one" and the paragraph end, so its length is asked for
        // anew. The cursor stands at `at` + 4, before end + 5, so something is deleted unless the
        // text ends there.
        cursor.setPosition(std::min(documentLength(document), end + 5), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
        return QStringLiteral("an edit block");
    case 7: {
        const AttributedText other = generatedBody(seed + 2000 + random.bounded(50));
        replaceBody(document, readBody(document), other);
        return QStringLiteral("a replaced body");
    }
    default:
        // Either call does nothing when it has no step to go to, so this edit may leave the
        // document as it was.
        if (random.bounded(2) == 0)
            document.undo();
        else
            document.redo();
        return QStringLiteral("undo or redo");
    }
}

} // namespace

TEST(DocumentParagraphs, TheParagraphsReadAfterEveryKindOfEditAddUpToTheWholeBody)
{
    for (quint32 seed = 1; seed <= 80; ++seed) {
        BodyTextDocument document;
        writeBody(document, generatedBody(seed));
        document.documentLayout(); // as a view lays it out
        // The same object is used through all the edits: what it kept from the last read is what a
        // missed change would leave out of date.
        DocumentParagraphs& paragraphs = DocumentParagraphs::of(document);
        ASSERT_TRUE(readsAsTheWholeBody(paragraphs, document)) << "seed " << seed;
        QRandomGenerator random(seed);
        for (int step = 0; step < 30; ++step) {
            const QString edit = randomEdit(document, random, seed);
            // Several edits between two reads too, as typing between two autosaves.
            if (random.bounded(3) == 0)
                continue;
            ASSERT_TRUE(readsAsTheWholeBody(paragraphs, document))
                << "seed " << seed << ", step " << step << ": " << qPrintable(edit);
        }
    }
}

TEST(DocumentParagraphs, ASnapshotKeepsTheBodyAsItWasWhateverIsEditedAfterIt)
{
    // A worker may still be putting a snapshot together while the next keys are typed.
    for (quint32 seed = 1; seed <= 20; ++seed) {
        BodyTextDocument document;
        writeBody(document, generatedBody(seed));
        document.documentLayout();
        DocumentParagraphs& paragraphs = DocumentParagraphs::of(document);
        std::vector<std::pair<BodySnapshot, AttributedText>> taken;
        QRandomGenerator random(seed);
        for (int step = 0; step < 20; ++step) {
            // Each snapshot is paired with a full read taken before the next edit, and none is
            // assembled until all twenty edits are done, so a snapshot that still looked at the
            // live document would show the later text.
            taken.emplace_back(paragraphs.snapshot(), readBody(document));
            randomEdit(document, random, seed);
        }
        for (std::size_t index = 0; index < taken.size(); ++index)
            EXPECT_EQ(taken[index].first.assemble(), taken[index].second) << "seed " << seed << ", snapshot " << index;
    }
}

TEST(DocumentParagraphs, TypingIntoALongBodyReadsOnlyTheParagraphsAroundIt)
{
    AttributedText body;
    // The newline of the last paragraph adds an empty block, 2001 in all, so the first read is
    // compared with blockCount() and not with 2000.
    for (int paragraph = 0; paragraph < 2000; ++paragraph)
        body.append(QStringLiteral("Paragraph %1 with a few words.\n").arg(paragraph), test::withFont({}, 15));
    BodyTextDocument document;
    writeBody(document, body);
    document.documentLayout();
    DocumentParagraphs& paragraphs = DocumentParagraphs::of(document);
    paragraphs.snapshot();
    EXPECT_EQ(paragraphs.lastParagraphsRead(), document.blockCount()) << "the first read reads them all";
    paragraphs.snapshot();
    EXPECT_EQ(paragraphs.lastParagraphsRead(), 0) << "nothing changed";

    // The cursor stands at the start of block 1000, on the edge it shares with block 999, so the
    // read may take in both.
    QTextCursor cursor(document.findBlockByNumber(1000));
    cursor.insertText(QStringLiteral("x"));
    EXPECT_TRUE(readsAsTheWholeBody(paragraphs, document));
    EXPECT_LE(paragraphs.lastParagraphsRead(), 2) << "the paragraph typed in (and the one before it)";

    // The split leaves two halves, which with the paragraph before them make the three allowed
    // below.
    cursor.insertBlock();
    EXPECT_TRUE(readsAsTheWholeBody(paragraphs, document));
    EXPECT_LE(paragraphs.lastParagraphsRead(), 3);

    // From inside block 500 to inside block 502 the selection takes in two paragraph ends, so
    // three paragraphs become one. That one and a neighbour are the two allowed.
    cursor.setPosition(document.findBlockByNumber(500).position() + 3);
    cursor.setPosition(document.findBlockByNumber(502).position() + 3, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_TRUE(readsAsTheWholeBody(paragraphs, document));
    EXPECT_LE(paragraphs.lastParagraphsRead(), 2);
}

TEST(DocumentParagraphs, ADocumentWithoutALayoutIsReadWholeEveryTime)
{
    // It does not signal its changes, so none can be followed.
    BodyTextDocument document;
    writeBody(document, generatedBody(7));
    DocumentParagraphs& paragraphs = DocumentParagraphs::of(document);
    paragraphs.snapshot();
    // A new cursor stands at position 0, so only the first paragraph is typed in, and still the
    // count below must be all of them.
    QTextCursor(&document).insertText(QStringLiteral("typed"));
    EXPECT_TRUE(readsAsTheWholeBody(paragraphs, document));
    EXPECT_EQ(paragraphs.lastParagraphsRead(), document.blockCount());
}

TEST(DocumentParagraphs, TextThatTakesTheFontOfTheParagraphsBeforeItHasTheWholeBodyRead)
{
    // Typed with an image's format, and no font of its own: it shows in the font of the text
    // before it, two paragraphs up.
    BodyTextDocument document;
    writeBody(document, test::runsOf({{QStringLiteral("Heading\n\n"), test::withFont({}, 22, true)}}));
    document.documentLayout();
    DocumentParagraphs& paragraphs = DocumentParagraphs::of(document);
    paragraphs.snapshot();
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat image;
    image.setName(QStringLiteral("nothing-registered"));
    cursor.insertText(QStringLiteral("x"), image);
    // The font of the new text depends on a paragraph two above it that did not itself change.
    // Reading the touched paragraph alone would find no font, so the kept paragraphs are held
    // against a read of the whole document.
    EXPECT_TRUE(readsAsTheWholeBody(paragraphs, document));
    EXPECT_TRUE(paragraphs.snapshot().assemble().attributesAt(documentLength(document) - 1).font.has_value())
        << "it took a font from before";
}
