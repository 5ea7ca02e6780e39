/*
 * Serves canned HTTP responses to tests from a QTcpServer that lives on its own thread. Bytes
 * arriving on a socket gather in its Connection until the head and the announced body are
 * complete; the request is then recorded, matched to a route and answered once: whole, cut short,
 * or held until the test releases it. Routes, recorded requests and the stalled count are shared
 * with the test's thread under one mutex, while the sockets and their map stay on the server
 * thread. The constructor waits for the listener, so the port and the context object are set
 * before any other call.
 */
#include "support/LoopbackHttpServer.h"

#include "support/Deadline.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <future>
#include <map>
#include <optional>

namespace pellora::test {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool statusHasNoBody(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

// Route headers keep the spelling the test gave them, so names are compared one by one in lower
// case instead of by hash lookup. `lowerName` must already be lower case.
std::optional<QByteArray> findHeader(const QHash<QByteArray, QByteArray>& headers, const QByteArray& lowerName)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().toLower() == lowerName)
            return it.value();
    }
    return std::nullopt;
}

struct ByteRange {
    qint64 first = 0;
    qint64 last = 0; // inclusive
};

// Ignore leaves the route's status and whole body as they are, Satisfiable turns the response into
// a 206, and Unsatisfiable into a 416.
enum class RangeResult { Ignore, Satisfiable, Unsatisfiable };

// One "bytes=" range (N-, N-M or -N). Several ranges or odd syntax are ignored, which the
// protocol allows: the whole body is then sent with 200.
RangeResult parseRange(const QByteArray& header, qint64 size, ByteRange& range)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes="))
        return RangeResult::Ignore;
    const QByteArray spec = value.mid(6).trimmed();
    if (spec.contains(','))
        return RangeResult::Ignore;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return RangeResult::Ignore;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    bool ok = false;
    if (firstText.isEmpty()) { // suffix: the last N bytes
        const qint64 suffix = lastText.toLongLong(&ok);
        if (!ok || suffix < 0)
            return RangeResult::Ignore;
        if (suffix == 0 || size == 0)
            return RangeResult::Unsatisfiable;
        // Of 100 bytes, "-30" gives 70 to 99; "-150" asks for more than there is and gives 0 to
        // 99.
        range.first = std::max<qint64>(0, size - suffix);
        range.last = size - 1;
        return RangeResult::Satisfiable;
    }
    range.first = firstText.toLongLong(&ok);
    if (!ok || range.first < 0)
        return RangeResult::Ignore;
    if (lastText.isEmpty()) {
        range.last = size - 1;
    } else {
        range.last = lastText.toLongLong(&ok);
        // A reversed range such as "9-3" counts as bad syntax, so it is ignored rather than
        // answered with 416.
        if (!ok || range.last < range.first)
            return RangeResult::Ignore;
        // An end past the body is cut to its last byte: "90-200" of 100 bytes becomes 90 to 99.
        range.last = std::min(range.last, size - 1);
    }
    // Only the start decides here: "100-" of 100 bytes is unsatisfiable, and so is every start in
    // an empty body.
    return range.first < size ? RangeResult::Satisfiable : RangeResult::Unsatisfiable;
}

// If-Range holds an entity tag or a date. A tag matches only a strong ETag with the same bytes,
// a date only an identical Last-Modified; anything else means the client's copy is stale.
bool ifRangeMatches(const QByteArray& validator, const QHash<QByteArray, QByteArray>& routeHeaders)
{
    const QByteArray value = validator.trimmed();
    if (value.startsWith('"') || value.startsWith("W/")) {
        const auto etag = findHeader(routeHeaders, "etag");
        if (!etag || value.startsWith("W/") || etag->trimmed().startsWith("W/"))
            return false;
        return etag->trimmed() == value;
    }
    const auto lastModified = findHeader(routeHeaders, "last-modified");
    return lastModified && lastModified->trimmed() == value;
}

struct ParsedRequest {
    LoopbackHttpServer::RecordedRequest recorded;
    bool chunkedBody = false;
};

} // namespace

