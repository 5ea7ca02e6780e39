/*
 * Pairs each kind of download failure with its sentence, fixed for a cancellation and supplied by
 * the caller for transfer and file failures.
 */
#include "llm/ModelDownloadFailure.h"

namespace pellora {

// Keeps the error beside its sentence, so callers can still tell its kind.
ModelDownloadFailure::ModelDownloadFailure(const ModelDownloadError& error)
    : KindedError(Kind::service, error.errorDescription())
    , m_serviceError(error)
{
}

ModelDownloadFailure ModelDownloadFailure::cancelled()
{
    return ModelDownloadFailure(Kind::cancelled, QStringLiteral("The download was cancelled."));
}

ModelDownloadFailure ModelDownloadFailure::transfer(const QString& sentence)
{
    return ModelDownloadFailure(Kind::transfer, sentence);
}

ModelDownloadFailure ModelDownloadFailure::file(const QString& sentence)
{
    return ModelDownloadFailure(Kind::file, sentence);
}

} // namespace pellora
