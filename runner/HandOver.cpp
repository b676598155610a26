#include "HandOver.h"

#include "desktop/InstanceLocks.h"
#include "entry/EngineHost.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace vornak::runner {
namespace {
constexpr char kShowCommand[] = "show\n";
}

QString handOverSocketPath() {
    return QString::fromStdString(locks::sessionFolder()) + QStringLiteral("/VornakSingleInstance.sock");
}

HandOverServer::HandOverServer(EngineHost& host, QObject* parent)
    : QObject(parent), host_(host), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &HandOverServer::onConnection);
}

bool HandOverServer::listen(const QString& path) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void HandOverServer::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                // Only the one command exists; anything else from the socket is ignored.
                if (socket->readLine() == kShowCommand) host_.showAndRaise();
            }
        });
    }
}

bool requestShowAndRaise(const QString& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kShowCommand);
    bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return written;
}

}  // namespace vornak::runner
