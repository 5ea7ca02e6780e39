#pragma once

#include <QObject>
#include <QTextObjectInterface>

namespace pellora {

// Draws a body's images (image formats) in a document laid out by BodyDocumentLayout: at the
// size their format gives (their own size for a side it leaves out), from the document's image
// resource, which a BodyTextDocument decodes at the size shown.
class BodyImageObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                    const QTextFormat& format) override;
};

} // namespace pellora
