#include "llm/ModelFileDownload.h"

#include "llm/ContentRange.h"
#include "llm/DownloadResumeRecord.h"
#include "llm/ModelFilePlacement.h"
#include "llm/TransferFailure.h"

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

#include <algorithm>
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

QByteArray strongEntityTag(const QNetworkReply& reply)
{
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    // A weak tag cannot stand in If-Range.
    return tag.startsWith("W/") ? QByteArray() : tag;
}

// The SHA-256 the model hub announces for a large (LFS) file: its X-Linked-ETag, else its ETag,
// when that is 64 hex digits. Lower-case hex; empty when the reply announces none.
QByteArray announcedSha256(const QNetworkReply& reply)
{
    for (const char* header : {"X-Linked-ETag", "ETag"}) {
        QByteArray value = reply.rawHeader(header).trimmed();
        if (value.startsWith("W/"))
            value = value.mid(2);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        value = value.toLower();
        if (ModelFilePlacement::isSha256Hex(value))
            return value;
    }
    return {};
}

} // namespace

struct ModelFileDownload::Transfer {
    QPromise<void> promise;
    QUrl url;
    QNetworkReply* reply = nullptr; // the running request; deleted later once finished
    QFile partial;
    qint64 offset = 0;         // where the running request's body starts in the partial file
    qint64 confirmed = 0;      // bytes of the partial file written and flushed
    qint64 expectedTotal = -1; // complete size, -1 when unknown
    QByteArray entityTag;
    QByteArray lastModified;
    QByteArray expectedSha256;  // of the whole file, as the hub announced it; empty when unknown
    QByteArray redirectSha256;  // announced by a redirect of the running request
    qint64 byteLimit = -1;      // the partial file may not grow beyond this; -1 before the answer is examined
    std::optional<qint64> availableBytes; // free room on the cache volume when the answer arrived
    bool responseExamined = false;
    Stop stop = Stop::none;
};

ModelFileDownload::ModelFileDownload(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_network(new QNetworkAccessManager(this))
{
    if (!m_environment.availableBytes)
        m_environment.availableBytes = volumeAvailableBytes;
}

ModelFileDownload::~ModelFileDownload()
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

QUrl ModelFileDownload::modelURL() const
{
    // The setting reads as a usable http(s) address without a trailing slash, or the default.
    QUrl hub(Settings::shared().modelHubHost());
    QString path = hub.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    hub.setPath(path + u'/' + m_environment.hubPath);
    return hub;
}

QString ModelFileDownload::documentsFolder() const
{
    return m_environment.documentsFolder.isEmpty() ? AppPaths::documentsDir() : m_environment.documentsFolder;
}

QString ModelFileDownload::cacheFolder() const
{
    return m_environment.cacheFolder.isEmpty() ? AppPaths::cachesDir() : m_environment.cacheFolder;
}

// An empty folder means it could not be made; a bare file name would then land in the
// working directory, so no path is given at all.
QString ModelFileDownload::modelFilePath() const
{
    const QString folder = documentsFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName());
}

QUrl ModelFileDownload::resumeDataURL() const
{
    const QString folder = cacheFolder();
    return folder.isEmpty() ? QUrl()
                            : QUrl::fromLocalFile(QDir(folder).filePath(fileName() + QStringLiteral(".resume")));
}

QString ModelFileDownload::partialFilePath() const
{
    const QString folder = cacheFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName() + QStringLiteral(".partial"));
}

bool ModelFileDownload::isRedirectAllowed(const QUrl& configuredHub, const QUrl& target)
{
    if (!target.isValid() || target.host().isEmpty())
        return false;
    if (target.scheme() == u"https")
        return true;
    return target.scheme() == u"http" && configuredHub.scheme() == u"http";
}

