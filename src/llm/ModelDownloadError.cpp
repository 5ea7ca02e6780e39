/*
 * Builds the download error values and turns each into its sentence for the user. The named
 * factories are the way in, because the constructor is private and would accept sizes with a kind
 * that has no use for them. The sentence is put together on request from the kind and the stored
 * sizes.
 */
#include "llm/ModelDownloadError.h"

#include <utility>

namespace pellora {

ModelDownloadError::ModelDownloadError(Kind kind, QString needed, QString available)
    : m_kind(kind)
    , m_needed(std::move(needed))
    , m_available(std::move(available))
{
}

ModelDownloadError ModelDownloadError::insufficientStorage(const QString& needed, const QString& available)
{
    return ModelDownloadError(Kind::insufficientStorage, needed, available);
}

ModelDownloadError ModelDownloadError::invalidResponse() { return ModelDownloadError(Kind::invalidResponse); }
ModelDownloadError ModelDownloadError::fileCreationFailed() { return ModelDownloadError(Kind::fileCreationFailed); }
ModelDownloadError ModelDownloadError::writeFailed() { return ModelDownloadError(Kind::writeFailed); }
ModelDownloadError ModelDownloadError::modelNotFound() { return ModelDownloadError(Kind::modelNotFound); }

// Only the storage case reads the two sizes; they stay empty for the other kinds.
QString ModelDownloadError::errorDescription() const
{
    switch (m_kind) {
    case Kind::insufficientStorage:
        // Both values go in with one arg call, so a percent sign in the first is not taken for a
        // placeholder.
        return QStringLiteral("Not enough free storage. The download needs about %1 and %2 is available.")
            .arg(m_needed, m_available);
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from server");
    case Kind::fileCreationFailed:
        return QStringLiteral("Failed to create file for download");
    case Kind::writeFailed:
        return QStringLiteral("Failed to write downloaded data");
    case Kind::modelNotFound:
        return QStringLiteral("Model file not found");
    }
    return {};
}

} // namespace pellora
