#pragma once

#include "integrations/SettingsResult.h"
#include "integrations/SettingsServices.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pellora {

// The settings' AI Model tab: whether the chat model is on disk, its size and place, and its
// download, deletion and display in the file manager. It only shows the service's state; a
// failure goes to the window's result sheet.
class AIModelTab : public QWidget {
    Q_OBJECT
public:
    AIModelTab(const SettingsServices& services, std::function<void(const SettingsResult&)> report,
               QWidget* parent = nullptr);

    // Draws the tab again from the service and the disk.
    void refresh();

    QLabel* statusText() const { return m_statusText; }
    QProgressBar* statusSpinner() const { return m_spinner; }
    QLabel* sizeValue() const { return m_size; }
    QLabel* locationValue() const { return m_location; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* showButton() const { return m_show; }
    QPushButton* downloadButton() const { return m_download; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void deleteModel();
    void downloadModel();

    const SettingsServices& m_services;
    std::function<void(const SettingsResult&)> m_report;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_locationLabel = nullptr;
    QLabel* m_location = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_download = nullptr;
    QWidget* m_actionsBox = nullptr;
};

} // namespace pellora
