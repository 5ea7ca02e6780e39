#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace pellora::test {

// A small HTTP/1.1 server on 127.0.0.1 with its own thread, started inside the test process,
// so code under test can use QNetworkAccessManager against it while the test waits.
// Every response closes its connection ("Connection: close"); an unknown path gets 404.
class LoopbackHttpServer {
public:
    struct Route {
        QByteArray body;
        int status = 200;                 // a non-2xx status is sent with a short body
        QHash<QByteArray, QByteArray> headers; // extra response headers (e.g. ETag, Location)
        bool honourRange = true;          // answer "Range: bytes=N-" with 206 + Content-Range
        bool honourIfRange = true;        // false: answer a Range with 206 whatever If-Range says
        bool announceLength = true;       // false: no Content-Length; the body ends when the connection does
        qint64 stallAfterBytes = -1;      // >= 0: send that many body bytes, then hold the connection
        qint64 dropAfterBytes = -1;       // >= 0: send that many body bytes, then close the connection
    };

    struct RecordedRequest {
        QByteArray method;
        QByteArray path;                  // the request target as sent, query included
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;                  // as announced by Content-Length
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();                // aborts stalled connections, stops the thread
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // A path with a query matches a route set for exactly that target first, then its path alone.
    void setRoute(const QByteArray& path, const Route& route); // thread-safe
    QUrl url(const QByteArray& path) const;                   // http://127.0.0.1:<port><path>
    quint16 port() const;
    QList<RecordedRequest> requests() const;                   // thread-safe copy

    // Lets the responses held so far finish. A request that reaches the server later stalls
    // again, so wait until the client has seen the first bytes before releasing.
    void releaseStalledConnections();
    int stalledConnectionCount() const;                        // thread-safe

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pellora::test
