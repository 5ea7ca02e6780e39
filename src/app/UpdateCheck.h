#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

class QNetworkAccessManager;

namespace pellora {

class Settings;

// What the version feed says: the newest version and the web page to get it from.
struct UpdateInfo {
    QVersionNumber version;
    QUrl downloadPage;
};

struct UpdateCheckResult {
    enum class Kind { upToDate, available, failed };
    Kind kind = Kind::failed;
    UpdateInfo info;  // for `available`
    QString message;  // for `failed`: in the user's words
};

// The notify-only update check: reads a small JSON feed ({"version": "1.2.0", "downloadPage":
// "https://…"}) and compares its version with the running one. It never downloads or runs
// anything; the user is told and may open the download page in the browser.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // The settings key holding the feed's address; without it, defaultFeed.
    static inline const QString feedSettingKey = QStringLiteral("updateFeedURL");
    static inline const QUrl defaultFeed = QUrl(QStringLiteral("https://pellora.ai/releases/latest.json"));
    static constexpr qint64 maximumFeedBytes = 64 * 1024;
    static constexpr int timeoutMs = 15'000;

    UpdateChecker(QUrl feed, QVersionNumber running, QObject* parent = nullptr);

    // The feed address from the settings: https, or http to this machine only (tests); anything
    // else gives the default.
    static QUrl feedFrom(const Settings& settings);
    // Reads a feed document; none (with `error` set) when it is not one. The download page must
    // be an https address.
    static std::optional<UpdateInfo> parseFeed(const QByteArray& document, QString* error = nullptr);

    // One check at a time; a check asked for while one runs is answered by that one.
    void check();
    bool isChecking() const { return m_reply != nullptr; }

signals:
    void finished(const pellora::UpdateCheckResult& result);

private:
    void replyFinished();

    QUrl m_feed;
    QVersionNumber m_running;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

} // namespace pellora
