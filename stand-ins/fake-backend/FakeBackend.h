#pragma once
// A stand-in for the service's backend: HTTPS on loopback with certificates made at run time,
// handlers per method and path, and scripted behaviours of a whole endpoint (refuse connections,
// hang before TLS, show a certificate with another key, answer 503, never answer a request).
// It records every request (with its headers in arrival order and the TLS server name the client
// sent), so tests can check what reached the wire. Later routes are added with route()/routeApi(),
// and bodies that arrive slowly, stall or break off with routeStream() (see FakeStream).
#include "fake-backend/TestPki.h"
#include "common/Json.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslServer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSslSocket;
class QSocketNotifier;

namespace vornak::fake {

struct FakeRequest {
    int connection = 0;
    QByteArray method;
    QString target;  // as sent (path and query)
    QString path;    // without the query
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString serverName;  // the TLS server name the client sent (empty when none)
    qint64 receivedAtMs = 0;  // app clock, monotonic
    bool sealed = false;      // it came inside the envelope of "/sec" (FakeSecureEdge)
    // The values of a pattern route's ":name" segments ("/me/devices/:id" for "/me/devices/7": id 7).
    QHash<QString, QString> params;

    QByteArray header(const QByteArray& name) const;
    QList<QByteArray> headerNames() const;
    std::optional<Json> json() const;
};

struct FakeResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Ends the connection without any answer (the client sees a broken connection).
    bool hangUp = false;

    static FakeResponse json(int status, const Json& body);
    static FakeResponse text(int status, const QByteArray& body);
    static FakeResponse brokenConnection() {
        FakeResponse r;
        r.hangUp = true;
        return r;
    }
};

// A streamed answer: one route serves bodies that arrive slowly, stall, or break off, so clients'
// limits and time-outs can be tested against a real socket. All durations run on the app clock
// (vornak::clock()), so a test on a FakeClock decides when a stall ends; a run by hand uses real
// time.
//
//   backend.routeStream("GET", "/file", [](const FakeRequest&) {
//       FakeStream s;
//       s.body = FakeStream::filler(300 * 1024);
//       s.bytesPerSecond = 64 * 1024;       // 64 KiB/s
//       s.stallAfterBytes = 128 * 1024;     // then nothing for 10 s ...
//       s.stallMs = 10'000;
//       s.closeAfterBytes = 200 * 1024;     // ... and the connection ends after 200 KiB
//       return s;
//   });
//
// The answer always ends its connection ("Connection: close") after the body, or where it breaks off.
struct FakeStream {
    enum class Length {
        exact,    // "Content-Length" (the body's size, or `announcedLength`)
        none,     // no length: the body ends when the connection closes
        chunked,  // "Transfer-Encoding: chunked", one chunk per piece written
    };
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body is this file's content, read piece by piece as the client takes it (a
    // large installer without holding it in memory); `body` is then not used.
    QString bodyFile;
    Length length = Length::exact;
    std::optional<qint64> announcedLength;  // with `exact`: announce this instead (over- or under-announce)
    qint64 pieceBytes = 16 * 1024;          // written in pieces of this size
    qint64 bytesPerSecond = 0;              // 0: every piece at once
    qint64 stallBeforeHeadMs = 0;           // wait before the status line; negative: never send anything
    qint64 stallAfterBytes = -1;            // after this many body bytes (once) ...
    qint64 stallMs = 0;                     // ... wait this long; negative: forever
    qint64 closeAfterBytes = -1;            // cut the connection after this many body bytes

    // `size` bytes of a repeating printable pattern.
    static QByteArray filler(qint64 size);
    // The body's length: of `bodyFile` when set, else of `body`.
    qint64 bodySize() const;
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;
// A handler that answers later (or never): call `reply` once.
using FakeAsyncHandler = std::function<void(const FakeRequest&, std::function<void(FakeResponse)> reply)>;
using FakeStreamHandler = std::function<FakeStream(const FakeRequest&)>;

// good: answers by its routes; refuse: no listener; hang: accepts TCP, never speaks TLS; wrongPin: a valid
// chain for another key; untrusted: a self-signed certificate; serverError: 503 to everything; stall:
// reads requests and never answers; drop: reads a request and closes the connection unanswered.
enum class FakeBehaviour { good, refuse, hang, wrongPin, untrusted, serverError, stall, drop };

class FakeBackend : public QSslServer {
    Q_OBJECT
public:
    struct Options {
        QStringList dnsNames{QStringLiteral("localhost")};
        QStringList ipAddresses{QStringLiteral("127.0.0.1")};
    };

