#pragma once

#include "integrations/DownloadEnd.h"

#include <QObject>
#include <QString>

#include <optional>

namespace pellora {

// What the settings' Voice tab needs of the speech-model service: the chosen size, its state on
// disk and its download. The app passes an adapter over its one speech-model service; tests
// pass a fake. GUI thread only.
class SpeechModelControls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isDownloading() const = 0;
    virtual bool isModelReady() const = 0;
    virtual double downloadProgress() const = 0; // 0...1
    virtual QString downloadStatusMessage() const = 0;

    // The raw value of the chosen size: "tiny.en" or "small.en".
    virtual QString selectedModelSize() const = 0;
    // Stores the size ("whisperModelSize") and looks for a model of that size on disk.
    virtual void setSelectedModelSize(const QString& size) = 0;
    // The size on disk of the chosen model's folder; none when no folder is found.
    virtual std::optional<qint64> downloadedModelBytes() = 0;

    virtual void downloadModel(DownloadDone done) = 0;
    // None on success, else the failure's sentence.
    virtual std::optional<QString> deleteModel() = 0;

signals:
    void stateChanged();
};

} // namespace pellora
