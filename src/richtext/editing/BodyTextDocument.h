#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTextDocument>

namespace pellora {

// The QTextDocument a body is edited or shown in. Images are kept as their original bytes and
// decoded only when drawn, at the size they are shown (a 5000-pixel photo shown 500 points wide
// is decoded 500 wide, twice that on a double-density screen), into a cache of limited size:
// memory follows the images on screen, not the images in the body. It never loads a resource
// from a file or the network: only the images registered here exist.
class BodyTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit BodyTextDocument(QObject* parent = nullptr);

    // The device pixels per point images are decoded at: the screens' densest, read when the
    // document is made on the GUI thread; a document written on a worker is told it.
    void setImagePixelRatio(qreal ratio) { m_pixelRatio = ratio; }
    qreal imagePixelRatio() const { return m_pixelRatio; }

    // Registers image bytes shown at `shownSize` (points) and returns the resource name an image
    // format should use.
    QString registerImage(const QByteArray& bytes, const QSizeF& shownSize);

    // The bytes of decoded images kept for drawing, at most `decodedImageLimit`.
    qsizetype decodedImageBytes() const;
    // Lets go of the decoded images (GUI thread), as before a document is handed to another
    // thread: they are decoded again when next drawn.
    void dropDecodedImages() { m_decoded.clear(); }
    static constexpr qsizetype decodedImageLimit = 64 * 1024 * 1024;
    // One decoded image's share of it at most: larger ones are decoded at a lower density.
    static constexpr double mostDecodedBytesPerImage = decodedImageLimit / 4.0;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Image {
        QByteArray bytes;
        QSize pixels; // the most that is decoded: the shown size in device pixels
    };
    // Filled while the body is written (on a worker for a document made there, before it is
    // handed over), then read on the GUI thread, where documents are drawn.
    QHash<QString, Image> m_images;
    // GUI thread only.
    QCache<QString, QPixmap> m_decoded{decodedImageLimit};
    quint64 m_nextImage = 1;
    qreal m_pixelRatio = 1;
};

// Registers the bytes with the document: lazily in a BodyTextDocument, decoded at once in any
// other document (a PDF export draws them at full size). Returns the resource name.
QString registerBodyImage(QTextDocument& document, const QByteArray& bytes, const QSizeF& shownSize);

} // namespace pellora
