/*
 * Accepts loopback connections, reads the TLS server name before the handshake, parses HTTP/1.1
 * requests out of the decrypted bytes and answers them from two route tables. A connection passes
 * through incomingConnection, beginTls, onData and dispatch; from there, ordinary answers go out
 * through write, and streamed ones through streamStep, which timers and drain signals re-enter
 * until the body is done. The selected behaviour is consulted at several of these stages, so a
 * switch can affect connections that are already open. Connection and stream records stay in lists
 * owned by the backend, while late callbacks hold weak references to them.
 */
#include "fake-backend/FakeBackend.h"

#include "common/Clock.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vornak::fake {
namespace {

// "METHOD /a/:x/b" against "METHOD /a/7/b": the ":name" segments' values, or none.
std::optional<QHash<QString, QString>> matchRoutePattern(const QString& pattern, const QString& key) {
    // Patterns without a parameter are left to the exact lookup in handle.
    if (!pattern.contains(QLatin1String("/:"))) return std::nullopt;
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = key.split(QLatin1Char('/'));
    if (want.size() != have.size()) return std::nullopt;
    QHash<QString, QString> params;
    // Splitting "GET /me/devices/7" gives "GET ", "me", "devices", "7", so index 0 is the method
    // and is compared last. Values are percent-decoded after the split, so an encoded slash stays
    // inside its segment. An empty segment does not satisfy a parameter.
    for (qsizetype i = 1; i < want.size(); ++i) {
        if (want[i].startsWith(QLatin1Char(':'))) {
            if (have[i].isEmpty()) return std::nullopt;
            params.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
        } else if (want[i] != have[i]) {
            return std::nullopt;
        }
    }
    return want[0] == have[0] ? std::optional(params) : std::nullopt;
}

}  // namespace

// ---- requests and responses ----

QByteArray FakeRequest::header(const QByteArray& name) const {
    // The first match in arrival order wins when a header is repeated; an absent header and an
    // empty one both give an empty result.
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QList<QByteArray> FakeRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& h : headers) names << h.first;
    return names;
}

std::optional<Json> FakeRequest::json() const {
    auto parsed = parseJson(body);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

FakeResponse FakeResponse::json(int status, const Json& body) {
    FakeResponse r;
    r.status = status;
    r.body = dumpJsonBytes(body, -1);
    return r;
}

// The last piece is cut to fit: filler(40) is the whole 37-byte pattern followed by "012". The
// content depends on the size alone, so a test can rebuild the expected body.
QByteArray FakeStream::filler(qint64 size) {
    static const QByteArray pattern = "0123456789abcdefghijklmnopqrstuvwxyz\n";
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) out += pattern.left(size - out.size());
    return out;
}

qint64 FakeStream::bodySize() const { return bodyFile.isEmpty() ? body.size() : QFileInfo(bodyFile).size(); }

FakeResponse FakeResponse::text(int status, const QByteArray& body) {
    FakeResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = body;
    return r;
}

// ---- ClientHello ----