// The QThread object belongs to the thread that created the server; only run() and what its event
// loop calls execute on the server thread. Slots are therefore connected through `context`, not
// through this object.
struct LoopbackHttpServer::Impl : QThread {
    // Guards routes, recorded and stalledCount. It is not recursive, so setStalled(), which locks
    // it, must not be called while it is held.
    mutable QMutex mutex;
    QHash<QByteArray, Route> routes;
    QList<RecordedRequest> recorded;
    int stalledCount = 0;

    // Released once listeningPort and context are set. The constructor's acquire makes both writes
    // visible to the test's thread, which then reads them without the mutex.
    QSemaphore started;
    quint16 listeningPort = 0;
    QObject* context = nullptr; // lives on the server thread while it runs

    struct Connection {
        QByteArray received;
        bool answered = false;
        bool stalled = false;
        QByteArray heldBack; // the part of a stalled response not sent yet
    };
    // A std::map keeps a reference to one Connection valid while others are added or removed; only
    // erasing that entry ends it.
    std::map<QTcpSocket*, Connection> connections; // server thread only

    // Ends the event loop and waits for run() to return before the members are destroyed, because
    // run() still uses the map while it closes its sockets.
    ~Impl() override
    {
        quit();
        if (!wait(QDeadlineTimer(waitLimit)))
            stopStuckTest("the loopback server's thread to end", std::source_location::current());
    }

    void run() override
    {
        QTcpServer server;
        // Created on this thread, so that slots connected with it as context, and calls invoked on
        // it from elsewhere, run here.
        QObject threadContext;
        // Port 0 lets the system pick a free port, so several servers can run at the same time.
        if (!server.listen(QHostAddress::LocalHost, 0))
            qFatal("LoopbackHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(server.errorString()));
        listeningPort = server.serverPort();
        context = &threadContext;
        QObject::connect(&server, &QTcpServer::newConnection, &threadContext, [this, &server] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* socket = server.nextPendingConnection())
                accept(socket);
        });
        started.release();

        exec();

