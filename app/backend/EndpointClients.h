#pragma once
// HTTP clients made for a backend endpoint: base URL, timeouts, pinning, the connect address of
// an ip endpoint, the sealed envelope for cdn endpoints (SecureEnvelope.h) and the endpoint-health
// hook.
#include "backend/ApiEndpoint.h"
#include "backend/HttpClient.h"

#include <functional>
#include <memory>
#include <optional>

namespace vornak {

class ApiEndpointManager;

// The JSON client of an endpoint. Without `timeoutMs`: connect 8 s (15 s through the tunnel,
// decided per request), receive 20 s and the default deadline and body cap (HttpClient.h); with
// it, that value for connect and receive and twice it for the whole exchange.
std::shared_ptr<HttpClient> createEndpointClient(const ApiEndpoint& endpoint, ApiEndpointManager& manager,
                                                 std::optional<qint64> timeoutMs = std::nullopt,
                                                 bool trackHealth = true);

// The raw-bytes sender that carries sealed requests of a cdn endpoint to "/sec".
std::shared_ptr<HttpClient> createEnvelopeClient(const ApiEndpoint& endpoint, ApiEndpointManager& manager,
                                                 std::optional<qint64> timeoutMs = std::nullopt);
// Posts sealed bytes with the limits and cancel token of the inner request they carry (its body
// cap widened for the envelope's own framing).
QCoro::Task<HttpOutcome> sendSealed(HttpClient& envelopeClient, QByteArray sealed, const HttpRequest& inner = {});
// The most bytes a sealed answer may hold when its inner answer may hold `innerCap`.
qint64 sealedBodyCap(qint64 innerCap);

// A client for downloading a file through an endpoint (a route of updateDownloadRoutes): the
// answer is taken as bytes, only status 200 counts, and no endpoint-health tracking. Its body cap
// (256 MiB) and deadline (30 minutes) suit an installer; a caller that knows the size gives less.
std::shared_ptr<HttpClient> createDownloadClient(const ApiEndpoint& endpoint, ApiEndpointManager& manager);

// The pinned hosts of an endpoint's clients.
QSet<QString> pinnedHostsFor(const ApiEndpoint& endpoint);

}  // namespace vornak
