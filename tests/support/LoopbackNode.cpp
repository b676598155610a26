#include "LoopbackNode.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornak::test {
namespace {

// "HTTP/1.1 <status> Scripted", empty body, closing.
QByteArray bareAnswer(int status) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

struct ProxyRequest {
    QString serverName;  // lower case; empty when the request names none
    bool connect = false;
    QString host;
    quint16 port = 0;
    QByteArray originHead;  // an absolute-URI request rewritten for its target
};

QByteArray serverNameHeader() { return QByteArray(LoopbackNode::kServerNameHeader).toLower() + ':'; }

QString serverNameOf(const QList<QByteArray>& lines) {
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.toLower().startsWith(serverNameHeader()))
            return QString::fromUtf8(line.mid(serverNameHeader().size()).trimmed()).toLower();
    }
    return {};
}

// Reads the request line of a proxy request; false for anything a proxy cannot serve.
bool parseProxyRequest(const QByteArray& head, ProxyRequest& out) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    if (parts.size() != 3) return false;
    if (parts[0] == "CONNECT") {
        const QUrl target(QStringLiteral("tcp://") + QString::fromLatin1(parts[1]));
        if (!target.isValid() || target.port() <= 0) return false;
        out = {{}, true, target.host(), static_cast<quint16>(target.port()), {}};
        out.serverName = serverNameOf(lines);
        return true;
    }
    const QUrl url(QString::fromLatin1(parts[1]));
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) return false;
    QByteArray origin = parts[0] + ' ' + url.path(QUrl::FullyEncoded).toLatin1();
    if (origin.endsWith(' ')) origin += '/';
    if (url.hasQuery()) origin += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    origin += ' ' + parts[2] + "\r\n";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) break;
        const QByteArray lower = line.toLower();
        if (!lower.startsWith("proxy-") && !lower.startsWith(serverNameHeader())) origin += line + "\r\n";
    }
    origin += "\r\n";
    out = {serverNameOf(lines), false, url.host(), static_cast<quint16>(url.port(80)), origin};
    return true;
}

}  // namespace

struct LoopbackNode::State {
    struct Relay {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> target;
        qint64 downLeft = -1;  // bytes still to carry towards the client; negative: no limit
        bool resetWhenSpent = false;
        bool silent = false;
        QString serverName;
    };

    Script script;
    QHash<QString, Script> nameScripts;
    QHash<QString, int> nameRequests;
    QTcpServer server;
    quint16 port = 0;
    int connections = 0;
    qint64 up = 0;
    qint64 down = 0;
    std::set<std::shared_ptr<Relay>> relays;

    void listen() {
        server.listen(QHostAddress::LocalHost, port);
        port = server.serverPort();
    }

