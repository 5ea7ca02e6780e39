#include "notes/views/NoteTitleField.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {
constexpr int maxLines = 4;
}

NoteTitleField::NoteTitleField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    setFont(titleFont);
    setPlaceholderText(QStringLiteral("Title"));
    setAccessibleName(QStringLiteral("Title"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    document()->setDocumentMargin(0);
    // Lines wrap at the field's width, so nothing is ever to the side: a sideways scroll (the
    // caret at the end of a full line asks for one) would only cut every line's first letters.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != 0)
            horizontalScrollBar()->setValue(0);
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_showing)
            emit titleEdited(toPlainText());
    });
    fitHeight();
}

void NoteTitleField::showTitle(const QString& title)
{
    if (toPlainText() == title)
        return;
    m_showing = true;
    setPlainText(title);
    moveCursor(QTextCursor::End);
    m_showing = false;
}

int NoteTitleField::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    // The laid-out line is what the text takes; the font's line spacing can be a little less.
    qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    const QTextLayout* layout = document()->firstBlock().layout();
    if (layout != nullptr && layout->lineCount() > 0)
        lineHeight = std::max(lineHeight, layout->lineAt(0).height());
    return int(std::ceil(lineHeight * lines)) + margins.top() + margins.bottom() + 2;
}

void NoteTitleField::fitHeight()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
    setFixedHeight(heightForLines(std::clamp(lines, 1, maxLines)));
    // Up to four lines show whole; only a longer title scrolls.
    setVerticalScrollBarPolicy(lines > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    wrapAtShownWidth();
}

void NoteTitleField::wrapAtShownWidth()
{
    // A title shown before the field was laid out, then a scroll bar that comes with it, leave
    // its lines wrapped at a width other than the one they are shown in (a line ran under the
    // scroll bar); the editor wraps again only when the field itself is resized.
    if (!isVisible() || viewport()->width() == m_wrappedAt)
        return;
    m_wrappedAt = viewport()->width();
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void NoteTitleField::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    fitHeight();
}

void NoteTitleField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

QSize NoteTitleField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize NoteTitleField::minimumSizeHint() const
{
    return {80, heightForLines(1)};
}

} // namespace pellora
