#pragma once

#include "llm/ModelDownloadError.h"

#include <QByteArray>
#include <QException>
#include <QString>

#include <optional>

namespace pellora {

// What a download or a deletion of the chat model ends with when it does not succeed: the
// service's own error, the user's cancellation, a transfer failure or a file failure, each with
// the sentence a view shows.
//
// One error model, the llm library's: a failure is a value. A synchronous call returns it
// (ModelDownloadService::deleteModel gives std::optional<ModelDownloadFailure>); an asynchronous
// call's QFuture fails with it, which is the one place it is thrown: the caller takes it from the
// future (QFuture::onFailed, or a catch around waitForFinished) and it goes no further. It is a
// QException only so that a QFuture can carry it.
class ModelDownloadFailure : public QException {
public:
    enum class Kind { service, cancelled, transfer, file };

    explicit ModelDownloadFailure(const ModelDownloadError& error);
    static ModelDownloadFailure cancelled();
    static ModelDownloadFailure transfer(const QString& sentence);
    static ModelDownloadFailure file(const QString& sentence);

    Kind kind() const { return m_kind; }
    bool isCancellation() const { return m_kind == Kind::cancelled; }
    // Set for Kind::service only.
    const std::optional<ModelDownloadError>& serviceError() const { return m_serviceError; }
    QString message() const { return m_message; }

    void raise() const override { throw *this; }
    ModelDownloadFailure* clone() const override { return new ModelDownloadFailure(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    ModelDownloadFailure(Kind kind, const QString& message);

    Kind m_kind;
    std::optional<ModelDownloadError> m_serviceError;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace pellora
