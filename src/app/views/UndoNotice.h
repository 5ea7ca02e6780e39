#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace pellora {

class MainWindowModel;

// The dark notice at the bottom of the note list after a note went to Deleted Notes: its text
// and an "Undo" button with Ctrl+Alt+Z. Shown exactly while the window model has a note to bring
// back; the shortcut works only while it is shown.
class UndoNotice : public QFrame {
    Q_OBJECT
public:
    explicit UndoNotice(MainWindowModel& window, QWidget* parent = nullptr);

    void setScale(double scale);
    QPushButton* undoButton() const { return m_undo; }
    QLabel* textLabel() const { return m_text; }

private:
    void refresh();

    MainWindowModel& m_window;
    QLabel* m_text = nullptr;
    QPushButton* m_undo = nullptr;
};

} // namespace pellora