    explicit FakeBackend(const TestPki& pki);
    FakeBackend(const TestPki& pki, Options options);
    ~FakeBackend() override;

    // Listens on 127.0.0.1 (port 0: any free port). Keeps the port across refuse/good switches.
    bool start(quint16 port = 0);
    quint16 port() const { return port_; }
    // "https://127.0.0.1:<port>".
    QString origin() const;
    // "<dns name>:<port>", a host text for endpoint settings.
    QString hostPort(const QString& name) const;

    void setBehaviour(FakeBehaviour behaviour);
    FakeBehaviour behaviour() const { return behaviour_; }

    // Handlers by method and path; routeApi prefixes "/api/v1". A path segment ":name" matches any
    // one segment and hands it to the handler as `params["name"]`; an exact route wins over a pattern.
    void route(const QByteArray& method, const QString& path, FakeHandler handler);
    void routeAsync(const QByteArray& method, const QString& path, FakeAsyncHandler handler);
    void routeApi(const QByteArray& method, const QString& path, FakeHandler handler);
    void routeStream(const QByteArray& method, const QString& path, FakeStreamHandler handler);

    // How "/generate_204" answers (a connectivity check): 204, 200, a 302 to a portal, or never.
    enum class Generate204 { noContent, ok, redirect, hang };
    void serveGenerate204(Generate204 answer, const QString& path = QStringLiteral("/generate_204"));

    // Answers a request by the routes without a connection (the envelope's inner requests); it is
    // recorded like one that arrived. Streamed routes answer with their whole body.
    void handle(FakeRequest request, std::function<void(FakeResponse)> reply);

    // The key the good certificate carries (what the client must pin) and the other one.
    QString pin() const { return leaf_.pin; }
    QString wrongPin() const { return wrongLeaf_.pin; }
    const TestLeaf& leaf() const { return leaf_; }

    // What arrived.
    const QList<FakeRequest>& requests() const { return requests_; }
    int requestCount(const QString& path) const;
    // Body bytes the streamed routes have written so far, and how many streams have ended their
    // connection: a test on a fake clock waits for the client to catch up before moving time on.
    qint64 streamedBytes() const;
    int endedStreams() const;
    int tcpConnections() const { return tcpConnections_; }
    // When each TCP connection was accepted (app clock, monotonic milliseconds).
    QList<qint64> connectionTimes() const { return connectionTimes_; }
    // When each TLS connection ended, whichever side closed it (app clock).
    QList<qint64> disconnectionTimes() const { return disconnectionTimes_; }
    // Bytes received inside TLS sessions (request bytes), over all connections.
    qint64 applicationBytesReceived() const { return appBytes_; }
    QStringList serverNames() const { return serverNames_; }
    void clearRecords();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    struct StreamJob;
    void beginTls(const std::shared_ptr<Connection>& c);
    void onData(const std::shared_ptr<Connection>& c);
    void dispatch(const std::shared_ptr<Connection>& c, FakeRequest request);
    void write(const std::shared_ptr<Connection>& c, const FakeResponse& response);
    void stream(const std::shared_ptr<Connection>& c, FakeStream stream);
    static void streamStep(const std::shared_ptr<StreamJob>& job);

    TestLeaf leaf_;
    TestLeaf wrongLeaf_;
    TestLeaf strangerLeaf_;
    FakeBehaviour behaviour_ = FakeBehaviour::good;
    quint16 port_ = 0;
    QHash<QString, FakeAsyncHandler> routes_;  // "METHOD path"
    QHash<QString, FakeStreamHandler> streamRoutes_;
    QList<FakeRequest> requests_;
    QStringList serverNames_;
    int tcpConnections_ = 0;
    QList<qint64> connectionTimes_;
    QList<qint64> disconnectionTimes_;
    qint64 appBytes_ = 0;
    int nextConnection_ = 0;
    QList<std::shared_ptr<Connection>> connections_;
    QList<std::shared_ptr<StreamJob>> streams_;
};

// The TLS server name in a ClientHello record, when the bytes hold a whole one.
// Gives nothing while more bytes are needed, and an empty text when there is no name.
std::optional<QString> serverNameFromClientHello(const QByteArray& bytes, bool* needMore);

}  // namespace vornak::fake
