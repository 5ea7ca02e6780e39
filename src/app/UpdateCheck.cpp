/*
 * Fetches a small JSON feed and reports whether its version is newer than the running one. A check
 * starts an asynchronous request and returns at once; when the reply ends, replyFinished reads the
 * body, has parseFeed validate it and emits one result. The pending reply, m_reply, is the shared
 * state: while it is set, further checks are ignored, and it is cleared before the result goes
 * out.
 */
#include "app/UpdateCheck.h"

#include "base/Settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace pellora {

namespace {

bool isLoopback(const QUrl& url)
{
    return url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("localhost")
        || url.host() == QStringLiteral("::1");
}

} // namespace

UpdateChecker::UpdateChecker(QUrl feed, QVersionNumber running, QObject* parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_running(std::move(running))
    , m_network(new QNetworkAccessManager(this))
{
}

QUrl UpdateChecker::feedFrom(const Settings& settings)
{
    // A missing setting reads as an empty string, which makes an invalid URL and so ends at the
    // default.
    const QUrl url(settings.value(feedSettingKey).toString(), QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QStringLiteral("https") || (url.scheme() == QStringLiteral("http") && isLoopback(url))))
        return url;
    return defaultFeed;
}

std::optional<UpdateInfo> UpdateChecker::parseFeed(const QByteArray& document, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error != nullptr)
            *error = message;
        return std::nullopt;
    };
    const QJsonDocument json = QJsonDocument::fromJson(document);
    if (!json.isObject())
        return fail(tr("The update information could not be read."));
    const QJsonObject object = json.object();
    UpdateInfo info;
    qsizetype suffix = 0;
    const QString versionText = object.value(QStringLiteral("version")).toString();
    // The suffix index is where parsing stopped, and it must be the end of the text: "1.2.0-beta"
    // stops at 5 of 10 characters and is refused.
    info.version = QVersionNumber::fromString(versionText, &suffix);
    if (info.version.isNull() || suffix != versionText.size())
        return fail(tr("The update information could not be read."));
    info.downloadPage = QUrl(object.value(QStringLiteral("downloadPage")).toString(), QUrl::StrictMode);
    // Only a web page is ever opened, and only over https.
    if (!info.downloadPage.isValid() || info.downloadPage.scheme() != QStringLiteral("https")
        || info.downloadPage.host().isEmpty())
        return fail(tr("The update information could not be read."));
    return info;
}

void UpdateChecker::check()
{
    if (m_reply)
        return;
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Pellora AI/%1").arg(m_running.toString()));
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // Aborting ends the reply with an error, so an oversized feed reaches replyFinished
        // through its error branch.
        if (received > maximumFeedBytes && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::replyFinished);
}

void UpdateChecker::replyFinished()
{
    QNetworkReply* reply = m_reply;
    // Cleared before emitting, so a receiver of finished can start a new check straight away.
    m_reply = nullptr;
    if (reply == nullptr)
        return;
    // This runs inside the reply's own signal, so it must not be deleted directly.
    reply->deleteLater();
    UpdateCheckResult result;
    if (reply->error() != QNetworkReply::NoError) {
        result.message = tr("Pellora AI couldn't check for updates. Check your internet connection and try again.");
        emit finished(result);
        return;
    }
    // One byte past the limit tells a full body from an oversized one: 65536 bytes pass, 65537 do
    // not.
    const QByteArray body = reply->read(maximumFeedBytes + 1);
    QString error;
    const std::optional<UpdateInfo> info =
        body.size() > maximumFeedBytes ? std::nullopt : parseFeed(body, &error);
    if (!info) {
        result.message = error.isEmpty() ? tr("The update information could not be read.") : error;
    } else if (info->version > m_running) {
        result.kind = UpdateCheckResult::Kind::available;
        result.info = *info;
    } else {
        result.kind = UpdateCheckResult::Kind::upToDate;
    }
    emit finished(result);
}

} // namespace pellora
