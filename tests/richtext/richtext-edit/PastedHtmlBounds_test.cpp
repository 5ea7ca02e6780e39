// Which pasted HTML the editor reads as formatted text, and the text it takes from HTML beyond
// that.
#include "richtext/editing/PastedContent.h"
#include "richtext/editing/PastedHtmlBounds.h"
#include "support/ImageBytes.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

QString nested(const QString& tag, int depth, const QString& inside = QStringLiteral("x"))
{
    return QStringLiteral("<%1>").arg(tag).repeated(depth) + inside + QStringLiteral("</%1>").arg(tag).repeated(depth);
}

TEST(PastedHtmlBounds, DeepOrHugeMarkupIsBeyondTheLimitsAndOrdinaryPagesAreWithin)
{
    const PastedHtmlLimits limits;
    const QString image = QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString(8'000'000, u'A'));
    struct Case {
        const char* what;
        QString html;
        bool within;
    };
    const Case cases[] = {
        {"a page", QStringLiteral("<html><body><h1>T</h1><p>One <b>two</b> <a href=\"x?a>b\">three</a></p></body></html>"),
         true},
        {"nesting at the limit", nested(QStringLiteral("div"), limits.maxDepth), true},
        {"one level more", nested(QStringLiteral("div"), limits.maxDepth + 1), false},
        {"100,000 nested divs", nested(QStringLiteral("div"), 100'000), false},
        {"nested unknown tags in capitals", nested(QStringLiteral("FOO"), 1'000), false},
        {"bold runs never closed", QStringLiteral("<b>x").repeated(1'000), false},
        {"paragraphs, items and cells never closed",
         QStringLiteral("<ul>") + QStringLiteral("<li>x<b>y</b>").repeated(2'000) + QStringLiteral("</ul>")
             + QStringLiteral("<p>x<b>y</b>").repeated(2'000) + QStringLiteral("<table>")
             + QStringLiteral("<tr><td>a<td>b<th>c").repeated(2'000),
         true},
        {"lists nested 25,000 deep", QStringLiteral("<ul><li>").repeated(25'000), false},
        {"lists nested to the limit", QStringLiteral("<ul><li>").repeated(limits.maxDepth / 2), true},
        {"tables nested 12,000 deep", QStringLiteral("<table><tr><td>").repeated(12'000), false},
        {"items in paragraphs of items nest", QStringLiteral("<ul>") + QStringLiteral("<li><p>x").repeated(5'000), false},
        {"end tags close what was opened inside", QStringLiteral("<div><span><i>x</div>").repeated(3'000), true},
        {"img, br, hr and meta hold nothing", QStringLiteral("x<br><hr/><img><meta><p/>").repeated(400), true},
        {"other empty elements nest as Qt reads them", QStringLiteral("x<wbr><input>").repeated(1'000), false},
        {"too many elements side by side", QStringLiteral("<p>x</p>").repeated(int(limits.maxElements) + 1), false},
        {"a large embedded image", QStringLiteral("<p>shot ") + image + QStringLiteral("</p>"), true},
        {"too much text", QStringLiteral("<p>") + QString(int(limits.maxTextCharacters) + 1, u'w'), false},
        {"tags in comments and attributes are not elements",
         QStringLiteral("<!--") + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("--><p title=\"")
             + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("\">x</p>"),
         true},
        {"tags in scripts are", QStringLiteral("<script>") + QStringLiteral("<div>").repeated(1'000), false},
        {"images up to their bound", QStringLiteral("<img src=\"data:,\">").repeated(int(limits.maxImages)), true},
        {"one image more", QStringLiteral("<img src=\"data:,\">").repeated(int(limits.maxImages) + 1), false},
        {"a stray end tag and a bracket in text", QStringLiteral("</div></>a < b<p>c"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pastedHtmlWithinLimits(c.html), c.within) << c.what;

    EXPECT_FALSE(pastedHtmlWithinLimits(QString(int(limits.maxCharacters) + 1, u' ')));
}

TEST(PastedHtmlBounds, HtmlBeyondTheLimitsIsNotReadAsFormattedText)
{
    EXPECT_FALSE(attributedTextFromHtml(nested(QStringLiteral("div"), 100'000)));
    const std::optional<AttributedText> shallow = attributedTextFromHtml(nested(QStringLiteral("div"), 20));
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->string(), QStringLiteral("x"));
}

TEST(PastedHtmlBounds, ImagesAPasteWouldRedrawSmallerAreBoundedByTheirPixels)
{
    // The clean-up after a paste decodes each image wider than a body shows one to redraw it.
    const auto imagesOf = [](int count, int width) {
        QImage image(width, 1000, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 150));
        const QString tag = QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                                .arg(QString::fromLatin1(test::encodedImage(image).toBase64()));
        return QStringLiteral("<p>x") + tag.repeated(count) + QStringLiteral("</p>");
    };
    const qint64 wideAtTheBound = PastedHtmlLimits().maxWideImagePixels / 1'000'000; // of 1000 × 1000
    EXPECT_TRUE(attributedTextFromHtml(imagesOf(int(wideAtTheBound), 1000)));
    EXPECT_FALSE(attributedTextFromHtml(imagesOf(int(wideAtTheBound) + 1, 1000)));
    EXPECT_TRUE(attributedTextFromHtml(imagesOf(int(wideAtTheBound) + 1, 500))) << "no wider than shown: not redrawn";
}

TEST(PastedHtmlBounds, TheTextOfHtmlKeepsWordsAndLinesButNoMarkup)
{
    struct Case {
        QString html;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("<p>Hello   <b>bold</b>\n world</p><p>Next</p>"), QStringLiteral("Hello bold world\nNext")},
        {QStringLiteral("a<br>b<br/><br>c"), QStringLiteral("a\nb\n\nc")},
        {QStringLiteral("<ul><li>one<li>two</ul>after"), QStringLiteral("one\ntwo\nafter")},
        {QStringLiteral("Fish &amp; chips &lt;3 &#233;t&#xE9; &quot;x&quot;&nbsp;y"),
         QStringLiteral("Fish & chips <3 été \"x\"\u00A0y")},
        {QStringLiteral("&unknown; &amp &#0; &#x110000; &#xD800;"), QStringLiteral("&unknown; &amp &#0; &#x110000; &#xD800;")},
        {QStringLiteral("<style>p{}</style><script>if (a<b) x();</script>shown<!-- hidden -->"), QStringLiteral("shown")},
        {nested(QStringLiteral("div"), 100'000, QStringLiteral("deep")), QStringLiteral("deep")},
        {QStringLiteral("x < y"), QStringLiteral("x < y")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOfHtml(c.html), c.text) << c.html.left(80).toStdString();
}

} // namespace
