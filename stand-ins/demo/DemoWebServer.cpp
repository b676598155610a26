/*
 * Serves a few fixed paths over HTTP on the loopback address, with one answer per connection. The
 * connection handler collects bytes until the blank line that ends the request head, then answer()
 * picks a reply by path and closes. The node list comes from the function given to the
 * constructor, which is called again for each request that asks for it.
 */
#include "DemoWebServer.h"

#include <QTcpSocket>
#include <memory>

namespace vornak::demo {
namespace {

QByteArray reply(const QByteArray& status, const QByteArray& type, const QByteArray& body) {
    QByteArray out = "HTTP/1.1 " + status + "\r\n";
    if (!type.isEmpty()) out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return out;
}

// Heads past this size are no request of the demo's clients.
constexpr qsizetype kMaxHead = 16 * 1024;

}  // namespace

DemoWebServer::DemoWebServer(std::function<QByteArray()> nodes) : nodes_(std::move(nodes)) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this]() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A head may arrive in pieces, so the readyRead calls of one connection share this
            // buffer.
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head]() {
                head->append(socket->readAll());
                const qsizetype end = head->indexOf("\r\n\r\n");
                // Past the limit without a blank line, end is -1: left() then gives an empty head
                // and answer() replies 400.
                if (end < 0 && head->size() <= kMaxHead) return;
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                answer(socket, head->left(end));
            });
        }
    });
}

// Port 0 lets the system choose a free one, so the port is not known before this succeeds.
bool DemoWebServer::start() { return server_.listen(QHostAddress::LocalHost, 0); }

QString DemoWebServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QString DemoWebServer::pageMark() { return QStringLiteral("This page came through the Vornak tunnel."); }

void DemoWebServer::answer(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
    // A proxy may send the absolute form; only the path counts.
    QByteArray path = parts.value(1);
    // The search for the slash starts behind the seven characters of the scheme, so host/nodes?a=1
    // after it leaves /nodes?a=1, which the next line cuts to /nodes.
    if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
    if (const qsizetype query = path.indexOf('?'); query >= 0) path = path.left(query);
    if (parts.size() != 3 || parts[0] != "GET") {
        socket->write(reply("400 Bad Request", {}, {}));
    } else if (path == "/") {
        ++pageFetches_;
        socket->write(reply("200 OK", "text/html; charset=utf-8",
                            "<!doctype html><title>Vornak demo</title><h1>Vornak demo</h1><p>" + pageMark().toUtf8() +
                                "</p>\n"));
    } else if (path == "/generate_204") {
        socket->write(reply("204 No Content", {}, {}));
    } else if (path == "/nodes") {
        socket->write(reply("200 OK", "application/json", nodes_()));
    } else {
        socket->write(reply("404 Not Found", {}, {}));
    }
    // Closes only after the written reply has gone out; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromHost();
}

}  // namespace vornak::demo
