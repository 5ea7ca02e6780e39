#pragma once

#include <QPlainTextEdit>

namespace pellora {

// The question field: grows with its text from one line to five, then scrolls. Return asks to
// submit; Shift+Return starts a new line.
class ChatInputField : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int maximumLines = 5;

    explicit ChatInputField(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitRequested();
    // Ctrl+Return, which presses Send wherever the focus is in the chat.
    void sendShortcutPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int heightForLines(int lines) const;
    void fitToText();
    // Its fill follows the palette, also when it changes between light and dark.
    void applyFill();

    QColor m_fill;   // inside the rounded corners
    QColor m_around; // the bar's colour, outside them
};

} // namespace pellora
