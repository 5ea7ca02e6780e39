#include "llm/ModelDownloadService.h"

#include "llm/ContentRange.h"
#include "llm/DownloadResumeRecord.h"
#include "llm/ModelFilePlacement.h"

#include "base/AppPaths.h"
#include "base/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStorageInfo>
#include <QThread>

#include <utility>

namespace pellora {

namespace {

// Caps what the network layer holds for us; it stops reading the socket when the disk lags.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;

std::optional<qint64> volumeAvailableBytes(const QString& folder)
{
    const QStorageInfo volume(folder);
    if (!volume.isValid() || !volume.isReady() || volume.bytesAvailable() < 0)
        return std::nullopt;
    return volume.bytesAvailable();
}

QString formatByteCount(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The transfer's failure in the user's words. A reply we did not abort ourselves ends as
// "operation cancelled" only when its transfer timeout fired.
QString transferSentence(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The request timed out.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network connection was lost.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection to the server cannot be made.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many HTTP redirects.");
    default:
        return reply.errorString();
    }
}

QByteArray strongEntityTag(const QNetworkReply& reply)
{
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    // A weak tag cannot stand in If-Range.
    return tag.startsWith("W/") ? QByteArray() : tag;
}

} // namespace

struct ModelDownloadService::Transfer {
    QPromise<void> promise;
    QUrl url;
    QNetworkReply* reply = nullptr; // the running request; deleted later once finished
    QFile partial;
    qint64 offset = 0;         // where the running request's body starts in the partial file
    qint64 confirmed = 0;      // bytes of the partial file written and flushed
    qint64 expectedTotal = -1; // complete size, -1 when unknown
    QByteArray entityTag;
    QByteArray lastModified;
    bool responseExamined = false;
    Stop stop = Stop::none;
};

ModelDownloadService::ModelDownloadService(QObject* parent)
    : ModelDownloadService(Environment{}, parent)
{
}

ModelDownloadService::ModelDownloadService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_network(new QNetworkAccessManager(this))
{
    if (!m_environment.availableBytes)
        m_environment.availableBytes = volumeAvailableBytes;
}

ModelDownloadService::~ModelDownloadService()
{
    if (!m_transfer)
        return;
    // Quitting mid-download keeps what has arrived, as a cancellation does.
    if (QNetworkReply* reply = m_transfer->reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        keepForResume();
    }
    m_transfer->promise.setException(ModelDownloadFailure::cancelled());
    m_transfer->promise.finish();
}

QUrl ModelDownloadService::modelURL() const
{
    // The setting reads as a usable http(s) address without a trailing slash, or the default.
    QUrl hub(Settings::shared().modelHubHost());
    QString path = hub.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    hub.setPath(path + u'/' + (m_environment.hubPath.isEmpty() ? modelHubPath : m_environment.hubPath));
    return hub;
}

QString ModelDownloadService::documentsFolder() const
{
    return m_environment.documentsFolder.isEmpty() ? AppPaths::documentsDir() : m_environment.documentsFolder;
}

QString ModelDownloadService::cacheFolder() const
{
    return m_environment.cacheFolder.isEmpty() ? AppPaths::cachesDir() : m_environment.cacheFolder;
}

QString ModelDownloadService::fileName() const
{
    return m_environment.fileName.isEmpty() ? modelFileName : m_environment.fileName;
}

// An empty folder means it could not be made; a bare file name would then land in the
// working directory, so no path is given at all.
QString ModelDownloadService::modelFilePath() const
{
    const QString folder = documentsFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName());
}

QUrl ModelDownloadService::resumeDataURL() const
{
    const QString folder = cacheFolder();
    return folder.isEmpty() ? QUrl()
                            : QUrl::fromLocalFile(QDir(folder).filePath(fileName() + QStringLiteral(".resume")));
}

QString ModelDownloadService::partialFilePath() const
{
    const QString folder = cacheFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName() + QStringLiteral(".partial"));
}

bool ModelDownloadService::isRedirectAllowed(const QUrl& configuredHub, const QUrl& target)
{
    if (!target.isValid() || target.host().isEmpty())
        return false;
    if (target.scheme() == u"https")
        return true;
    return target.scheme() == u"http" && configuredHub.scheme() == u"http";
}

bool ModelDownloadService::checkModelStatus()
{
    const QString path = modelFilePath();
    const bool present = !path.isEmpty() && QFileInfo(path).isFile();
    setIsModelReady(present);
    return present;
}

std::optional<qint64> ModelDownloadService::modelFileSize()
{
    if (!checkModelStatus())
        return std::nullopt;
    const QFileInfo info(modelFilePath());
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}

