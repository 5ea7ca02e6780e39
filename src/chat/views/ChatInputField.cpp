#include "chat/views/ChatInputField.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {
constexpr qreal cornerRadius = 8;
}

ChatInputField::ChatInputField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setPlaceholderText(tr("Ask about your notes..."));
    setAccessibleName(tr("Ask about your notes"));
    setAccessibleDescription(tr("Type a question; Return sends it, Shift+Return starts a new line"));
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(12);
    setObjectName(QStringLiteral("chatInputField"));
    // The field paints every pixel of its viewport itself (see paintEvent).
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    applyFill();
    connect(this, &QPlainTextEdit::textChanged, this, &ChatInputField::fitToText);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatInputField::fitToText);
    fitToText();
}

void ChatInputField::applyFill()
{
    // A faint tint of Mid over the bar's Window colour, mixed into one opaque colour and painted
    // here, corners included: the field then covers all it shows, so a caret blink repaints only
    // the caret, never the bar behind the field (as a see-through or style-sheet fill would).
    const QColor tint = palette().color(QPalette::Mid);
    m_around = palette().color(QPalette::Window);
    constexpr float share = 0.12f;
    m_fill = QColor::fromRgbF(share * tint.redF() + (1 - share) * m_around.redF(),
                              share * tint.greenF() + (1 - share) * m_around.greenF(),
                              share * tint.blueF() + (1 - share) * m_around.blueF());
    viewport()->update();
}

void ChatInputField::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyFill();
}

void ChatInputField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.setClipRect(event->rect());
        painter.fillRect(event->rect(), m_around);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(viewport()->rect()), cornerRadius, cornerRadius);
    }
    QPlainTextEdit::paintEvent(event);
}

int ChatInputField::heightForLines(int lines) const
{
    const int line = fontMetrics().lineSpacing();
    const int margins = static_cast<int>(std::ceil(2 * document()->documentMargin()));
    return lines * line + margins + 2 * frameWidth();
}

void ChatInputField::fitToText()
{
    // In a plain text edit the layout counts visual lines per block once wrapped.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, 1, maximumLines);
    setFixedHeight(heightForLines(shown));
    setVerticalScrollBarPolicy(lines > maximumLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QSize ChatInputField::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), height()}; }
QSize ChatInputField::minimumSizeHint() const { return {90, heightForLines(1)}; }

void ChatInputField::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter follow the same rules; the keypad marks its keys.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isReturn && modifiers == Qt::NoModifier) {
        emit submitRequested();
        return;
    }
    if (isReturn && modifiers == Qt::ControlModifier) {
        emit sendShortcutPressed();
        return;
    }
    if (isReturn && modifiers == Qt::ShiftModifier) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace pellora