QFuture<void> ModelFileDownload::download()
{
    // Everything here runs on the GUI thread, so the test and the set of isDownloading cannot
    // interleave with another call's.
    if (m_isDownloading)
        return QtFuture::makeReadyFuture();

    const QString cache = cacheFolder();
    QDir().mkpath(cache);
    const qint64 required = m_environment.requiredFreeBytes;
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

void ModelFileDownload::cancel()
{
    if (!m_transfer || !m_transfer->reply || m_transfer->stop != Stop::none)
        return;
    m_transfer->stop = Stop::cancelled;
    m_transfer->reply->abort();
}

void ModelFileDownload::startTransfer()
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
                           && record->bytes < m_environment.sizeCeilingBytes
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
        transfer.expectedSha256 = record->sha256;
    } else {
        setDownloadProgress(0);
        setDownloadedBytes(0);
    }
    sendRequest();
}

void ModelFileDownload::sendRequest()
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
    transfer.redirectSha256.clear();

    QNetworkReply* reply = m_network->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    transfer.reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (!m_transfer || m_transfer->reply != reply || m_transfer->stop != Stop::none)
            return;
        if (isRedirectAllowed(m_transfer->url, target)) {
            // The hub names a large file's SHA-256 on its redirect to the storage that serves it.
            if (const QByteArray sha = announcedSha256(*reply); !sha.isEmpty())
                m_transfer->redirectSha256 = sha;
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

bool ModelFileDownload::restartFromZero()
{
    Transfer& transfer = *m_transfer;
    transfer.offset = transfer.confirmed = 0;
    transfer.expectedTotal = -1;
    transfer.entityTag.clear();
    transfer.lastModified.clear();
    transfer.expectedSha256.clear();
    if (!transfer.partial.resize(0) || !transfer.partial.seek(0))
        return false;
    setDownloadProgress(0);
    setDownloadedBytes(0);
    return true;
}

ModelFileDownload::BodyDecision ModelFileDownload::examineResponse(QNetworkReply* reply)
{
    Transfer& transfer = *m_transfer;
    transfer.responseExamined = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray entityTag = strongEntityTag(*reply);
    const QByteArray lastModified = reply->rawHeader("Last-Modified").trimmed();
    QByteArray sha256 = announcedSha256(*reply);
    if (sha256.isEmpty())
        sha256 = transfer.redirectSha256;

    if (status == 206) {
        // Only the continuation of our partial file of the same size will do.
        const auto range = ContentRange::parse(reply->rawHeader("Content-Range"));
        if (!range || range->first != transfer.offset
            || (transfer.expectedTotal >= 0 && range->completeLength != transfer.expectedTotal))
            return BodyDecision::restart;
        // And only of the same version: a server or proxy that ignores If-Range answers 206 with
        // whatever it holds now, which appended to our start would splice two files. The answer's
        // validator must be the one we sent. (Without a partial file there is nothing to splice.)
        const bool byTag = !transfer.entityTag.isEmpty();
        const QByteArray sent = byTag ? transfer.entityTag : transfer.lastModified;
        const QByteArray answered = byTag ? entityTag : lastModified;
        if (transfer.offset > 0 && (sent.isEmpty() || answered != sent))
            return BodyDecision::restart;
        if (!sha256.isEmpty() && !transfer.expectedSha256.isEmpty() && sha256 != transfer.expectedSha256)
            return BodyDecision::restart;
        transfer.expectedTotal = range->completeLength;
        if (transfer.expectedSha256.isEmpty())
            transfer.expectedSha256 = sha256;
    } else if (status >= 200 && status < 300) {
        // The whole file: a first download, or a server that would not continue the old one.
        if (!restartFromZero())
            return BodyDecision::writeFailed;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        transfer.expectedTotal = length.isValid() ? length.toLongLong() : -1;
        transfer.expectedSha256 = sha256;
    } else if (status == 416 && transfer.offset > 0) {
        return BodyDecision::restart;
    } else {
        return BodyDecision::invalid;
    }
    transfer.entityTag = entityTag;
    transfer.lastModified = lastModified;
    setTotalBytes(transfer.expectedTotal);
    return limitBody();
}

ModelFileDownload::BodyDecision ModelFileDownload::limitBody()
{
    // What the server says it will send must fit on the volume and be the size of a model file;
    // what it does not announce is cut off at the ceiling or before the volume fills up.
    Transfer& transfer = *m_transfer;
    const qint64 ceiling = m_environment.sizeCeilingBytes;
    transfer.availableBytes = m_environment.availableBytes(cacheFolder());
    std::optional<qint64> room;
    if (transfer.availableBytes)
        room = std::max<qint64>(0, *transfer.availableBytes - m_environment.freeSpaceMarginBytes);
    if (transfer.expectedTotal >= 0) {
        if (room && transfer.expectedTotal - transfer.confirmed > *room)
            return BodyDecision::noRoom;
        if (transfer.expectedTotal > ceiling)
            return BodyDecision::pastCeiling;
        transfer.byteLimit = transfer.expectedTotal;
    } else {
        transfer.byteLimit = room ? std::min(ceiling, transfer.confirmed + *room) : ceiling;
    }
    return BodyDecision::write;
}

void ModelFileDownload::onReadyRead(QNetworkReply* reply)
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
        case BodyDecision::noRoom:
            stopReply(reply, Stop::noRoom);
            return;
        case BodyDecision::pastCeiling:
            stopReply(reply, Stop::announcedPastCeiling);
            return;
        }
    }
    if (const Stop stop = drainReply(reply); stop != Stop::none)
        stopReply(reply, stop);
}