std::optional<ModelDownloadFailure> ModelDownloadService::deleteModel()
{
    if (!checkModelStatus())
        return std::nullopt;
    QFile file(modelFilePath());
    if (!file.remove()) {
        return ModelDownloadFailure::file(QStringLiteral("\u201C%1\u201D couldn\u2019t be removed: %2.")
                                              .arg(fileName(), file.errorString()));
    }
    setIsModelReady(false);
    return std::nullopt;
}

QFuture<void> ModelDownloadService::downloadModel()
{
    // Everything here runs on the GUI thread, so the test and the set of isDownloading cannot
    // interleave with another call's.
    if (m_isDownloading)
        return QtFuture::makeReadyFuture();

    const QString cache = cacheFolder();
    QDir().mkpath(cache);
    const qint64 required = m_environment.requiredFreeBytes >= 0 ? m_environment.requiredFreeBytes : requiredFreeBytes;
    if (const auto available = m_environment.availableBytes(cache); available && *available < required) {
        QPromise<void> refused;
        refused.start();
        refused.setException(ModelDownloadFailure(
            ModelDownloadError::insufficientStorage(formatByteCount(required), formatByteCount(*available))));
        refused.finish();
        return refused.future();
    }

    setIsDownloading(true);
    setError(std::nullopt);
    m_transfer = std::make_unique<Transfer>();
    m_transfer->promise.start();
    QFuture<void> future = m_transfer->promise.future();
    startTransfer();
    return future;
}

void ModelDownloadService::cancelDownload()
{
    if (!m_transfer || !m_transfer->reply || m_transfer->stop != Stop::none)
        return;
    m_transfer->stop = Stop::cancelled;
    m_transfer->reply->abort();
}

void ModelDownloadService::startTransfer()
{
    Transfer& transfer = *m_transfer;
    transfer.url = modelURL();

    // A resume record is used once: it is removed before the request it describes starts.
    const QString resumePath = resumeDataURL().toLocalFile();
    const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::read(resumePath);
    QFile::remove(resumePath);
    const bool resumable = record && record->url == transfer.url && record->bytes > 0
                           && !record->ifRangeValidator().isEmpty()
                           && (record->totalBytes < 0 || record->bytes < record->totalBytes)
                           && QFileInfo(partialFilePath()).size() >= record->bytes;

    transfer.partial.setFileName(partialFilePath());
    const QIODevice::OpenMode mode = resumable ? QIODevice::ReadWrite : (QIODevice::WriteOnly | QIODevice::Truncate);
    bool opened = !partialFilePath().isEmpty() && !modelFilePath().isEmpty() && QDir().mkpath(cacheFolder())
                  && transfer.partial.open(mode);
    if (opened && resumable)
        opened = transfer.partial.resize(record->bytes) && transfer.partial.seek(record->bytes);
    if (!opened) {
        transfer.partial.close();
        setError(ModelDownloadError::fileCreationFailed());
        finish(ModelDownloadFailure(ModelDownloadError::fileCreationFailed()));
        return;
    }

    if (resumable) {
        // The figures of the interrupted download stand until the first bytes arrive.
        transfer.offset = transfer.confirmed = record->bytes;
        transfer.expectedTotal = record->totalBytes;
        transfer.entityTag = record->entityTag;
        transfer.lastModified = record->lastModified;
    } else {
        setDownloadProgress(0);
        setDownloadedBytes(0);
    }
    sendRequest();
}

