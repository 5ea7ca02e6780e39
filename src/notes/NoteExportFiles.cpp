#include "notes/NoteExportFiles.h"

#include "notes/NoteExportText.h"
#include "richtext/editing/DocumentBridge.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace pellora {

namespace {
// One device unit is one point, so the document's page size and fonts are in points.
constexpr int pdfResolution = 72;
} // namespace

AtomicWriteResult writeMarkdownFile(const QString& path, const QString& title, const AttributedText& text)
{
    return writeFileAtomically(path, markdownText(title, text).toUtf8());
}

QByteArray pdfBytes(const QString& title, const AttributedText& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(pdfResolution);
        writer.setCreator(QStringLiteral("Pellora AI"));
        writer.setTitle(title);
        // The whole sheet is the paint area; the margins are kept by translating each page, so
        // the writer adds nothing of its own.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        writeBody(document, pdfAttributedText(title, text));
        document.setDocumentMargin(0);
        const QSizeF page(exportPageSize.width() - exportPageMargins.left() - exportPageMargins.right(),
                          exportPageSize.height() - exportPageMargins.top() - exportPageMargins.bottom());
        // A page size on the document paginates it here; it is then printed as laid out.
        document.setPageSize(page);

        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        painter.setRenderHint(QPainter::Antialiasing);
        const int pages = document.pageCount();
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.translate(exportPageMargins.left(), exportPageMargins.top() - i * page.height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, i * page.height(), page.width(), page.height());
            context.palette.setColor(QPalette::Text, Qt::black);
            painter.setClipRect(context.clip);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
        }
        if (!painter.end())
            return {};
    }
    return bytes;
}

AtomicWriteResult writePdfFile(const QString& path, const QString& title, const AttributedText& text)
{
    const QByteArray bytes = pdfBytes(title, text);
    if (bytes.isEmpty())
        return {false, QStringLiteral("“%1” couldn’t be saved because its pages could not be drawn.").arg(QFileInfo(path).fileName())};
    return writeFileAtomically(path, bytes);
}

} // namespace pellora
