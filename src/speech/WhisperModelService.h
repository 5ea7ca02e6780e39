#pragma once

#include "speech/WhisperModelError.h"
#include "speech/WhisperModelSize.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace pellora {

class ModelFileDownload;

// Looks after the speech model of the chosen size: finds its folder under Documents, downloads
// it from the model hub (through ModelFileDownload, as the chat model is), deletes and
// measures it, and publishes its state for the views. Lives on the GUI thread; one instance
// serves the voice notes, the meeting recorder and the settings.
//
// A folder holds a model when it contains a whole, checked model file (see WhisperModelFile):
// a download keeps its partial bytes in the cache folder, so an interrupted download never
// makes a folder look ready.
class WhisperModelService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(bool isModelReady READ isModelReady NOTIFY isModelReadyChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(QString downloadStatusMessage READ downloadStatusMessage NOTIFY downloadStatusMessageChanged)
    Q_PROPERTY(QString downloadedModelFolder READ downloadedModelFolderPath NOTIFY downloadedModelFolderChanged)

public:
    // Where the service keeps its files; the defaults are the real ones.
    struct Environment {
        QString documentsFolder; // empty: the user's Documents folder
        QString cacheFolder;     // partial downloads; empty: the user's cache folder
        // Bytes free on the volume of the folder; none when unknown. Empty: asked of the system.
        std::function<std::optional<qint64>(const QString& folder)> availableBytes;
    };

    explicit WhisperModelService(QObject* parent = nullptr);
    explicit WhisperModelService(Environment environment, QObject* parent = nullptr);
    ~WhisperModelService() override;

    // Backed by "whisperModelSize"; writing it re-checks the availability at once.
    WhisperModelSize selectedModelSize() const;
    void setSelectedModelSize(WhisperModelSize size);

    // The folder of the selected size, or the older layout's folder; none when neither is
    // there. Reads the disk, changes nothing.
    std::optional<QString> locateModelFolder() const;
    // Sets isModelReady and downloadedModelFolder from locateModelFolder(); returns isModelReady.
    bool checkModelAvailability();
    // The folder a recogniser loads: the known folder while it exists, else the one found,
    // else the folder a download of the selected size fills (which may not exist yet).
    QString modelFolderURL() const;

    // Downloads the selected size. Fails with WhisperModelError::downloadFailed; a call while a
    // download runs finishes at once without changing anything.
    QFuture<void> downloadModel();
    // Stops the running download, keeping its bytes for the next attempt; nothing without one.
    void cancelDownload();
    // Removes the folder of the selected size (when found) and resets the state. Returns the
    // file system's sentence, with nothing changed, when the folder cannot be removed.
    std::optional<QString> deleteModel();

    // The status line while a download runs: "Downloading... 42%" (0.999 gives 99).
    static QString progressStatusMessage(double fraction);
    // Bytes of everything beneath the folder, hidden entries included; 0 when it does not exist.
    static qint64 folderSize(const QString& folder);

    bool isDownloading() const { return m_isDownloading; }
    bool isModelReady() const { return m_isModelReady; }
    double downloadProgress() const { return m_downloadProgress; }
    const std::optional<WhisperModelError>& error() const { return m_error; }
    QString downloadStatusMessage() const { return m_downloadStatusMessage; }
    const std::optional<QString>& downloadedModelFolder() const { return m_downloadedModelFolder; }
    QString downloadedModelFolderPath() const { return m_downloadedModelFolder.value_or(QString()); }

signals:
    void isDownloadingChanged();
    void isModelReadyChanged();
    void downloadProgressChanged();
    void errorChanged();
    void downloadStatusMessageChanged();
    void downloadedModelFolderChanged();

private:
    QString documentsFolder() const;
    QString repositoryFolder() const;
    QString variantFolder(WhisperModelSize size) const;
    static bool holdsModel(const QString& folder);

    void setIsDownloading(bool value);
    void setIsModelReady(bool value);
    void setDownloadProgress(double value);
    void setError(const std::optional<WhisperModelError>& value);
    void setDownloadStatusMessage(const QString& value);
    void setDownloadedModelFolder(const std::optional<QString>& value);

    Environment m_environment;
    QPointer<ModelFileDownload> m_download; // the running download's transfer
    quint64 m_downloadRun = 0;                 // which download the transfer's reports belong to

    bool m_isDownloading = false;
    bool m_isModelReady = false;
    double m_downloadProgress = 0;
    std::optional<WhisperModelError> m_error;
    QString m_downloadStatusMessage;
    std::optional<QString> m_downloadedModelFolder;
};

} // namespace pellora
