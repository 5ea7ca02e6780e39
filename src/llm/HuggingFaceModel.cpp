/*
 * Finds a model file in a hub repository and downloads it into a folder. The operations that
 * return a future run on a pool thread through runOnWorker, where network calls wait in a local
 * event loop and failures travel as exceptions into the future. download first looks for a file
 * already in place, then findLink fetches the repository page and picks a link, and downloadFile
 * streams it into a temporary file. That file gets its final name after the transfer has been
 * checked and ModelFilePlacement has accepted it.
 */
#include "llm/HuggingFaceModel.h"

#include "base/Settings.h"
#include "llm/HuggingFaceError.h"
#include "llm/ModelFilePlacement.h"
#include "llm/ModelHubLinks.h"
#include "llm/TransferFailure.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace pellora {

namespace {

// A file-list page is a few hundred kilobytes; anything far larger is not one.
constexpr qint64 kMaxPageBytes = 32 * 1024 * 1024;
// A transfer that stays silent this long fails.
constexpr int kTransferTimeoutMs = 60'000;

using Failure = HuggingFaceFailure;

// Runs the blocking work on a pool thread, which gets its own event loop for the network.
template <typename T, typename Work>
QFuture<T> runOnWorker(Work work)
{
    // Shared between this call and the job: the job outlives the call, and a QPromise can be moved
    // but not copied.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (const QException& failure) {
            // Qt's own overload keeps the derived type of a QException, so whoever waits on the
            // future can catch a HuggingFaceFailure.
            promise->setException(failure);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after a result and after a failure alike. A promise destroyed without it would
        // cancel its future.
        promise->finish();
    });
    return future;
}

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects never go from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    return request;
}

// Runs a local event loop, which also delivers the reply's readyRead and progress signals to this
// thread. A reply that has already finished must return early: its finished signal is past, and
// the loop would never quit.
void waitUntilFinished(QNetworkReply* reply)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

// Gives -1 when the server announced no length, which keeps an unknown size apart from an
// announced 0.
qint64 announcedLength(const QNetworkReply& reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

// A status outside 200 to 299 is the hub's refusal, except a redirect that was not followed
// (too many, or to a less secure address); otherwise a failed or short transfer.
void checkFinished(const QNetworkReply& reply, qint64 receivedBytes)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, so the case falls through to the transfer check.
    // With one, 404 throws network(404), while 200 and an unfollowed 302 go on to that check.
    if (status.isValid()) {
        const int code = status.toInt();
        const bool redirect = code >= 300 && code <= 399;
        if ((code < 200 || code > 299) && !redirect)
            throw Failure(HuggingFaceError::network(code));
    }
    if (const auto failure = TransferFailure::ofFinishedReply(reply, receivedBytes, announcedLength(reply)))
        throw Failure(Failure::Kind::transfer, *failure);
}

QString fetchPage(const QUrl& address)
{
    QNetworkAccessManager network;
    // Declared after the manager so that it is destroyed first. The manager is the reply's parent
    // and would otherwise delete it before the unique_ptr does.
    std::unique_ptr<QNetworkReply> reply(network.get(requestFor(address)));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64) {
        if (received > kMaxPageBytes && !tooLarge) {
            // Set before abort(), which finishes the reply and so ends the wait below.
            tooLarge = true;
            reply->abort();
        }
    });
    waitUntilFinished(reply.get());
    // Tested before checkFinished, which would see the aborted reply and report a plain transfer
    // failure instead of the size.
    if (tooLarge)
        throw Failure(Failure::Kind::transfer, QStringLiteral("The repository page is too large to be a file list."));
    const QByteArray body = reply->readAll();
    checkFinished(*reply, body.size());

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString page = utf8.decode(body);
    // The decoder puts replacement characters in place of invalid bytes and carries on, so the
    // error flag has to be asked for after decoding.
    if (utf8.hasError())
        throw Failure(Failure::Kind::transfer, QStringLiteral("The repository page is not UTF-8 text."));
    return page;
}

