#include "chat/views/ChatInputField.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace pellora {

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
    applyFill();
    connect(this, &QPlainTextEdit::textChanged, this, &ChatInputField::fitToText);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatInputField::fitToText);
    fitToText();
}

void ChatInputField::applyFill()
{
    QColor fill = palette().color(QPalette::Mid);
    fill.setAlphaF(0.12);
    const QString sheet = QStringLiteral("QPlainTextEdit#chatInputField { background: %1; border-radius: 8px; }")
                              .arg(fill.name(QColor::HexArgb));
    if (styleSheet() != sheet) // a style sheet set here comes back as a palette change
        setStyleSheet(sheet);
}

void ChatInputField::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyFill();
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
QSize ChatInputField::minimumSizeHint() const { return {100, heightForLines(1)}; }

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
