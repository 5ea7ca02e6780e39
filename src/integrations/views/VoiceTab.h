/*
 * Declares a settings page that holds widgets and references but no model state of its own: what
 * it displays is read anew from the services by refresh() and reloadVoices(). The accessors hand
 * out the inner widgets, which remain owned by the tab.
 */
#pragma once

#include "integrations/SettingsResult.h"
#include "integrations/SettingsServices.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pellora {

// The settings' Voice tab: the voice-note style, the speech model's size, download and deletion,
// and the voice the assistant speaks with, with a test sentence.
class VoiceTab : public QWidget {
    Q_OBJECT
public:
    // `services` is kept by reference and must outlive the tab's use of it; `report` is stored and
    // receives the outcomes of downloading and deleting.
    VoiceTab(const SettingsServices& services, std::function<void(const SettingsResult&)> report,
             QWidget* parent = nullptr);

    // Updates everything that follows the model and speaking state; the voice list and the chosen
    // style are not touched.
    void refresh();
    // Lists the voices again (the system's set can change).
    void reloadVoices();

    // Finds the button by its stored value, such as "quick", not by its title; null if none
    // matches.
    QAbstractButton* styleButton(const QString& style) const;
    QLabel* statusText() const { return m_statusText; }
    QProgressBar* statusBar() const { return m_statusBar; }
    QComboBox* sizePicker() const { return m_sizePicker; }
    QLabel* downloadedSize() const { return m_downloadedSize; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* downloadButton() const { return m_download; }
    QLabel* actionStatus() const { return m_actionStatus; }
    QProgressBar* actionBar() const { return m_actionBar; }
    QComboBox* voicePicker() const { return m_voicePicker; }
    QPushButton* testButton() const { return m_test; }

private:
    void downloadModel();

    // SettingsWindow passes its own member here, so functions it fills in are seen through this
    // reference.
    const SettingsServices& m_services;
    std::function<void(const SettingsResult&)> m_report;
    QButtonGroup* m_style = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_statusBar = nullptr;
    QComboBox* m_sizePicker = nullptr;
    QLabel* m_downloadedSizeLabel = nullptr;
    QLabel* m_downloadedSize = nullptr;
    QPushButton* m_delete = nullptr;
    QWidget* m_progressBlock = nullptr;
    QLabel* m_actionStatus = nullptr;
    QProgressBar* m_actionBar = nullptr;
    QPushButton* m_download = nullptr;
    QComboBox* m_voicePicker = nullptr;
    QPushButton* m_test = nullptr;
};

} // namespace pellora
