/*
 * Builds the sentences shown after start-up from two paths: a non-empty path adds its notice,
 * settings before chat history, and two empty paths give an empty list.
 */
#include "app/StartupNotices.h"

#include <QDir>

namespace pellora {

QStringList startupNotices(const QString& settingsKeptAside, const QString& chatHistoryKeptAside)
{
    QStringList notices;
    if (!settingsKeptAside.isEmpty()) {
        // The path goes in with the platform's own separators, so the user can paste it into a
        // file manager.
        notices << QStringLiteral("Your settings couldn't be read, so Pellora AI started with its default settings. "
                                  "The unreadable file was kept as “%1”.")
                       .arg(QDir::toNativeSeparators(settingsKeptAside));
    }
    if (!chatHistoryKeptAside.isEmpty()) {
        notices << QStringLiteral("Your chat history couldn't be read, so the chat starts without your earlier "
                                  "conversations. The unreadable file was kept as “%1”.")
                       .arg(QDir::toNativeSeparators(chatHistoryKeptAside));
    }
    return notices;
}

} // namespace pellora
