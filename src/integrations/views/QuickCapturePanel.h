#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pellora {

class QuickCaptureDraft;
class Settings;

// The floating quick-note panel: an editor bound to the draft, the problem of a failed save,
// the hint, Close (Escape) and Save Note (Ctrl+Return).
class QuickCapturePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{520, 320};
    static constexpr QSize minimumPanelSize{380, 220};

    QuickCapturePanel(QuickCaptureDraft& draft, Settings& settings, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_save; }

signals:
    void saveRequested();
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncFromDraft();
    void applyTextSize();

    QuickCaptureDraft& m_draft;
    Settings& m_settings;
    QPlainTextEdit* m_editor = nullptr;
    QWidget* m_problemRow = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace pellora
