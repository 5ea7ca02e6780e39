/*
 * Declares an adapter that answers the chat-model download interface from a ModelDownloadService,
 * so its users need to know only the interface.
 */
#pragma once

#include "integrations/ChatModelDownloads.h"

namespace pellora {

// Enough for the reference held below, and it keeps the service's header out of every includer.
class ModelDownloadService;

// The real chat-model download behind the settings and onboarding.
class ModelDownloadServiceDownloads final : public ChatModelDownloads {
    Q_OBJECT
public:
    explicit ModelDownloadServiceDownloads(ModelDownloadService& service, QObject* parent = nullptr);

    bool isDownloading() const override;
    bool isModelReady() const override;
    double downloadProgress() const override;
    qint64 downloadedBytes() const override;
    qint64 totalBytes() const override;
    bool checkModelStatus() override;
    std::optional<qint64> modelFileSize() override;
    QString modelFilePath() const override;
    bool hasResumeData() const override;
    void downloadModel(DownloadDone done) override;
    void cancelDownload() override;
    std::optional<QString> deleteModel() override;

private:
    // Not owned: the service must outlive this object, whose methods use it unchecked.
    ModelDownloadService& m_service;
};

} // namespace pellora
