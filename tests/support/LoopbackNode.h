#pragma once
// A scripted proxy "node" on loopback: a small HTTP proxy that relays CONNECT and absolute-URI
// requests to their targets, standing in for a server entry's node in tests of the stand-in core
// library (latency, load checks) and of the stand-in helper core (traffic). Unless scripted
// otherwise it relays; the scripts make it misbehave the way real nodes do:
//   closed      refuses connections; switching to it resets the relays that are open
//   deny(s)     answers every request with status s and closes
//   stall       accepts and reads, never answers; relays open at the switch go silent
//   throttle N  relays open at the switch go silent; new ones carry N bytes towards the client,
//               then go silent
//   resetAfter N  relays reset both sides once N bytes went towards the client
//   slow(ms)    relays, each request only after `ms` milliseconds (a distant node)
// A script can also be set for one REALITY server name: requests that name it (the stand-in cores
// send it with each request, see kServerNameHeader) follow that script instead of the node's, so
// one node can treat names of an SNI pool as clean, throttled or dead. A closed name drops the
// request rather than the connection.
// Byte counters add up what was relayed in each direction. Everything runs on the test's event
// loop, so tests wait with spinUntil or a task, never by blocking.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace vornak::test {

class LoopbackNode {
public:
    struct Script {
        enum class Kind { relay, closed, deny, stall, throttle, resetAfter, slow };
        Kind kind = Kind::relay;
        int status = 0;    // deny
        qint64 bytes = 0;  // throttle, resetAfter
        int delayMs = 0;   // slow

        static Script relay() { return {}; }
        static Script closed() { return {Kind::closed, 0, 0}; }
        static Script deny(int status) { return {Kind::deny, status, 0}; }
        static Script stall() { return {Kind::stall, 0, 0}; }
        static Script throttle(qint64 bytes) { return {Kind::throttle, 0, bytes}; }
        static Script resetAfter(qint64 bytes) { return {Kind::resetAfter, 0, bytes}; }
        static Script slow(int delayMs) { return {Kind::slow, 0, 0, delayMs}; }
    };

    LoopbackNode();
    explicit LoopbackNode(Script script);
    ~LoopbackNode();
    LoopbackNode(const LoopbackNode&) = delete;
    LoopbackNode& operator=(const LoopbackNode&) = delete;

    // The request header in which a stand-in core names the REALITY server name it dials with.
    static constexpr const char* kServerNameHeader = "X-Reality-Server-Name";

    quint16 port() const;
    void setScript(Script script);
    // The script for requests naming `name` (case-insensitive); relay() makes the name follow the
    // node's script again.
    void setScriptForName(const QString& name, Script script);
    // Requests that named `name`.
    int requestsForName(const QString& name) const;

    // Connections accepted so far.
    int connections() const;
    // Bytes relayed from clients to targets, and from targets to clients (the node's own answers
    // are not counted).
    qint64 bytesUp() const;
    qint64 bytesDown() const;

    // A minimal Xray configuration text whose "proxy" outbound dials this node.
    QString configJson() const;
    // A configuration text whose proxy outbound dials `port` on 127.0.0.1.
    static QString configJsonFor(quint16 port);
    // The same with a REALITY outbound presenting `serverName`.
    static QString realityConfigJsonFor(quint16 port, const QString& serverName);
    // A loopback port that nothing listens on (dead node), held for the rest of the process so that
    // no other listener can take it.
    static quint16 deadPort();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A plain HTTP server on loopback, the target behind a node: every request gets the scripted
// answer (after an optional delay) and the connection closes.
class LoopbackHttpServer {
public:
    struct Answer {
        int status = 204;
        int delayMs = 0;
        QByteArray body;
        QByteArray headers{};  // extra header lines, each ending in "\r\n" (a redirect's Location)
    };
    LoopbackHttpServer();
    explicit LoopbackHttpServer(Answer answer);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path = QStringLiteral("/")) const;
    // "127.0.0.1:<port>", a CONNECT target.
    QString hostPort() const;
    void setAnswer(Answer answer);
    int requests() const;
    // The head of the last request received.
    QByteArray lastRequestHead() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vornak::test
