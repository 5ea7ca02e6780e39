/*
 * Checks that a styled note body survives being stored and loaded, and that rich text from
 * elsewhere is brought into the form notes use. The round-trip cases build a text, pass it through
 * encodeNoteBody() and attributedText(), and compare text and runs, leaving out checkbox
 * identities, which are new on every load. The remaining tests pin down attachments and their
 * names, the fallback to plain text, list markers, font replacement and the state of a note after
 * a failed store. Small builders near the top supply the body, checkbox and image attributes.
 */
#include "store/body/NoteBody.h"
#include "store/body/NoteRichText.h"

#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"
#include "richtext/NoteTextStyle.h"
#include "store/Note.h"
#include "richtext/document/FlatRtfd.h"
#include "richtext/document/RtfReader.h"
#include "richtext/document/RtfWriter.h"

#include "AttributeSetCount.h"
#include "BodyTestSupport.h"
#include "support/ImageBytes.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace pellora;
using pellora::test::bodyAttributes;

namespace {

// Draws a 40 by 30 picture with a red block: half transparent on a clear ground when alpha is
// asked for, opaque on white otherwise, since JPEG has no alpha channel.
QByteArray encodedImage(const char* format, bool alpha)
{
    QImage image(40, 30, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter painter(&image);
    painter.fillRect(5, 5, 20, 10, QColor(200, 40, 40, alpha ? 128 : 255));
    painter.end();
    return test::encodedImage(image, format, format[0] == 'J' ? 85 : -1);
}

// An image as inserted: the attachment character carries no text colour of its own.
TextAttributes image(const QString& name, const QByteArray& bytes)
{
    TextAttributes attributes;
    attributes.font = TextFont::system(15);
    attributes.attachment = TextAttachment{name, bytes, 40, 30};
    return attributes;
}

// Starts from plain body text and lets the caller change it, so a case states only how it differs
// from the body.
TextAttributes styled(const std::function<void(TextAttributes&)>& change, double size = 15)
{
    TextAttributes attributes = bodyAttributes(size);
    change(attributes);
    return attributes;
}

// The state is optional: false means an open box, while no value means no checkbox at all. Each
// call asks for a new identity, so boxes with the same state are still separate ones.
TextAttributes box(bool done)
{
    TextAttributes attributes = bodyAttributes(15);
    attributes.checkboxID = newCheckboxID();
    attributes.checkboxState = done;
    return attributes;
}

// Checkbox identities are fresh on every load; everything else must come back as it was.
AttributedText withoutCheckboxIDs(const AttributedText& text)
{
    // Works on a copy of the runs and rebuilds the text from it. Only the identity is cleared; the
    // state stays and remains part of what is compared.
    std::vector<AttributedText::Run> runs(text.runs().begin(), text.runs().end());
    for (auto& run : runs)
        run.attributes.edit().checkboxID.clear();
    return AttributedText::fromRuns(text.string(), std::move(runs));
}

// Gives one line per run for failure messages. Explicit colours, tab stops and attachment contents
// are not printed, so two bodies can compare unequal and yet look the same here.
std::string describe(const AttributedText& text)
{
    std::string out;
    for (const auto& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        out += "[" + text.string().mid(run.start, run.length).toStdString() + "]";
        if (a.font)
            out += " font=" + a.font->family.toStdString() + "/" + std::to_string(a.font->pointSize) +
                   (a.font->bold ? "b" : "") + (a.font->italic ? "i" : "");
        out += " ul=" + std::to_string(a.underlineStyle) + " st=" + std::to_string(a.strikethroughStyle) +
               " role=" + std::to_string(int(a.colorRole)) + " link=" + a.link.toStdString() +
               " indent=" + std::to_string(a.paragraph.headIndent) + "/" + std::to_string(a.paragraph.firstLineHeadIndent) +
               (a.attachment ? " attachment=" + a.attachment->fileName.toStdString() : "") +
               (a.checkboxState ? (*a.checkboxState ? " box=on" : " box=off") : "") + "\n";
    }
    return out;
}

// A case holds a function and not a finished text, so the body is built inside the test that uses
// it. The name also goes into the test's name.
struct RoundTripCase {
    const char* name;
    std::function<AttributedText()> make;
};

AttributedText plain(const QString& text, double size = 15)
{
    return AttributedText(text, bodyAttributes(size));
}

std::vector<RoundTripCase> roundTripCases()
{
    // The image lambdas capture these by value because they run after this function has returned.
    const QByteArray png = encodedImage("PNG", true);
    const QByteArray jpeg = encodedImage("JPG", false);
    return {
        {"bold", [] { auto t = plain("plain "); t.append("bold", bodyAttributes(15, true)); return t; }},
        {"italic", [] { auto t = plain("plain "); t.append("italic", bodyAttributes(15, false, true)); return t; }},
        {"bold italic", [] { return AttributedText("both", bodyAttributes(15, true, true)); }},
        {"underline", [] { auto t = plain("a "); t.append("under", styled([](auto& a) { a.underlineStyle = 1; })); return t; }},
        {"double underline", [] { return AttributedText("twice", styled([](auto& a) { a.underlineStyle = 9; })); }},
        {"strike-through", [] { auto t = plain("a "); t.append("gone", styled([](auto& a) { a.strikethroughStyle = 1; })); return t; }},
        {"heading and subheading at 15",
         [] {
             // Heading sizes are looked up for a body size of 15 and not written out, so the case
             // follows the styles if they change.
             AttributedText t("Heading\n", bodyAttributes(fontForTextStyle(NoteTextStyle::heading, 15).pointSize, true));
             t.append("Subheading\n", bodyAttributes(fontForTextStyle(NoteTextStyle::subheading, 15).pointSize, true));
             t.append("Body", bodyAttributes(15));
             return t;
         }},
        {"heading and subheading at 36",
         [] {
             AttributedText t("Heading\n", bodyAttributes(fontForTextStyle(NoteTextStyle::heading, 36).pointSize, true));
             t.append("Subheading\n", bodyAttributes(fontForTextStyle(NoteTextStyle::subheading, 36).pointSize, true));
             t.append("Body", bodyAttributes(36));
             return t;
         }},
        {"fractional size", [] { return plain("between sizes", 14.5); }},
        {"indents 24 and 48",
         [] {
             AttributedText t("top\n", bodyAttributes(15));
             // Both indents are set, and the run includes the line feed, so the whole paragraph up
             // to its end has one paragraph style.
             t.append("one step\n", styled([](auto& a) { a.paragraph = ParagraphStyle{24, 24, {}}; }));
             t.append("two steps\n", styled([](auto& a) { a.paragraph = ParagraphStyle{48, 48, {}}; }));
             t.append("back", bodyAttributes(15));
             return t;
         }},
        {"web link",
         [] {
             AttributedText t("see ", bodyAttributes(15));
             // The query and fragment characters must come back as they are, and the test also
             // looks for this exact address in the stored bytes. The link role is set because
             // loading gives it to linked text.
             t.append("the site", styled([](auto& a) { a.link = "https://example.org/a?b=c&d=e#f"; a.colorRole = ColorRole::link; }));
             t.append(" now", bodyAttributes(15));
             return t;
         }},
        {"note link",
         [] {
             AttributedText t("linked: ", bodyAttributes(15));
             t.append("Groceries", styled([](auto& a) { a.link = "pellora://note/8A1F0C3E-2B4D-4E5F-9A6B-7C8D9E0F1A2B"; a.colorRole = ColorRole::link; }));
             return t;
         }},
        {"PNG image",
         [png] {
             AttributedText t("before\n", bodyAttributes(15));
             t.append(QString(QChar(kAttachmentCharacter)), image("image.png", png));
             t.append("\nafter", bodyAttributes(15));
             return t;
         }},
        {"JPEG image",
         [jpeg] {
             AttributedText t(QString(QChar(kAttachmentCharacter)), image("image.jpg", jpeg));
             t.append(" caption", bodyAttributes(15));
             return t;
         }},
        {"checkboxes",
         [] {
             AttributedText t;
             t.append(QString(QChar(kOpenCheckboxCharacter)), box(false));
             t.append(" milk\n", bodyAttributes(15));
             t.append(QString(QChar(kDoneCheckboxCharacter)), box(true));
             t.append(" bread", bodyAttributes(15));
             return t;
         }},
        {"numbered list", [] { return plain("1. one\n2. two\n10. ten\n"); }},
        {"bullet list", [] { return plain("\u2022 milk\n\u2022 eggs\n"); }},
        {"emoji and combining marks",
         [] { return plain("Zo\u0308e \U0001F469\u200D\U0001F4BB \U0001F1EB\U0001F1F7 caf\u00E9 \u304B\u309A \u0628\u0650 {braces} back\\slash \u20AC"); }},
        {"empty paragraphs and tab", [] { return plain("\n\n\tindented by tab\n\n"); }},
        {"paragraph ends of every kind", [] { return plain("cr\rcr lf\r\nseparator\u2029next line\u0085lf\nend\r"); }},
        {"complex scripts bold and large",
         [] {
             // Bold and italic at sizes other than 15 on scripts outside Latin, followed by Latin
             // in the same paragraph, so that font changes are covered where the script changes
             // too.
             AttributedText t("\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD\n", bodyAttributes(22, true));
             t.append("\u0928\u092E\u0938\u094D\u0924\u0947 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", bodyAttributes(18, false, true));
             t.append(" Latin", bodyAttributes(15));
             return t;
         }},
    };
}

std::vector<RoundTripCase> withEverything()
{
    // All cases in one body, so that switches between styles are covered too.
    return {{"everything together", [] {
                 AttributedText all;
                 for (const RoundTripCase& c : roundTripCases()) {
                     all.append(c.make());
                     // The added line feed ends the case's last paragraph, so the next case starts
                     // a paragraph of its own and does not run on from this one.
                     all.append("\n", bodyAttributes(15));
                 }
                 return all;
             }}};
}

} // namespace

class NoteBodyRoundTrip : public testing::TestWithParam<RoundTripCase> { };

TEST_P(NoteBodyRoundTrip, StoreThenLoadGivesTheSameTextAndRuns)
{
    const AttributedText original = GetParam().make();
    const NoteBodyEncoding encoding = encodeNoteBody(original);
    ASSERT_TRUE(encoding.body.has_value());
    EXPECT_FALSE(encoding.error.has_value());
    // Bodies without any attachment are stored in the container form as well.
    EXPECT_TRUE(looksLikeFlatRtfd(encoding.body->richTextData));
    EXPECT_FALSE(encoding.body->bodyText.contains(QChar(kAttachmentCharacter)));
    EXPECT_EQ(encoding.body->bodyText, bodyTextOf(original.string()));

    const std::optional<AttributedText> loaded = attributedText(encoding.body->richTextData);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->string(), original.string());
    EXPECT_EQ(withoutCheckboxIDs(*loaded), withoutCheckboxIDs(original))
        << "stored:\n" << describe(original) << "loaded:\n" << describe(*loaded);
    // A fallback would show up as "unused", so equality proves that the words were read from the
    // stored data.
    EXPECT_EQ(plainText(encoding.body->richTextData, QStringLiteral("unused")), encoding.body->bodyText);

