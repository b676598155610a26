#include "backend/HttpClient.h"

#include "backend/CertificatePinning.h"
#include "backend/HttpResponseParser.h"
#include "backend/PinnedConnection.h"
#include "common/Clock.h"

#include <QSslSocket>
#include <QUrl>

#include <algorithm>

namespace vornak {

QString transportErrorKindName(TransportErrorKind kind) {
    switch (kind) {
        case TransportErrorKind::connectionTimeout: return QStringLiteral("connectionTimeout");
        case TransportErrorKind::receiveTimeout: return QStringLiteral("receiveTimeout");
        case TransportErrorKind::badCertificate: return QStringLiteral("badCertificate");
        case TransportErrorKind::badResponse: return QStringLiteral("badResponse");
        case TransportErrorKind::cancel: return QStringLiteral("cancel");
        case TransportErrorKind::connectionError: return QStringLiteral("connectionError");
        case TransportErrorKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

QString joinRequestUrl(const QString& baseUrl, const QString& path) {
    if (path.startsWith(QLatin1String("http:")) || path.startsWith(QLatin1String("https:"))) return path;
    QString text = baseUrl + path;
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const qsizetype from = schemeEnd < 0 ? 0 : schemeEnd + 3;
    QString rest = text.mid(from);
    while (rest.contains(QLatin1String("//"))) rest.replace(QLatin1String("//"), QLatin1String("/"));
    return text.left(from) + rest;
}

namespace {

constexpr int kMaxRedirects = 50;

HttpFailure makeFailure(TransportErrorKind kind, QString text) { return HttpFailure{kind, std::move(text), std::nullopt}; }

int defaultPort(const QUrl& url) { return url.scheme() == QLatin1String("http") ? 80 : 443; }

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && canonicalHost(a.host()) == canonicalHost(b.host()) &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::EncodeUnicode).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() > 0 && url.port() != defaultPort(url)) host += ':' + QByteArray::number(url.port());
    return host;
}

// The header fields of a request in the order they are sent; a later field of the same name
// replaces the value of the earlier one in its place.
class RequestHead {
public:
    void set(const QByteArray& name, const QByteArray& value) {
        for (auto& field : fields_) {
            if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
                field.second = value;
                return;
            }
        }
        fields_.append({name, value});
    }
    bool has(const QByteArray& name) const {
        return std::any_of(fields_.begin(), fields_.end(),
                           [&](const auto& f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
    }
    // Nothing when a name is not a token or a value would break the line (it would smuggle in
    // fields of its own).
    std::optional<QByteArray> text(const QByteArray& requestLine) const {
        QByteArray out = requestLine + "\r\n";
        for (const auto& [name, value] : fields_) {
            if (!isHttpToken(name) || value.contains('\r') || value.contains('\n') || value.contains('\0')) return std::nullopt;
            out += name + ": " + value + "\r\n";
        }
        return out + "\r\n";
    }

private:
    QList<std::pair<QByteArray, QByteArray>> fields_;
};

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

struct HttpClient::Impl {
    HttpClientOptions options;
    QList<std::shared_ptr<PinnedConnection>> live;
    bool closed = false;

    ~Impl() { abortAll(); }

    void abortAll() {
        const auto running = live;  // an abort may end an exchange at once
        for (const auto& c : running) c->abort(TransportErrorKind::cancel, QStringLiteral("client closed"));
    }

    std::optional<QByteArray> requestText(const QByteArray& method, const QUrl& url, const HeaderList& headers,
                                          const std::optional<QByteArray>& body) const;
    static QCoro::Task<HttpOutcome> exchange(std::shared_ptr<Impl> self, HttpRequest request);
};

std::optional<QByteArray> HttpClient::Impl::requestText(const QByteArray& method, const QUrl& url,
                                                        const HeaderList& headers,
                                                        const std::optional<QByteArray>& body) const {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    RequestHead head;
    head.set("Host", hostHeader(url));
    if (!options.contentType.isEmpty()) head.set("Content-Type", options.contentType);
    // Requests carry exactly the headers the caller sets (an empty value is still sent), and no
    // cookie is kept or sent.
    for (const auto& [name, value] : headers) head.set(name.toUtf8(), value.toUtf8());
    if (body || method == "POST" || method == "PUT" || method == "PATCH")
        head.set("Content-Length", QByteArray::number(body ? body->size() : 0));
    if (!head.has("Accept-Encoding")) head.set("Accept-Encoding", "gzip, deflate");
    // One request per connection: every connection is pinned afresh and nothing lingers.
    head.set("Connection", "close");
    auto text = head.text(method + ' ' + target + " HTTP/1.1");
    if (text && body) *text += *body;
    return text;
}

QCoro::Task<HttpOutcome> HttpClient::Impl::exchange(std::shared_ptr<Impl> self, HttpRequest request) {
    const QString urlText = joinRequestUrl(self->options.baseUrl, request.path);
    QUrl url(urlText, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        co_return unexpected(makeFailure(TransportErrorKind::unknown, QStringLiteral("bad request URL: ") + urlText));

    const qint64 connectMs =
        self->options.connectTimeoutHook ? self->options.connectTimeoutHook() : self->options.connectTimeoutMs;
    const qint64 deadlineMs = request.deadlineMs.value_or(self->options.deadlineMs);
    const qint64 endsAt = clock().monotonicMs() + deadlineMs;
    QByteArray method = request.method;
    std::optional<QByteArray> body = request.body;
    for (int redirects = 0;; ++redirects) {
        if (self->closed) co_return unexpected(makeFailure(TransportErrorKind::cancel, QStringLiteral("client closed")));
        if (request.cancel.isCancelled())
            co_return unexpected(makeFailure(TransportErrorKind::cancel, QStringLiteral("cancelled")));
        const qint64 left = endsAt - clock().monotonicMs();
        if (left <= 0) {
            co_return unexpected(HttpFailure{TransportErrorKind::receiveTimeout,
                                             QStringLiteral("no complete answer within ") +
                                                 QString::number(deadlineMs) + QStringLiteral(" ms"),
                                             std::nullopt, HttpLimit::deadline});
        }
        const auto text = self->requestText(method, url, request.headers, body);
        if (!text) co_return unexpected(makeFailure(TransportErrorKind::unknown, QStringLiteral("a header cannot be sent as given")));
        ConnectionTarget target;
        const bool overridden = self->options.connectOverride && !self->options.connectOverride->isEmpty();
        // Connect to the chosen address; the TLS name, the certificate checks and Host stay the host's.
        target.address = overridden ? *self->options.connectOverride : url.host();
        target.port = static_cast<quint16>(url.port(defaultPort(url)));
        target.host = url.host();
        target.tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

        auto connection = std::make_shared<PinnedConnection>(std::make_unique<QSslSocket>());
        self->live.append(connection);
        const ExchangeLimits limits{left, request.maxBodyBytes.value_or(self->options.maxBodyBytes), request.cancel,
                                    request.bodySink};
        auto running = connection->exchange(target, PinRule{self->options.pins, self->options.pinnedHosts}, *text,
                                            method == "HEAD", connectMs, self->options.receiveTimeoutMs, limits);
        ConnectionOutcome out = co_await running;
        self->live.removeOne(connection);
        if (!out) co_return unexpected(out.error());

        // A redirect is followed within the origin only: one to another origin would carry the bearer
        // token there, so the caller gets it as the answer it is.
        if (self->options.followRedirects && isRedirect(out->status) && redirects < kMaxRedirects) {
            const QByteArray location = out->header("Location");
            const QUrl next = url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
            if (!location.isEmpty() && next.isValid() && sameOrigin(url, next)) {
                if ((out->status == 303 && method != "HEAD") || ((out->status == 301 || out->status == 302) && method == "POST")) {
                    method = "GET";
                    body.reset();
                }
                url = next;
                continue;
            }
        }
        HttpAnswer answer{out->status, std::move(out->body), out->header("Content-Type"), {}};
        for (const auto& [name, value] : out->headers)
            answer.headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
        if (answer.status < self->options.minAcceptedStatus || answer.status > self->options.maxAcceptedStatus) {
            const QString text = QStringLiteral("HTTP ") + QString::number(answer.status);
            co_return unexpected(HttpFailure{TransportErrorKind::badResponse, text, std::move(answer)});
        }
        co_return answer;
    }
}

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_shared<Impl>()) { impl_->options = std::move(options); }

HttpClient::~HttpClient() { close(); }

QCoro::Task<HttpOutcome> HttpClient::send(HttpRequest request) {
    auto impl = impl_;
    auto sending = impl->options.envelope ? impl->options.envelope(std::move(request))
                                          : Impl::exchange(impl, std::move(request));
    HttpOutcome out = co_await sending;
    if (impl->options.observer) impl->options.observer(out);
    co_return out;
}

QCoro::Task<HttpOutcome> HttpClient::sendPlain(HttpRequest request) {
    auto impl = impl_;
    auto sending = Impl::exchange(impl, std::move(request));
    co_return co_await sending;
}

QString HttpClient::requestUrl(const QString& path) const { return joinRequestUrl(impl_->options.baseUrl, path); }

const HttpClientOptions& HttpClient::options() const { return impl_->options; }

void HttpClient::close() {
    if (impl_->closed) return;
    impl_->closed = true;
    impl_->abortAll();
}

bool HttpClient::isClosed() const { return impl_->closed; }

}  // namespace vornak
