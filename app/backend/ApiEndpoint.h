#pragma once
// One address through which the backend is reached, and the endpoint lists built from the
// build's hosts and from signed documents. Endpoints are the same endpoint when their URLs are.
#include "common/Json.h"

#include <QList>
#include <QString>
#include <optional>

namespace vornak {

struct ApiEndpoint {
    QString url;
    int priority = 100;
    QString kind = QStringLiteral("direct");
    QString host;
    QString sni;

    // `host` when set, else the URL's host, else the built-in API host.
    QString apiHost() const;
    // The URL's host; empty when the URL cannot be parsed.
    QString urlHost() const;
    bool isCdn() const { return kind == QLatin1String("cdn"); }
    bool isIpKind() const { return kind == QLatin1String("ip") && !host.isEmpty(); }
    // The URL with "/api/v1" (or its own path); an ip endpoint's URL carries its host name.
    QString baseUrl() const;
    // "kind:url", as log lines name endpoints.
    QString toString() const;
    // A cdn endpoint as a direct one; others unchanged.
    ApiEndpoint withoutEnvelope() const;

    Json toJson() const;
    static std::optional<ApiEndpoint> fromJson(const Json& value);

    bool operator==(const ApiEndpoint& o) const { return url == o.url; }
};

// The fourteen endpoints of the build, in their order.
QList<ApiEndpoint> builtInEndpoints();
// The endpoints of a document's "endpoints" member; elements that fail are skipped. Nothing when a
// present "priority" is not a number (the whole list is unreadable).
std::optional<QList<ApiEndpoint>> parseEndpointList(const Json& value);
// Given endpoints first, then the built-in ones whose origin is not among them; sorted by
// priority, equal priorities keeping that order.
QList<ApiEndpoint> mergeWithDefaultEndpoints(const QList<ApiEndpoint>& given);
// A stable sort by priority.
QList<ApiEndpoint> sortedByPriority(QList<ApiEndpoint> list);

// Ways to download a file that may lie on the API host, in the order to try them.
struct DownloadRoute {
    ApiEndpoint endpoint;
    QString url;
};
QList<DownloadRoute> updateDownloadRoutes(const QString& fileUrl, const ApiEndpoint& current);

}  // namespace vornak
