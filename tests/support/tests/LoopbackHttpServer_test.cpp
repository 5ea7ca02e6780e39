/*
 * Checks LoopbackHttpServer from the outside, by talking to it with a real QNetworkAccessManager.
 * A test describes a Route, registers it under a path, sends requests and compares the copied
 * reply with what the route promised. send() only starts a request, while wait() runs the event
 * loop until the reply finishes or time runs out. Tests that stall a response use the two
 * separately, so that they can act on the server in between.
 */
#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace pellora::test {
namespace {

// An upper limit for each wait, not a delay; it is used up only when something fails to happen.
constexpr int kWaitMs = 10000;

// Steps of 7 through the alphabet give "ahovc…", which repeats only after 26 bytes, so a slice
// taken a few bytes off does not compare equal.
QByteArray sampleBody(int size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char('a' + (i * 7) % 26);
    return body;
}

// What a reply held when wait() returned. After a timeout `finished` is false and the other fields
// show whatever had arrived by then.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QByteArray contentLength;
    bool finished = false;
};

class LoopbackHttpServerTest : public testing::Test {
protected:
    QNetworkReply* send(const QByteArray& path, const QHash<QByteArray, QByteArray>& headers = {},
                        const QByteArray& method = "GET", const QByteArray& body = {})
    {
        QNetworkRequest request(server->url(path));
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            request.setRawHeader(it.key(), it.value());
        // `body` is sent only with methods other than GET and HEAD.
        QNetworkReply* reply = method == "GET"    ? network.get(request)
                               : method == "HEAD" ? network.head(request)
                                                  : network.sendCustomRequest(request, method, body);
        // Tests keep plain pointers and delete nothing; the manager frees the replies when the
        // fixture goes.
        reply->setParent(&network);
        return reply;
    }

    static Fetched wait(QNetworkReply* reply)
    {
        Fetched result;
        // isFinished() comes first because a spy set up after the signal was emitted would miss it
        // and wait the full time for nothing.
        result.finished = reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(kWaitMs);
        result.error = reply->error();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Drains the reply, so waiting on the same one again would give an empty body.
        result.body = reply->readAll();
        result.contentRange = reply->rawHeader("Content-Range");
        result.contentLength = reply->rawHeader("Content-Length");
        return result;
    }

    // Returns only when the reply is finished or timed out, so it does not suit a route that
    // stalls until the test releases it.
    Fetched fetch(const QByteArray& path, const QHash<QByteArray, QByteArray>& headers = {}, const QByteArray& method = "GET")
    {
        return wait(send(path, headers, method));
    }

    // Held by pointer so that a test can destroy the server early. Being declared before
    // `network`, it otherwise outlives the manager and its replies.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    QNetworkAccessManager network;
};

