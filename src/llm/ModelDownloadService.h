#pragma once

#include "llm/ModelDownloadError.h"
#include "llm/ModelDownloadFailure.h"
#include "llm/ModelFileDownload.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace pellora {

// Puts the chat model file on the machine and reports on it: downloads it from the model hub
// into the Documents folder (ModelFileDownload: progress, resume, the room and size checks) and
// answers whether the file is there, how large it is, and deletes it. Lives on the GUI thread;
// one instance is shared by the chat, onboarding and the settings.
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
    // The file's name, hub path and required room default to the chat model's (above).
    using Environment = ModelFileDownload::Environment;

    explicit ModelDownloadService(QObject* parent = nullptr);
    explicit ModelDownloadService(Environment environment, QObject* parent = nullptr);
    ~ModelDownloadService() override;

    ModelDownloadService(const ModelDownloadService&) = delete;
    ModelDownloadService& operator=(const ModelDownloadService&) = delete;

    // The file's address on the model hub the settings name ("modelHubHost").
    QUrl modelURL() const { return m_download->modelURL(); }
    // Where the model file lives once downloaded.
    QString modelFilePath() const { return m_download->modelFilePath(); }
    // The resume record of an interrupted download; onboarding offers resuming when it exists.
    QUrl resumeDataURL() const { return m_download->resumeDataURL(); }
    // The bytes of an interrupted download, beside the resume record.
    QString partialFilePath() const { return m_download->partialFilePath(); }

    // Whether the model file is there; also sets isModelReady to that answer.
    bool checkModelStatus();
    // The model file's size in bytes; none without a file or when it cannot be read.
    std::optional<qint64> modelFileSize();

    // Starts a download and finishes when the file is in place, or fails with a
    // ModelDownloadFailure; see ModelFileDownload::download.
    QFuture<void> downloadModel() { return m_download->download(); }
    // Stops the running download, keeping what it has for the next attempt; nothing without one.
    void cancelDownload() { m_download->cancel(); }
    // Removes the model file when present; the resume record stays. A failure is returned, not
    // thrown, and leaves isModelReady as it was.
    std::optional<ModelDownloadFailure> deleteModel();

    double downloadProgress() const { return m_download->downloadProgress(); }
    bool isDownloading() const { return m_download->isDownloading(); }
    bool isModelReady() const { return m_isModelReady; }
    // The service's own error from the last download that ended in one.
    const std::optional<ModelDownloadError>& error() const { return m_download->error(); }
    qint64 downloadedBytes() const { return m_download->downloadedBytes(); }
    // Expected size; negative when the server gives none.
    qint64 totalBytes() const { return m_download->totalBytes(); }

    static bool isRedirectAllowed(const QUrl& configuredHub, const QUrl& target)
    {
        return ModelFileDownload::isRedirectAllowed(configuredHub, target);
    }

signals:
    void downloadProgressChanged();
    void isDownloadingChanged();
    void isModelReadyChanged();
    void errorChanged();
    void downloadedBytesChanged();
    void totalBytesChanged();

private:
    void setIsModelReady(bool value);

    ModelFileDownload* m_download; // a child
    bool m_isModelReady = false;
};

} // namespace pellora
