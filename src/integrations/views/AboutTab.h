#pragma once

#include "integrations/SettingsServices.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pellora {

// The settings' About tab: the app's icon, name, version and purpose, and a link to its website.
class AboutTab : public QWidget {
    Q_OBJECT
public:
    explicit AboutTab(const SettingsServices& services, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QPushButton* websiteButton() const { return m_website; }

private:
    QLabel* m_version = nullptr;
    QPushButton* m_website = nullptr;
};

} // namespace pellora
