/*
 * Tells the text layout how large an inline image is and paints it into the rectangle it is given.
 * Both steps start from the image format, and the pixels are fetched through the document's
 * resources, with nothing kept here.
 */
#include "richtext/editing/BodyImageObjects.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace pellora {

namespace {

// Accepts both types because a BodyTextDocument returns a QPixmap on its own thread and a QImage
// elsewhere. Anything else gives a null pixmap.
QPixmap imageOf(QTextDocument* document, const QTextImageFormat& format)
{
    if (document == nullptr)
        return {};
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
    if (resource.userType() == QMetaType::QPixmap)
        return qvariant_cast<QPixmap>(resource);
    if (resource.userType() == QMetaType::QImage)
        return QPixmap::fromImage(qvariant_cast<QImage>(resource));
    return {};
}

} // namespace

QSizeF BodyImageObjects::intrinsicSize(QTextDocument* document, int, const QTextFormat& format)
{
    const QTextImageFormat image = format.toImageFormat();
    const qreal width = image.width();
    const qreal height = image.height();
    if (width > 0 && height > 0)
        return {width, height};
    // A side left out follows the image's own proportions (decoding it: never for a body's own
    // images, which state both).
    const QSizeF own = imageOf(document, image).size();
    // Without a usable image, a missing side becomes 16. This check also rules out a zero divisor
    // below.
    if (own.isEmpty())
        return {width > 0 ? width : 16, height > 0 ? height : 16};
    // A 400 by 200 image with a stated width of 100 comes out 100 by 50.
    if (width > 0)
        return {width, own.height() * width / own.width()};
    if (height > 0)
        return {own.width() * height / own.height(), height};
    return own;
}

void BodyImageObjects::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                                  const QTextFormat& format)
{
    const QPixmap pixmap = imageOf(document, format.toImageFormat());
    if (!pixmap.isNull())
        painter->drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
}

} // namespace pellora