        // Held responses end here, short of their Content-Length, as when a real server gives up.
        for (auto& [socket, connection] : connections) {
            // Without this, the disconnected signal would reach forget() and erase the entry the
            // loop is standing on.
            QObject::disconnect(socket, nullptr, &threadContext, nullptr);
            socket->flush();
            socket->disconnectFromHost();
            // The disconnect may already be complete; otherwise each socket gets at most a second
            // to close.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
            // The sockets are children of `server`, so they are deleted while it still exists;
            // each then leaves its parent and is not deleted a second time.
            delete socket;
        }
        connections.clear();
        context = nullptr;
        server.close();
    }

    void accept(QTcpSocket* socket)
    {
        connections.emplace(socket, Connection{});
        QObject::connect(socket, &QTcpSocket::readyRead, context, [this, socket] { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, context, [this, socket] { forget(socket); });
    }

    void forget(QTcpSocket* socket)
    {
        const auto it = connections.find(socket);
        if (it == connections.end())
            return;
        // A client that hangs up during a stall lowers the count here, so the count covers only
        // connections still held.
        if (it->second.stalled)
            setStalled(it->second, false);
        connections.erase(it);
        // This runs inside a signal of the socket itself, so deletion waits for the event loop.
        socket->deleteLater();
    }

    void setStalled(Connection& connection, bool stalled)
    {
        // The count moves only on a real change: a release followed by the disconnect lowers it
        // once, not twice.
        if (connection.stalled == stalled)
            return;
        connection.stalled = stalled;
        QMutexLocker lock(&mutex);
        stalledCount += stalled ? 1 : -1;
    }

    // Runs for each arrival and starts again from all the bytes gathered, so a request split over
    // several packets is parsed anew until it is complete. Each path that responds returns at
    // once: sending can close the socket, and forget() then erases the entry `connection` refers
    // to.
    void onReadable(QTcpSocket* socket)
    {
        const auto it = connections.find(socket);
        if (it == connections.end())
            return;
        Connection& connection = it->second;
        connection.received += socket->readAll();
        // A connection gets one response; later bytes, such as a second request, are read but not
        // answered.
        if (connection.answered)
            return;

        const qsizetype headerEnd = connection.received.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // The limit applies only while the blank line that ends the headers has not arrived.
            if (connection.received.size() > kMaxHeaderBytes)
                respondPlain(socket, connection, 431);
            return;
        }
        std::optional<ParsedRequest> parsed = parseHead(connection.received.left(headerEnd));
        if (!parsed) {
            respondPlain(socket, connection, 400);
            return;
        }
        // The body is measured by Content-Length alone, so a chunked one is refused instead of
        // being misread.
        if (parsed->chunkedBody) {
            respondPlain(socket, connection, 411);
            return;
        }
        qint64 bodyLength = 0;
        if (const auto length = parsed->recorded.headers.constFind("content-length");
            length != parsed->recorded.headers.cend()) {
            bool ok = false;
            // Repeated lengths, which parseHead() joins as "5, 5", fail this conversion and get
            // 400.
            bodyLength = length->trimmed().toLongLong(&ok);
            if (!ok || bodyLength < 0) {
                respondPlain(socket, connection, 400);
                return;
            }
        }
        const qsizetype bodyStart = headerEnd + 4;
        if (connection.received.size() - bodyStart < bodyLength)
            return; // wait for the rest of the request body
        parsed->recorded.body = connection.received.mid(bodyStart, bodyLength);

        // The route is copied under the lock and used after it: respond() may lock the same mutex
        // through setStalled(), and the test may replace the route meanwhile.
        std::optional<Route> route;
        {
            QMutexLocker lock(&mutex);
            // Recorded before the lookup, so a request answered with 404 shows up in requests()
            // too, while one refused with 400, 411 or 431 does not.
            recorded.append(parsed->recorded);
            const QByteArray& target = parsed->recorded.path;
            auto found = routes.constFind(target);
            if (found == routes.cend())
                found = routes.constFind(target.left(target.indexOf('?')));
            if (found != routes.cend())
                route = *found;
        }
        if (!route) {
            respondPlain(socket, connection, 404);
            return;
        }
        respond(socket, connection, parsed->recorded, *route);
    }

    static std::optional<ParsedRequest> parseHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // The target must be a path: a full URL or "*" is refused, as is a version outside HTTP/1.
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !requestLine[1].startsWith('/'))
            return std::nullopt;
        ParsedRequest parsed;
        parsed.recorded.method = requestLine[0];
        parsed.recorded.path = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Splitting at the line feed leaves a carriage return at the end, which trimming
            // removes.
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return std::nullopt;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            QByteArray& slot = parsed.recorded.headers[name];
            // Repeated headers are joined in the order received: values a and b under one name
            // become "a, b".
            slot = slot.isEmpty() ? value : slot + ", " + value;
        }
        parsed.chunkedBody = parsed.recorded.headers.value("transfer-encoding").toLower().contains("chunked");
        return parsed;
    }

    // The empty request carries no Range, and the default route neither stalls nor drops, so this
    // sends a short text body and closes.
    void respondPlain(QTcpSocket* socket, Connection& connection, int status)
    {
        Route route;
        route.status = status;
        respond(socket, connection, RecordedRequest{}, route);
    }

    void respond(QTcpSocket* socket, Connection& connection, const RecordedRequest& request, const Route& route)
    {
        // Set before anything is written, since a stalled response leaves the socket open and more
        // bytes may arrive on it.
        connection.answered = true;
        int status = route.status;
        QByteArray body = route.body;
        QList<QByteArray> head;

        const bool success = status >= 200 && status < 300;
        if (!success && body.isEmpty())
            body = reasonPhrase(status) + "\n";

        if (success && route.honourRange) {
            head << "Accept-Ranges: bytes";
            const auto rangeHeader = request.headers.constFind("range");
            const auto ifRange = request.headers.constFind("if-range");
            // When If-Range does not hold, the Range is passed over and the whole body goes out,
            // so the client can replace its stale copy.
            const bool validatorHolds = !route.honourIfRange || ifRange == request.headers.cend()
                                        || ifRangeMatches(*ifRange, route.headers);
            ByteRange range;
            if (rangeHeader != request.headers.cend() && validatorHolds) {
                const qint64 size = body.size();
                switch (parseRange(*rangeHeader, size, range)) {
                case RangeResult::Ignore:
                    break;
                case RangeResult::Satisfiable:
                    status = 206;
                    head << "Content-Range: bytes " + QByteArray::number(range.first) + '-'
                                + QByteArray::number(range.last) + '/' + QByteArray::number(size);
                    // Both ends are inclusive: 90 to 99 is 99 - 90 + 1 = 10 bytes.
                    body = body.mid(range.first, range.last - range.first + 1);
                    break;
                case RangeResult::Unsatisfiable:
                    status = 416;
                    head << "Content-Range: bytes */" + QByteArray::number(size);
                    body = reasonPhrase(416) + "\n";
                    break;
                }
            }
        }

        // Follows the range handling, which may change both status and body. The length is taken
        // before HEAD empties the body or a drop shortens it, so a 1000-byte body dropped after
        // 600 still announces 1000 and the client can tell that it is short.
        if (statusHasNoBody(status))
            body.clear();
        else if (route.announceLength && !findHeader(route.headers, "content-length"))
            head << "Content-Length: " + QByteArray::number(body.size());
        head << "Connection: close";
        for (auto it = route.headers.cbegin(); it != route.headers.cend(); ++it)
            head << it.key() + ": " + it.value();

        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        for (const QByteArray& line : head)
            response += line + "\r\n";
        response += "\r\n";

        if (request.method == "HEAD")
            body.clear();
        // The drop sets how much is ever sent, the stall how much is sent now. For 1000 bytes, a
        // drop at 600 and a stall at 200, 200 go out, 400 are held and the last 400 are never
        // sent. A stall at or past the limit has no effect, so a HEAD response never stalls.
        const qint64 limit = route.dropAfterBytes >= 0 ? std::min<qint64>(route.dropAfterBytes, body.size()) : body.size();
        const bool stall = route.stallAfterBytes >= 0 && route.stallAfterBytes < limit;
        const qint64 now = stall ? route.stallAfterBytes : limit;
        response += body.left(now);
        if (stall) {
            socket->write(response);
            connection.heldBack = body.mid(now, limit - now);
            setStalled(connection, true);
            return;
        }
        finish(socket, response);
    }

    // Sends the last bytes and closes. With the socket corked the kernel sends them together with
    // the FIN, so a body cut short by dropAfterBytes reaches the client as data and close at once;
    // QNetworkAccessManager then reliably reports the short body as an error.
    static void finish(QTcpSocket* socket, const QByteArray& tail)
    {
        const int on = 1;
        ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        socket->write(tail);
        socket->flush();
        // With nothing left to send, this can emit disconnected at once, and forget() then erases
        // the socket's entry; callers must not touch its Connection afterwards.
        socket->disconnectFromHost();
    }

    void releaseStalled()
    {
        // Collected first: a disconnect can reach forget() and erase from the map.
        QList<QPair<QTcpSocket*, QByteArray>> held;
        for (auto& [socket, connection] : connections) {
            if (!connection.stalled)
                continue;
            setStalled(connection, false);
            held << qMakePair(socket, connection.heldBack);
            connection.heldBack.clear();
        }
        for (const auto& [socket, tail] : held)
            finish(socket, tail);
    }
};