    // Every link is written literally into the stored bytes.
    for (const auto& run : original.runs()) {
        if (!run.attributes->link.isEmpty()) {
            EXPECT_TRUE(encoding.body->richTextData.contains(run.attributes->link.toUtf8())) << run.attributes->link.toStdString();
        }
    }
}

// The same runs, each with an attribute record of its own.
AttributedText withOwnRecords(const AttributedText& text)
{
    // Making a new TextAttributes from what get() returns gives the run a copy of its own, even
    // where the original runs share one record.
    std::vector<AttributedText::Run> runs;
    for (const AttributedText::Run& run : text.runs())
        runs.push_back(AttributedText::Run{run.start, run.length, TextAttributes(run.attributes.get())});
    return AttributedText::fromRuns(text.string(), std::move(runs));
}

// Sharing attribute records must not show in the stored bytes. The body is encoded once as built
// and once with a separate record for each run, and both must give equal data. The loaded body
// then goes through the same comparison with its own unshared copy.
TEST_P(NoteBodyRoundTrip, ALoadedBodySharesEqualSetsAndWritesWhatUnsharedRunsWrite)
{
    const AttributedText original = GetParam().make();
    const NoteBodyEncoding encoding = encodeNoteBody(original);
    ASSERT_TRUE(encoding.body.has_value());
    const NoteBodyEncoding unshared = encodeNoteBody(withOwnRecords(original));
    ASSERT_TRUE(unshared.body.has_value());
    EXPECT_EQ(unshared.body->richTextData, encoding.body->richTextData);

    const std::optional<AttributedText> loaded = attributedText(encoding.body->richTextData);
    ASSERT_TRUE(loaded.has_value());
    const test::AttributeSetCount count = test::attributeSetCount(*loaded);
    // More records than sets would mean that equal attributes are held more than once after
    // loading.
    EXPECT_EQ(count.records, count.sets) << "one record per distinct set";
    const NoteBodyEncoding again = encodeNoteBody(*loaded);
    const NoteBodyEncoding againUnshared = encodeNoteBody(withOwnRecords(*loaded));
    ASSERT_TRUE(again.body.has_value());
    ASSERT_TRUE(againUnshared.body.has_value());
    EXPECT_EQ(again.body->richTextData, againUnshared.body->richTextData);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteBodyRoundTrip, testing::ValuesIn(roundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& caseInfo) {
                             // Test names may hold only letters, digits and underscores, so
                             // "strike-through" becomes strike_through. Two case names that differ
                             // only in punctuation would collide.
                             std::string name = caseInfo.param.name;
                             for (char& c : name) {
                                 // isalnum() is undefined for negative values, which a plain char
                                 // can have.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });
INSTANTIATE_TEST_SUITE_P(All, NoteBodyRoundTrip, testing::ValuesIn(withEverything()),
                         [](const testing::TestParamInfo<RoundTripCase>&) { return std::string("everything_together"); });

TEST(NoteBody, LoadingTwiceGivesFreshCheckboxIdentities)
{
    // The body mixes a checkbox with attributes of its own and an open-box character that is part
    // of ordinary text. Loading must turn both into checkboxes and hand out new identities each
    // time.
    AttributedText body;
    body.append(QStringLiteral("\u2611"), box(true));
    body.append(QStringLiteral(" done and \u2610"), bodyAttributes(15));
    body.append(QStringLiteral(" open"), bodyAttributes(15));
    const QByteArray data = encodeNoteBody(body).body->richTextData;
    EXPECT_FALSE(data.contains("wrenfold")); // identities are never stored

    const AttributedText first = *attributedText(data);
    const AttributedText second = *attributedText(data);
    const int done = 0;
    // This is position 11: the done box is one character and " done and " is ten more.
    const int open = int(first.string().indexOf(QChar(kOpenCheckboxCharacter)));
    EXPECT_EQ(first.attributesAt(done).checkboxState, true);
    EXPECT_EQ(first.attributesAt(open).checkboxState, false); // the box had no identity when stored
    EXPECT_EQ(second.attributesAt(open).checkboxState, false);
    for (const int at : {done, open}) {
        EXPECT_FALSE(first.attributesAt(at).checkboxID.isEmpty());
        EXPECT_NE(first.attributesAt(at).checkboxID, second.attributesAt(at).checkboxID);
        EXPECT_NE(first.attributesAt(at).checkboxID, body.attributesAt(0).checkboxID);
    }
    EXPECT_NE(first.attributesAt(done).checkboxID, first.attributesAt(open).checkboxID);
}

TEST(NoteBody, ImageIsStoredAsAttachmentFileAndLeftOutOfThePlainText)
{
    const QByteArray png = encodedImage("PNG", true);
    AttributedText body(QStringLiteral("Photo: "), bodyAttributes(15));
    body.append(QString(QChar(kAttachmentCharacter)), image(QStringLiteral("image.png"), png));
    body.append(QStringLiteral(" end"), bodyAttributes(15));
    const EncodedNoteBody stored = *encodeNoteBody(body).body;
    // Only the image character goes; the spaces on either side stay, which leaves two in a row.
    EXPECT_EQ(stored.bodyText, QStringLiteral("Photo:  end"));

    const auto entries = parseFlatRtfd(stored.richTextData);
    ASSERT_TRUE(entries.has_value());
    QStringList names;
    for (const FlatRtfdEntry& entry : *entries) {
        names << entry.name;
        if (entry.name == QLatin1String("image.png")) {
            EXPECT_EQ(entry.contents, png);
        }
    }
    // The order counts: the text file comes first, then the attachment.
    EXPECT_EQ(names, (QStringList{"TXT.rtf", "image.png"}));
    // The image character is missing from the plain text only; the rich text must still have it.
    const std::optional<AttributedText> raw = readStoredRichText(stored.richTextData);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->string().count(QChar(kAttachmentCharacter)), 1);
    EXPECT_EQ(plainText(stored.richTextData, stored.bodyText), stored.bodyText);
}

TEST(NoteBody, AttachmentNamesAreMadeUniqueAndSafe)
{
    // Four attachments whose names cannot all be used as they are: a repeated name, a path with
    // folders, and the name that the container keeps for its own text.
    AttributedText body;
    body.append(QString(QChar(kAttachmentCharacter)), image(QStringLiteral("image.png"), "first"));
    body.append(QString(QChar(kAttachmentCharacter)), image(QStringLiteral("image.png"), "second"));
    body.append(QString(QChar(kAttachmentCharacter)), image(QStringLiteral("../../etc/passwd"), "third"));
    body.append(QString(QChar(kAttachmentCharacter)), image(QStringLiteral("TXT.rtf"), "fourth"));
    const std::optional<RtfWriteResult> written = writeRtf(body);
    ASSERT_TRUE(written.has_value());
    QStringList names;
    for (const RtfAttachmentFile& file : written->attachments)
        names << file.fileName;
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names[0], QStringLiteral("image.png"));
    // A repeated name gets its number before the extension, so the extension stays intact.
    EXPECT_EQ(names[1], QStringLiteral("image 1.png"));
    EXPECT_FALSE(names[2].contains(u'/'));
    EXPECT_FALSE(names[2].startsWith(u'.'));
    EXPECT_NE(names[3], QStringLiteral("TXT.rtf"));

    const AttributedText loaded = *attributedText(encodeNoteBody(body).body->richTextData);
    // The body consists of four attachment characters, so i is both the position in the text and
    // the index of the expected contents. Matching contents show that each character still leads
    // to its own file after the renaming.
    const QByteArray expected[] = {"first", "second", "third", "fourth"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.attributesAt(i).attachment->contents, expected[i]);
}

TEST(NoteBody, EmptyBodyStoresAndLoadsAsEmptyText)
{
    // An empty body is a valid body: it loads as a text with no characters, whereas unreadable
    // data gives no value at all.
    const NoteBodyEncoding encoding = encodeNoteBody(AttributedText());
    ASSERT_TRUE(encoding.body.has_value());
    EXPECT_TRUE(encoding.body->bodyText.isEmpty());
    const std::optional<AttributedText> loaded = attributedText(encoding.body->richTextData);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->isEmpty());
}