void ModelFileDownload::stopReply(QNetworkReply* reply, Stop reason)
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

ModelFileDownload::Stop ModelFileDownload::drainReply(QNetworkReply* reply)
{
    Transfer& transfer = *m_transfer;
    if (!reply->isOpen())
        return Stop::none; // aborted: what it held is gone, and the failure is reported elsewhere
    const QByteArray data = reply->readAll();
    if (data.isEmpty())
        return Stop::none;
    if (transfer.byteLimit >= 0 && transfer.confirmed + data.size() > transfer.byteLimit) {
        // Beyond the announced length or the ceiling the file is not the model; short of the
        // ceiling the volume is about to fill up.
        if (transfer.expectedTotal >= 0)
            return Stop::tooLarge;
        return transfer.byteLimit < m_environment.sizeCeilingBytes ? Stop::outOfRoom : Stop::pastCeiling;
    }
    // Flushed at once, so that the bytes a resume record counts are the bytes on disk.
    if (transfer.partial.write(data) != data.size() || !transfer.partial.flush())
        return Stop::writeFailed;
    transfer.confirmed += data.size();
    setDownloadedBytes(transfer.confirmed);
    if (transfer.expectedTotal > 0)
        setDownloadProgress(static_cast<double>(transfer.confirmed) / static_cast<double>(transfer.expectedTotal));
    return Stop::none;
}

void ModelFileDownload::onFinished(QNetworkReply* reply)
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
        case BodyDecision::noRoom:
            stop = Stop::noRoom;
            break;
        case BodyDecision::pastCeiling:
            stop = Stop::announcedPastCeiling;
            break;
        }
    }
    if (stop == Stop::none && transfer.responseExamined)
        stop = drainReply(reply);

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
    case Stop::noRoom: {
        // Kept: once the user has made room, the download goes on from here.
        keepForResume();
        const auto error = ModelDownloadError::insufficientStorage(formatByteCount(transfer.expectedTotal),
                                                                   formatByteCount(transfer.availableBytes.value_or(0)));
        setError(error);
        finish(ModelDownloadFailure(error));
        return;
    }
    case Stop::outOfRoom: {
        keepForResume();
        setError(std::nullopt);
        finish(ModelDownloadFailure::file(QStringLiteral("Not enough free storage to finish the download. %1 is available.")
                                              .arg(formatByteCount(transfer.availableBytes.value_or(0)))));
        return;
    }
    case Stop::tooLarge:
        // These bytes can never become the model: nothing is kept.
        discardPartial();
        setError(ModelDownloadError::invalidResponse());
        finish(ModelDownloadFailure(ModelDownloadError::invalidResponse()));
        return;
    case Stop::announcedPastCeiling:
        discardPartial();
        setError(std::nullopt);
        finish(ModelDownloadFailure::transfer(
            QStringLiteral("The server offered %1, more than any model file, so nothing was downloaded.")
                .arg(formatByteCount(transfer.expectedTotal))));
        return;
    case Stop::pastCeiling:
        // What an endless answer sent is no model and cannot become one: it is not kept for a resume.
        discardPartial();
        setError(std::nullopt);
        finish(ModelDownloadFailure::transfer(
            QStringLiteral("The server sent more than %1, more than any model file, so the download was stopped "
                           "and what it sent was deleted.")
                .arg(formatByteCount(m_environment.sizeCeilingBytes))));
        return;
    case Stop::none:
        break;
    }

    const std::optional<QString> failure = transfer.responseExamined
        ? TransferFailure::ofFinishedReply(*reply, transfer.confirmed, transfer.expectedTotal)
        : std::optional<QString>(TransferFailure::sentence(*reply));
    if (failure) {
        keepForResume();
        setError(std::nullopt);
        finish(ModelDownloadFailure::transfer(*failure));
        return;
    }
    placeFinishedFile();
}