void ModelDownloadService::sendRequest()
{
    Transfer& transfer = *m_transfer;
    QNetworkRequest request(transfer.url);
    request.setTransferTimeout(m_environment.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Byte ranges count the bytes as stored; a compressed answer would shift them.
    request.setRawHeader("Accept-Encoding", "identity");
    if (transfer.offset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(transfer.offset) + '-');
        // The server sends the rest only if the file is still the one we have the start of.
        request.setRawHeader("If-Range", transfer.entityTag.isEmpty() ? transfer.lastModified : transfer.entityTag);
    }
    transfer.responseExamined = false;
    transfer.stop = Stop::none;

    QNetworkReply* reply = m_network->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    transfer.reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (!m_transfer || m_transfer->reply != reply || m_transfer->stop != Stop::none)
            return;
        if (isRedirectAllowed(m_transfer->url, target)) {
            emit reply->redirectAllowed();
        } else {
            m_transfer->stop = Stop::invalidResponse;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    // Queued, so that aborting from inside another handler never re-enters this one.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); }, Qt::QueuedConnection);
}

bool ModelDownloadService::restartFromZero()
{
    Transfer& transfer = *m_transfer;
    transfer.offset = transfer.confirmed = 0;
    transfer.expectedTotal = -1;
    transfer.entityTag.clear();
    transfer.lastModified.clear();
    if (!transfer.partial.resize(0) || !transfer.partial.seek(0))
        return false;
    setDownloadProgress(0);
    setDownloadedBytes(0);
    return true;
}

ModelDownloadService::BodyDecision ModelDownloadService::examineResponse(QNetworkReply* reply)
{
    Transfer& transfer = *m_transfer;
    transfer.responseExamined = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray entityTag = strongEntityTag(*reply);
    QByteArray lastModified = reply->rawHeader("Last-Modified").trimmed();

    if (status == 206) {
        // Only the continuation of our partial file of the same size will do.
        const auto range = ContentRange::parse(reply->rawHeader("Content-Range"));
        if (!range || range->first != transfer.offset
            || (transfer.expectedTotal >= 0 && range->completeLength != transfer.expectedTotal))
            return BodyDecision::restart;
        transfer.expectedTotal = range->completeLength;
        if (entityTag.isEmpty() && lastModified.isEmpty()) {
            entityTag = transfer.entityTag;
            lastModified = transfer.lastModified;
        }
    } else if (status >= 200 && status < 300) {
        // The whole file: a first download, or a server that would not continue the old one.
        if (!restartFromZero())
            return BodyDecision::writeFailed;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        transfer.expectedTotal = length.isValid() ? length.toLongLong() : -1;
    } else if (status == 416 && transfer.offset > 0) {
        return BodyDecision::restart;
    } else {
        return BodyDecision::invalid;
    }
    transfer.entityTag = entityTag;
    transfer.lastModified = lastModified;
    setTotalBytes(transfer.expectedTotal);
    return BodyDecision::write;
}

void ModelDownloadService::onReadyRead(QNetworkReply* reply)
{
    if (!m_transfer || m_transfer->reply != reply)
        return;
    Transfer& transfer = *m_transfer;
    if (transfer.stop != Stop::none) {
        // The rest of an answer we have turned down: dropped, so that the reply can end.
        reply->readAll();
        return;
    }
    if (!transfer.responseExamined) {
        switch (examineResponse(reply)) {
        case BodyDecision::write:
            break;
        case BodyDecision::restart:
            stopReply(reply, Stop::restart);
            return;
        case BodyDecision::invalid:
            stopReply(reply, Stop::invalidResponse);
            return;
        case BodyDecision::writeFailed:
            stopReply(reply, Stop::writeFailed);
            return;
        }
    }
    if (!drainReply(reply))
        stopReply(reply, Stop::writeFailed);
}

void ModelDownloadService::stopReply(QNetworkReply* reply, Stop reason)
{
    m_transfer->stop = reason;
    // An error status (400 and above) ends the reply by itself; aborting it as well would
    // report a second error for the same reply.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status < 400)
        reply->abort();
    else
        reply->readAll();
}

bool ModelDownloadService::drainReply(QNetworkReply* reply)
{
    Transfer& transfer = *m_transfer;
    if (!reply->isOpen())
        return true; // aborted: what it held is gone, and the failure is reported elsewhere
    const QByteArray data = reply->readAll();
    if (data.isEmpty())
        return true;
    // Flushed at once, so that the bytes a resume record counts are the bytes on disk.
    if (transfer.partial.write(data) != data.size() || !transfer.partial.flush())
        return false;
    transfer.confirmed += data.size();
    setDownloadedBytes(transfer.confirmed);
    if (transfer.expectedTotal > 0)
        setDownloadProgress(static_cast<double>(transfer.confirmed) / static_cast<double>(transfer.expectedTotal));
    return true;
}

void ModelDownloadService::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (!m_transfer || m_transfer->reply != reply)
        return;
    Transfer& transfer = *m_transfer;
    transfer.reply = nullptr;

    Stop stop = transfer.stop;
    if (stop == Stop::none && !transfer.responseExamined
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        switch (examineResponse(reply)) {
        case BodyDecision::write:
            break;
        case BodyDecision::restart:
            stop = Stop::restart;
            break;
        case BodyDecision::invalid:
            stop = Stop::invalidResponse;
            break;
        case BodyDecision::writeFailed:
            stop = Stop::writeFailed;
            break;
        }
    }
    if (stop == Stop::none && transfer.responseExamined && !drainReply(reply))
        stop = Stop::writeFailed;

    switch (stop) {
    case Stop::restart:
        if (restartFromZero()) {
            sendRequest();
        } else {
            keepForResume();
            setError(ModelDownloadError::writeFailed());
            finish(ModelDownloadFailure(ModelDownloadError::writeFailed()));
        }
        return;
    case Stop::cancelled:
        keepForResume();
        finish(ModelDownloadFailure::cancelled());
        return;
    case Stop::invalidResponse:
        keepForResume();
        setError(ModelDownloadError::invalidResponse());
        finish(ModelDownloadFailure(ModelDownloadError::invalidResponse()));
        return;
    case Stop::writeFailed:
        keepForResume();
        setError(ModelDownloadError::writeFailed());
        finish(ModelDownloadFailure(ModelDownloadError::writeFailed()));
        return;
    case Stop::none:
        break;
    }

    if (reply->error() != QNetworkReply::NoError || !transfer.responseExamined) {
        keepForResume();
        setError(std::nullopt);
        finish(ModelDownloadFailure::transfer(transferSentence(*reply)));
        return;
    }
    placeFinishedFile();
}

