// Which pasted HTML the editor reads as formatted text, and the text it takes from HTML beyond
// that.
#include "richtext/editing/PastedContent.h"
#include "richtext/editing/PastedHtmlBounds.h"
#include "support/ImageBytes.h"
#include "support/LargeImages.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// Writes all the start tags, then the inside, then as many end tags: "div" at depth 2 gives
// <div><div>x</div></div>. The markup is balanced, so its nesting is exactly `depth`.
QString nested(const QString& tag, int depth, const QString& inside = QStringLiteral("x"))
{
    return QStringLiteral("<%1>").arg(tag).repeated(depth) + inside + QStringLiteral("</%1>").arg(tag).repeated(depth);
}

TEST(PastedHtmlBounds, DeepOrHugeMarkupIsBeyondTheLimitsAndOrdinaryPagesAreWithin)
{
    const PastedHtmlLimits limits;
    // Eight million characters inside one attribute value. The case using it must be within the
    // limits, so the bound on the whole length has to leave room for embedded pictures of this
    // size.
    const QString image = QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString(8'000'000, u'A'));
    struct Case {
        const char* what;
        QString html;
        bool within;
    };
    // Sizes come from the limits where a case sits on an edge, so changing a limit moves the case
    // with it. Each <ul><li> opens two elements, hence maxDepth / 2 repeats to reach the limit.
    // Cases that never close their tags come in both kinds: <b> keeps nesting, while a new <li>,
    // <p>, <tr> or <td> closes the one before it and stays flat however often it is repeated.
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
        // Each unit's table ends outside any cell, and Qt builds the next one inside it.
        {"stray cells' tables after rows closed at once", QStringLiteral("<tr/><td></table>").repeated(4'000), false},
        {"a few of them", QStringLiteral("<tr/><td></table>").repeated(100), true},
        {"tables after a closed row of their own table", QStringLiteral("<tr></tr><td></table>").repeated(4'000), false},
    };
    // EXPECT and not ASSERT, so one failing case doesn't hide those after it.
    for (const Case& c : cases)
        EXPECT_EQ(pastedHtmlWithinLimits(c.html), c.within) << c.what;

    // Only spaces and no tag at all: length by itself is enough to be refused.
    EXPECT_FALSE(pastedHtmlWithinLimits(QString(int(limits.maxCharacters) + 1, u' ')));
}

TEST(PastedHtmlBounds, HtmlBeyondTheLimitsIsNotReadAsFormattedText)
{
    // Beyond the limits the result is empty, not a shortened text, so a caller can tell it must
    // fall back to something else. Twenty levels are read as usual and leave no trace in the
    // string.
    EXPECT_FALSE(attributedTextFromHtml(nested(QStringLiteral("div"), 100'000)));
    const std::optional<AttributedText> shallow = attributedTextFromHtml(nested(QStringLiteral("div"), 20));
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->string(), QStringLiteral("x"));
}

// Adds up run lengths instead of counting runs, because equal neighbouring images may share one
// run: a run of three placeholder characters is three images.
int imagesIn(const AttributedText& text)
{
    int images = 0;
    for (const AttributedText::Run& run : text.runs())
        images += run.attributes->attachment ? run.length : 0;
    return images;
}

// The picture travels inside the markup as base64, so reading it needs neither a file nor the
// network.
QString dataImage(const QImage& image)
{
    return QStringLiteral("<img src=\"data:image/png;base64,%1\">")
        .arg(QString::fromLatin1(test::encodedImage(image).toBase64()));
}

TEST(PastedHtmlBounds, APasteOfThousandsOfImagesKeepsTheFirstAndAllItsText)
{
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    const QString image = dataImage(dot);
    // Taken from the limits; each count below must stay above it, or `count - kept` would no
    // longer be the number left out. With a bound of 500, 2,000 images leave 1,500 out.
    const qsizetype kept = PastedHtmlLimits().maxImages;
    for (const int count : {2'000, 8'000, 16'000}) {
        SCOPED_TRACE(count);
        // Words stand on both sides of the images, so a reader that stopped at the image bound
        // would lose "after" and fail.
        const QString html = QStringLiteral("<p>before</p><p>") + image.repeated(count) + QStringLiteral("</p><p>after</p>");
        PastedImagesLeftOut leftOut;
        const std::optional<AttributedText> text = attributedTextFromHtml(html, &leftOut);
        ASSERT_TRUE(text);
        EXPECT_EQ(imagesIn(*text), kept);
        EXPECT_TRUE(text->string().startsWith(QStringLiteral("before\n")));
        EXPECT_TRUE(text->string().endsWith(QStringLiteral("\nafter")));
        EXPECT_EQ(leftOut.beyondCount, count - kept);
        // The total equals the count for this one reason, so no image was also put down to another
        // reason.
        EXPECT_EQ(leftOut.total(), count - kept);
    }
}

TEST(PastedHtmlBounds, AnImagePastTheImageBoundIsLeftOutAndTheRestKept)
{
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    // 11000 × 11000 is 121 megapixels, past the 64 allowed for one image, though at one bit a
    // pixel the data stays small.
    const QString huge = QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                             .arg(QString::fromLatin1(test::zeroPng({11000, 11000}, 1, 0).toBase64()));
    PastedImagesLeftOut leftOut;
    const std::optional<AttributedText> text =
        attributedTextFromHtml(QStringLiteral("<p>a") + huge + huge + dataImage(dot) + QStringLiteral("b</p>"), &leftOut);
    ASSERT_TRUE(text);
    // U+FFFC is the place of the one image kept. The two left out leave no placeholder behind, so
    // a and b have a single character between them.
    EXPECT_EQ(text->string(), QStringLiteral("a\uFFFCb"));
    EXPECT_EQ(leftOut.tooLarge, 2);
    EXPECT_EQ(leftOut.total(), 2);
}

TEST(PastedHtmlBounds, TheUserIsToldWhichImagesWereLeftOutAndWhy)
{
    struct Case {
        PastedImagesLeftOut leftOut;
        QString sentence;
    };
    // The three numbers are, in order, images beyond the count, beyond the redraw bound and too
    // large by themselves. A reason with a zero count adds no sentence, so nothing left out gives
    // an empty string; two reasons give two sentences joined by a space. One image and several are
    // worded differently, also in the part after the colon.
    const Case cases[] = {
        {{}, QString()},
        {{1'500, 0, 0}, QStringLiteral("1500 pasted images weren't added: a paste keeps at most 500 images.")},
        {{0, 1, 0},
         QStringLiteral("1 pasted image wasn't added: a paste fits at most 24 megapixels of images wider than a note "
                        "shows them.")},
        {{0, 0, 1}, QStringLiteral("1 pasted image wasn't added: the image is larger than 64 megapixels.")},
        {{2, 0, 3},
         QStringLiteral("2 pasted images weren't added: a paste keeps at most 500 images. 3 pasted images weren't "
                        "added: each is larger than 64 megapixels.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leftOutImagesSentence(c.leftOut), c.sentence);
}

TEST(PastedHtmlBounds, ImagesAPasteWouldRedrawSmallerAreBoundedByTheirPixels)
{
    // The clean-up after a paste decodes each image wider than a body shows one to redraw it.
    const auto imagesOf = [](int count, int width) {
        // A height of 1000 makes the sum easy: at width 1000 each image is one megapixel.
        QImage image(width, 1000, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 150));
        const QString tag = QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                                .arg(QString::fromLatin1(test::encodedImage(image).toBase64()));
        return QStringLiteral("<p>x") + tag.repeated(count) + QStringLiteral("</p>");
    };
    // The bound in megapixels is therefore also the number of such images that fit: 24 megapixels
    // would be 24 images.
    const qint64 wideAtTheBound = PastedHtmlLimits().maxWideImagePixels / 1'000'000; // of 1000 × 1000
    // The same object is passed to all three calls. The last one expects a total of 0 after the
    // second has reported 1, so each call has to start its counts afresh and not add to the old
    // ones.
    PastedImagesLeftOut leftOut;
    std::optional<AttributedText> atTheBound = attributedTextFromHtml(imagesOf(int(wideAtTheBound), 1000), &leftOut);
    ASSERT_TRUE(atTheBound);
    // Reaching the bound exactly is still allowed; only what goes over it is left out.
    EXPECT_EQ(imagesIn(*atTheBound), wideAtTheBound);
    EXPECT_EQ(leftOut.total(), 0);
    // One more: the first ones are kept, the last one left out, and the text stays.
    std::optional<AttributedText> past = attributedTextFromHtml(imagesOf(int(wideAtTheBound) + 1, 1000), &leftOut);
    ASSERT_TRUE(past);
    EXPECT_EQ(imagesIn(*past), wideAtTheBound);
    EXPECT_TRUE(past->string().startsWith(u'x'));
    EXPECT_EQ(leftOut.beyondRedraw, 1);
    // The same number of images as the call before, now at the very width a body shows.
    std::optional<AttributedText> narrow = attributedTextFromHtml(imagesOf(int(wideAtTheBound) + 1, 500), &leftOut);
    ASSERT_TRUE(narrow) << "no wider than shown: not redrawn";
    EXPECT_EQ(imagesIn(*narrow), wideAtTheBound + 1);
    EXPECT_EQ(leftOut.total(), 0);
}

TEST(PastedHtmlBounds, TheTextOfHtmlKeepsWordsAndLinesButNoMarkup)
{
    struct Case {
        QString html;
        QString text;
    };
    // Runs of white space become one space, but a no-break space is kept as it is. References that
    // name no character stay as written: an unknown name, one without its semicolon, zero, a value
    // above 0x10FFFF and the lone surrogate 0xD800. Scripts and styles give no text here, although
    // tags inside a script do count as elements for the limits. The 100,000 nested divs are far
    // past the depth limit and must still give their word, since this is the text taken when
    // formatted reading is refused.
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
    // The label is cut to 80 characters because the nested case alone is over a million long.
    for (const Case& c : cases)
        EXPECT_EQ(textOfHtml(c.html), c.text) << c.html.left(80).toStdString();
}

} // namespace