void ModelFileDownload::keepForResume()
{
    Transfer& transfer = *m_transfer;
    bool intact = true;
    if (transfer.partial.isOpen()) {
        intact = transfer.partial.flush();
        transfer.partial.close();
    }
    const QString resumePath = resumeDataURL().toLocalFile();
    const DownloadResumeRecord record{transfer.url, transfer.confirmed, transfer.expectedTotal, transfer.entityTag,
                                      transfer.lastModified, transfer.expectedSha256};
    // Bytes that cannot be tied to one version of the file are not kept.
    if (intact && record.bytes > 0 && !record.ifRangeValidator().isEmpty() && record.write(resumePath))
        return;
    discardPartial();
}

void ModelFileDownload::discardPartial()
{
    m_transfer->partial.close();
    QFile::remove(resumeDataURL().toLocalFile());
    QFile::remove(partialFilePath());
}

void ModelFileDownload::placeFinishedFile()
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
    const QByteArray expectedSha256 = transfer.expectedSha256;
    std::function<bool(const QString&)> hasHeader = m_environment.hasModelHeader;
    if (!hasHeader)
        hasHeader = ModelFilePlacement::hasGgufMagic;
    auto result = std::make_shared<ModelFilePlacement::Result>();
    QThread* worker = QThread::create([finished, target, expectedSize, hasHeader, expectedSha256, result] {
        *result = ModelFilePlacement::place(finished, target, expectedSize, hasHeader, expectedSha256);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, finished, result] {
        switch (result->outcome) {
        case ModelFilePlacement::Outcome::placed:
            setDownloadProgress(1);
            emit fileInPlace();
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

void ModelFileDownload::finish(const std::optional<ModelDownloadFailure>& failure)
{
    const std::unique_ptr<Transfer> transfer = std::move(m_transfer);
    setIsDownloading(false);
    if (failure)
        transfer->promise.setException(*failure);
    transfer->promise.finish();
}

void ModelFileDownload::setDownloadProgress(double value)
{
    if (m_downloadProgress == value)
        return;
    m_downloadProgress = value;
    emit downloadProgressChanged();
}

void ModelFileDownload::setIsDownloading(bool value)
{
    if (m_isDownloading == value)
        return;
    m_isDownloading = value;
    emit isDownloadingChanged();
}

void ModelFileDownload::setError(const std::optional<ModelDownloadError>& value)
{
    if (m_error == value)
        return;
    m_error = value;
    emit errorChanged();
}

void ModelFileDownload::setDownloadedBytes(qint64 value)
{
    if (m_downloadedBytes == value)
        return;
    m_downloadedBytes = value;
    emit downloadedBytesChanged();
}

void ModelFileDownload::setTotalBytes(qint64 value)
{
    if (m_totalBytes == value)
        return;
    m_totalBytes = value;
    emit totalBytesChanged();
}

} // namespace pellora
