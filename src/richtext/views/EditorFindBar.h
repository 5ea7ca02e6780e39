#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace pellora {

// The find bar over the note editor: a search field, where the search stands ("2 of 5"),
// previous and next, and Done. Enter goes to the next match, Shift+Enter to the previous one,
// Escape closes the bar; what the bar finds is the editor's business.
class EditorFindBar : public QWidget {
    Q_OBJECT
public:
    explicit EditorFindBar(QWidget* parent = nullptr);

    QString searchText() const;
    // Puts the text into the field (selected, so typing replaces it) and the focus there.
    void focusField(const QString& text);
    void setStatus(const QString& status);
    void setCanStep(bool canStep);

    QLineEdit* field() const { return m_field; }
    QLabel* statusLabel() const { return m_status; }

signals:
    void searchTextChanged(const QString& text);
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
};

} // namespace pellora
