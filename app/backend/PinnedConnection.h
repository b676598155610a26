#pragma once
// One backend exchange over a connection of its own. The TCP connection goes to the chosen
// address, TLS runs under the request's host name with the platform's chain check, and the pin
// rule is applied in the handler that sees the finished handshake. The request is written from
// that same handler and only after the pin passed, so a refused server never receives a request
// byte, whatever order the event loop delivers socket notices and queued events in.
#include "backend/HttpClient.h"
#include "backend/HttpResponseParser.h"
#include "common/Async.h"
#include "common/Clock.h"

#include <QMetaObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QSslSocket;

namespace vornak {

struct ConnectionTarget {
    QString address;  // where the TCP connection goes: the connect override, else the URL's host
    quint16 port = 443;
    QString host;     // the TLS server name, checked by the chain verification and the pin rule
    bool tls = true;
};

struct PinRule {
    QSet<QString> pins;
    QSet<QString> pinnedHosts;
};

using ConnectionOutcome = Expected<RawHttpAnswer, HttpFailure>;

// What bounds one exchange besides its connect and receive limits.
struct ExchangeLimits {
    qint64 deadlineMs = kDefaultDeadlineMs;  // from the connect to the answer's last byte
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    CancelToken cancel;
    std::shared_ptr<HttpBodySink> sink;  // streams the body instead of holding it
};

class PinnedConnection {
public:
    // Takes a fresh, unconnected socket (a plain-HTTP exchange uses it without TLS).
    explicit PinnedConnection(std::unique_ptr<QSslSocket> socket);
    ~PinnedConnection();
    PinnedConnection(const PinnedConnection&) = delete;
    PinnedConnection& operator=(const PinnedConnection&) = delete;

    // Connects, sends `request` (the whole request text) and reads the answer. The connect deadline
    // covers TCP, TLS and the pin check; the receive deadline restarts whenever bytes move; the
    // overall deadline and the body cap of `limits` hold whatever the peer does. Once.
    QCoro::Task<ConnectionOutcome> exchange(ConnectionTarget target, PinRule pin, QByteArray request, bool bodyless,
                                            qint64 connectMs, qint64 receiveMs, ExchangeLimits limits = {});
    // Ends a running exchange with this failure; nothing once it has ended.
    void abort(TransportErrorKind kind, QString text);

private:
    void onEncrypted();
    void writeRequest();
    void onReadable();
    void onClosed();
    void onSocketError(int error);
    void armReceive();
    void succeed();
    void fail(TransportErrorKind kind, QString text, HttpLimit limit = HttpLimit::none);
    void failParse();
    void end(ConnectionOutcome outcome);

    std::unique_ptr<QSslSocket> socket_;
    QList<QMetaObject::Connection> wiring_;
    ConnectionTarget target_;
    PinRule pin_;
    QByteArray request_;
    qint64 receiveMs_ = 0;
    std::unique_ptr<HttpResponseParser> parser_;
    QStringList tlsErrors_;
    SingleShotTimer connectTimer_;
    SingleShotTimer receiveTimer_;
    SingleShotTimer deadlineTimer_;
    CancelToken::Registration cancelStop_;
    bool sent_ = false;
    bool ended_ = false;
    std::optional<ConnectionOutcome> outcome_;
    std::shared_ptr<AsyncEvent> done_;
};

}  // namespace vornak
