/*
 * Presents one ModelFileDownload as the chat model's download and keeps the one piece of state
 * that object lacks, whether the model is ready. Progress, size and error signals are passed
 * straight on. Readiness changes when a download puts the file in place, when checkModelStatus
 * looks at the disk, or when deleteModel succeeds.
 */
#include "llm/ModelDownloadService.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace pellora {

namespace {

// Fills in only what the caller left unset; a required room of 0 counts as set, since only
// negative values are replaced.
ModelFileDownload::Environment chatModelFile(ModelFileDownload::Environment environment)
{
    if (environment.fileName.isEmpty())
        environment.fileName = ModelDownloadService::modelFileName;
    if (environment.hubPath.isEmpty())
        environment.hubPath = ModelDownloadService::modelHubPath;
    if (environment.requiredFreeBytes < 0)
        environment.requiredFreeBytes = ModelDownloadService::requiredFreeBytes;
    return environment;
}

} // namespace

ModelDownloadService::ModelDownloadService(QObject* parent)
    : ModelDownloadService(Environment{}, parent)
{
}

ModelDownloadService::ModelDownloadService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_download(new ModelFileDownload(chatModelFile(std::move(environment)), this))
{
    connect(m_download, &ModelFileDownload::downloadProgressChanged, this, &ModelDownloadService::downloadProgressChanged);
    connect(m_download, &ModelFileDownload::isDownloadingChanged, this, &ModelDownloadService::isDownloadingChanged);
    connect(m_download, &ModelFileDownload::errorChanged, this, &ModelDownloadService::errorChanged);
    connect(m_download, &ModelFileDownload::downloadedBytesChanged, this, &ModelDownloadService::downloadedBytesChanged);
    connect(m_download, &ModelFileDownload::totalBytesChanged, this, &ModelDownloadService::totalBytesChanged);
    // Emitted before the download finishes, so isModelReady is already true when isDownloading
    // turns false.
    connect(m_download, &ModelFileDownload::fileInPlace, this, [this] { setIsModelReady(true); });
}

// A running download ends here, keeping what has arrived for the next attempt.
ModelDownloadService::~ModelDownloadService()
{
    // Deleted here rather than by the QObject destructor, which would run only after this class's
    // own members are gone.
    delete m_download;
}

bool ModelDownloadService::checkModelStatus()
{
    const QString path = modelFilePath();
    // The path is empty when the Documents folder could not be made.
    const bool present = !path.isEmpty() && QFileInfo(path).isFile();
    setIsModelReady(present);
    return present;
}

std::optional<qint64> ModelDownloadService::modelFileSize()
{
    if (!checkModelStatus())
        return std::nullopt;
    // Looks again, as the file may vanish after the check.
    const QFileInfo info(modelFilePath());
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}

std::optional<ModelDownloadFailure> ModelDownloadService::deleteModel()
{
    // A missing file counts as deleted, so repeated calls succeed.
    if (!checkModelStatus())
        return std::nullopt;
    QFile file(modelFilePath());
    if (!file.remove()) {
        return ModelDownloadFailure::file(QStringLiteral("\u201C%1\u201D couldn\u2019t be removed: %2.")
                                              .arg(m_download->fileName(), file.errorString()));
    }
    setIsModelReady(false);
    return std::nullopt;
}

void ModelDownloadService::setIsModelReady(bool value)
{
    // Repeated checks with the same answer notify no one.
    if (m_isModelReady == value)
        return;
    m_isModelReady = value;
    emit isModelReadyChanged();
}

} // namespace pellora
