#include "richtext/editing/BodyTextDocument.h"

#include <QColor>
#include <QImage>
#include <QUrl>

namespace pellora {

namespace {

// Drawn for attachment bytes that no installed image decoder can read.
QImage placeholderImage()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(128, 128, 128, 60));
    return image;
}

QImage decodeImage(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    return image.isNull() ? placeholderImage() : image;
}

} // namespace

BodyTextDocument::BodyTextDocument(QObject* parent) : QTextDocument(parent) {}

QString BodyTextDocument::registerImage(const QByteArray& bytes)
{
    const QString name = QStringLiteral("pellora-image:%1").arg(m_nextImage++);
    m_images.insert(name, bytes);
    return name;
}

QVariant BodyTextDocument::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return {};
    const auto found = m_images.constFind(name.toString());
    if (found == m_images.constEnd())
        return QVariant(placeholderImage());
    const QImage image = decodeImage(*found);
    addResource(type, name, image); // decoded once, then cached by the document
    return image;
}

QString registerBodyImage(QTextDocument& document, const QByteArray& bytes)
{
    if (auto* body = qobject_cast<BodyTextDocument*>(&document))
        return body->registerImage(bytes);
    static quint64 next = 1; // documents are built and edited on the GUI thread only
    const QString name = QStringLiteral("pellora-image:d%1").arg(next++);
    document.addResource(QTextDocument::ImageResource, QUrl(name), decodeImage(bytes));
    return name;
}

} // namespace pellora