std::optional<QString> serverNameFromClientHello(const QByteArray& bytes, bool* needMore) {
    *needMore = false;
    // These readers do no bounds checks of their own; each use below follows a size check.
    // Two-byte values are big-endian, as TLS sends them.
    const auto u8 = [&](qsizetype i) { return static_cast<quint8>(bytes[i]); };
    const auto u16 = [&](qsizetype i) { return (u8(i) << 8) | u8(i + 1); };
    if (bytes.size() < 5) {
        *needMore = true;
        return std::nullopt;
    }
    // An empty, non-null text means the bytes are decided and hold no usable name; nullopt
    // together with needMore means the caller should look again later.
    if (u8(0) != 0x16) return QString();
    // Only the first TLS record is examined. Bytes 3 and 4 hold its payload length, so a length of
    // 512 needs 517 bytes in all. Past this check, recordEnd bounds the reads below.
    const qsizetype recordEnd = 5 + u16(3);
    if (bytes.size() < recordEnd) {
        *needMore = true;
        return std::nullopt;
    }
    qsizetype p = 5;
    if (recordEnd < p + 4 || u8(p) != 0x01) return QString();
    p += 4 + 2 + 32;  // handshake header, client version, random
    if (p + 1 > recordEnd) return QString();
    // Each variable-length field is skipped by its own length prefix, and the next prefix is read
    // only after checking that it lies inside the record.
    p += 1 + u8(p);  // session id
    if (p + 2 > recordEnd) return QString();
    p += 2 + u16(p);  // cipher suites
    if (p + 1 > recordEnd) return QString();
    p += 1 + u8(p);  // compression methods
    if (p + 2 > recordEnd) return QString();
    // The announced end of the extensions is capped at the record's end, so an overlong length
    // cannot lead the loop past the bytes.
    const qsizetype extEnd = std::min<qsizetype>(recordEnd, p + 2 + u16(p));
    p += 2;
    while (p + 4 <= extEnd) {
        const int type = u16(p);
        const int len = u16(p + 2);
        p += 4;
        // Extension type 0 is server_name. Its data starts with a two-byte list length, then a
        // one-byte name type at p + 2 and a two-byte name length at p + 3, so the name begins at p
        // + 5. Only the first entry is looked at, and it must have type 0, a host name.
        if (type == 0 && p + 5 <= extEnd) {
            const int nameLen = u16(p + 3);
            if (u8(p + 2) == 0 && p + 5 + nameLen <= extEnd) return QString::fromLatin1(bytes.mid(p + 5, nameLen));
            return QString();
        }
        p += len;
    }
    return QString();
}

// ---- server ----

struct FakeBackend::StreamJob {
    // Weak, so a pending stall or pacing timer does not keep the connection's record alive;
    // streamStep locks it on each entry.
    std::weak_ptr<Connection> connection;
    FakeStream s;
    std::unique_ptr<QFile> file;  // the body's file, when it comes from one
    QMetaObject::Connection drained;
    qint64 limit = 0;  // body bytes to write before the connection ends
    qint64 sent = 0;
    bool headSent = false;
    bool stalled = false;
    bool ended = false;
    SingleShotTimer timer;
};

// The descriptor belongs either to `fd` or to `socket`: whoever hands it to a socket sets `fd` to
// -1, and the destructor relies on that to close it once. The QPointers turn null when Qt deletes
// the objects, so they need checking before use.
struct FakeBackend::Connection {
    int id = 0;
    qintptr fd = -1;
    QString serverName;
    QPointer<QSocketNotifier> notifier;
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    int peekRounds = 0;
};

FakeBackend::FakeBackend(const TestPki& pki) : FakeBackend(pki, Options{}) {}

FakeBackend::FakeBackend(const TestPki& pki, Options options) {
    // The good and wrong leaves are issued for the same names by the same test PKI and differ in
    // their keys, so a client that rejects the wrong one does so because of the pin. The stranger
    // leaf is self-signed instead.
    leaf_ = pki.issue(options.dnsNames, options.ipAddresses);
    wrongLeaf_ = pki.issue(options.dnsNames, options.ipAddresses);
    strangerLeaf_ = TestPki::selfSigned(options.dnsNames, options.ipAddresses);
    routeApi("GET", QStringLiteral("/health"), [](const FakeRequest&) { return FakeResponse::json(200, Json{{"ok", true}}); });
}

// Notifiers go before their descriptors are closed. abort() can emit disconnected, whose handler
// appends to disconnectionTimes_, so the sockets are torn down here while the members still exist.
// A raw descriptor is closed only when no socket took it over.
FakeBackend::~FakeBackend() {
    close();
    for (auto& c : connections_) {
        if (c->notifier) delete c->notifier.data();
        if (c->socket) {
            c->socket->abort();
            delete c->socket.data();
        } else if (c->fd >= 0) {
#ifdef _WIN32
            ::closesocket(static_cast<SOCKET>(c->fd));
#else
            ::close(static_cast<int>(c->fd));
#endif
        }
    }
}

