#pragma once

#include <QString>

namespace pellora {

// The download service's own errors; each case carries one sentence for the user.
class ModelDownloadError {
public:
    enum class Kind { insufficientStorage, invalidResponse, fileCreationFailed, writeFailed, modelNotFound };

    // needed and available are byte counts already formatted for the user ("4.7 GB").
    static ModelDownloadError insufficientStorage(const QString& needed, const QString& available);
    static ModelDownloadError invalidResponse();
    static ModelDownloadError fileCreationFailed();
    static ModelDownloadError writeFailed();
    static ModelDownloadError modelNotFound();

    Kind kind() const { return m_kind; }
    QString needed() const { return m_needed; }
    QString available() const { return m_available; }

    QString errorDescription() const;

    friend bool operator==(const ModelDownloadError&, const ModelDownloadError&) = default;

private:
    explicit ModelDownloadError(Kind kind, QString needed = {}, QString available = {});

    Kind m_kind;
    QString m_needed;
    QString m_available;
};

} // namespace pellora
