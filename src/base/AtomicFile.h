#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace pellora {

enum class FileAccess {
    standard, // an existing file keeps its permissions, a new one gets the usual ones
    userOnly, // 0600 from the first byte on: private files (store, chat history)
};

struct AtomicWriteResult {
    bool ok = false;
    // One sentence for the user when ok is false, naming the file.
    QString errorMessage;

    explicit operator bool() const { return ok; }
};

// Writes `bytes` to `path` through a temporary file in the same folder that is renamed into
// place only when every byte is on disk. On any failure the previous file is untouched and no
// temporary file is left behind.
AtomicWriteResult writeFileAtomically(const QString& path, const QByteArray& bytes,
                                      FileAccess access = FileAccess::standard);

// Moves a file that could not be read out of the way, to "<name>.corrupt-<yyyyMMdd-HHmmss>"
// (local time of `now`) in the same folder, so that the next save does not destroy what the
// user might still recover. An existing file of that name is never replaced: "-2", "-3", … are
// appended instead. Returns the new path, or an empty string when the file could not be moved.
QString keepAsideCorruptFile(const QString& path, const QString& reason,
                             const QDateTime& now = QDateTime::currentDateTime());

namespace detail {
// The sentence for a failed write of `fileName`, from the system's error number when known
// (0 when not) and the system's own description.
QString describeWriteFailure(const QString& fileName, int systemError, const QString& systemDescription);
} // namespace detail

} // namespace pellora
