#pragma once

#include <QString>

namespace pellora {

// The folders the app keeps its files in. Each accessor makes sure the folder exists and
// returns its absolute path, or an empty string when it cannot be made (callers turn that into
// their own error sentence).
class AppPaths {
public:
    // The user's Documents folder: downloaded model files.
    static QString documentsDir();
    // The app's data folder (note store, chat history), user-only (0700). An existing folder
    // with looser permissions is tightened.
    static QString applicationDataDir();
    // The app's cache folder (partial downloads), user-only (0700).
    static QString cachesDir();
    // A user-only (0700) folder with an unpredictable name under the system's temporary folder,
    // made once per process and removed when the process ends: where transient files go in
    // test runs. Never a fixed name in a shared folder, so no other user can plant or read it.
    static QString privateTempDir();
    // Makes sure `path` is a user-only (0700) folder, making it (and the folders above it) when
    // missing and tightening it when open to others; its absolute path, or empty when it cannot be.
    static QString privateFolder(const QString& path);
};

} // namespace pellora