TEST_F(LoopbackHttpServerTest, ServesWholeBodyAndHeadAndRecordsRequests)
{
    // 204,800 bytes cannot fit in one TCP segment, so the body has to survive being split.
    const QByteArray body = sampleBody(200 * 1024);
    LoopbackHttpServer::Route route;
    route.body = body;
    route.headers.insert("ETag", "\"v1\"");
    server->setRoute("/model.bin", route);

    const Fetched got = fetch("/model.bin", {{"X-Probe", "yes"}});
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.error, QNetworkReply::NoError);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, body);
    EXPECT_TRUE(got.contentRange.isEmpty());

    const Fetched head = fetch("/model.bin", {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // A HEAD answer carries no body but still announces the size a GET would give.
    EXPECT_EQ(head.contentLength, QByteArray::number(body.size()));

    const Fetched posted = wait(send("/model.bin?x=1", {}, "POST", "payload"));
    EXPECT_EQ(posted.status, 200) << "a query string falls back to the route of its path";

    const QList<LoopbackHttpServer::RecordedRequest> requests = server->requests();
    // Must stop the test on a mismatch, as the lines below index the list. Each request was waited
    // for before the next was sent, so the order is certain.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/model.bin");
    // Sent as "X-Probe", but looked up in lower case.
    EXPECT_EQ(requests[0].headers.value("x-probe"), "yes");
    EXPECT_EQ(requests[1].method, "HEAD");
    EXPECT_EQ(requests[2].path, "/model.bin?x=1");
    EXPECT_EQ(requests[2].body, "payload");
}

// One range request against a 100-byte body. `name` also becomes the test's suffix, so it must be
// unique and made of letters, digits and underscores.
struct RangeCase {
    const char* name;
    bool honourRange;
    QByteArray range;
    QByteArray ifRange;
    int status;
    int first;  // expected body slice; -1 for the whole body
    int length;
    QByteArray contentRange;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class LoopbackHttpServerRangeTest : public LoopbackHttpServerTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(LoopbackHttpServerRangeTest, AnswersRangeRequests)
{
    const RangeCase& c = GetParam();
    const QByteArray body = sampleBody(100);
    LoopbackHttpServer::Route route;
    route.body = body;
    route.honourRange = c.honourRange;
    // The route offers both validators, because If-Range may carry either an entity tag or a date.
    route.headers.insert("ETag", "\"v1\"");
    route.headers.insert("Last-Modified", "Tue, 01 Apr 2025 10:00:00 GMT");
    server->setRoute("/file", route);

    QHash<QByteArray, QByteArray> headers{{"Range", c.range}};
    // Cases without a validator leave the header out altogether rather than send it empty.
    if (!c.ifRange.isEmpty())
        headers.insert("If-Range", c.ifRange);
    const Fetched got = fetch("/file", headers);
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.status, c.status);
    // Cases answered with 200 expect an empty value, which also shows that no Content-Range was
    // sent.
    EXPECT_EQ(got.contentRange, c.contentRange);
    // With a negative `first` the body is not compared; the 416 case uses this.
    if (c.first >= 0) {
        EXPECT_EQ(got.body, body.mid(c.first, c.length));
    }
}

// The last byte of the body is number 99. "bytes=90-500" is therefore cut to 90-99, ten bytes, and
// "bytes=-5" means the last five, from 95. "bytes=100-" starts just past the end and gets 416 with
// the size alone. If-Range needs a strong match, so a weak tag gets the whole body even when its
// text is the same, as does a changed tag or date.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackHttpServerRangeTest,
    testing::Values(
        RangeCase{"resume", true, "bytes=40-", {}, 206, 40, 60, "bytes 40-99/100"},
        RangeCase{"bounded", true, "bytes=10-19", {}, 206, 10, 10, "bytes 10-19/100"},
        RangeCase{"past_end_clamped", true, "bytes=90-500", {}, 206, 90, 10, "bytes 90-99/100"},
        RangeCase{"suffix", true, "bytes=-5", {}, 206, 95, 5, "bytes 95-99/100"},
        RangeCase{"ignored_by_route", false, "bytes=40-", {}, 200, 0, 100, {}},
        RangeCase{"several_ranges_ignored", true, "bytes=0-1,5-6", {}, 200, 0, 100, {}},
        RangeCase{"if_range_etag_matches", true, "bytes=40-", "\"v1\"", 206, 40, 60, "bytes 40-99/100"},
        RangeCase{"if_range_etag_changed", true, "bytes=40-", "\"v2\"", 200, 0, 100, {}},
        RangeCase{"if_range_weak_never_matches", true, "bytes=40-", "W/\"v1\"", 200, 0, 100, {}},
        RangeCase{"if_range_date_matches", true, "bytes=40-", "Tue, 01 Apr 2025 10:00:00 GMT", 206, 40, 60,
                  "bytes 40-99/100"},
        RangeCase{"if_range_date_differs", true, "bytes=40-", "Mon, 31 Mar 2025 10:00:00 GMT", 200, 0, 100, {}},
        RangeCase{"beyond_size", true, "bytes=100-", {}, 416, -1, 0, "bytes */100"}),
    [](const testing::TestParamInfo<RangeCase>& param) { return std::string(param.param.name); });

