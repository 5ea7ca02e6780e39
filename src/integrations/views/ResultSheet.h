#pragma once

#include "integrations/SettingsResult.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace pellora {

// The one sheet in which every action of the settings window reports its outcome: the warning
// symbol for a failure or the app's icon, the title, the message and "OK". Window-modal; a new
// result replaces the one shown.
class ResultSheet : public QDialog {
    Q_OBJECT
public:
    explicit ResultSheet(QWidget* parent = nullptr);

    void present(const SettingsResult& result);
    const SettingsResult& result() const { return m_result; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* okButton() const { return m_ok; }

private:
    SettingsResult m_result;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace pellora
