/*
 * Presents WhisperModelService through the SpeechModelControls interface. The getters ask the
 * service on each call and nothing is cached here; five of its change signals are folded into one
 * stateChanged, after which a listener reads again whatever it shows. Model sizes cross this
 * border as text and become the service's enum on the way in.
 */
#include "integrations/WhisperModelServiceControls.h"

#include "speech/WhisperModelService.h"

#include <QFuture>

namespace pellora {

WhisperModelServiceControls::WhisperModelServiceControls(WhisperModelService& service, QObject* parent)
    : SpeechModelControls(parent)
    , m_service(service)
{
    // The braced list compiles because the five signals share one type; a signal with other
    // parameters would need a connect of its own.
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
    // No folder gives nullopt, so an absent model is not mistaken for one of 0 bytes.
    const std::optional<QString> folder = m_service.locateModelFolder();
    if (!folder)
        return std::nullopt;
    return WhisperModelService::folderSize(*folder);
}

void WhisperModelServiceControls::downloadModel(DownloadDone done)
{
    // The service's typed error is reduced to its description here, so the code that handles the
    // end of a download need not know WhisperModelError.
    deliverDownloadEnd<WhisperModelError>(this, m_service.downloadModel(), std::move(done),
                                          [](const WhisperModelError& error) {
        return DownloadEnd::failed(error.errorDescription());
    });
}

std::optional<QString> WhisperModelServiceControls::deleteModel()
{
    return m_service.deleteModel();
}

} // namespace pellora
