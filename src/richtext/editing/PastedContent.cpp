#include "richtext/editing/PastedContent.h"

#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"
#include "richtext/document/RtfdDocument.h"
#include "richtext/editing/BodyLinks.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/PastedHtmlBounds.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextDocument>
#include <QUrl>

namespace pellora {

namespace {

// A document for reading pasted HTML that never loads anything: no file, no network.
class ClosedHtmlDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The bytes of a base64 data: URL ("data:image/png;base64,...").
std::optional<QByteArray> dataUrlBytes(const QString& name)
{
    if (!name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QString header = name.mid(5, comma - 5);
    if (!header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(name.mid(comma + 1).toLatin1());
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// The pixel size an image's header states; invalid when the bytes are no image.
QSize imagePixelSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && !size.isEmpty() ? size : QSize();
}

// Whether the images the paste's clean-up redraws smaller (those wider than a body shows one)
// stay within the bound on their pixels: each is decoded whole for that.
bool wideImagesWithinLimits(const AttributedText& text, const PastedHtmlLimits& limits)
{
    qint64 pixels = 0;
    for (const AttributedText::Run& run : text.runs()) {
        if (!run.attributes.attachment)
            continue;
        const QSize size = imagePixelSize(run.attributes.attachment->contents);
        if (size.width() > kMaxImageWidth)
            pixels += qint64(size.width()) * size.height() * run.length;
        if (pixels > limits.maxWideImagePixels)
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> encodeBodyForClipboard(const AttributedText& text)
{
    return writeRtfd(text);
}

std::optional<AttributedText> decodeBodyFromClipboard(const QByteArray& bytes)
{
    std::optional<AttributedText> text = readRtfd(bytes);
    if (text)
        normalizeCheckboxes(*text);
    return text;
}

std::optional<AttributedText> attributedTextFromHtml(const QString& html)
{
    if (!pastedHtmlWithinLimits(html))
        return std::nullopt;
    ClosedHtmlDocument document;
    document.setHtml(html);
    AttributedText text = readBody(document, [](const QTextImageFormat& format) -> std::optional<TextAttachment> {
        const std::optional<QByteArray> bytes = dataUrlBytes(format.name());
        if (!bytes)
            return std::nullopt;
        // The header is enough to know an image and its size; it is decoded when drawn.
        const QSize size = imagePixelSize(*bytes);
        if (!size.isValid())
            return std::nullopt;
        TextAttachment attachment;
        attachment.contents = *bytes;
        attachment.fileName = QStringLiteral("image.png");
        attachment.width = format.width() > 0 ? format.width() : size.width();
        attachment.height = format.height() > 0 ? format.height() : size.height();
        return attachment;
    });
    if (!wideImagesWithinLimits(text, PastedHtmlLimits()))
        return std::nullopt;
    normalizeCheckboxes(text);
    return text;
}

AttributedText displayedBody(const AttributedText& source)
{
    AttributedText text = source;
    if (text.isEmpty())
        return text;
    text.modifyAttributes(0, text.length(), [](TextAttributes& attributes) {
        if (attributes.attachment)
            return;
        attributes.colorRole = attributes.link.isEmpty() ? ColorRole::label : ColorRole::link;
        attributes.color = QColor();
    });
    for (const DetectedLink& link : detectLinks(text.string())) {
        text.modifyAttributes(link.start, link.length, [&link](TextAttributes& attributes) {
            attributes.link = link.url;
            attributes.colorRole = ColorRole::link;
        });
    }
    return text;
}

} // namespace pellora