LoopbackHttpServer::LoopbackHttpServer()
    : d(std::make_unique<Impl>())
{
    d->start();
    if (!d->started.tryAcquire(1, int(std::chrono::milliseconds(waitLimit).count())))
        stopStuckTest("the loopback server to listen", std::source_location::current());
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
LoopbackHttpServer::~LoopbackHttpServer() = default;

// Replaces an earlier route for the same path; a response already begun or held keeps the data it
// started with.
void LoopbackHttpServer::setRoute(const QByteArray& path, const Route& route)
{
    QMutexLocker lock(&d->mutex);
    d->routes.insert(path, route);
}

// The path follows the port directly, so it needs its leading slash.
QUrl LoopbackHttpServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->listeningPort) + QString::fromUtf8(path));
}

quint16 LoopbackHttpServer::port() const { return d->listeningPort; }

QList<LoopbackHttpServer::RecordedRequest> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->recorded;
}

// The sockets may be used only on the server thread, so the release is queued there. Waiting for
// it also keeps `released`, which the lambda holds by reference, alive until it has been set.
void LoopbackHttpServer::releaseStalledConnections()
{
    std::promise<void> released;
    std::future<void> done = released.get_future();
    QMetaObject::invokeMethod(d->context, [impl = d.get(), &released] {
        impl->releaseStalled();
        released.set_value();
    });
    await(done, "the loopback server to release its held responses");
}

int LoopbackHttpServer::stalledConnectionCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->stalledCount;
}

} // namespace pellora::test
