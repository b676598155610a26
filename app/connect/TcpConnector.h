#pragma once
// Opens TCP connections only to learn whether (and how) they open: the direct-path probes after a
// connect, the resolver probe before one, and the diagnostics' timed probes. Behind an interface so
// tests can script opens, refusals and silence on the fake clock.
#include <QString>

#include <qcoro/qcorotask.h>

namespace vornak {

// How a timed probe ended: "ok <ms>ms", "timeout", "reset", "fail" or "no-source".
struct TcpProbeResult {
    enum class Kind { ok, timeout, reset, fail, noSource };
    Kind kind = Kind::fail;
    qint64 elapsedMs = 0;  // ok: from the start to the open connection, app-clock time
    QString error;         // otherwise: what the socket said ("timed out" at the limit)

    QString text() const;
    bool operator==(const TcpProbeResult&) const = default;
};

// The kind of a socket failure from its message (and the system's, joined by a blank): a time-out,
// a refusal or reset, or any other failure.
TcpProbeResult::Kind tcpFailureKind(const QString& message);

class TcpConnector {
public:
    virtual ~TcpConnector() = default;
    // True when the connection opened within `limitMs` of app-clock time; it is closed at once.
    // A refusal, a lookup failure or the limit give false.
    virtual QCoro::Task<bool> open(QString host, quint16 port, qint64 limitMs) = 0;
    // A connection within `limitMs`, from `sourceAddress` when one is given (an address that is not
    // an IP address, or cannot be bound, gives no-source), closed at once. The default knows only
    // open or not.
    virtual QCoro::Task<TcpProbeResult> probe(QString host, quint16 port, qint64 limitMs, QString sourceAddress = {});
};

// The real network, through Qt sockets.
TcpConnector& systemTcpConnector();

// A connection to port 443 of the host (another port only in tests) with a 5 s connect limit.
QCoro::Task<bool> tcpProbe443(QString host, TcpConnector& connector = systemTcpConnector(), quint16 port = 443);

}  // namespace vornak
