#pragma once

#include "base/KindedError.h"
#include "llm/ModelDownloadError.h"

#include <QString>

#include <optional>

namespace pellora {

enum class ModelDownloadFailureKind { service, cancelled, transfer, file };

// What a download or a deletion of the chat model ends with when it does not succeed: the
// service's own error, the user's cancellation, a transfer failure or a file failure, each with
// the sentence a view shows.
//
// One error model, the llm library's: a failure is a value. A synchronous call returns it
// (ModelDownloadService::deleteModel gives std::optional<ModelDownloadFailure>); an asynchronous
// call's QFuture fails with it, which is the one place it is thrown: the caller takes it from the
// future (QFuture::onFailed, or a catch around waitForFinished) and it goes no further. It is a
// QException only so that a QFuture can carry it.
class ModelDownloadFailure : public KindedError<ModelDownloadFailure, ModelDownloadFailureKind> {
public:
    using Kind = ModelDownloadFailureKind;

    explicit ModelDownloadFailure(const ModelDownloadError& error);
    static ModelDownloadFailure cancelled();
    static ModelDownloadFailure transfer(const QString& sentence);
    static ModelDownloadFailure file(const QString& sentence);

    bool isCancellation() const { return kind() == Kind::cancelled; }
    // Set for Kind::service only.
    const std::optional<ModelDownloadError>& serviceError() const { return m_serviceError; }
    QString message() const { return text(); }

    bool operator==(const ModelDownloadFailure& other) const
    {
        return KindedError::operator==(other) && m_serviceError == other.m_serviceError;
    }

private:
    ModelDownloadFailure(Kind kind, const QString& sentence) : KindedError(kind, sentence) {}

    std::optional<ModelDownloadError> m_serviceError;
};

} // namespace pellora
