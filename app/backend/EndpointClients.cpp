#include "backend/EndpointClients.h"

#include "backend/ApiEndpointManager.h"
#include "backend/AppBuildConfig.h"
#include "backend/CertificatePinning.h"
#include "backend/SecureEnvelope.h"
#include "common/Async.h"

#include <algorithm>
#include <limits>

namespace vornak {
namespace {

constexpr qint64 kConnectMs = 8000;
constexpr qint64 kConnectViaTunnelMs = 15000;
constexpr qint64 kReceiveMs = 20000;
// A file through an endpoint (an installer) may be larger and slower than any JSON answer.
constexpr qint64 kDownloadMaxBodyBytes = 256LL * 1024 * 1024;
constexpr qint64 kDownloadDeadlineMs = 30LL * 60 * 1000;

HttpClientOptions baseOptions(const ApiEndpoint& endpoint) {
    HttpClientOptions o;
    o.baseUrl = endpoint.baseUrl();
    if (endpoint.isIpKind()) o.connectOverride = endpoint.urlHost();
    o.pins = buildPins();
    o.pinnedHosts = pinnedHostsFor(endpoint);
    return o;
}

void applyTimeouts(HttpClientOptions& o, const ApiEndpoint& endpoint, ApiEndpointManager& manager,
                   std::optional<qint64> timeoutMs) {
    if (timeoutMs) {
        o.connectTimeoutMs = *timeoutMs;
        o.receiveTimeoutMs = *timeoutMs;
        // A short-lived client (a probe, a bootstrap file) is done within its two phases, however
        // slowly the answer drips in.
        o.deadlineMs = 2 * *timeoutMs;
        return;
    }
    o.connectTimeoutMs = kConnectMs;
    o.receiveTimeoutMs = kReceiveMs;
    ApiEndpointManager* m = &manager;
    o.connectTimeoutHook = [m, endpoint]() { return m->viaTunnel(endpoint) ? kConnectViaTunnelMs : kConnectMs; };
}

}  // namespace

QSet<QString> pinnedHostsFor(const ApiEndpoint& endpoint) {
    return QSet<QString>{canonicalHost(endpoint.apiHost()), canonicalHost(appBuildConfig().apiHostName())};
}

std::shared_ptr<HttpClient> createEndpointClient(const ApiEndpoint& endpoint, ApiEndpointManager& manager,
                                                 std::optional<qint64> timeoutMs, bool trackHealth) {
    HttpClientOptions o = baseOptions(endpoint);
    applyTimeouts(o, endpoint, manager, timeoutMs);
    if (endpoint.isCdn()) {
        // The interceptor lives as long as the client: its key slot and clock skew carry over to
        // every later request of this client, and start afresh with the next one.
        auto interceptor =
            std::make_shared<SecureEnvelopeInterceptor>(createEnvelopeClient(endpoint, manager, timeoutMs));
        o.envelope = [interceptor](HttpRequest request) { return interceptor->onRequest(std::move(request)); };
    }
    if (trackHealth) {
        ApiEndpointManager* m = &manager;
        o.observer = [m, endpoint](const HttpOutcome& out) {
            if (out) {
                m->onResponse(endpoint);
            } else if (!out.error().answer) {
                detach(m->onError(endpoint, out.error()));
            }
        };
    }
    return std::make_shared<HttpClient>(std::move(o));
}

std::shared_ptr<HttpClient> createEnvelopeClient(const ApiEndpoint& endpoint, ApiEndpointManager& manager,
                                                 std::optional<qint64> timeoutMs) {
    HttpClientOptions o = baseOptions(endpoint);
    applyTimeouts(o, endpoint, manager, timeoutMs ? std::optional<qint64>(std::max<qint64>(*timeoutMs, kConnectMs)) : std::nullopt);
    o.contentType = "application/octet-stream";
    o.minAcceptedStatus = 200;
    o.maxAcceptedStatus = 200;
    return std::make_shared<HttpClient>(std::move(o));
}

std::shared_ptr<HttpClient> createDownloadClient(const ApiEndpoint& endpoint, ApiEndpointManager& manager) {
    HttpClientOptions o = baseOptions(endpoint.withoutEnvelope());
    applyTimeouts(o, endpoint, manager, std::nullopt);
    o.maxBodyBytes = kDownloadMaxBodyBytes;
    o.deadlineMs = kDownloadDeadlineMs;
    o.contentType = "application/octet-stream";
    o.minAcceptedStatus = 200;
    o.maxAcceptedStatus = 200;
    return std::make_shared<HttpClient>(std::move(o));
}

qint64 sealedBodyCap(qint64 innerCap) {
    // The inner body travels as JSON text or base64 inside the sealed reply.
    return innerCap > std::numeric_limits<qint64>::max() / 4 ? innerCap : innerCap * 2 + 64 * 1024;
}

QCoro::Task<HttpOutcome> sendSealed(HttpClient& envelopeClient, QByteArray sealed, const HttpRequest& inner) {
    HttpRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/sec");
    r.body = std::move(sealed);
    r.maxBodyBytes = sealedBodyCap(inner.maxBodyBytes.value_or(envelopeClient.options().maxBodyBytes));
    r.deadlineMs = inner.deadlineMs;
    r.cancel = inner.cancel;
    auto sending = envelopeClient.sendPlain(std::move(r));
    co_return co_await sending;
}

}  // namespace vornak
