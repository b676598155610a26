#include "LoopbackNode.h"

#include <QTcpSocket>
#include <QTimer>

namespace vornak::test {

struct LoopbackNode::State {
    Script script;
    int connections = 0;
};

LoopbackNode::LoopbackNode() : LoopbackNode(Script{}) {}

LoopbackNode::LoopbackNode(Script script) : state_(std::make_shared<State>()) {
    state_->script = std::move(script);
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, state = state_]() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++state->connections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, state]() {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n") || state->script.silent) return;
                buffer->clear();
                const Script s = state->script;
                QTimer::singleShot(s.delayMs, socket, [socket, s]() {
                    socket->write("HTTP/1.1 " + QByteArray::number(s.status) + " Scripted\r\nContent-Length: " +
                                  QByteArray::number(s.body.size()) + "\r\nConnection: close\r\n\r\n" + s.body);
                    socket->disconnectFromHost();
                });
            });
        }
    });
}

LoopbackNode::~LoopbackNode() = default;

quint16 LoopbackNode::port() const { return server_.serverPort(); }
int LoopbackNode::connections() const { return state_->connections; }
void LoopbackNode::setScript(Script script) { state_->script = std::move(script); }
QString LoopbackNode::configJson() const { return configJsonFor(port()); }

QString LoopbackNode::configJsonFor(quint16 port) {
    return QStringLiteral(R"({"outbounds":[{"tag":"direct","protocol":"freedom"},{"tag":"proxy","protocol":"vless",)"
                          R"("settings":{"vnext":[{"address":"127.0.0.1","port":%1,"users":[{"id":"node"}]}]}}]})")
        .arg(port);
}

quint16 LoopbackNode::deadPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace vornak::test
