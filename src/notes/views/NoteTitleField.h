#pragma once

#include <QPlainTextEdit>

namespace pellora {

// The note's title: bold, borderless, one line that grows to four (the text scrolls within
// those). Line breaks typed or pasted reach the edit session, which removes them.
class NoteTitleField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NoteTitleField(QWidget* parent = nullptr);

    // Replaces the text without reporting a change; the caret goes to the end.
    void showTitle(const QString& title);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

signals:
    void titleEdited(const QString& title);

private:
    void fitHeight();
    int heightForLines(int lines) const;
    void wrapAtShownWidth();

    bool m_showing = false;
    int m_wrappedAt = -1;
};

} // namespace pellora
