#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace pellora {

// What an interrupted download needs to continue: the address it came from, how many bytes of
// the partial file beside it are good, the announced size and the server's validator, so that
// a resumed request asks only for the rest of that same file.
struct DownloadResumeRecord {
    QUrl url;
    qint64 bytes = 0;         // good bytes at the start of the partial file
    qint64 totalBytes = -1;   // complete size as announced, -1 when the server gave none
    QByteArray entityTag;     // strong ETag, quotes included; empty when none
    QByteArray lastModified;  // Last-Modified as sent; empty when none
    QByteArray sha256;        // the whole file's SHA-256 (lower-case hex) as the hub announced it; empty when none

    // The If-Range value: the entity tag when there is one, else the date. Empty means the
    // bytes cannot be tied to a version of the file, so they are not worth resuming.
    QByteArray ifRangeValidator() const;

    // None when the file is missing, oversized or malformed.
    static std::optional<DownloadResumeRecord> read(const QString& path);
    // Replaces the file atomically; false when it could not be written.
    bool write(const QString& path) const;
};

} // namespace pellora
