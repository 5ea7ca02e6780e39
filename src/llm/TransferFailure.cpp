/*
 * Turns the error state and byte count of a finished network reply into a sentence for the user,
 * or into nothing when the body came whole. ofFinishedReply looks at the Qt error first and leaves
 * its wording to sentence; only a reply without an error is judged by its length.
 */
#include "llm/TransferFailure.h"

#include <QNetworkReply>

namespace pellora {

namespace {
// Shared by the dropped-connection errors in sentence and the short body in ofFinishedReply, so
// both read the same to the user.
const QString lostConnection = QStringLiteral("The network connection was lost.");
} // namespace

QString TransferFailure::sentence(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The request timed out.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return lostConnection;
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection to the server cannot be made.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many HTTP redirects.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("The server redirected the request to an address that isn\u2019t secure.");
    // Any other error keeps Qt's own description.
    default:
        return reply.errorString();
    }
}

std::optional<QString> TransferFailure::ofFinishedReply(const QNetworkReply& reply, qint64 receivedBytes,
                                                        qint64 expectedBytes)
{
    if (reply.error() != QNetworkReply::NoError)
        return sentence(reply);
    // With 1000 bytes announced and 600 received the body is short; with -1 announced there is
    // nothing to compare, so the reply passes.
    if (expectedBytes >= 0 && receivedBytes < expectedBytes)
        return lostConnection;
    return std::nullopt;
}

} // namespace pellora
