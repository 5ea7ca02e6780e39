#pragma once

#include <QString>

namespace pellora {

// The outcome of one action of the settings window, shown in its result sheet: the error icon or
// the app's icon, a title and a message.
struct SettingsResult {
    bool isError = false;
    QString title;
    QString message;

    friend bool operator==(const SettingsResult&, const SettingsResult&) = default;
};

} // namespace pellora
