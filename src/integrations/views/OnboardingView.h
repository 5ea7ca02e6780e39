#pragma once

#include "integrations/OnboardingDisplay.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;

namespace pellora {

class ChatModelDownloads;
class Settings;

// The first-run screen the main window shows until "hasCompletedOnboarding" is true: it offers
// the chat model's download with progress, cancel and resume, reports a failed download with a
// retry, and ends with "Get Started" or "Skip for Now", which set the setting and emit
// completed(). The app replaces the screen by its main content on that signal.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(ChatModelDownloads& downloads, Settings& settings, QWidget* parent = nullptr);
    ~OnboardingView() override;

    // The desktop's reduce-motion wish; on by default when the style turns animations off.
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }

    OnboardingDisplay::State state() const { return m_display.state; }
    bool isLogoPulsing() const;

    void completeOnboarding();
    void startModelDownload();
    void cancelModelDownload();

    QLabel* percentLabel() const { return m_percent; }
    QLabel* byteCountsLabel() const { return m_byteCounts; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* sizeLabel() const { return m_size; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* getStartedButton() const { return m_getStarted; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* downloadButton() const { return m_download; }
    QMessageBox* errorAlert() const { return m_alert; }

signals:
    void completed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void updateLogoAnimation();
    void showDownloadError(const QString& message);

    ChatModelDownloads& m_downloads;
    Settings& m_settings;
    OnboardingDisplay m_display;
    bool m_reduceMotion = false;
    bool m_wasDownloading = false;

    QLabel* m_logo = nullptr;
    QGraphicsOpacityEffect* m_logoOpacity = nullptr;
    QPropertyAnimation* m_pulse = nullptr;
    QStackedWidget* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_byteCounts = nullptr;
    QLabel* m_size = nullptr;
    QStackedWidget* m_buttons = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_getStarted = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_download = nullptr;
    QMessageBox* m_alert = nullptr;
};

} // namespace pellora
