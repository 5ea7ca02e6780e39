// One note as a Markdown file and as a PDF: the proposed file name, the Markdown text (against a
// golden file), the printed text, and writing both files.
#include "notes/NoteExportFiles.h"
#include "notes/NoteExportText.h"
#include "richtext/editing/BodyEditing.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// Starts from the body's attributes and replaces only the font, so a run differs from body text in
// nothing but size, weight and slant.
TextAttributes sized(double size, bool bold = false, bool italic = false)
{
    TextAttributes attributes = bodyAttributes(15);
    attributes.font = TextFont::system(size, bold, italic);
    return attributes;
}

// A body with every kind of line the export knows.
AttributedText sampleBody()
{
    const TextAttributes body = bodyAttributes(15);
    AttributedText text(QStringLiteral("Garden plan\n"), sized(22, true));
    text.append(QStringLiteral("To buy\n"), sized(18, true));
    // 16 is larger than the body's 15 but too close to it to count as a heading, so this line must
    // come out as plain text.
    text.append(QStringLiteral("Slightly larger\n"), sized(16));
    text.append(QStringLiteral("\n\n\n"), body);
    // The start of the line is noted before the line is appended, because insertCheckbox needs the
    // position where the box goes.
    int box = text.length();
    text.append(QStringLiteral("Water the herbs\n"), body);
    // The returned value identifies this checkbox, so it can be ticked further down although the
    // text has grown since.
    const QString done = insertCheckbox(text, box, 15);
    // Measured afresh, since inserting the first checkbox made the text longer.
    box = text.length();
    text.append(QStringLiteral("Ask about the fence\n"), body);
    insertCheckbox(text, box, 15);
    setCheckboxState(text, done, true);
    text.append(QStringLiteral("• Tomato seedlings\n1. Clear the weeds\n"), body);
    text.append(QStringLiteral("Read "), body);
    TextAttributes loud = sized(15, true, true);
    loud.strikethroughStyle = 1;
    // The space and the parentheses would break a Markdown link target, so this address exercises
    // the encoding.
    loud.link = QStringLiteral("https://example.org/a b(c)");
    text.append(QStringLiteral("this"), loud);
    text.append(QStringLiteral(" and "), body);
    TextAttributes noteLink = sized(15, true);
    noteLink.link = QStringLiteral("pellora://note/4B2E0C1A-0000-4000-8000-000000000001");
    text.append(QStringLiteral("the plan"), noteLink);
    text.append(QStringLiteral(", a"), body);
    // The blanks belong to the bold run on purpose: the export has to move them outside the
    // asterisks.
    text.append(QStringLiteral(" bold "), sized(15, true));
    TextAttributes underlined = body;
    underlined.underlineStyle = 1;
    text.append(QStringLiteral("word\n"), underlined);
    TextAttributes image = body;
    image.attachment = TextAttachment {QStringLiteral("photo.png"), QByteArray("png"), 40, 30};
    // U+FFFC is the object replacement character. It holds the image's place in the text while the
    // attachment sits in the attributes.
    text.append(QString(QChar(0xFFFC)), image);
    // Ends with a line of blanks, characters that have a meaning in Markdown, and surplus empty
    // lines, all of which the golden file settles.
    text.append(QStringLiteral("\n   \nEnd *as typed* #1\n\n\n"), body);
    return text;
}

QString fixture(const QString& name)
{
    return QString::fromUtf8(test::fixtureBytes(QStringLiteral("notes/") + name));
}

