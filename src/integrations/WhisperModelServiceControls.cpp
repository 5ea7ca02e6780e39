#include "integrations/WhisperModelServiceControls.h"

#include "base/FutureDelivery.h"
#include "speech/WhisperModelService.h"

#include <QFuture>

namespace pellora {

WhisperModelServiceControls::WhisperModelServiceControls(WhisperModelService& service, QObject* parent)
    : SpeechModelControls(parent)
    , m_service(service)
{
    for (const auto signal : { &WhisperModelService::isDownloadingChanged, &WhisperModelService::isModelReadyChanged,
                               &WhisperModelService::downloadProgressChanged,
                               &WhisperModelService::downloadStatusMessageChanged,
                               &WhisperModelService::downloadedModelFolderChanged }) {
        connect(&m_service, signal, this, &SpeechModelControls::stateChanged);
    }
}

bool WhisperModelServiceControls::isDownloading() const { return m_service.isDownloading(); }
bool WhisperModelServiceControls::isModelReady() const { return m_service.isModelReady(); }
double WhisperModelServiceControls::downloadProgress() const { return m_service.downloadProgress(); }
QString WhisperModelServiceControls::downloadStatusMessage() const { return m_service.downloadStatusMessage(); }
QString WhisperModelServiceControls::selectedModelSize() const { return rawValue(m_service.selectedModelSize()); }

void WhisperModelServiceControls::setSelectedModelSize(const QString& size)
{
    // An unknown text reads as the default size, as the setting itself does.
    m_service.setSelectedModelSize(whisperModelSizeFromRawValue(size).value_or(WhisperModelSize::tiny));
}

std::optional<qint64> WhisperModelServiceControls::downloadedModelBytes()
{
    const std::optional<QString> folder = m_service.locateModelFolder();
    if (!folder)
        return std::nullopt;
    return WhisperModelService::folderSize(*folder);
}

void WhisperModelServiceControls::downloadModel(DownloadDone done)
{
    // Told only while these controls exist: the download may end after the window went at quit.
    whenFinished(this, m_service.downloadModel(), [done](QFuture<void> download) {
        try {
            download.waitForFinished(); // finished: rethrows what the download threw
        } catch (const WhisperModelError& error) {
            done(DownloadEnd::failed(error.errorDescription()));
            return;
        } catch (...) {
            done(DownloadEnd::failed(QStringLiteral("The download failed.")));
            return;
        }
        if (!download.isCanceled())
            done(DownloadEnd::completed());
    });
}

std::optional<QString> WhisperModelServiceControls::deleteModel()
{
    return m_service.deleteModel();
}

} // namespace pellora
