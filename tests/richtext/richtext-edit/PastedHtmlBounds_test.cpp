// Which pasted HTML the editor reads as formatted text, and the text it takes from HTML beyond
// that.
#include "richtext/editing/PastedContent.h"
#include "richtext/editing/PastedHtmlBounds.h"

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
         QStringLiteral("<ul>") + QStringLiteral("<li><p>x<b>y</b><p>z").repeated(5'000) + QStringLiteral("</ul><table>")
             + QStringLiteral("<tr><td>a<td>b<th>c").repeated(5'000),
         true},
        {"end tags close what was opened inside", QStringLiteral("<div><span><i>x</div>").repeated(10'000), true},
        {"void and self-closing elements hold nothing", QStringLiteral("x<br><hr/><img src=a><wbr><p/>").repeated(9'000),
         true},
        {"too many elements side by side", QStringLiteral("<p>x</p>").repeated(int(limits.maxElements) + 1), false},
        {"a large embedded image", QStringLiteral("<p>shot ") + image + QStringLiteral("</p>"), true},
        {"too much text", QStringLiteral("<p>") + QString(int(limits.maxTextCharacters) + 1, u'w'), false},
        {"tags in comments, scripts and attributes are not elements",
         QStringLiteral("<!--") + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("--><script>")
             + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("</SCRIPT><p title=\"")
             + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("\">x</p>"),
         true},
        {"a stray end tag and a lone bracket", QStringLiteral("</div></>a < b<p>c"), true},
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