void ModelDownloadService::keepForResume()
{
    Transfer& transfer = *m_transfer;
    bool intact = true;
    if (transfer.partial.isOpen()) {
        intact = transfer.partial.flush();
        transfer.partial.close();
    }
    const QString resumePath = resumeDataURL().toLocalFile();
    const DownloadResumeRecord record{transfer.url, transfer.confirmed, transfer.expectedTotal, transfer.entityTag,
                                      transfer.lastModified};
    // Bytes that cannot be tied to one version of the file are not kept.
    if (intact && record.bytes > 0 && !record.ifRangeValidator().isEmpty() && record.write(resumePath))
        return;
    QFile::remove(resumePath);
    QFile::remove(partialFilePath());
}

void ModelDownloadService::placeFinishedFile()
{
    Transfer& transfer = *m_transfer;
    const bool flushed = transfer.partial.flush();
    transfer.partial.close();
    if (!flushed) {
        QFile::remove(partialFilePath());
        setError(ModelDownloadError::writeFailed());
        finish(ModelDownloadFailure(ModelDownloadError::writeFailed()));
        return;
    }

    // Checking and renaming are quick, but a target on another volume means copying gigabytes:
    // that runs off the GUI thread.
    const QString finished = partialFilePath();
    const QString target = modelFilePath();
    const qint64 expectedSize = transfer.expectedTotal;
    std::function<bool(const QString&)> hasHeader = m_environment.hasModelHeader;
    if (!hasHeader)
        hasHeader = ModelFilePlacement::hasGgufMagic;
    auto result = std::make_shared<ModelFilePlacement::Result>();
    QThread* worker = QThread::create([finished, target, expectedSize, hasHeader, result] {
        *result = ModelFilePlacement::place(finished, target, expectedSize, hasHeader);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, finished, result] {
        switch (result->outcome) {
        case ModelFilePlacement::Outcome::placed:
            setDownloadProgress(1);
            setIsModelReady(true);
            finish(std::nullopt);
            return;
        case ModelFilePlacement::Outcome::rejected:
            QFile::remove(finished);
            setError(ModelDownloadError::invalidResponse());
            finish(ModelDownloadFailure(ModelDownloadError::invalidResponse()));
            return;
        case ModelFilePlacement::Outcome::failed:
            QFile::remove(finished);
            finish(ModelDownloadFailure::file(result->message));
            return;
        }
    });
    worker->start();
}

void ModelDownloadService::finish(const std::optional<ModelDownloadFailure>& failure)
{
    const std::unique_ptr<Transfer> transfer = std::move(m_transfer);
    setIsDownloading(false);
    if (failure)
        transfer->promise.setException(*failure);
    transfer->promise.finish();
}

void ModelDownloadService::setDownloadProgress(double value)
{
    if (m_downloadProgress == value)
        return;
    m_downloadProgress = value;
    emit downloadProgressChanged();
}

void ModelDownloadService::setIsDownloading(bool value)
{
    if (m_isDownloading == value)
        return;
    m_isDownloading = value;
    emit isDownloadingChanged();
}

void ModelDownloadService::setIsModelReady(bool value)
{
    if (m_isModelReady == value)
        return;
    m_isModelReady = value;
    emit isModelReadyChanged();
}

void ModelDownloadService::setError(const std::optional<ModelDownloadError>& value)
{
    if (m_error == value)
        return;
    m_error = value;
    emit errorChanged();
}

void ModelDownloadService::setDownloadedBytes(qint64 value)
{
    if (m_downloadedBytes == value)
        return;
    m_downloadedBytes = value;
    emit downloadedBytesChanged();
}

void ModelDownloadService::setTotalBytes(qint64 value)
{
    if (m_totalBytes == value)
        return;
    m_totalBytes = value;
    emit totalBytesChanged();
}

} // namespace pellora