TEST_F(LoopbackHttpServerTest, ReportsFailureStatuses)
{
    LoopbackHttpServer::Route broken;
    broken.status = 500;
    server->setRoute("/broken", broken);
    LoopbackHttpServer::Route gone;
    gone.status = 410;
    gone.body = "removed";
    server->setRoute("/gone", gone);

    // No route was registered for this path.
    const Fetched missing = fetch("/nowhere");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.error, QNetworkReply::ContentNotFoundError);

    const Fetched failed = fetch("/broken");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.error, QNetworkReply::InternalServerError);

    const Fetched removed = fetch("/gone");
    EXPECT_EQ(removed.status, 410);
    // The body of an error answer can still be read, although the reply reports an error.
    EXPECT_EQ(removed.body, "removed");
}

TEST_F(LoopbackHttpServerTest, StalledResponseFinishesWhenReleasedWhileOthersAreServed)
{
    const QByteArray body = sampleBody(1000);
    LoopbackHttpServer::Route slow;
    slow.body = body;
    slow.stallAfterBytes = 100;
    server->setRoute("/slow", slow);
    LoopbackHttpServer::Route quick;
    quick.body = "quick";
    server->setRoute("/quick", quick);

    QNetworkReply* reply = send("/slow");
    // Shows that the bytes before the stall really reach the client and are not kept back until
    // the release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->bytesAvailable() >= 100; }, kWaitMs));
    EXPECT_EQ(server->stalledConnectionCount(), 1);
    EXPECT_FALSE(reply->isFinished());

    EXPECT_EQ(fetch("/quick").body, "quick") << "one held connection must not block the server";
    EXPECT_FALSE(reply->isFinished());

    // Has to come before wait(), which would otherwise run into its time limit.
    server->releaseStalledConnections();
    const Fetched got = wait(reply);
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.error, QNetworkReply::NoError);
    EXPECT_EQ(got.body, body);
    EXPECT_EQ(server->stalledConnectionCount(), 0);
}

TEST_F(LoopbackHttpServerTest, StalledResponseFailsWhenServerGoesAway)
{
    LoopbackHttpServer::Route slow;
    slow.body = sampleBody(1000);
    slow.stallAfterBytes = 10;
    server->setRoute("/slow", slow);

    QNetworkReply* reply = send("/slow");
    // The server goes away only once it holds the response, so that this tests a stalled transfer
    // and not a refused connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->stalledConnectionCount() == 1; }, kWaitMs));
    server.reset();
    const Fetched got = wait(reply);
    ASSERT_TRUE(got.finished) << "the client must not hang once the server is gone";
    // A close that brings no final bytes is sometimes reported by QNetworkAccessManager as a
    // success with a short body, so a download must compare what arrived with Content-Length.
    EXPECT_TRUE(got.error != QNetworkReply::NoError || got.body.size() < got.contentLength.toLongLong())
        << "error " << got.error << ", " << got.body.size() << " of " << got.contentLength.constData() << " bytes";
}

TEST_F(LoopbackHttpServerTest, DroppedConnectionIsAnErrorAfterThePartialBody)
{
    const QByteArray body = sampleBody(1000);
    LoopbackHttpServer::Route flaky;
    flaky.body = body;
    flaky.dropAfterBytes = 300;
    server->setRoute("/flaky", flaky);

    const Fetched got = fetch("/flaky");
    ASSERT_TRUE(got.finished);
    // Unlike the server's disappearance above, a drop must be reported as an error.
    EXPECT_NE(got.error, QNetworkReply::NoError);
    // The header promises the full size though only 300 bytes follow.
    EXPECT_EQ(got.contentLength, "1000");
    EXPECT_EQ(got.body, body.left(300)) << "what arrived before the drop is what a resume starts from";

    // The resume then asks for the rest and gets it.
    flaky.dropAfterBytes = -1;
    // Registering the path again puts the route without the drop in place of the first.
    server->setRoute("/flaky", flaky);
    const Fetched rest = fetch("/flaky", {{"Range", "bytes=300-"}});
    EXPECT_EQ(rest.status, 206);
    // 300 + 700 bytes make up the original 1000; a server that began again from the start would
    // give 1300.
    EXPECT_EQ(got.body + rest.body, body);
}

} // namespace
} // namespace pellora::test
