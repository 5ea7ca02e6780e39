/*
 * Keeps the published state of the speech model in step with the disk and with one download at a
 * time. The selected size is read from the settings on demand, and the paths are built from it.
 * locateModelFolder does the searching; checkModelAvailability turns its answer into state, while
 * modelFolderURL only reads. downloadModel hands the transfer to a ModelFileDownload and publishes
 * its progress and outcome through the private setters, which store a value before they emit, so a
 * slot reads the new one.
 */
#include "speech/WhisperModelService.h"

#include "base/AppPaths.h"
#include "base/FutureDelivery.h"
#include "base/Settings.h"
#include "llm/ModelDownloadFailure.h"
#include "llm/ModelFileDownload.h"
#include "speech/WhisperModelFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPromise>

#include <utility>

namespace pellora {

WhisperModelService::WhisperModelService(QObject* parent)
    : WhisperModelService(Environment{}, parent)
{
}

WhisperModelService::WhisperModelService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

WhisperModelService::~WhisperModelService() = default;

// A stored text that is not a known raw value counts as tiny.
WhisperModelSize WhisperModelService::selectedModelSize() const
{
    return whisperModelSizeFromRawValue(Settings::shared().whisperModelSize()).value_or(WhisperModelSize::tiny);
}

void WhisperModelService::setSelectedModelSize(WhisperModelSize size)
{
    // Store first: the check below reads the size back from the settings.
    Settings::shared().setWhisperModelSize(rawValue(size));
    checkModelAvailability();
}

QString WhisperModelService::documentsFolder() const
{
    return m_environment.documentsFolder.isEmpty() ? AppPaths::documentsDir() : m_environment.documentsFolder;
}

QString WhisperModelService::repositoryFolder() const
{
    return QDir(documentsFolder()).filePath(WhisperModelFile::repositoryFolderPath());
}

QString WhisperModelService::variantFolder(WhisperModelSize size) const
{
    return QDir(repositoryFolder()).filePath(WhisperModelFile::variantFolderName(size));
}

bool WhisperModelService::holdsModel(const QString& folder)
{
    return !WhisperModelFile::findModelFile(folder).isEmpty();
}

std::optional<QString> WhisperModelService::locateModelFolder() const
{
    const QString documents = documentsFolder();
    if (documents.isEmpty())
        return std::nullopt;
    const QString repository = repositoryFolder();
    if (!QFileInfo::exists(repository))
        return std::nullopt;

    const QDir repositoryDir(repository);
    // The entries come unsorted, so when several folders match, which one is found first is up to
    // the file system.
    const QStringList entries = repositoryDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                                        QDir::Unsorted);
    for (const QString& entry : entries) {
        // The size is read afresh for each entry, as the setting may change meanwhile.
        if (!entry.contains(rawValue(selectedModelSize())))
            continue;
        const QString candidate = repositoryDir.filePath(entry);
        // An entry that cannot be listed (a file) ends the search here.
        if (!QFileInfo(candidate).isDir())
            break;
        if (holdsModel(candidate))
            return candidate;
    }

    const QString older = QDir(documents).filePath(WhisperModelFile::olderFolderPrefix + rawValue(selectedModelSize()));
    if (QFileInfo::exists(older))
        return older;
    return std::nullopt;
}

// Readiness falls before the folder is cleared and rises after it is set, so a slot on
// isModelReadyChanged does not find a ready model without a folder. deleteModel and a finished
// download keep the same order.
bool WhisperModelService::checkModelAvailability()
{
    const std::optional<QString> folder = locateModelFolder();
    if (!folder) {
        setIsModelReady(false);
        setDownloadedModelFolder(std::nullopt);
        return false;
    }
    setDownloadedModelFolder(folder);
    setIsModelReady(true);
    return true;
}

// Leaves the remembered folder as it is, even when that has vanished and another one is found.
QString WhisperModelService::modelFolderURL() const
{
    if (m_downloadedModelFolder && QFileInfo::exists(*m_downloadedModelFolder))
        return *m_downloadedModelFolder;
    if (const std::optional<QString> found = locateModelFolder())
        return *found;
    return variantFolder(selectedModelSize());
}

