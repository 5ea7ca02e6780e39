#pragma once

#include <QString>
#include <QStringList>

namespace pellora {

// What the first window tells the user once about files start-up could not read: each sentence
// says what was lost for this run and where the unreadable file was kept (an empty path: that
// file was read).
QStringList startupNotices(const QString& settingsKeptAside, const QString& chatHistoryKeptAside);

} // namespace pellora