// Returns only what the program writes to standard output. If it doesn't finish within 30 seconds,
// the test is marked as failed but goes on with whatever was read.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString() << " did not finish";
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(NoteExport, SanitizedFileName)
{
    const struct {
        QString title;
        QString expected;
    } cases[] = {
        {"Trip/plan", "Trip plan.md"},
        {"a\\b:c?d%e*f|g\"h<i>j\nk", "a b c d e f g h i j k.md"},
        {"tab\there\rand\x01" "bell\x07", "tab here and bell.md"},
        {"  padded  ", "padded.md"},
        {"///", "Note.md"},
        {" / : \n ", "Note.md"},
        {"", "Note.md"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizedFileName(c.title, "md"), c.expected) << c.title.toStdString();

    // 61 user-perceived characters (one of them a flag of two code points): 60 are kept.
    const QString long_ = QString("🇫🇷") + QString(59, u'x') + u'y';
    // The flag takes four UTF-16 units but counts as one character, so with 59 x's it makes
    // exactly 60 and only the y is dropped. Cutting by units would lose x's as well.
    EXPECT_EQ(sanitizedFileName(long_, "pdf"), QString("🇫🇷") + QString(59, u'x') + ".pdf");
    // A cut name is not trimmed again.
    EXPECT_EQ(sanitizedFileName(QString(59, u'a') + " b", "md"), QString(59, u'a') + " .md");
}

TEST(NoteExport, MarkdownMatchesTheGoldenFile)
{
    // The title is padded here but not in the file-writing test, and both are compared with the
    // same golden file, so the blanks around a title must be dropped.
    EXPECT_EQ(markdownText("  Garden  ", sampleBody()), fixture("export-golden.md"));
}

TEST(NoteExport, MarkdownLinesAndRuns)
{
    // Heading thresholds against the body size handed in.
    EXPECT_EQ(markdownLine(AttributedText("Big", sized(22)), 15), "## Big");
    // Against a body size of 15, 22 is about 1.47 times as large, 18 is 1.2 times and 16 about
    // 1.07 times. The three lines fall on different sides of the two thresholds.
    EXPECT_EQ(markdownLine(AttributedText("Mid", sized(18)), 15), "### Mid");
    EXPECT_EQ(markdownLine(AttributedText("Same", sized(16)), 15), "Same");
    EXPECT_EQ(markdownText("", AttributedText("Plain")), "Plain\n");

    // Spaces around a styled run stay outside its marks.
    AttributedText spaced("a");
    spaced.append(" bold ", sized(15, true));
    spaced.append("b", TextAttributes {});
    EXPECT_EQ(markdownLine(spaced, 15), "a **bold** b");

    // A link target with a space and parentheses is written encoded.
    TextAttributes link;
    link.link = "https://example.org/wiki/Foo_(bar) baz";
    // An unencoded closing parenthesis could end the link target early, so parentheses become %28
    // and %29 and the space %20.
    EXPECT_EQ(markdownLine(AttributedText("Foo", link), 15), "[Foo](https://example.org/wiki/Foo_%28bar%29%20baz)");

    // Nothing at all: a single line feed.
    EXPECT_EQ(markdownText("", AttributedText()), "\n");
    // A body opening with empty lines and no title keeps one leading empty line.
    EXPECT_EQ(markdownText("", AttributedText("\n\n\nText")), "\nText\n");
}

TEST(NoteExport, PrintedTextIsBlackTwelvePointWithBlueLinks)
{
    AttributedText body("Body ", sized(15));
    TextAttributes link = sized(15);
    link.link = "https://example.org";
    link.colorRole = ColorRole::link;
    body.append("link", link);
    const AttributedText printed = pdfAttributedText(" Title ", body);
    EXPECT_EQ(printed.string(), "Title\n\nBody link");
    // The title at 1.6 × 15 = 24, then everything scaled by 12/15.
    EXPECT_EQ(printed.attributesAt(0).font->pointSize, 19.0);
    // The scaled title size is 24 × 12/15 = 19.2, and the check above expects 19, so sizes end up
    // as whole points.
    EXPECT_TRUE(printed.attributesAt(0).font->bold);
    // "Title" and two line feeds fill positions 0 to 6, so 7 is the B of "Body". Five characters
    // later, 12 is the first letter of the link.
    EXPECT_EQ(printed.attributesAt(7).font->pointSize, 12.0);
    EXPECT_EQ(printed.attributesAt(7).color, QColor(Qt::black));
    EXPECT_EQ(printed.attributesAt(12).color, QColor::fromRgbF(0, 0.3f, 0.8f));

    // An empty body: the title alone is scaled to 12 pt.
    EXPECT_EQ(pdfAttributedText("Only", AttributedText()).attributesAt(0).font->pointSize, 12.0);
}

TEST(NoteExport, WritesTheMarkdownFileAndTellsWhenItCannot)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath("Garden.md");
    ASSERT_TRUE(writeMarkdownFile(path, "Garden", sampleBody()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), fixture("export-golden.md"));

    const AtomicWriteResult failed = writeMarkdownFile(folder.filePath("missing/Garden.md"), "Garden", sampleBody());
    // A failed write comes back as a result with a message that names the file without its folder.
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.errorMessage, "“Garden.md” couldn’t be saved because its folder doesn’t exist.");
}

TEST(NoteExport, PdfIsOneA4PageStartingWithTheTitle)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath("Garden.pdf");
    AttributedText body = sampleBody();
    ASSERT_TRUE(writePdfFile(path, "Garden", body));
    // Checked before the tools are looked up, so writing and failing are both tested even on a
    // machine where the rest is skipped.
    EXPECT_FALSE(writePdfFile(folder.filePath("missing/Garden.pdf"), "Garden", body).ok);

    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdfinfo.isEmpty() || pdftotext.isEmpty() || pdftoppm.isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";

    const QString info = run(pdfinfo, {path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains("595 x 842 pts (A4)")) << info.toStdString();
    const QString text = run(pdftotext, {"-layout", path, "-"});
    EXPECT_TRUE(text.trimmed().startsWith("Garden")) << text.toStdString();
    // With the multiline option, ^ and $ match at every line, so a "1" standing alone on any line
    // would be found.
    EXPECT_FALSE(text.contains(QRegularExpression("^\\s*1\\s*$", QRegularExpression::MultilineOption)))
        << "no page number";

    // The page at 144 dpi (2 pixels a point): black text inside the margins, blue link text,
    // nothing in the margins.
    ASSERT_EQ(QProcess::execute(pdftoppm, {"-r", "144", "-png", "-singlefile", path, folder.filePath("page")}), 0);
    QImage page(folder.filePath("page.png"));
    // A4 is 595 by 842 points here, and two pixels a point give 1190 by 1684. The pixel limits
    // below rely on this scale.
    ASSERT_EQ(page.size(), QSize(1190, 1684));
    bool black = false;
    bool blue = false;
    bool inMargin = false;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            const bool ink = c.lightness() < 200;
            // The limits are margins in pixels: 96 is 48 points from the left, and 1094 leaves 48
            // on the right (595 − 547). 108 is 54 points from the top, and 1576 leaves 54 at the
            // foot (842 − 788).
            if (ink && (x < 96 || x > 1094 || y < 108 || y > 1576))
                inMargin = true;
            if (c.red() < 40 && c.green() < 40 && c.blue() < 40)
                black = true;
            // The link colour (0, 0.3, 0.8) is about (0, 77, 204) in bytes. The ranges around it
            // allow for rendering differences, and the blue limit of 150 keeps black text from
            // counting.
            if (c.blue() > 150 && c.red() < 60 && c.green() > 40 && c.green() < 120)
                blue = true;
        }
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(blue);
    EXPECT_FALSE(inMargin) << "the margins (and the foot, where a page number would go) stay blank";
}
