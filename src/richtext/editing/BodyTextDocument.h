#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTextDocument>

namespace pellora {

// The QTextDocument a body is edited or shown in. Images are kept as their original bytes and
// decoded only when first drawn, so loading a body with many photos stays quick. It never loads
// a resource from a file or the network: only the images registered here exist.
class BodyTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit BodyTextDocument(QObject* parent = nullptr);

    // Registers image bytes and returns the resource name an image format should use.
    QString registerImage(const QByteArray& bytes);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHash<QString, QByteArray> m_images;
    quint64 m_nextImage = 1;
};

// Registers the bytes with the document: lazily in a BodyTextDocument, decoded at once in any
// other document. Returns the resource name.
QString registerBodyImage(QTextDocument& document, const QByteArray& bytes);

} // namespace pellora