TEST(NoteBody, UnreadableOrMissingRichTextFallsBackToBodyText)
{
    // In turn: nothing at all, words that are not RTF, a container header with no table behind it,
    // and 200 groups opened inside the document. The third passes its length because of the nuls
    // in the literal.
    for (const QByteArray& data : {QByteArray(), QByteArray("plain words, not rich text"), QByteArray("rtfd\0\0\0\0\3\0\0\0", 12),
                                   QByteArray("{\\rtf1") + QByteArray(200, '{')}) {
        EXPECT_FALSE(attributedText(data).has_value());
        EXPECT_EQ(plainText(data, QStringLiteral("kept words")), QStringLiteral("kept words"));
    }
    // A note made from plain text only has no rich text to load, so plainText() returns its body.
    Note note(QStringLiteral("plain body"));
    EXPECT_FALSE(attributedText(note).has_value());
    EXPECT_EQ(plainText(note), QStringLiteral("plain body"));
}

TEST(NoteBody, PlainRtfIsReadByBothReaders)
{
    // A backslash before a line feed ends a paragraph, and the byte 0xAC after the picture's group
    // is the placeholder that turns into U+FFFC. Colour 2 is red because the table begins with an
    // empty entry, which is colour 0.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                           "{\\colortbl;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}\n"
                           "\\pard\\pardirnatural\\partightenfactor0\n\n\\f0\\fs24 \\cf2 Red words\\\n"
                           "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org\"}}{\\fldrslt link}}\\\n"
                           "{{\\NeXTGraphic image.png \\width200 \\height100\n}\xac}}";
    // The plain reader leaves the image out, so this text is one character shorter than the loaded
    // one.
    EXPECT_EQ(plainText(rtf, QString()), QStringLiteral("Red words\nlink\n"));
    const AttributedText loaded = *attributedText(rtf);
    EXPECT_EQ(loaded.string(), QStringLiteral("Red words\nlink\n\uFFFC"));
    // The red of ordinary text gives way to the label role, with no explicit colour left behind.
    EXPECT_EQ(loaded.attributesAt(0).colorRole, ColorRole::label);
    EXPECT_FALSE(loaded.attributesAt(0).color.isValid());
    // "Red words" and its line feed take positions 0 to 9, "link" and its line feed 10 to 14, so
    // the image is at 15.
    EXPECT_EQ(loaded.attributesAt(10).colorRole, ColorRole::link);
    const TextAttributes& picture = loaded.attributesAt(15);
    ASSERT_TRUE(picture.attachment.has_value());
    EXPECT_EQ(picture.colorRole, ColorRole::custom); // an attachment keeps its attributes
    EXPECT_EQ(picture.color, QColor(255, 0, 0));
}