bool FakeBackend::start(quint16 port) {
    if (!listen(QHostAddress(QHostAddress::LocalHost), port)) return false;
    port_ = serverPort();
    // Listening first and closing afterwards reserves a port number, so origin() names a real port
    // even when the backend starts out refusing, and a later switch can listen on it again.
    if (behaviour_ == FakeBehaviour::refuse) close();
    return true;
}

QString FakeBackend::origin() const { return QStringLiteral("https://127.0.0.1:") + QString::number(port_); }

QString FakeBackend::hostPort(const QString& name) const { return name + QLatin1Char(':') + QString::number(port_); }

void FakeBackend::setBehaviour(FakeBehaviour behaviour) {
    behaviour_ = behaviour;
    // Before start() there is no port, so the choice is just stored and start() applies it.
    // Afterwards, refuse closes the listener alone: open connections stay up and their requests
    // are still answered by the routes.
    if (port_ == 0) return;
    if (behaviour == FakeBehaviour::refuse) {
        close();
    } else if (!isListening()) {
        listen(QHostAddress(QHostAddress::LocalHost), port_);
    }
}

void FakeBackend::route(const QByteArray& method, const QString& path, FakeHandler handler) {
    routeAsync(method, path, [handler](const FakeRequest& r, std::function<void(FakeResponse)> reply) { reply(handler(r)); });
}

void FakeBackend::serveGenerate204(Generate204 answer, const QString& path) {
    routeAsync("GET", path, [answer](const FakeRequest&, std::function<void(FakeResponse)> reply) {
        switch (answer) {
            case Generate204::noContent:
                reply(FakeResponse::text(204, {}));
                return;
            case Generate204::ok:
                reply(FakeResponse::text(200, "ok"));
                return;
            case Generate204::redirect: {
                FakeResponse r = FakeResponse::text(302, {});
                r.headers << std::make_pair(QByteArray("Location"), QByteArray("http://portal.invalid/login"));
                reply(r);
                return;
            }
            // Returning without calling `reply` leaves the request unanswered and its connection
            // open.
            case Generate204::hang:
                return;
        }
    });
}

