/*
 * Adapts the model download service to the ChatModelDownloads interface. Queries and cancelling go
 * straight to the service, so no download state is kept here that could fall out of step. Its
 * separate change signals are merged into stateChanged, and its failures become DownloadEnd values
 * or plain sentences.
 */
#include "integrations/ModelDownloadServiceDownloads.h"

#include "llm/ModelDownloadService.h"

#include <QFileInfo>
#include <QFuture>

namespace pellora {

ModelDownloadServiceDownloads::ModelDownloadServiceDownloads(ModelDownloadService& service, QObject* parent)
    : ChatModelDownloads(parent)
    , m_service(service)
{
    // The braced list compiles only while the listed signals share one member-pointer type; a
    // signal with other parameters needs its own connect. stateChanged does not say which value
    // changed, so listeners read again what they show.
    for (const auto signal : { &ModelDownloadService::isDownloadingChanged, &ModelDownloadService::isModelReadyChanged,
                               &ModelDownloadService::downloadProgressChanged, &ModelDownloadService::downloadedBytesChanged,
                               &ModelDownloadService::totalBytesChanged }) {
        connect(&m_service, signal, this, &ChatModelDownloads::stateChanged);
    }
}

bool ModelDownloadServiceDownloads::isDownloading() const { return m_service.isDownloading(); }
bool ModelDownloadServiceDownloads::isModelReady() const { return m_service.isModelReady(); }
double ModelDownloadServiceDownloads::downloadProgress() const { return m_service.downloadProgress(); }
qint64 ModelDownloadServiceDownloads::downloadedBytes() const { return m_service.downloadedBytes(); }
qint64 ModelDownloadServiceDownloads::totalBytes() const { return m_service.totalBytes(); }
bool ModelDownloadServiceDownloads::checkModelStatus() { return m_service.checkModelStatus(); }
std::optional<qint64> ModelDownloadServiceDownloads::modelFileSize() { return m_service.modelFileSize(); }
QString ModelDownloadServiceDownloads::modelFilePath() const { return m_service.modelFilePath(); }
void ModelDownloadServiceDownloads::cancelDownload() { m_service.cancelDownload(); }

bool ModelDownloadServiceDownloads::hasResumeData() const
{
    const QUrl record = m_service.resumeDataURL();
    // An empty or non-file URL gives false before the disk is touched. Only the record's existence
    // is checked, not its content.
    return record.isLocalFile() && QFileInfo::exists(record.toLocalFile());
}

void ModelDownloadServiceDownloads::downloadModel(DownloadDone done)
{
    deliverDownloadEnd<ModelDownloadFailure>(this, m_service.downloadModel(), std::move(done),
                                             [](const ModelDownloadFailure& failure) {
        // Cancellation is kept apart from failure and carries no message, so `done` can tell the
        // two ends apart.
        return failure.isCancellation() ? DownloadEnd::cancelled() : DownloadEnd::failed(failure.message());
    });
}

std::optional<QString> ModelDownloadServiceDownloads::deleteModel()
{
    if (const auto failure = m_service.deleteModel())
        return failure->message();
    return std::nullopt;
}

} // namespace pellora
