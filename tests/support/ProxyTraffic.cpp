#include "ProxyTraffic.h"

#include "TestSupport.h"
#include "common/Json.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <random>

namespace vornak::test {

// A port the system hands out for port 0 lies in its ephemeral range, where the client sockets of
// every test running beside this one take theirs: between this probe and the listener that wants
// the port another process could hold it. A random port below that range, seeded per process, that
// binds now is far less likely to be taken in the meantime.
quint16 freeLoopbackPort() {
    static std::mt19937 pick(static_cast<std::mt19937::result_type>(QCoreApplication::applicationPid()) ^
                             std::random_device{}());
    std::uniform_int_distribution<int> below(20000, 32000);
    for (int attempt = 0; attempt < 64; ++attempt) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, static_cast<quint16>(below(pick)))) return probe.serverPort();
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitForListener(quint16 port, int ms) {
    return spinUntil(
        [port]() {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            const bool up = probe.waitForConnected(50);
            probe.abort();
            return up;
        },
        ms);
}

QString StandInCoreConfig::text() const {
    Json root = Json::object();
    if (!logFolder.isEmpty())
        root["log"] = Json{{"access", (logFolder + QStringLiteral("/access.log")).toStdString()},
                           {"error", (logFolder + QStringLiteral("/error.log")).toStdString()},
                           {"loglevel", "warning"}};
    Json inbounds = Json::array();
    if (tunInbound)
        inbounds.push_back(
            Json{{"protocol", "tun"}, {"settings", {{"name", "VornakTun"}, {"mtu", 1420}}}, {"tag", "tunIn"}});
    Json ping{{"listen", "127.0.0.1"}, {"port", std::to_string(pingPort)}, {"protocol", "http"}};
    if (!user.isEmpty())
        ping["settings"] =
            Json{{"allowTransparent", false},
                 {"users", Json::array({Json{{"user", user.toStdString()}, {"pass", pass.toStdString()}}})}};
    ping["tag"] = "pingIn";
    inbounds.push_back(ping);
    root["inbounds"] = inbounds;
    Json outs = Json::array();
    for (const auto& [tag, port] : outbounds) {
        Json out{{"protocol", "vless"},
                 {"settings",
                  {{"vnext",
                    Json::array({Json{
                        {"address", "127.0.0.1"}, {"port", port}, {"users", Json::array({Json{{"id", "node"}}})}}})}}},
                 {"tag", tag.toStdString()}};
        if (!realityServerName.isEmpty()) {
            out["streamSettings"] = Json{{"network", "raw"},
                                         {"security", "reality"},
                                         {"realitySettings", {{"serverName", realityServerName.toStdString()}}}};
        }
        outs.push_back(out);
    }
    outs.push_back(Json{{"protocol", "freedom"}, {"tag", "direct"}});
    root["outbounds"] = outs;
    if (stats) root["stats"] = Json::object();
    if (metricsPort) root["metrics"] = Json{{"listen", "127.0.0.1:" + std::to_string(metricsPort)}};
    return QString::fromStdString(dumpJson(root, 2));
}

ProxiedAnswer requestThroughProxy(quint16 proxyPort, const QString& target, std::optional<BasicAuth> auth, bool connect,
                                  int timeoutMs) {
    ProxiedAnswer out;
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&]() { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&]() { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket,
                     [&](QAbstractSocket::SocketError) { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, proxyPort);
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || closed; }, timeoutMs) || closed)
        return out;

    QByteArray head = connect ? "CONNECT " + target.toLatin1() + " HTTP/1.1\r\nHost: " + target.toLatin1() + "\r\n"
                              : "GET http://" + target.toLatin1() + "/ HTTP/1.1\r\nHost: " + target.toLatin1() +
                                    "\r\nConnection: close\r\n";
    if (auth)
        head +=
            "Proxy-Authorization: Basic " + (auth->user + QLatin1Char(':') + auth->pass).toUtf8().toBase64() + "\r\n";
    socket.write(head + "\r\n");

    const auto statusOf = [](const QByteArray& answer) {
        return answer.startsWith("HTTP/1.") ? answer.mid(9, 3).toInt() : 0;
    };
    if (!connect) {
        spinUntil([&] { return closed; }, timeoutMs);
        out.proxyStatus = statusOf(received);
        out.targetAnswer = received;
        return out;
    }
    spinUntil([&] { return received.contains("\r\n\r\n") || closed; }, timeoutMs);
    const qsizetype end = received.indexOf("\r\n\r\n");
    out.proxyStatus = statusOf(received);
    if (out.proxyStatus != 200 || end < 0) return out;
    received = received.mid(end + 4);
    socket.write("GET / HTTP/1.1\r\nHost: " + target.toLatin1() + "\r\nConnection: close\r\n\r\n");
    spinUntil([&] { return closed; }, timeoutMs);
    out.targetAnswer = received;
    return out;
}

}  // namespace vornak::test