namespace {

// An RTF list document in the form the text system writes; marker is the level marker text.
QByteArray listDocument(const QByteArray& marker, const QList<QByteArray>& paragraphs)
{
    // A leading * in a paragraph makes it a list item and is removed; anything else becomes a
    // plain paragraph. Callers must pass the marker with its braces escaped, since it goes into
    // the RTF as it is.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2867\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;"
                     "\\f1\\froman\\fcharset0 Times-Roman;}\n{\\colortbl;\\red255\\green255\\blue255;}\n"
                     "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0"
                     "\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0{\\*\\levelmarker " +
                     marker +
                     "}{\\leveltext\\leveltemplateid1\\'01\\'00;}{\\levelnumbers\\'01;}\\fi-360\\li720\\lin720 }"
                     "{\\listname ;}\\listid1}}\n{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n";
    for (const QByteArray& paragraph : paragraphs) {
        // Items are written with the number 1 in \listtext, whatever their place. The numbers the
        // tests expect can therefore come only from counting the items while loading.
        if (paragraph.startsWith('*'))
            rtf += "\\pard\\tx220\\tx720\\li720\\fi-720\\partightenfactor0\n\\ls1\\ilvl0\\f0\\fs24 \\cf0 "
                   "{\\listtext\t1\t}" + paragraph.mid(1) + "\\\n";
        else
            rtf += "\\pard\\partightenfactor0\n\\f0\\fs24 \\cf0 " + paragraph + "\\\n";
    }
    return rtf + "}";
}

} // namespace