// The key is "METHOD path"; registering the same key again replaces the earlier handler, which
// lets a test override a default route.
void FakeBackend::routeAsync(const QByteArray& method, const QString& path, FakeAsyncHandler handler) {
    routes_.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

void FakeBackend::routeApi(const QByteArray& method, const QString& path, FakeHandler handler) {
    route(method, QStringLiteral("/api/v1") + path, std::move(handler));
}

// Streamed routes are looked up by exact key, so a ":name" segment has no special meaning here.
// They take precedence over an ordinary route with the same key.
void FakeBackend::routeStream(const QByteArray& method, const QString& path, FakeStreamHandler handler) {
    streamRoutes_.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

void FakeBackend::handle(FakeRequest request, std::function<void(FakeResponse)> reply) {
    requests_.append(request);
    const QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (const auto streamed = streamRoutes_.constFind(key); streamed != streamRoutes_.constEnd()) {
        // With no connection to pace, stalls, rate, early close and announced length are ignored
        // and the whole body is returned at once. A body file that cannot be opened gives an empty
        // body with the status unchanged.
        const FakeStream s = (*streamed)(request);
        FakeResponse r;
        r.status = s.status;
        r.contentType = s.contentType;
        r.headers = s.headers;
        if (s.bodyFile.isEmpty()) {
            r.body = s.body;
        } else if (QFile f(s.bodyFile); f.open(QIODevice::ReadOnly)) {
            r.body = f.readAll();
        }
        return reply(r);
    }
    if (const auto it = routes_.constFind(key); it != routes_.constEnd()) return (*it)(request, std::move(reply));
    // Patterns are tried only after the exact lookup fails. QHash iteration order is unspecified,
    // so if two patterns fit the same key, either may be chosen.
    for (auto it = routes_.constBegin(); it != routes_.constEnd(); ++it) {
        const auto params = matchRoutePattern(it.key(), key);
        if (!params) continue;
        request.params = *params;
        // The request was recorded before its parameters were known, so the recorded copy is
        // completed too. This must precede the handler call, since a handler may cause further
        // requests to be recorded and change which one is last.
        requests_.last().params = *params;
        return (*it)(request, std::move(reply));
    }
    reply(FakeResponse::json(404, Json{{"error", "not_found"}}));
}

int FakeBackend::requestCount(const QString& path) const {
    int n = 0;
    for (const auto& r : requests_)
        if (r.path == path) ++n;
    return n;
}

// Connection numbering continues and the stream jobs are kept, so ids stay distinct across a
// clear, and streamedBytes() and endedStreams() keep counting from the backend's creation.
void FakeBackend::clearRecords() {
    requests_.clear();
    serverNames_.clear();
    tcpConnections_ = 0;
    connectionTimes_.clear();
    disconnectionTimes_.clear();
    appBytes_ = 0;
}

void FakeBackend::incomingConnection(qintptr descriptor) {
    ++tcpConnections_;
    connectionTimes_ << vornak::clock().monotonicMs();
    auto c = std::make_shared<Connection>();
    c->id = ++nextConnection_;
    c->fd = descriptor;
    connections_.append(c);
    if (behaviour_ == FakeBehaviour::hang) {
        // Accept the connection and never speak: the client's connect deadline must end it.
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(descriptor);
        c->socket = s;
        c->fd = -1;  // the socket owns the descriptor now
        return;
    }
    // Read the TLS server name from the ClientHello without consuming it, then hand the socket
    // to TLS.
    c->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(c->notifier, &QSocketNotifier::activated, this, [this, c]() {
        char buf[8192];
#ifdef _WIN32
        const int n = ::recv(static_cast<SOCKET>(c->fd), buf, sizeof buf, MSG_PEEK);
#else
        const auto n = ::recv(static_cast<int>(c->fd), buf, sizeof buf, MSG_PEEK);
#endif
        bool needMore = false;
        std::optional<QString> name;
        if (n > 0) name = serverNameFromClientHello(QByteArray(buf, static_cast<qsizetype>(n)), &needMore);
        // An incomplete hello waits for the next activation. Since peeked bytes remain readable,
        // the notifier can fire again at once; the 50th incomplete round gives up and continues
        // with an empty name. A closed or failed read (n <= 0) also continues that way.
        if (n > 0 && needMore && ++c->peekRounds < 50) return;
        // Disabled at once so it stops reacting to the unread bytes and does not compete with the
        // socket that takes over the descriptor; deleted later because this code runs inside its
        // own signal.
        c->notifier->setEnabled(false);
        c->notifier->deleteLater();
        c->serverName = name.value_or(QString());
        serverNames_ << c->serverName;
        beginTls(c);
    });
}

void FakeBackend::beginTls(const std::shared_ptr<Connection>& c) {
    auto* s = new QSslSocket(this);
    c->socket = s;
    const bool adopted = s->setSocketDescriptor(c->fd);
    c->fd = -1;  // from here on the socket owns (or has dropped) the descriptor
    if (!adopted) {
        s->deleteLater();
        return;
    }
    // The certificate is picked here, per connection, so changing the behaviour afterwards does
    // not alter a handshake already set up.
    const TestLeaf& leaf = behaviour_ == FakeBehaviour::wrongPin    ? wrongLeaf_
                           : behaviour_ == FakeBehaviour::untrusted ? strangerLeaf_
                                                                    : leaf_;
    s->setLocalCertificate(leaf.certificate);
    s->setPrivateKey(leaf.key);
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(s, &QSslSocket::readyRead, this, [this, c]() { onData(c); });
    connect(s, &QSslSocket::disconnected, this, [this]() { disconnectionTimes_ << vornak::clock().monotonicMs(); });
    connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    s->startServerEncryption();
}

void FakeBackend::onData(const std::shared_ptr<Connection>& c) {
    if (!c->socket) return;
    const QByteArray bytes = c->socket->readAll();
    appBytes_ += bytes.size();
    c->buffer += bytes;
    // One read may hold part of a request or several. The loop takes out complete requests and
    // leaves the rest in the buffer for the next readyRead.
    for (;;) {
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        FakeRequest r;
        r.connection = c->id;
        r.serverName = c->serverName;
        // An incomplete request is parsed afresh when more bytes arrive, so the time kept is that
        // of the pass which found the whole body, not of the first byte.
        r.receivedAtMs = vornak::clock().monotonicMs();
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        r.method = requestLine.value(0);
        r.target = QString::fromUtf8(requestLine.value(1));
        r.path = r.target.section(QLatin1Char('?'), 0, 0);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            r.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n": with headEnd 60 and a Content-Length of 10, 74
        // bytes are needed. Without that header the length is 0, and following bytes count as the
        // next request.
        if (c->buffer.size() < headEnd + 4 + length) return;
        r.body = c->buffer.mid(headEnd + 4, length);
        c->buffer.remove(0, headEnd + 4 + length);
        dispatch(c, std::move(r));
    }
}

void FakeBackend::dispatch(const std::shared_ptr<Connection>& c, FakeRequest request) {
    switch (behaviour_) {
        case FakeBehaviour::stall:
            // These behaviours bypass handle(), which otherwise does the recording, so each
            // records the request itself; the streamed branch below does the same.
            requests_.append(request);
            return;
        case FakeBehaviour::drop:
            requests_.append(request);
            if (c->socket) c->socket->disconnectFromHost();
            return;
        case FakeBehaviour::serverError:
            requests_.append(request);
            write(c, FakeResponse::json(503, Json{{"error", "unavailable"}}));
            return;
        default: break;
    }
    const auto streamed =
        streamRoutes_.constFind(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
    if (streamed != streamRoutes_.constEnd()) {
        requests_.append(request);
        stream(c, (*streamed)(request));
        return;
    }
    // An asynchronous handler may reply long after this returns. The weak references turn a reply
    // into a no-op once the backend or the connection record is gone.
    std::weak_ptr<Connection> weak = c;
    QPointer<FakeBackend> self(this);
    handle(std::move(request), [self, weak](FakeResponse response) {
        auto conn = weak.lock();
        if (self && conn) self->write(conn, response);
    });
}

void FakeBackend::stream(const std::shared_ptr<Connection>& c, FakeStream s) {
    auto job = std::make_shared<StreamJob>();
    job->connection = c;
    const qint64 size = s.bodySize();
    // The limit is the cut point or the body size, whichever is smaller. A file that cannot be
    // opened sets it to 0, so the client gets the head and then the end of the connection.
    job->limit = s.closeAfterBytes >= 0 ? std::min<qint64>(s.closeAfterBytes, size) : size;
    if (!s.bodyFile.isEmpty()) {
        job->file = std::make_unique<QFile>(s.bodyFile);
        if (!job->file->open(QIODevice::ReadOnly)) job->limit = 0;
    }
    job->s = std::move(s);
    streams_.append(job);
    // A negative wait leaves the job listed but never started: not even the status line goes out,
    // and it does not count as ended.
    if (job->s.stallBeforeHeadMs < 0) return;
    std::weak_ptr<StreamJob> weak = job;
    // The job owns the timer, so capturing it strongly here would form a cycle.
    job->timer.start(job->s.stallBeforeHeadMs, [weak]() {
        if (auto j = weak.lock()) streamStep(j);
    });
}

// Runs again after each pause, with its progress kept in the job: headSent, stalled and sent tell
// it where to resume. If the client has gone it stops, and that job is never marked as ended.
void FakeBackend::streamStep(const std::shared_ptr<StreamJob>& job) {
    auto c = job->connection.lock();
    if (!c || !c->socket || c->socket->state() != QAbstractSocket::ConnectedState) return;
    const FakeStream& s = job->s;
    QTcpSocket* socket = c->socket;
    if (!job->headSent) {
        job->headSent = true;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(s.status) + " Status\r\n";
        head += "Content-Type: " + s.contentType + "\r\n";
        for (const auto& [n, v] : s.headers) head += n + ": " + v + "\r\n";
        // The full or announced size is sent even when closeAfterBytes cuts the body short, so the
        // client can notice the missing bytes.
        if (s.length == FakeStream::Length::exact)
            head += "Content-Length: " + QByteArray::number(s.announcedLength.value_or(s.bodySize())) + "\r\n";
        if (s.length == FakeStream::Length::chunked) head += "Transfer-Encoding: chunked\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
    }
    std::weak_ptr<StreamJob> weak = job;
    auto again = [weak]() {
        if (auto j = weak.lock()) streamStep(j);
    };
    while (job->sent < job->limit) {
        // `stalled` makes the pause happen once; without it the resumed step would stop here
        // again. A stall point at or beyond the limit is not reached, because the loop ends first.
        // A negative stallMs starts no timer, leaving the connection open and silent.
        if (!job->stalled && s.stallAfterBytes >= 0 && job->sent >= s.stallAfterBytes) {
            job->stalled = true;
            if (s.stallMs >= 0) job->timer.start(s.stallMs, again);
            return;
        }
        // The last piece shrinks to the limit: with 16384-byte pieces and a limit of 204800,
        // twelve full pieces leave one of 8192. The next line also shortens a piece so that it
        // ends exactly at the stall point.
        qint64 piece = std::min(std::max<qint64>(s.pieceBytes, 1), job->limit - job->sent);
        if (!job->stalled && s.stallAfterBytes > job->sent) piece = std::min(piece, s.stallAfterBytes - job->sent);
        if (job->file) {
            // A file body goes out as the connection drains, so the server never holds all of it.
            auto* tls = qobject_cast<QSslSocket*>(socket);
            const qint64 queued = socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
            if (queued > 4 * 1024 * 1024) {
                // `drained` guards against connecting twice while a wait is pending. The resume
                // handler disconnects and clears it before stepping on, so the next full queue can
                // wait again.
                if (!job->drained) {
                    auto resume = [weak](qint64) {
                        auto j = weak.lock();
                        if (!j) return;
                        QObject::disconnect(j->drained);
                        j->drained = {};
                        streamStep(j);
                    };
                    // A TLS socket drains on the wire side: its own buffer may already be empty.
                    job->drained = tls ? QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, resume)
                                       : QObject::connect(socket, &QIODevice::bytesWritten, socket, resume);
                }
                return;
            }
        }
        const QByteArray bytes = job->file ? job->file->read(piece) : s.body.mid(job->sent, piece);
        if (s.length == FakeStream::Length::chunked)
            socket->write(QByteArray::number(piece, 16) + "\r\n" + bytes + "\r\n");
        else
            socket->write(bytes);
        job->sent += piece;
        if (s.bytesPerSecond > 0) {
            // The pause follows the piece just written: 16384 bytes at 65536 bytes per second give
            // 250 ms. The rest of the body is sent by later calls.
            job->timer.start(piece * 1000 / s.bytesPerSecond, again);
            return;
        }
    }
    // The closing chunk goes out only if the whole body did; a body cut short ends without it,
    // which a chunked reader sees as truncated.
    if (s.length == FakeStream::Length::chunked && job->limit == s.bodySize()) socket->write("0\r\n\r\n");
    job->ended = true;
    // disconnectFromHost() lets queued data go out before closing, so `ended` means everything was
    // handed to the socket, not that the client has received it.
    socket->disconnectFromHost();
}

// Counts body bytes handed to sockets, without heads or chunk framing.
qint64 FakeBackend::streamedBytes() const {
    qint64 total = 0;
    for (const auto& job : streams_) total += job->sent;
    return total;
}

int FakeBackend::endedStreams() const {
    return int(std::count_if(streams_.begin(), streams_.end(), [](const auto& job) { return job->ended; }));
}

// A reply may come after the client has left, in which case it is dropped. Content-Length is
// written from the actual body, which lets the connection stay open for the next request.
void FakeBackend::write(const std::shared_ptr<Connection>& c, const FakeResponse& response) {
    if (!c->socket || c->socket->state() != QAbstractSocket::ConnectedState) return;
    if (response.hangUp) {
        c->socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [n, v] : response.headers) out += n + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    c->socket->write(out);
}

}  // namespace vornak::fake
