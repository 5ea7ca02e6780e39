#pragma once

#include "integrations/DownloadEnd.h"

#include <QObject>
#include <QString>

#include <optional>

namespace pellora {

// What the settings' AI Model tab and the onboarding need of the chat-model download: its
// observable state, the file on disk and the three actions. The app passes an adapter over its
// one ModelDownloadService; tests pass a fake. GUI thread only.
class ChatModelDownloads : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isDownloading() const = 0;
    virtual bool isModelReady() const = 0;
    virtual double downloadProgress() const = 0; // 0...1
    virtual qint64 downloadedBytes() const = 0;
    virtual qint64 totalBytes() const = 0; // 0 or less when unknown

    // Whether the model file is on disk now; refreshes isModelReady.
    virtual bool checkModelStatus() = 0;
    virtual std::optional<qint64> modelFileSize() = 0;
    virtual QString modelFilePath() const = 0;
    // An interrupted download can be continued.
    virtual bool hasResumeData() const = 0;

    // `done` is called once, on the GUI thread, when the download ends.
    virtual void downloadModel(DownloadDone done) = 0;
    // Stops the running download, keeping what it has; nothing without one.
    virtual void cancelDownload() = 0;
    // None on success (also when there was no file), else the failure's sentence.
    virtual std::optional<QString> deleteModel() = 0;

signals:
    // Any of the observable values above changed.
    void stateChanged();
};

} // namespace pellora