QString fileSentence(const QString& path, const QString& reason)
{
    return QStringLiteral("\u201C%1\u201D couldn\u2019t be saved: %2").arg(QFileInfo(path).fileName(), reason);
}

// Blocks until the file is in place or throws a Failure. An existing destination is an error here,
// so a caller that accepts an existing file must check for it first.
void downloadFile(const QUrl& remote, const QString& destination, const HuggingFaceModel::Progress& progress)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder))
        throw Failure(Failure::Kind::file, fileSentence(destination, QStringLiteral("the folder could not be created.")));
    if (QFileInfo::exists(destination))
        throw Failure(Failure::Kind::file, fileSentence(destination, QStringLiteral("a file of that name exists.")));

    // Beside the destination, so that placing it is one rename; removed whenever we fail.
    QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".download-XXXXXX.part")));
    if (!part.open())
        throw Failure(Failure::Kind::file, fileSentence(destination, part.errorString()));

    QNetworkRequest request = requestFor(remote);
    // The size the server announces must be the size of the file itself.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(request));

    bool writeFailed = false;
    const auto store = [&] {
        const QByteArray chunk = reply->readAll();
        // A short write, for example on a full disk, stops the transfer. The flag also keeps later
        // chunks from being written after the gap.
        if (!writeFailed && part.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), store);
    double reported = 0;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64 total) {
        if (total <= 0 || !progress)
            return;
        // With 50 of 200 bytes received this gives 0.25. It is capped at 1, and a repeated
        // fraction is not reported again; since reported starts at 0, neither is an initial 0.
        const double fraction = std::min(1.0, double(received) / double(total));
        if (fraction != reported) {
            reported = fraction;
            progress(fraction);
        }
    });
    waitUntilFinished(reply.get());
    // Takes the bytes that arrived after the last readyRead was handled; without this the end of
    // the file could be missing.
    if (!writeFailed)
        store();
    // Comes before checkFinished, because the abort in store would otherwise be reported as a
    // connection failure.
    if (writeFailed)
        throw Failure(Failure::Kind::file, fileSentence(destination, part.errorString()));
    // Brings out a write error still hidden in the buffer before the size is compared and the file
    // is placed.
    if (!part.flush())
        throw Failure(Failure::Kind::file, fileSentence(destination, part.errorString()));
    // A short body is a lost connection, not a bad file.
    checkFinished(*reply, part.size());
    const qint64 expectedSize = announcedLength(*reply);
    // Closing does not delete the temporary file; its destructor does, which cleans up on each
    // throw below.
    part.close();
    // Never over a file that appeared meanwhile.
    if (QFileInfo::exists(destination))
        throw Failure(Failure::Kind::file, fileSentence(destination, QStringLiteral("a file of that name exists.")));
    const ModelFilePlacement::Result placed = ModelFilePlacement::place(part.fileName(), destination, expectedSize);
    switch (placed.outcome) {
    case ModelFilePlacement::Outcome::placed:
        return;
    case ModelFilePlacement::Outcome::rejected:
        throw Failure(Failure::Kind::notAModelFile,
                      QStringLiteral("The downloaded file \u201C%1\u201D is not a complete model file.")
                          .arg(QFileInfo(destination).fileName()));
    case ModelFilePlacement::Outcome::failed:
        throw Failure(Failure::Kind::file, placed.message);
    }
}

} // namespace

HuggingFaceModel::HuggingFaceModel(QString name, Template promptTemplate, QString filterRegexPattern)
    : m_name(std::move(name)), m_template(std::move(promptTemplate)), m_filterRegexPattern(std::move(filterRegexPattern))
{
}

