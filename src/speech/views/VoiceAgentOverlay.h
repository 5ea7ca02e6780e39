#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace pellora {

class VoiceAgentService;

// The voice note's modal panel over the main window's content: the dialogue's status, a
// waveform while it listens, "Processing..." while it works, a preview of the note being built,
// and Next and Cancel. It covers its parent, dimmed, and warns when the microphone delivers no
// sound. The main window shows it exactly while the dialogue is not idle.
class VoiceAgentOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int levelCheckIntervalMs = 200;

    VoiceAgentOverlay(VoiceAgentService& agent, QWidget* parent);

    // The no-sound line as the last level check left it.
    QString audioLevel() const { return m_audioLevel; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* panel() const { return m_panel; }
    // Stands the waveform still (the reduce-motion preference).
    void setReduceMotion(bool reduce);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void refreshPreview();
    void checkLevel();
    void coverParent();

    QPointer<VoiceAgentService> m_agent;
    QString m_audioLevel;
    QTimer* m_levelTimer = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_waveform = nullptr;
    QProgressBar* m_working = nullptr;
    QLabel* m_workingLabel = nullptr;
    QWidget* m_preview = nullptr;
    QVBoxLayout* m_previewLayout = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_reduceMotion = false;
};

} // namespace pellora
