// How a body's images are decoded for drawing: at the size they are shown, into a cache of
// limited size, with the body's bytes left as they were.
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "support/ImageBytes.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QUrl>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// One solid colour will do, because the tests compare the size of the decoded image and the
// encoded bytes, not the pixels themselves.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    return image;
}

// Each image is one U+FFFC character that carries its attachment, followed by a newline without
// one, so image number i, counted from 0, stands at index 2 × i and has a paragraph to itself. The
// text ends in a newline, which leaves an empty last paragraph.
AttributedText imagesBody(const std::vector<TextAttachment>& attachments)
{
    AttributedText text;
    for (const TextAttachment& attachment : attachments) {
        TextAttributes image;
        image.attachment = attachment;
        text.append(QString(QChar(0xFFFC)), image);
        text.append(QStringLiteral("\n"), TextAttributes());
    }
    return text;
}

// The image names of the document's image characters, in order.
QStringList imageNames(const QTextDocument& document)
{
    // A fragment is a run of one format, so two equal images side by side would give a single
    // name. The newline imagesBody puts after each image keeps them in separate blocks, and eighty
    // equal attachments still give eighty names.
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names << format.toImageFormat().name();
        }
    }
    return names;
}

// What the document hands the layout to draw for an image.
QSize drawnPixels(QTextDocument& document, const QString& name)
{
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().size();
    // A variant that holds neither type converts to a null QImage of size 0 × 0, so a missing
    // resource fails the size comparison instead of passing unnoticed.
    return resource.value<QImage>().size();
}

TEST(BodyImages, AnImageIsDecodedNoLargerThanItIsShown)
{
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 1.0) << "the test counts pixels at one pixel a point";
    struct Case {
        const char* what;
        QSize pixels;
        QSizeF shown; // empty: the attachment states no size
        QSize decoded;
    };
    // The decoded size is the largest that fits the shown size in the picture's own proportions,
    // without going above its pixels: 4000 × 3000 in 500 × 375 is divided by 8, and 1000 × 1000 in
    // 200 × 100 is held by the height to 100 × 100. With no stated size the width is brought to
    // 500, so 2000 × 1000 becomes 500 × 250.
    const Case cases[] = {
        {"a large photo shown small", {4000, 3000}, {500, 375}, {500, 375}},
        {"a wide one without a stated size", {2000, 1000}, {}, {500, 250}},
        {"a small one at its size", {300, 200}, {300, 200}, {300, 200}},
        {"a small one shown larger is not enlarged", {300, 200}, {450, 300}, {300, 200}},
        {"a square shown narrow keeps its shape", {1000, 1000}, {200, 100}, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = test::encodedImage(picture(c.pixels.width(), c.pixels.height()), "JPEG");
        BodyTextDocument document;
        // A default QSizeF is -1 × -1, so the case without a stated size gives the attachment
        // negative dimensions rather than zeros.
        writeBody(document, imagesBody({TextAttachment{QStringLiteral("image.jpg"), bytes, c.shown.width(), c.shown.height()}}));
        const QStringList names = imageNames(document);
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(drawnPixels(document, names.first()), c.decoded);
        const AttributedText read = readBody(document);
        const std::optional<TextAttachment>& kept = read.attributesAt(0).attachment;
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->contents, bytes) << "the body keeps the original bytes";
    }
}

TEST(BodyImages, DecodedImagesKeptForDrawingStayWithinTheLimit)
{
    // Eighty 500 × 500 images at 1 MB each decoded: more than the cache holds.
    const QByteArray bytes = test::encodedImage(picture(1500, 1500), "JPEG");
    const std::vector<TextAttachment> attachments(80, TextAttachment{QStringLiteral("image.jpg"), bytes, 500, 500});
    BodyTextDocument document;
    writeBody(document, imagesBody(attachments));
    const QStringList names = imageNames(document);
    ASSERT_EQ(names.size(), 80);
    for (const QString& name : names)
        EXPECT_EQ(drawnPixels(document, name), QSize(500, 500));
    // Something must remain in the cache; otherwise a document that kept nothing at all would meet
    // the limit below.
    EXPECT_GT(document.decodedImageBytes(), 0);
    EXPECT_LE(document.decodedImageBytes(), BodyTextDocument::decodedImageLimit);
    // One shown again after the others is decoded again, just the same.
    EXPECT_EQ(drawnPixels(document, names.first()), QSize(500, 500));
}