// The quantization's raw value goes into the pattern unescaped behind the case-insensitive flag,
// so it is read as a regular expression.
HuggingFaceModel::HuggingFaceModel(QString name, const std::optional<Quantization>& quantization,
                                   Template promptTemplate)
    : HuggingFaceModel(std::move(name), std::move(promptTemplate),
                       quantization ? QStringLiteral("(?i)") + rawValue(*quantization) : QStringLiteral(".*"))
{
}

HuggingFaceModel HuggingFaceModel::tinyLLaMA(Quantization quantization, const QString& systemPrompt)
{
    return HuggingFaceModel(QStringLiteral("Harnwick/TinyLlama-1.1B-Chat-v1.0-GGUF"), Template::chatML(systemPrompt),
                            QStringLiteral("(?i)") + rawValue(quantization));
}

// Runs in the calling thread and waits there for the page. An empty result means that the page was
// read but no link was chosen; a bad repository name, a failed fetch or an invalid link throws
// instead.
std::optional<QUrl> HuggingFaceModel::findLink() const
{
    const QString hub = Settings::shared().modelHubHost();
    const std::optional<QUrl> page = ModelHubLinks::pageAddress(hub, m_name);
    if (!page)
        throw Failure(Failure::Kind::unusableLink,
                      QStringLiteral("\u201C%1\u201D is not the name of a model repository.").arg(m_name));
    const QStringList candidates = ModelHubLinks::candidateLinks(fetchPage(*page), hub);
    const std::optional<QString> chosen = ModelHubLinks::chooseLink(candidates, m_filterRegexPattern);
    if (!chosen)
        return std::nullopt;
    // Strict parsing rejects a malformed link, where Qt's default mode would try to repair it.
    const QUrl link(*chosen, QUrl::StrictMode);
    if (!link.isValid())
        throw Failure(Failure::Kind::unusableLink, QStringLiteral("The repository page links to an invalid address."));
    return link;
}

QFuture<QString> HuggingFaceModel::download(const QString& folder, const std::optional<QString>& fileName,
                                            Progress progress) const
{
    // The job holds its own copy of the model, so the caller may destroy this object while the
    // download runs.
    return runOnWorker<QString>([model = *this, folder, fileName, progress = std::move(progress)] {
        if (folder.isEmpty())
            throw Failure(Failure::Kind::file, QStringLiteral("No folder was given for the model file."));
        const QDir directory(folder);
        // The given name serves only to find an existing file. If it is "a.gguf" and absent, and
        // the link names "b.gguf", the file is saved and returned as "b.gguf".
        if (fileName) {
            if (!ModelHubLinks::isSafeFileName(*fileName))
                throw Failure(Failure::Kind::unusableLink,
                              QStringLiteral("\u201C%1\u201D is not the name of a model file.").arg(*fileName));
            const QString existing = directory.filePath(*fileName);
            if (QFileInfo(existing).isFile()) {
                if (progress)
                    progress(1.0);
                return existing;
            }
        }
        const std::optional<QUrl> link = model.findLink();
        // download needs a file, so findLink's empty result becomes an error at this point.
        if (!link)
            throw Failure(HuggingFaceError::noFilteredURL());
        const std::optional<QString> name = ModelHubLinks::savedFileName(*link);
        if (!name)
            throw Failure(Failure::Kind::unusableLink,
                          QStringLiteral("The chosen link does not name a model file that can be saved."));
        const QString destination = directory.filePath(*name);
        // Settles an existing file as success, because downloadFile would refuse it. A folder of
        // that name does not count as a file and still leads to the refusal.
        if (QFileInfo(destination).isFile())
            return destination;
        downloadFile(*link, destination, progress);
        return destination;
    });
}

// Goes straight to downloadFile, so unlike download it fails when the destination already exists.
QFuture<void> downloadData(const QUrl& remote, const QString& destination, HuggingFaceModel::Progress progress)
{
    return runOnWorker<void>(
        [remote, destination, progress = std::move(progress)] { downloadFile(remote, destination, progress); });
}

} // namespace pellora
