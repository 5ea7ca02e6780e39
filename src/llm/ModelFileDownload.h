#pragma once

#include "llm/ModelDownloadError.h"
#include "llm/ModelDownloadFailure.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace pellora {

// Downloads one model file from the model hub into its folder, with progress: keeps a cancelled
// or broken download in the cache folder (the partial file and its resume record) and continues
// it on the next attempt, refuses to start without room, holds the body to the announced size,
// the size ceiling and the room on the volume, and checks the finished file before placing it.
// The chat model's service and the speech models' service both download through it. Lives on the
// GUI thread.
class ModelFileDownload : public QObject {
    Q_OBJECT

public:
    // Where the file goes and how room is measured; the defaults are the real ones.
    struct Environment {
        QString documentsFolder; // the model file; empty: the user's Documents folder
        QString cacheFolder;     // the partial file and its resume record; empty: the user's cache folder
        // Bytes free for the user on the volume of the given folder; none when unknown.
        // Empty: asked of the file system.
        std::function<std::optional<qint64>(const QString& folder)> availableBytes;
        int transferTimeoutMs = 60'000; // a transfer that stays silent this long fails
        // No model file is larger: an answer announcing more is refused, one announcing nothing
        // is cut off here.
        qint64 sizeCeilingBytes = 16'000'000'000;
        // Left free on the volume of the partial file, so a download never fills it up.
        qint64 freeSpaceMarginBytes = 256'000'000;
        // Which file: its name, its path below the hub's address, the room a download needs, and
        // what a whole file starts with. The chat model's service fills in its own when empty.
        QString fileName = {};
        QString hubPath = {};
        qint64 requiredFreeBytes = -1;
        std::function<bool(const QString& path)> hasModelHeader = {}; // empty: a GGUF file
    };

    explicit ModelFileDownload(Environment environment, QObject* parent = nullptr);
    ~ModelFileDownload() override;

    ModelFileDownload(const ModelFileDownload&) = delete;
    ModelFileDownload& operator=(const ModelFileDownload&) = delete;

    // The file's address on the model hub the settings name ("modelHubHost").
    QUrl modelURL() const;
    // Where the file lives once downloaded.
    QString modelFilePath() const;
    // The resume record of an interrupted download.
    QUrl resumeDataURL() const;
    // The bytes of an interrupted download, beside the resume record.
    QString partialFilePath() const;
    QString fileName() const { return m_environment.fileName; }

    // Starts a download and finishes when the file is in place (fileInPlace() has been
    // signalled), or fails with a ModelDownloadFailure (too little room, cancellation, a bad
    // answer from the server, a network or file failure). While a download runs, a second call
    // finishes at once without error and the running download goes on. A resumed answer is
    // accepted only for the same version of the file (its validator is the one sent), and the
    // file is refused when its SHA-256 differs from the one the hub announced.
    QFuture<void> download();
    // Stops the running download, keeping what it has for the next attempt; nothing without one.
    void cancel();

    double downloadProgress() const { return m_downloadProgress; }
    bool isDownloading() const { return m_isDownloading; }
    // The service's own error from the last download that ended in one.
    const std::optional<ModelDownloadError>& error() const { return m_error; }
    qint64 downloadedBytes() const { return m_downloadedBytes; }
    // Expected size; negative when the server gives none.
    qint64 totalBytes() const { return m_totalBytes; }

    // Redirects stay on https; plain http is followed only when the configured hub itself is
    // plain http (a local mirror), so a redirect never downgrades a secure download.
    static bool isRedirectAllowed(const QUrl& configuredHub, const QUrl& target);

signals:
    void downloadProgressChanged();
    void isDownloadingChanged();
    void errorChanged();
    void downloadedBytesChanged();
    void totalBytesChanged();
    // The finished file is in its place; signalled before the download's future finishes.
    void fileInPlace();

private:
    struct Transfer;
    enum class BodyDecision { write, restart, invalid, writeFailed, noRoom, pastCeiling };
    // Why the running request is being ended by us.
    enum class Stop {
        none,
        cancelled,
        invalidResponse,
        writeFailed,
        restart,
        noRoom,    // the announced size does not fit on the volume
        outOfRoom, // an unannounced size reached the free room on the volume
        tooLarge,  // more than announced
        announcedPastCeiling, // announced more than any model file
        pastCeiling,          // unannounced, and more than any model file
    };

    QString documentsFolder() const;
    QString cacheFolder() const;
    void startTransfer();
    void sendRequest();
    bool restartFromZero();
    BodyDecision examineResponse(QNetworkReply* reply);
    BodyDecision limitBody();
    void onReadyRead(QNetworkReply* reply);
    void stopReply(QNetworkReply* reply, Stop reason);
    void onFinished(QNetworkReply* reply);
    Stop drainReply(QNetworkReply* reply);
    void keepForResume();
    void discardPartial();
    void placeFinishedFile();
    void finish(const std::optional<ModelDownloadFailure>& failure);

    void setDownloadProgress(double value);
    void setIsDownloading(bool value);
    void setError(const std::optional<ModelDownloadError>& value);
    void setDownloadedBytes(qint64 value);
    void setTotalBytes(qint64 value);

    Environment m_environment;
    QNetworkAccessManager* m_network = nullptr;
    std::unique_ptr<Transfer> m_transfer;

    double m_downloadProgress = 0;
    bool m_isDownloading = false;
    std::optional<ModelDownloadError> m_error;
    qint64 m_downloadedBytes = 0;
    qint64 m_totalBytes = 0;
};

} // namespace pellora
