#include "connect/TcpConnector.h"

#include "common/Async.h"
#include "common/Clock.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace vornak {

QString TcpProbeResult::text() const {
    switch (kind) {
        case Kind::ok:
            return QStringLiteral("ok %1ms").arg(elapsedMs);
        case Kind::timeout:
            return QStringLiteral("timeout");
        case Kind::reset:
            return QStringLiteral("reset");
        case Kind::noSource:
            return QStringLiteral("no-source");
        case Kind::fail:
            break;
    }
    return QStringLiteral("fail");
}

TcpProbeResult::Kind tcpFailureKind(const QString& message) {
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")))
        return TcpProbeResult::Kind::timeout;
    if (lower.contains(QLatin1String("refused")) || lower.contains(QLatin1String("reset")))
        return TcpProbeResult::Kind::reset;
    return TcpProbeResult::Kind::fail;
}

QCoro::Task<TcpProbeResult> TcpConnector::probe(QString host, quint16 port, qint64 limitMs, QString sourceAddress) {
    if (!sourceAddress.isEmpty() && QHostAddress(sourceAddress).isNull())
        co_return TcpProbeResult{TcpProbeResult::Kind::noSource, 0, QStringLiteral("no usable source address")};
    const qint64 started = clock().monotonicMs();
    auto opening = open(std::move(host), port, limitMs);
    if (co_await opening) co_return TcpProbeResult{TcpProbeResult::Kind::ok, clock().monotonicMs() - started, {}};
    co_return TcpProbeResult{TcpProbeResult::Kind::fail, 0, QStringLiteral("not opened")};
}

namespace {

class SystemTcpConnector final : public TcpConnector {
public:
    QCoro::Task<bool> open(QString host, quint16 port, qint64 limitMs) override {
        auto probing = probe(std::move(host), port, limitMs, QString());
        co_return (co_await probing).kind == TcpProbeResult::Kind::ok;
    }

    QCoro::Task<TcpProbeResult> probe(QString host, quint16 port, qint64 limitMs, QString sourceAddress) override {
        const auto noSource = [] {
            return TcpProbeResult{TcpProbeResult::Kind::noSource, 0, QStringLiteral("no usable source address")};
        };
        const QHostAddress source(sourceAddress);
        if (!sourceAddress.isEmpty() && source.isNull()) co_return noSource();
        auto done = std::make_shared<AsyncEvent>();
        auto opened = std::make_shared<bool>(false);
        auto* socket = new QTcpSocket();
        const auto release = [socket] {
            // The wait may end inside one of the socket's own signals: leave its deletion to the loop.
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        };
        if (!sourceAddress.isEmpty() && !socket->bind(source, 0)) {
            release();
            co_return noSource();
        }
        QObject::connect(socket, &QTcpSocket::connected, [done, opened] {
            *opened = true;
            done->set();
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, [done] { done->set(); });
        const qint64 started = clock().monotonicMs();
        SingleShotTimer limit;
        limit.start(limitMs, [done] { done->set(); });
        socket->connectToHost(host, port);
        co_await done->wait();
        limit.stop();
        TcpProbeResult result;
        if (*opened) {
            result = {TcpProbeResult::Kind::ok, clock().monotonicMs() - started, {}};
        } else if (socket->error() == QAbstractSocket::UnknownSocketError) {
            result = {TcpProbeResult::Kind::timeout, 0, QStringLiteral("timed out")};
        } else {
            result.error = socket->errorString();
            switch (socket->error()) {
                case QAbstractSocket::ConnectionRefusedError:
                case QAbstractSocket::RemoteHostClosedError:
                    result.kind = TcpProbeResult::Kind::reset;
                    break;
                case QAbstractSocket::SocketTimeoutError:
                    result.kind = TcpProbeResult::Kind::timeout;
                    break;
                default:
                    result.kind = tcpFailureKind(result.error);
            }
        }
        release();
        co_return result;
    }
};

}  // namespace

TcpConnector& systemTcpConnector() {
    static SystemTcpConnector connector;
    return connector;
}

QCoro::Task<bool> tcpProbe443(QString host, TcpConnector& connector, quint16 port) {
    co_return co_await connector.open(std::move(host), port, 5000);
}

}  // namespace vornak
