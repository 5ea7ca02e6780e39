#pragma once

#include <QString>

#include <optional>

class QNetworkReply;

namespace pellora {

// Why a model-hub transfer failed, in the user's words: one set of sentences for every download
// of the llm library (the chat model, hub pages and hub files).
class TransferFailure {
public:
    // The sentence for a reply that ended with a network error. A reply the caller aborted for
    // its own reason is reported by the caller; here "operation cancelled" means the transfer
    // timeout fired.
    static QString sentence(const QNetworkReply& reply);

    // None when the finished reply delivered its whole body; otherwise its error's sentence, or a
    // lost connection when it ended without an error short of the announced length (Qt can
    // finish a reply whose connection closed mid-body that way). `expectedBytes` < 0: none announced.
    static std::optional<QString> ofFinishedReply(const QNetworkReply& reply, qint64 receivedBytes, qint64 expectedBytes);
};

} // namespace pellora