    void accept() {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            ++connections;
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            auto head = std::make_shared<QByteArray>();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head]() {
                head->append(client->readAll());
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0) return;
                QObject::disconnect(client, &QTcpSocket::readyRead, nullptr, nullptr);
                const QByteArray rest = head->mid(end + 4);
                serve(client, head->left(end + 4), rest);
            });
        }
    }

    void serve(QTcpSocket* client, const QByteArray& head, const QByteArray& rest) {
        ProxyRequest request;
        const bool parsed = parseProxyRequest(head, request);
        if (parsed && !request.serverName.isEmpty()) ++nameRequests[request.serverName];
        const Script applied = parsed ? nameScripts.value(request.serverName, script) : script;
        switch (applied.kind) {
            case Script::Kind::stall:
                QObject::connect(client, &QTcpSocket::readyRead, client, [client]() { client->readAll(); });
                return;
            case Script::Kind::closed:
                // The node as a whole refuses before accepting; a name can only be dropped.
                if (nameScripts.contains(request.serverName)) {
                    client->abort();
                    return;
                }
                QObject::connect(client, &QTcpSocket::readyRead, client, [client]() { client->readAll(); });
                return;
            case Script::Kind::deny:
                client->write(bareAnswer(applied.status));
                client->disconnectFromHost();
                return;
            default:
                break;
        }
        if (!parsed) {
            client->write(bareAnswer(400));
            client->disconnectFromHost();
            return;
        }
        if (applied.kind == Script::Kind::slow) {
            QTimer::singleShot(applied.delayMs, Qt::PreciseTimer, client,
                               [this, client, request, rest, applied]() { startRelay(client, request, rest, applied); });
            return;
        }
        startRelay(client, request, rest, applied);
    }

    void startRelay(QTcpSocket* client, const ProxyRequest& request, const QByteArray& rest, const Script& applied) {
        auto relay = std::make_shared<Relay>();
        relay->client = client;
        relay->serverName = request.serverName;
        if (applied.kind == Script::Kind::throttle || applied.kind == Script::Kind::resetAfter)
            relay->downLeft = applied.bytes;
        relay->resetWhenSpent = applied.kind == Script::Kind::resetAfter;
        relays.insert(relay);
        auto* target = new QTcpSocket(client);
        relay->target = target;

        QObject::connect(target, &QTcpSocket::connected, client, [this, relay, request, rest]() {
            if (request.connect) {
                relay->client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                toTarget(*relay, rest);
            } else {
                toTarget(*relay, request.originHead + rest);
            }
            QObject::connect(relay->client, &QTcpSocket::readyRead, relay->client,
                             [this, relay]() { toTarget(*relay, relay->client->readAll()); });
            // What the client sent while the target was dialled (or a slow node waited).
            if (relay->client->bytesAvailable() > 0) toTarget(*relay, relay->client->readAll());
        });
        QObject::connect(target, &QTcpSocket::readyRead, client, [this, relay]() { toClient(*relay); });
        QObject::connect(target, &QTcpSocket::errorOccurred, client, [relay](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError || !relay->client) return;
            if (relay->target && relay->target->state() != QAbstractSocket::ConnectedState)
                relay->client->write(bareAnswer(502));
            relay->client->disconnectFromHost();
        });
        // A silent relay stays silent: its client never learns that the target has finished.
        QObject::connect(target, &QTcpSocket::disconnected, client, [relay]() {
            if (relay->client && !relay->silent) relay->client->disconnectFromHost();
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, [this, relay]() {
            if (relay->target) relay->target->disconnectFromHost();
            relays.erase(relay);
        });
        target->connectToHost(request.host, request.port);
    }

    void toTarget(Relay& relay, const QByteArray& data) {
        if (relay.silent || data.isEmpty() || !relay.target) return;
        up += relay.target->write(data);
    }

    void toClient(Relay& relay) {
        QByteArray data = relay.target->readAll();
        if (relay.silent || !relay.client) return;
        if (relay.downLeft >= 0) data = data.left(relay.downLeft);
        down += relay.client->write(data);
        if (relay.downLeft < 0) return;
        relay.downLeft -= data.size();
        if (relay.downLeft > 0) return;
        if (relay.resetWhenSpent) {
            relay.client->flush();
            relay.client->abort();
            if (relay.target) relay.target->abort();
        } else {
            relay.silent = true;
        }
    }

    void apply(Script next) {
        const bool wasClosed = script.kind == Script::Kind::closed;
        script = next;
        if (next.kind == Script::Kind::closed) {
            server.close();
            for (const auto& relay : std::set<std::shared_ptr<Relay>>(relays)) {
                if (relay->target) relay->target->abort();
                if (relay->client) relay->client->abort();
            }
            return;
        }
        if (wasClosed) listen();
        if (next.kind == Script::Kind::throttle || next.kind == Script::Kind::stall)
            for (const auto& relay : relays)
                if (!nameScripts.contains(relay->serverName)) relay->silent = true;
    }

    void applyToName(const QString& name, Script next) {
        const QString key = name.toLower();
        if (next.kind == Script::Kind::relay) {
            nameScripts.remove(key);
            return;
        }
        nameScripts.insert(key, next);
        // What a name's script does to new relays, it does to the name's open ones at once.
        for (const auto& relay : std::set<std::shared_ptr<Relay>>(relays)) {
            if (relay->serverName != key) continue;
            if (next.kind == Script::Kind::closed) {
                if (relay->target) relay->target->abort();
                if (relay->client) relay->client->abort();
            } else if (next.kind == Script::Kind::throttle || next.kind == Script::Kind::stall) {
                relay->silent = true;
            }
        }
    }
};