TEST(NoteBody, TextListsBecomeMarkerCharacters)
{
    struct Case {
        const char* name;
        QByteArray marker;
        QList<QByteArray> paragraphs;
        QString expected;
    };
    // Numbering runs through neighbouring items only: a plain paragraph or an empty item ends the
    // count, and the empty item gets no marker. The two markers tried here that are not decimal
    // turn into bullets.
    const Case cases[] = {
        {"decimal list", "\\{decimal\\}", {"*one", "*two", "*three"}, QStringLiteral("1. one\n2. two\n3. three\n")},
        {"decimal with a full stop", "\\{decimal\\}.", {"*one", "*two"}, QStringLiteral("1. one\n2. two\n")},
        {"other markers give bullets", "\\{square\\}", {"*one", "*two"}, QStringLiteral("\u2022 one\n\u2022 two\n")},
        {"lower-roman gives bullets", "\\{lower-roman\\}", {"*one"}, QStringLiteral("\u2022 one\n")},
        {"interrupted list starts again", "\\{decimal\\}", {"*one", "plain", "*two"}, QStringLiteral("1. one\nplain\n1. two\n")},
        {"empty item restarts numbering", "\\{decimal\\}", {"*one", "*", "*two", "*three"},
         QStringLiteral("1. one\n\n1. two\n2. three\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AttributedText> loaded = attributedText(listDocument(c.marker, c.paragraphs));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->string(), c.expected);
        // With the markers written as characters, no run may keep a list description as well.
        for (const auto& run : loaded->runs())
            EXPECT_TRUE(run.attributes->paragraph.textLists.isEmpty());
        // \li720 is in twips, 20 to a point, which gives 36. Each case starts with a list item, so
        // position 0 has that indent.
        EXPECT_EQ(loaded->attributesAt(0).paragraph.headIndent, 36.0);
    }
}

TEST(NoteBody, TimesBecomesTheSystemFontKeepingWeightAndSlant)
{
    // The words "bold", "italic" and "plain" get their style from \b and \i, while "both" gets it
    // from the font name Times-BoldItalic with neither switch on. \fs28 counts half points, so the
    // size is 14.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\froman Times-Roman;\\f1\\froman Times-BoldItalic;\\f2\\fswiss Helvetica;}"
                           "\\f0\\b\\fs28 bold \\b0\\i italic \\i0 plain \\f1 both \\f2\\b helvetica}";
    const AttributedText loaded = *attributedText(rtf);
    struct Expect {
        const char* word;
        bool system, bold, italic;
    };
    // Only the last word expects system to be false: Helvetica is kept as a named font, with its
    // weight taken from \b.
    for (const Expect e : {Expect{"bold", true, true, false}, Expect{"italic", true, false, true},
                           Expect{"plain", true, false, false}, Expect{"both", true, true, true},
                           Expect{"helvetica", false, true, false}}) {
        const TextFont font = pellora::test::attributesOver(loaded, QString::fromLatin1(e.word)).font.value();
        EXPECT_EQ(font.isSystemFont(), e.system) << e.word;
        EXPECT_EQ(font.bold, e.bold) << e.word;
        EXPECT_EQ(font.italic, e.italic) << e.word;
        EXPECT_EQ(font.pointSize, 14.0) << e.word;
    }
    EXPECT_EQ(pellora::test::attributesOver(loaded, QStringLiteral("helvetica")).font->family, QStringLiteral("Helvetica"));
}

TEST(NoteBody, RunsWithoutAFontAreStoredInTheBodysFont)
{
    struct Case {
        const char* what;
        AttributedText body;
        TextFont expected; // of every run once stored and loaded
    };
    // Most of this text has no font; it must come out at 15, like the seven characters before the
    // image.
    AttributedText afterImage(QStringLiteral("before "), bodyAttributes(15));
    TextAttributes picture; // as a paste inserts one: no font
    picture.attachment = TextAttachment{QStringLiteral("image.png"), encodedImage("PNG", true), 40, 30};
    afterImage.append(QString(QChar(kAttachmentCharacter)), picture);
    afterImage.append(QStringLiteral(" after words that are most of the body"), TextAttributes());
    TextAttributes heading = bodyAttributes(18);
    // Three sizes could be chosen for the pasted words: 22 bold from the heading, 18 from the
    // regular words, and the 15 that a body without any font gets. They must take 18.
    heading.font = TextFont::system(22, true);
    AttributedText underHeading(QStringLiteral("Heading\n"), heading);
    underHeading.append(QStringLiteral("regular words in a larger size "), bodyAttributes(18));
    underHeading.append(QStringLiteral("pasted words"), TextAttributes());
    const Case cases[] = {
        {"typed after an image", afterImage, TextFont::system(15)},
        {"pasted under a heading", underHeading, TextFont::system(18)},
        {"a body with no font at all", AttributedText(QStringLiteral("plain"), TextAttributes()), TextFont::system(15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AttributedText loaded = *attributedText(encodeNoteBody(c.body).body->richTextData);
        ASSERT_EQ(loaded.string(), c.body.string());
        for (const AttributedText::Run& run : loaded.runs()) {
            const TextFont font = run.attributes->font.value();
            // Runs that had a font must keep it, so filling in the missing fonts may not touch the
            // heading. The position is valid in both texts because the strings were found equal
            // above.
            if (c.body.attributesAt(run.start).font)
                EXPECT_EQ(font, *c.body.attributesAt(run.start).font) << loaded.string().mid(run.start, run.length).toStdString();
            else
                EXPECT_EQ(font, c.expected) << loaded.string().mid(run.start, run.length).toStdString();
        }
    }
}

TEST(NoteBody, FailedConversionKeepsThePreviousBodyAndSaysWhy)
{
    Note note(QStringLiteral("old words"));
    const QByteArray previous = encodeNoteBody(AttributedText(QStringLiteral("old words"), bodyAttributes(15))).body->richTextData;
    note.setRichTextData(previous);
    // Taken after the body is set, so the check at the end covers only the two stores below.
    const QDateTime updated = note.updatedAt();

    // More attachments than any reader accepts: writing it would store what cannot be read.
    AttributedText huge(QStringLiteral("new words "), bodyAttributes(15));
    // The loop includes its bound and so adds one image more than maxAttachments.
    for (int i = 0; i <= RtfLimits::maxAttachments; ++i)
        huge.append(QString(QChar(kAttachmentCharacter)), image(QStringLiteral("image.png"), QByteArray("x")));
    const std::optional<NoteBodyError> error = storeAttributedText(note, huge);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(message(*error).isEmpty());
    // A failed store must leave both halves alone, so that the rich data and the plain text still
    // belong together.
    EXPECT_EQ(note.richTextData(), previous);
    EXPECT_EQ(note.bodyText(), QStringLiteral("old words"));

    // The same note takes a good body afterwards, and both its plain and its rich text change.
    EXPECT_FALSE(storeAttributedText(note, AttributedText(QStringLiteral("new words"), bodyAttributes(15))).has_value());
    EXPECT_EQ(note.bodyText(), QStringLiteral("new words"));
    EXPECT_EQ(plainText(note), QStringLiteral("new words"));
    EXPECT_EQ(attributedText(note)->string(), QStringLiteral("new words"));
    // Neither the failed nor the successful store changes the time, so a caller that wants it
    // updated has to do that itself.
    EXPECT_EQ(note.updatedAt(), updated);
}
