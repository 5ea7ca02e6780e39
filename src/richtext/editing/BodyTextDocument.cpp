#include "richtext/editing/BodyTextDocument.h"

#include "base/ImageReading.h"
#include <QBuffer>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

// Drawn for attachment bytes that no installed image decoder can read.
QImage placeholderImage()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(128, 128, 128, 60));
    return image;
}

// The image no larger than `most` (never enlarged): readers that can (JPEG, PNG) decode straight
// at the smaller size, the others are scaled right after decoding. One beyond the image bound of
// base/ImageReading.h is not decoded.
QImage decodeImageAtMost(const QByteArray& bytes, const QSize& most)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false); // as QImage::fromData reads it
    ImageReadFailure failure;
    const std::optional<QSize> bounded = boundedImageSize(reader, &failure);
    if (!bounded && failure.kind == ImageReadFailure::Kind::tooLarge)
        return placeholderImage();
    const QSize full = bounded.value_or(QSize());
    if (full.isValid() && most.isValid() && (full.width() > most.width() || full.height() > most.height()))
        reader.setScaledSize(full.scaled(most, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    return image.isNull() ? placeholderImage() : image;
}

// The screens' densest pixel ratio: an image drawn on any of them is sharp. The screens are
// the GUI thread's to read.
qreal screenPixelRatio()
{
    if (qGuiApp == nullptr || QThread::currentThread() != qGuiApp->thread())
        return 1;
    return std::max<qreal>(1, qGuiApp->devicePixelRatio());
}

} // namespace

BodyTextDocument::BodyTextDocument(QObject* parent) : QTextDocument(parent), m_pixelRatio(screenPixelRatio()) {}

QString BodyTextDocument::registerImage(const QByteArray& bytes, const QSizeF& shownSize)
{
    const QString name = QStringLiteral("pellora-image:%1").arg(m_nextImage++);
    const qreal ratio = m_pixelRatio;
    QSize pixels;
    if (shownSize.width() > 0 && shownSize.height() > 0) {
        double width = std::ceil(shownSize.width() * ratio);
        double height = std::ceil(shownSize.height() * ratio);
        // A very tall image is decoded at a lower density, so that it still fits the cache and
        // is decoded once rather than at every drawing.
        const double decodedBytes = width * height * 4;
        if (decodedBytes > mostDecodedBytesPerImage) {
            const double shrink = std::sqrt(mostDecodedBytesPerImage / decodedBytes);
            width = std::max(1.0, std::floor(width * shrink));
            height = std::max(1.0, std::floor(height * shrink));
        }
        pixels = QSize(int(width), int(height));
    }
    m_images.insert(name, Image{bytes, pixels});
    return name;
}

qsizetype BodyTextDocument::decodedImageBytes() const
{
    return m_decoded.totalCost();
}

QVariant BodyTextDocument::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return {};
    const QString key = name.toString();
    const auto found = m_images.constFind(key);
    if (found == m_images.constEnd())
        return QVariant(placeholderImage());
    // Not added as a document resource, which would keep it for the document's life.
    if (QThread::currentThread() != thread() || qGuiApp == nullptr)
        return QVariant::fromValue(decodeImageAtMost(found->bytes, found->pixels));
    if (const QPixmap* cached = m_decoded.object(key))
        return QVariant::fromValue(*cached);
    const QPixmap pixmap = QPixmap::fromImage(decodeImageAtMost(found->bytes, found->pixels));
    const qsizetype cost = std::max<qsizetype>(1, qsizetype(pixmap.width()) * pixmap.height() * 4);
    if (cost <= m_decoded.maxCost())
        m_decoded.insert(key, new QPixmap(pixmap), cost);
    return QVariant::fromValue(pixmap);
}

QString registerBodyImage(QTextDocument& document, const QByteArray& bytes, const QSizeF& shownSize)
{
    if (auto* body = qobject_cast<BodyTextDocument*>(&document))
        return body->registerImage(bytes, shownSize);
    static quint64 next = 1; // documents are built and edited on the GUI thread only
    const QString name = QStringLiteral("pellora-image:d%1").arg(next++);
    // Whole (a document printed or exported may show it finer than on screen), within the bound.
    document.addResource(QTextDocument::ImageResource, QUrl(name), decodeImageAtMost(bytes, QSize()));
    return name;
}

} // namespace pellora
