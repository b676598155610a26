#pragma once
// The HTTP client of one backend endpoint: HTTP/1.1 over TLS sockets of its own, one connection
// per request. Closing a client aborts exactly its own requests. A connect deadline (TCP + TLS +
// pin check) runs apart from the receive timeout, both on the app clock. Pinned hosts are checked
// when the TLS session is up, and the request is written only after the pin passed (see
// PinnedConnection); a refusal aborts the connection.
//
// No exchange runs unbounded: each has a cap on its answer's body and an overall deadline (the
// client's defaults unless the request sets its own), and a cancel token that aborts it.
#include "backend/HttpResponseParser.h"
#include "common/Async.h"
#include "common/Expected.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornak {

// The deadline of an exchange whose caller gives none: the whole exchange, redirects included,
// from the first connect to the last byte.
inline constexpr qint64 kDefaultDeadlineMs = 60'000;

// How a failed exchange is reported.
enum class TransportErrorKind { connectionTimeout, receiveTimeout, badCertificate, badResponse, cancel, connectionError, unknown };
QString transportErrorKindName(TransportErrorKind kind);

// Header name and value pairs, in the order they are sent.
using HeaderList = QList<std::pair<QString, QString>>;

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    HeaderList headers;  // as received (the envelope reads the server's "date")

    // The first header of that name (any case), or nothing.
    std::optional<QString> header(const QString& name) const {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
        return std::nullopt;
    }
};

// Which of an exchange's own limits ended it.
enum class HttpLimit { none, bodyCap, deadline };

struct HttpFailure {
    TransportErrorKind kind = TransportErrorKind::unknown;
    QString description;
    std::optional<HttpAnswer> answer;  // only with badResponse
    HttpLimit limit = HttpLimit::none;
};

using HttpOutcome = Expected<HttpAnswer, HttpFailure>;

struct HttpRequest {
    QByteArray method = "GET";
    QString path;  // relative to the base URL, or a full "http(s):" URL used unchanged
    HeaderList headers;
    std::optional<QByteArray> body;
    std::optional<qint64> maxBodyBytes;  // the answer's body cap; the client's when unset
    std::optional<qint64> deadlineMs;    // the whole exchange; the client's when unset
    CancelToken cancel;                  // raising it aborts the exchange (kind cancel)
    // When set, the body streams into it and the answer's body stays empty (HttpResponseParser.h).
    std::shared_ptr<HttpBodySink> bodySink;
};

struct HttpClientOptions {
    QString baseUrl;                         // as written in request URLs (an ip endpoint's host name)
    std::optional<QString> connectOverride;  // the address connected to in place of the URL's host
    QSet<QString> pins;
    QSet<QString> pinnedHosts;
    qint64 connectTimeoutMs = 8000;
    qint64 receiveTimeoutMs = 20000;
    std::function<qint64()> connectTimeoutHook;  // when set, asked for each request's connect deadline
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    qint64 deadlineMs = kDefaultDeadlineMs;
    QByteArray contentType = "application/json";  // empty: no Content-Type field
    int minAcceptedStatus = 200;
    int maxAcceptedStatus = 499;
    // Off: a redirect is the answer it is, for a caller that checks every hop itself.
    bool followRedirects = true;
    // When set, every request goes through it instead of the plain exchange.
    std::function<QCoro::Task<HttpOutcome>(HttpRequest)> envelope;
    // Sees every outcome (after the envelope) before the caller does.
    std::function<void(const HttpOutcome&)> observer;
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends a request through the client's hooks. Never throws.
    QCoro::Task<HttpOutcome> send(HttpRequest request);
    // The plain exchange, without envelope or observer (the envelope's own sender uses it).
    QCoro::Task<HttpOutcome> sendPlain(HttpRequest request);

    // Base URL text followed by the path, with doubled "/" after the scheme collapsed.
    QString requestUrl(const QString& path) const;
    const HttpClientOptions& options() const;
    // Aborts every running request (they fail with kind cancel) and refuses new ones.
    void close();
    bool isClosed() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Joins a base URL and a path the way request URLs are built.
QString joinRequestUrl(const QString& baseUrl, const QString& path);

}  // namespace vornak
