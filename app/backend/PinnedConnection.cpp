#include "backend/PinnedConnection.h"

#include "backend/CertificatePinning.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

namespace vornak {

PinnedConnection::PinnedConnection(std::unique_ptr<QSslSocket> socket)
    : socket_(std::move(socket)), done_(std::make_shared<AsyncEvent>()) {}

PinnedConnection::~PinnedConnection() {
    for (const auto& c : wiring_) QObject::disconnect(c);
    if (socket_) {
        socket_->abort();
        socket_.release()->deleteLater();
    }
}

QCoro::Task<ConnectionOutcome> PinnedConnection::exchange(ConnectionTarget target, PinRule pin, QByteArray request,
                                                          bool bodyless, qint64 connectMs, qint64 receiveMs,
                                                          ExchangeLimits limits) {
    target_ = std::move(target);
    pin_ = std::move(pin);
    request_ = std::move(request);
    receiveMs_ = receiveMs;
    parser_ = std::make_unique<HttpResponseParser>(bodyless, limits.maxBodyBytes);
    if (limits.sink) parser_->setBodySink(limits.sink);
    auto done = done_;
    cancelStop_ = limits.cancel.onCancel([this] { fail(TransportErrorKind::cancel, QStringLiteral("cancelled")); });
    if (ended_) {
        co_await done->wait();
        co_return std::move(*outcome_);
    }

    QSslSocket* s = socket_.get();
    // Backend connections are always direct: no system or environment proxy.
    s->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // A streamed body is taken as fast as it is kept: the socket holds no more than a bounded
    // amount ahead of the reader, so memory stays flat however large the body.
    if (limits.sink) s->setReadBufferSize(1024 * 1024);
    if (target_.tls) {
        wiring_ << QObject::connect(s, &QSslSocket::encrypted, s, [this] { onEncrypted(); });
    } else {
        wiring_ << QObject::connect(s, &QAbstractSocket::connected, s, [this] { writeRequest(); });
    }
    wiring_ << QObject::connect(s, &QSslSocket::sslErrors, s, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors) tlsErrors_ << e.errorString();
    });
    wiring_ << QObject::connect(s, &QIODevice::readyRead, s, [this] { onReadable(); });
    wiring_ << QObject::connect(s, &QIODevice::bytesWritten, s, [this](qint64) {
        if (receiveTimer_.isActive()) armReceive();
    });
    wiring_ << QObject::connect(s, &QAbstractSocket::disconnected, s, [this] { onClosed(); });
    wiring_ << QObject::connect(s, &QAbstractSocket::errorOccurred, s,
                                [this](QAbstractSocket::SocketError e) { onSocketError(e); });

    connectTimer_.start(connectMs, [this, connectMs] {
        fail(TransportErrorKind::connectionTimeout,
             QStringLiteral("no connection within ") + QString::number(connectMs) + QStringLiteral(" ms"));
    });
    // Each arriving byte restarts the receive limit; this one holds however slowly they come.
    deadlineTimer_.start(limits.deadlineMs, [this, deadlineMs = limits.deadlineMs] {
        fail(sent_ ? TransportErrorKind::receiveTimeout : TransportErrorKind::connectionTimeout,
             QStringLiteral("no complete answer within ") + QString::number(deadlineMs) + QStringLiteral(" ms"),
             HttpLimit::deadline);
    });
    if (target_.tls) {
        QSslConfiguration config = s->sslConfiguration();
        config.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
        s->setSslConfiguration(config);
        s->connectToHostEncrypted(target_.address, target_.port, target_.host);
    } else {
        s->connectToHost(target_.address, target_.port);
    }

    co_await done->wait();
    co_return std::move(*outcome_);
}

void PinnedConnection::abort(TransportErrorKind kind, QString text) { fail(kind, std::move(text)); }

void PinnedConnection::onEncrypted() {
    const QSslCertificate certificate = socket_->peerCertificate();
    std::optional<QByteArray> der;
    if (!certificate.isNull()) der = certificate.toDer();
    if (!pinAccepts(der, target_.host, pin_.pins, pin_.pinnedHosts))
        return fail(TransportErrorKind::badCertificate, pinMismatchMessage(target_.host));
    writeRequest();
}

void PinnedConnection::writeRequest() {
    sent_ = true;
    connectTimer_.stop();
    socket_->write(request_);
    armReceive();
}

void PinnedConnection::armReceive() {
    receiveTimer_.start(receiveMs_, [this] {
        fail(TransportErrorKind::receiveTimeout,
             QStringLiteral("no answer within ") + QString::number(receiveMs_) + QStringLiteral(" ms"));
    });
}

void PinnedConnection::onReadable() {
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty()) return;
    armReceive();
    switch (parser_->feed(bytes)) {
        case HttpResponseParser::State::complete: return succeed();
        case HttpResponseParser::State::failed: return failParse();
        case HttpResponseParser::State::reading: return;
    }
}

void PinnedConnection::onClosed() {
    if (ended_) return;
    if (socket_->bytesAvailable() > 0) {
        onReadable();
        if (ended_) return;
    }
    // Before the request left, the peer ended the connection attempt; afterwards it is a failure of
    // the exchange, not of connecting.
    if (!sent_) {
        return fail(TransportErrorKind::connectionError,
                    tlsErrors_.isEmpty() ? QStringLiteral("connection closed by the server") : tlsErrors_.join(QStringLiteral("; ")));
    }
    if (parser_->finish() == HttpResponseParser::State::complete) return succeed();
    failParse();
}

void PinnedConnection::onSocketError(int error) {
    if (ended_) return;
    switch (static_cast<QAbstractSocket::SocketError>(error)) {
        case QAbstractSocket::RemoteHostClosedError: return onClosed();
        case QAbstractSocket::SslHandshakeFailedError:
            return fail(TransportErrorKind::badCertificate,
                        tlsErrors_.isEmpty() ? socket_->errorString() : tlsErrors_.join(QStringLiteral("; ")));
        case QAbstractSocket::SocketTimeoutError: return fail(TransportErrorKind::connectionTimeout, socket_->errorString());
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::SocketAccessError:
        case QAbstractSocket::SocketResourceError:
        case QAbstractSocket::TemporaryError:
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return fail(sent_ ? TransportErrorKind::unknown : TransportErrorKind::connectionError, socket_->errorString());
        default: return fail(TransportErrorKind::unknown, socket_->errorString());
    }
}

void PinnedConnection::succeed() { end(parser_->answer()); }

void PinnedConnection::fail(TransportErrorKind kind, QString text, HttpLimit limit) {
    end(unexpected(HttpFailure{kind, std::move(text), std::nullopt, limit}));
}

void PinnedConnection::failParse() {
    fail(TransportErrorKind::unknown, parser_->error(), parser_->bodyTooLarge() ? HttpLimit::bodyCap : HttpLimit::none);
}

void PinnedConnection::end(ConnectionOutcome outcome) {
    if (ended_) return;
    ended_ = true;
    connectTimer_.stop();
    receiveTimer_.stop();
    deadlineTimer_.stop();
    cancelStop_.reset();
    for (const auto& c : wiring_) QObject::disconnect(c);
    wiring_.clear();
    outcome_ = std::move(outcome);
    parser_.reset();  // a cut-off body is not held until the caller resumes
    // This may run inside one of the socket's own signals: closing it and resuming the caller (who
    // may drop this object) wait for the event loop.
    if (socket_) QMetaObject::invokeMethod(socket_.get(), &QAbstractSocket::abort, Qt::QueuedConnection);
    auto done = done_;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done->set(); }, Qt::QueuedConnection);
}

}  // namespace vornak
