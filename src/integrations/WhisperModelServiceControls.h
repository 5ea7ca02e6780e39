/*
 * Declares the adapter through which the settings choose, download and delete the speech model;
 * the service is only forward-declared, so users of this header do not pull in the service's own.
 */
#pragma once

#include "integrations/SpeechModelControls.h"

namespace pellora {

class WhisperModelService;

// The real speech-model service behind the settings' Voice tab.
class WhisperModelServiceControls final : public SpeechModelControls {
    Q_OBJECT
public:
    explicit WhisperModelServiceControls(WhisperModelService& service, QObject* parent = nullptr);

    bool isDownloading() const override;
    bool isModelReady() const override;
    double downloadProgress() const override;
    QString downloadStatusMessage() const override;
    QString selectedModelSize() const override;
    void setSelectedModelSize(const QString& size) override;
    std::optional<qint64> downloadedModelBytes() override;
    void downloadModel(DownloadDone done) override;
    std::optional<QString> deleteModel() override;

private:
    // Held by reference and not owned: the service must outlive this object.
    WhisperModelService& m_service;
};

} // namespace pellora
