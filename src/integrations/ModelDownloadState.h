#pragma once

#include "integrations/DownloadEnd.h"

#include <QObject>
#include <QString>

#include <optional>

namespace pellora {

// What every model download the settings and onboarding show has in common: whether it runs,
// whether the model is there, how far it got, and starting and deleting it. GUI thread only.
class ModelDownloadState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isDownloading() const = 0;
    virtual bool isModelReady() const = 0;
    virtual double downloadProgress() const = 0; // 0...1

    // `done` is called once, on the GUI thread, when the download ends.
    virtual void downloadModel(DownloadDone done) = 0;
    // None on success (also when there was no model), else the failure's sentence.
    virtual std::optional<QString> deleteModel() = 0;

signals:
    // Any observable value changed.
    void stateChanged();
};

} // namespace pellora
