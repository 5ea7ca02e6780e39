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

// Puts the chat model file on the machine and reports on it: downloads it from the model hub
// into the Documents folder with progress, keeps a cancelled or broken download in the cache
// folder (the partial file and its resume record) and continues it on the next attempt, refuses
// to start without room, and answers whether the file is there, how large it is, and deletes it.
// Lives on the GUI thread; one instance is shared by the chat, onboarding and the settings.
class ModelDownloadService : public QObject {
    Q_OBJECT
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(bool isModelReady READ isModelReady NOTIFY isModelReadyChanged)
    Q_PROPERTY(qint64 downloadedBytes READ downloadedBytes NOTIFY downloadedBytesChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY totalBytesChanged)

public:
    static inline const QString modelFileName = QStringLiteral("google_gemma-3n-E4B-it-Q4_K_M.gguf");
    static inline const QString modelHubPath =
        QStringLiteral("lorvane/google_gemma-3n-E4B-it-GGUF/resolve/main/google_gemma-3n-E4B-it-Q4_K_M.gguf");
    static constexpr qint64 requiredFreeBytes = 4'700'000'000;

    // Where the service keeps its files and how it measures room; the defaults are the real ones.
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
        // Another model file than the chat model (the speech models use the same machinery).
        QString fileName = {};            // empty: modelFileName
        QString hubPath = {};             // below the hub's address; empty: modelHubPath
        qint64 requiredFreeBytes = -1;    // negative: ModelDownloadService::requiredFreeBytes
        std::function<bool(const QString& path)> hasModelHeader = {}; // empty: a GGUF file
    };

    explicit ModelDownloadService(QObject* parent = nullptr);
    explicit ModelDownloadService(Environment environment, QObject* parent = nullptr);
    ~ModelDownloadService() override;

    ModelDownloadService(const ModelDownloadService&) = delete;
    ModelDownloadService& operator=(const ModelDownloadService&) = delete;

    // The file's address on the model hub the settings name ("modelHubHost").
    QUrl modelURL() const;
    // Where the model file lives once downloaded.
    QString modelFilePath() const;
    // The resume record of an interrupted download; onboarding offers resuming when it exists.
    QUrl resumeDataURL() const;
    // The bytes of an interrupted download, beside the resume record.
    QString partialFilePath() const;

    // Whether the model file is there; also sets isModelReady to that answer.
    bool checkModelStatus();
    // The model file's size in bytes; none without a file or when it cannot be read.
    std::optional<qint64> modelFileSize();

    // Starts a download and finishes when the file is in place, or fails with a
    // ModelDownloadFailure (too little room, cancellation, a bad answer from the server, a
    // network or file failure). While a download runs, a second call finishes at once without
    // error and the running download goes on. A resumed answer is accepted only for the same
    // version of the file (its validator is the one sent), the file is refused when its SHA-256
    // differs from the one the hub announced, and the body is held to the announced size, the
    // size ceiling and the room on the volume.
    QFuture<void> downloadModel();
    // Stops the running download, keeping what it has for the next attempt; nothing without one.
    void cancelDownload();
    // Removes the model file when present; the resume record stays. A failure is returned, not
    // thrown, and leaves isModelReady as it was.
    std::optional<ModelDownloadFailure> deleteModel();

    double downloadProgress() const { return m_downloadProgress; }
    bool isDownloading() const { return m_isDownloading; }
    bool isModelReady() const { return m_isModelReady; }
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
    void isModelReadyChanged();
    void errorChanged();
    void downloadedBytesChanged();
    void totalBytesChanged();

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
    QString fileName() const;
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
    void setIsModelReady(bool value);
    void setError(const std::optional<ModelDownloadError>& value);
    void setDownloadedBytes(qint64 value);
    void setTotalBytes(qint64 value);

    Environment m_environment;
    QNetworkAccessManager* m_network = nullptr;
    std::unique_ptr<Transfer> m_transfer;

    double m_downloadProgress = 0;
    bool m_isDownloading = false;
    bool m_isModelReady = false;
    std::optional<ModelDownloadError> m_error;
    qint64 m_downloadedBytes = 0;
    qint64 m_totalBytes = 0;
};

} // namespace pellora
