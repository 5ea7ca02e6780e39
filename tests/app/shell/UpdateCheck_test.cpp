/*
 * Runs real update checks against a local HTTP server and looks at the result that arrives through
 * finished. checkAgainst sets the route, starts the check and turns the event loop until the
 * result is there, so the tests only compare its kind and contents. The last test makes no
 * request: it stores feed addresses in the settings and reads back which one would be used.
 */
#include "app/UpdateCheck.h"

#include "app/shell/FakeServiceFactory.h"
#include "base/Settings.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::LoopbackHttpServer;

// Gives nullopt when no result came before the wait ran out, so callers must assert on it before
// reading. The server has to be a fresh one for each call, because the request count below covers
// its whole life.
std::optional<UpdateCheckResult> checkAgainst(LoopbackHttpServer& server, const QByteArray& body, int status = 200,
                                              const char* running = "1.2.0")
{
    LoopbackHttpServer::Route route;
    route.body = body;
    route.status = status;
    server.setRoute("/latest.json", route);
    UpdateChecker checker(server.url("/latest.json"), QVersionNumber::fromString(QString::fromLatin1(running)));
    std::optional<UpdateCheckResult> outcome;
    QObject::connect(&checker, &UpdateChecker::finished, [&outcome](const UpdateCheckResult& r) { outcome = r; });
    checker.check();
    checker.check(); // answered by the check already running
    if (!test::processEventsUntil([&outcome] { return outcome.has_value(); }, 20'000))
        return std::nullopt;
    // Two calls of check() but one request: the second call must not start another download.
    EXPECT_EQ(server.requests().size(), 1);
    return outcome;
}

TEST(UpdateChecker, TellsWhetherTheFeedNamesANewerVersion)
{
    const QByteArray feed = R"({"version": "1.10.0", "downloadPage": "https://pellora.app/download"})";
    struct Case {
        const char* running;
        UpdateCheckResult::Kind expected;
    };
    // As text 1.10.0 sorts before 1.2.0; only a comparison by number finds the update. A running
    // 2.0, newer than the feed, counts as up to date.
    for (const Case& c : {Case {"1.2.0", UpdateCheckResult::Kind::available}, Case {"1.10.0", UpdateCheckResult::Kind::upToDate},
                          Case {"2.0", UpdateCheckResult::Kind::upToDate}}) {
        LoopbackHttpServer server;
        const auto result = checkAgainst(server, feed, 200, c.running);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, c.expected) << c.running;
        if (c.expected == UpdateCheckResult::Kind::available) {
            EXPECT_EQ(result->info.version, QVersionNumber(1, 10, 0));
            EXPECT_EQ(result->info.downloadPage, QUrl(QStringLiteral("https://pellora.app/download")));
        }
    }
}

TEST(UpdateChecker, AFeedItCannotTrustOrReadIsAFailureInTheUsersWords)
{
    // The first three bodies name a 9.0, above the running 1.2.0, so accepting one would give
    // available instead of failed. QVersionNumber alone would read 9.0 from "9.0 beta" and leave
    // the rest as a suffix. The array is valid JSON, but not an object.
    const std::vector<std::pair<QByteArray, int>> cases {
        {R"({"version": "9.0", "downloadPage": "http://pellora.app/download"})", 200},   // not https
        {R"({"version": "9.0", "downloadPage": "file:///usr/bin/sh"})", 200},            // not a web page
        {R"({"version": "9.0 beta", "downloadPage": "https://pellora.app/d"})", 200},    // not a version
        {R"(["9.0"])", 200},
        {"<html>Not found</html>", 404},
        {QByteArray(UpdateChecker::maximumFeedBytes + 10, ' '), 200},                      // far too long
    };
    for (const auto& [body, status] : cases) {
        LoopbackHttpServer server;
        const auto result = checkAgainst(server, body, status);
        ASSERT_TRUE(result.has_value());
        // Cut to 60 bytes so that the oversized body does not flood the failure message.
        EXPECT_EQ(result->kind, UpdateCheckResult::Kind::failed) << body.left(60).toStdString();
        EXPECT_FALSE(result->message.isEmpty());
    }
}

TEST(UpdateChecker, TheFeedAddressIsHttpsOrThisMachine)
{
    test::TestSettings settings;
    const std::vector<std::pair<QString, QString>> cases {
        {"https://updates.example.org/feed.json", "https://updates.example.org/feed.json"},
        {"http://127.0.0.1:8080/feed.json", "http://127.0.0.1:8080/feed.json"},
        {"http://updates.example.org/feed.json", UpdateChecker::defaultFeed.toString()},
        {"file:///etc/passwd", UpdateChecker::defaultFeed.toString()},
        {"", UpdateChecker::defaultFeed.toString()},
    };
    for (const auto& [stored, expected] : cases) {
        settings.settings.setValue(UpdateChecker::feedSettingKey, stored);
        EXPECT_EQ(UpdateChecker::feedFrom(settings.settings).toString(), expected) << stored.toStdString();
    }
}

} // namespace
} // namespace pellora