TEST(BodyImages, AnImageIsShownNoWiderThanABodyShowsOneAndDecodedOnceAtThatSize)
{
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 1.0) << "the test counts pixels at one pixel a point";
    struct Case {
        const char* what;
        QSize pixels;
        QSizeF bounds; // as another writer stated them
        QSizeF shown;
        QSize decoded;
    };
    // For the tall picture the expected size is the shown one with both sides scaled by about
    // 0.458: 229 × 18,318 pixels at four bytes come to about 16.8 MB, against 80 MB for 500 ×
    // 40,000.
    const Case cases[] = {
        {"a photo whose bounds are its pixels", {5000, 5000}, {5000, 5000}, {500, 500}, {500, 500}},
        {"a wide one", {6000, 1500}, {6000, 1500}, {500, 125}, {500, 125}},
        // 400 × 32,000 pixels shown 500 × 40,000: 80 MB at one pixel a point, more than the whole
        // cache; decoded at a quarter of it.
        {"a very tall one is decoded at a lower density", {400, 32000}, {500, 40000}, {500, 40000}, {229, 18318}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = test::encodedImage(picture(c.pixels.width(), c.pixels.height()), "JPEG");
        BodyTextDocument document;
        writeBody(document, imagesBody({TextAttachment{QStringLiteral("image.jpg"), bytes, c.bounds.width(), c.bounds.height()}}));
        const QTextImageFormat shown = document.begin().begin().fragment().charFormat().toImageFormat();
        EXPECT_DOUBLE_EQ(shown.width(), c.shown.width());
        EXPECT_DOUBLE_EQ(shown.height(), c.shown.height());
        const QSize decoded = drawnPixels(document, shown.name());
        // The expected size is a ceiling, and the width may fall short of it by at most a tenth:
        // where 229 is expected, 207 to 229 passes.
        EXPECT_LE(decoded.width(), c.decoded.width());
        EXPECT_LE(decoded.height(), c.decoded.height());
        EXPECT_GE(decoded.width() * 10, c.decoded.width() * 9);
        EXPECT_GT(document.decodedImageBytes(), 0) << "kept for the next drawing";
        EXPECT_LE(document.decodedImageBytes(), BodyTextDocument::decodedImageLimit);
        // Copied, not bound by reference, because the body that readBody returns is a temporary
        // that ends with this statement.
        const std::optional<TextAttachment> kept = readBody(document).attributesAt(0).attachment;
        ASSERT_TRUE(kept);
        // The limit on the shown width must stay in the image's format: 5000 × 5000 is shown at
        // 500 × 500 but has to be read back as 5000 × 5000.
        EXPECT_EQ(*kept, (TextAttachment{QStringLiteral("image.jpg"), bytes, c.bounds.width(), c.bounds.height()}))
            << "the body keeps the bytes and the bounds";
    }
}

TEST(BodyImages, UnreadableBytesAndUnknownNamesDrawAPlaceholder)
{
    BodyTextDocument document;
    writeBody(document, imagesBody({TextAttachment{QStringLiteral("image.png"), QByteArray("not an image"), 100, 100}}));
    EXPECT_EQ(drawnPixels(document, imageNames(document).first()), QSize(64, 64));
    // No image with this name was written into the document, so here the lookup has to fall back
    // to the placeholder, not the decoding.
    EXPECT_EQ(drawnPixels(document, QStringLiteral("pellora-image:999")), QSize(64, 64));
    EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).value<QImage>().isNull())
        << "a placeholder, never a file";
}

} // namespace
