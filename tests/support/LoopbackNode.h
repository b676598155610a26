#pragma once
// A scripted proxy "node" on loopback for latency tests against the stand-in core library. The
// stand-in times a TCP connect to a configuration's proxy outbound and, when the probe URL is on
// loopback, sends "GET <url>" through that connection; this node answers such a request with a
// chosen status after a chosen delay, or never (silent). A dead node is a port nobody listens on.
#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <memory>

namespace vornak::test {

class LoopbackNode {
public:
    struct Script {
        int delayMs = 0;      // before the answer
        int status = 204;     // HTTP status of the answer
        bool silent = false;  // accept, read, never answer
        QByteArray body;      // answer body (for location requests)

        static Script answering(int status = 204, int delayMs = 0, QByteArray body = {}) {
            Script s;
            s.status = status;
            s.delayMs = delayMs;
            s.body = std::move(body);
            return s;
        }
        static Script neverAnswering() {
            Script s;
            s.silent = true;
            return s;
        }
    };
    LoopbackNode();
    explicit LoopbackNode(Script script);
    ~LoopbackNode();

    quint16 port() const;
    // Connections accepted so far.
    int connections() const;
    // A minimal Xray configuration text whose "proxy" outbound dials this node.
    QString configJson() const;
    void setScript(Script script);

    // A configuration text whose proxy outbound dials `port` on 127.0.0.1.
    static QString configJsonFor(quint16 port);
    // A loopback port that nothing listens on (dead node).
    static quint16 deadPort();

private:
    struct State;
    std::shared_ptr<State> state_;
    QTcpServer server_;
};

}  // namespace vornak::test