QFuture<void> WhisperModelService::downloadModel()
{
    // The caller gets a finished future, not one that waits for the running download.
    if (m_isDownloading)
        return QtFuture::makeReadyFuture();

    // The flag goes up before the other setters emit: a slot that calls downloadModel again is
    // then turned away by the check above.
    setIsDownloading(true);
    setDownloadProgress(0);
    setError(std::nullopt);
    setDownloadStatusMessage(QStringLiteral("Preparing download..."));
    setDownloadStatusMessage(QStringLiteral("Downloading model..."));

    // Size and target are fixed here because the setting may change while the transfer runs.
    const WhisperModelSize size = selectedModelSize();
    const QString target = variantFolder(size);
    // The handlers below capture this number and compare it with the member, so a report from an
    // earlier download cannot touch the state of a later one.
    const quint64 run = ++m_downloadRun;

    ModelFileDownload::Environment transferEnvironment;
    // The transfer gets the variant folder as its documents folder; the same path is published as
    // the model's folder on success.
    transferEnvironment.documentsFolder = target;
    transferEnvironment.cacheFolder = m_environment.cacheFolder;
    transferEnvironment.availableBytes = m_environment.availableBytes;
    transferEnvironment.fileName = WhisperModelFile::fileName(size);
    transferEnvironment.hubPath = WhisperModelFile::hubPath(size);
    transferEnvironment.requiredFreeBytes = WhisperModelFile::requiredFreeBytes(size);
    transferEnvironment.hasModelHeader = WhisperModelFile::hasModelHeader;
    // The service is the parent, so a transfer still running when the service is destroyed is
    // deleted with it.
    auto* transfer = new ModelFileDownload(std::move(transferEnvironment), this);
    m_download = transfer;

    connect(transfer, &ModelFileDownload::downloadProgressChanged, this, [this, transfer, run] {
        // Only the running download reports, and only until it has ended.
        if (run != m_downloadRun || !m_isDownloading)
            return;
        const double fraction = transfer->downloadProgress();
        setDownloadProgress(fraction);
        setDownloadStatusMessage(progressStatusMessage(fraction));
    });

    // Shared because a QPromise cannot be copied: the completion handler needs it to settle the
    // result, and this function to hand out its future.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    whenFinished(this, transfer->download(), [this, transfer, run, target, promise](QFuture<void> finished) {
        // From here no progress report can arrive after the outcome. The transfer is deleted
        // later, not at once, since its own code may still be on the call stack.
        transfer->disconnect(this);
        transfer->deleteLater();
        std::optional<QString> failure;
        try {
            // The future has already finished, so this does not block; it is called to rethrow an
            // exception stored in it.
            finished.waitForFinished();
        } catch (const ModelDownloadFailure& error) {
            failure = error.message();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        // Only the newest run may change the published state, but the promise below is settled
        // either way, so no caller is left waiting.
        if (run == m_downloadRun) {
            if (!failure) {
                setDownloadedModelFolder(target);
                setDownloadProgress(1.0);
                setDownloadStatusMessage(QStringLiteral("Download complete"));
                setIsModelReady(true);
                // Lowered last in both branches: a slot on isDownloadingChanged reads the complete
                // outcome, and may start a new download without its fresh state being overwritten
                // here.
                setIsDownloading(false);
            } else {
                setError(WhisperModelError::downloadFailed(*failure));
                setDownloadStatusMessage(QStringLiteral("Download failed: ") + *failure);
                setDownloadProgress(0);
                setIsDownloading(false);
            }
        }
        if (failure)
            promise->setException(WhisperModelError::downloadFailed(*failure));
        // Finishing comes after the state is set, so whoever waits sees the outcome in the
        // properties. The exception has to be stored before this, as a finished promise takes no
        // more.
        promise->finish();
    });
    return promise->future();
}

// Sets no state itself: isDownloading falls in downloadModel's completion handler once the
// transfer has ended. The QPointer turns null when the transfer is deleted, so a late call does
// nothing.
void WhisperModelService::cancelDownload()
{
    if (m_download)
        m_download->cancel();
}

// Finding no folder is no failure: the state is reset and no sentence returned. Otherwise the
// sentence names only the last path part, such as "openai_whisper-tiny.en".
std::optional<QString> WhisperModelService::deleteModel()
{
    if (const std::optional<QString> folder = locateModelFolder()) {
        if (!QDir(*folder).removeRecursively()) {
            return QStringLiteral("\u201C%1\u201D couldn\u2019t be removed.")
                .arg(QFileInfo(*folder).fileName());
        }
    }
    setIsModelReady(false);
    setDownloadedModelFolder(std::nullopt);
    setDownloadProgress(0);
    setDownloadStatusMessage(QString());
    return std::nullopt;
}

// arg replaces "%1" and the last percent sign stays as text: 0.257 gives "Downloading... 25%".
QString WhisperModelService::progressStatusMessage(double fraction)
{
    // Cut toward zero: a download is never shown as 100% before it has ended.
    return QStringLiteral("Downloading... %1%").arg(qint64(fraction * 100));
}

qint64 WhisperModelService::folderSize(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link's size would be that of the file it points to, which may lie outside the folder.
        // Linked directories are not entered either, as the iterator is not told to follow them.
        if (!info.isSymLink())
            total += info.size();
    }
    return total;
}

void WhisperModelService::setIsDownloading(bool value)
{
    if (m_isDownloading == value)
        return;
    m_isDownloading = value;
    emit isDownloadingChanged();
}

void WhisperModelService::setIsModelReady(bool value)
{
    if (m_isModelReady == value)
        return;
    m_isModelReady = value;
    emit isModelReadyChanged();
}

void WhisperModelService::setDownloadProgress(double value)
{
    // An exact comparison is enough, as it only holds back repeats of the same value.
    if (m_downloadProgress == value)
        return;
    m_downloadProgress = value;
    emit downloadProgressChanged();
}

void WhisperModelService::setError(const std::optional<WhisperModelError>& value)
{
    // Every assignment is announced, even of the same error.
    m_error = value;
    emit errorChanged();
}

void WhisperModelService::setDownloadStatusMessage(const QString& value)
{
    if (m_downloadStatusMessage == value)
        return;
    m_downloadStatusMessage = value;
    emit downloadStatusMessageChanged();
}

void WhisperModelService::setDownloadedModelFolder(const std::optional<QString>& value)
{
    // No folder and an empty path are different values here, though downloadedModelFolderPath
    // shows both as an empty string.
    if (m_downloadedModelFolder == value)
        return;
    m_downloadedModelFolder = value;
    emit downloadedModelFolderChanged();
}

} // namespace pellora