LoopbackNode::LoopbackNode() : LoopbackNode(Script::relay()) {}

LoopbackNode::LoopbackNode(Script script) : state_(std::make_shared<State>()) {
    State* s = state_.get();
    QObject::connect(&s->server, &QTcpServer::newConnection, &s->server, [s]() { s->accept(); });
    s->listen();
    s->apply(script);
}

LoopbackNode::~LoopbackNode() {
    state_->server.close();
    // Quietly: no handler may run while the node's state goes away.
    for (QTcpSocket* socket : state_->server.findChildren<QTcpSocket*>()) {
        socket->disconnect();
        socket->abort();
    }
}

quint16 LoopbackNode::port() const { return state_->port; }
void LoopbackNode::setScript(Script script) { state_->apply(script); }
void LoopbackNode::setScriptForName(const QString& name, Script script) { state_->applyToName(name, script); }
int LoopbackNode::requestsForName(const QString& name) const { return state_->nameRequests.value(name.toLower()); }
int LoopbackNode::connections() const { return state_->connections; }
qint64 LoopbackNode::bytesUp() const { return state_->up; }
qint64 LoopbackNode::bytesDown() const { return state_->down; }
QString LoopbackNode::configJson() const { return configJsonFor(port()); }

QString LoopbackNode::configJsonFor(quint16 port) {
    return QStringLiteral(R"({"outbounds":[{"tag":"direct","protocol":"freedom"},{"tag":"proxy","protocol":"vless",)"
                          R"("settings":{"vnext":[{"address":"127.0.0.1","port":%1,"users":[{"id":"node"}]}]}}]})")
        .arg(port);
}

QString LoopbackNode::realityConfigJsonFor(quint16 port, const QString& serverName) {
    return QStringLiteral(R"({"outbounds":[{"tag":"direct","protocol":"freedom"},{"tag":"proxy","protocol":"vless",)"
                          R"("settings":{"vnext":[{"address":"127.0.0.1","port":%1,"users":[{"id":"node"}]}]},)"
                          R"("streamSettings":{"network":"raw","security":"reality",)"
                          R"("realitySettings":{"serverName":"%2","publicKey":"K"}}}]})")
        .arg(port)
        .arg(serverName);
}

quint16 LoopbackNode::deadPort() {
    // A port that is only closed again goes back to the pool: the next listener of any process on
    // the machine (a parallel test's live node) may get it, and the "dead" node then answers. A
    // socket bound without listening holds the port and still refuses every connect; it stays
    // open until the process ends.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    return ntohs(address.sin_port);
}

struct LoopbackHttpServer::State {
    Answer answer;
    QTcpServer server;
    int requests = 0;
    QByteArray lastHead;
};

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(Answer{}) {}

LoopbackHttpServer::LoopbackHttpServer(Answer answer) : state_(std::make_shared<State>()) {
    State* s = state_.get();
    s->answer = std::move(answer);
    s->server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&s->server, &QTcpServer::newConnection, &s->server, [s]() {
        while (QTcpSocket* socket = s->server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [s, socket, buffer]() {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                ++s->requests;
                s->lastHead = buffer->left(end + 4);
                buffer->clear();
                const Answer a = s->answer;
                QTimer::singleShot(a.delayMs, socket, [socket, a]() {
                    socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " Scripted\r\n" + a.headers +
                                  "Content-Length: " + QByteArray::number(a.body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + a.body);
                    socket->disconnectFromHost();
                });
            });
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

quint16 LoopbackHttpServer::port() const { return state_->server.serverPort(); }
QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}
QString LoopbackHttpServer::hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
void LoopbackHttpServer::setAnswer(Answer answer) { state_->answer = std::move(answer); }
int LoopbackHttpServer::requests() const { return state_->requests; }
QByteArray LoopbackHttpServer::lastRequestHead() const { return state_->lastHead; }

}  // namespace vornak::test
