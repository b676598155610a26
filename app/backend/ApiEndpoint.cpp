#include "backend/ApiEndpoint.h"

#include "backend/AppBuildConfig.h"

#include <QSet>
#include <QUrl>
#include <algorithm>

namespace vornak {
namespace {

QUrl parsed(const QString& text) { return QUrl(text, QUrl::StrictMode); }

ApiEndpoint makeEndpoint(const QString& host, int priority, const QString& kind, const QString& hostField = {}) {
    ApiEndpoint e;
    e.url = QStringLiteral("https://") + host;
    e.priority = priority;
    e.kind = kind;
    e.host = hostField;
    e.sni = hostField;
    return e;
}

// Scheme, lower-case host and port (443 when not written): the origin that merging compares.
QString originKey(const QString& url) {
    const QUrl u = parsed(url);
    if (!u.isValid() || u.host().isEmpty()) return url;
    return u.scheme() + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':') + QString::number(u.port(443));
}

QString memberText(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return qstr(*it);
    return fromStd(dumpJson(*it, -1));
}

}  // namespace

QString ApiEndpoint::apiHost() const {
    if (!host.isEmpty()) return host;
    const QString h = urlHost();
    return h.isEmpty() ? appBuildConfig().apiHostName() : h;
}

QString ApiEndpoint::urlHost() const {
    const QUrl u = parsed(url);
    return u.isValid() ? u.host() : QString();
}

QString ApiEndpoint::baseUrl() const {
    QUrl u = parsed(url);
    if (!u.isValid() || u.host().isEmpty()) return appBuildConfig().apiBaseUrl();
    if (u.path().isEmpty() || u.path() == QLatin1String("/")) u.setPath(QStringLiteral("/api/v1"));
    if (isIpKind()) u.setHost(host);
    return u.toString();
}

QString ApiEndpoint::toString() const { return kind + QLatin1Char(':') + url; }

ApiEndpoint ApiEndpoint::withoutEnvelope() const {
    if (!isCdn()) return *this;
    ApiEndpoint copy = *this;
    copy.kind = QStringLiteral("direct");
    return copy;
}

Json ApiEndpoint::toJson() const {
    Json j = Json::object();
    j["url"] = toStd(url);
    j["priority"] = priority;
    j["kind"] = toStd(kind);
    if (!host.isEmpty()) j["host"] = toStd(host);
    if (!sni.isEmpty()) j["sni"] = toStd(sni);
    return j;
}

std::optional<ApiEndpoint> ApiEndpoint::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    ApiEndpoint e;
    e.url = memberText(value, "url").trimmed();
    const QUrl u = parsed(e.url);
    if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty()) return std::nullopt;
    if (auto it = value.find("priority"); it != value.end() && !it->is_null()) {
        if (!it->is_number()) return std::nullopt;
        e.priority = it->is_number_float() ? static_cast<int>(it->get<double>()) : static_cast<int>(it->get<qint64>());
    }
    if (value.contains("kind") && !value["kind"].is_null()) e.kind = memberText(value, "kind");
    e.host = memberText(value, "host");
    e.sni = memberText(value, "sni");
    return e;
}

QList<ApiEndpoint> builtInEndpoints() {
    const AppBuildConfig& c = appBuildConfig();
    QList<ApiEndpoint> list;
    list << makeEndpoint(c.apiHost, 10, QStringLiteral("direct"));
    for (qsizetype i = 0; i < c.mirrorHosts.size(); ++i)
        list << makeEndpoint(c.mirrorHosts[i], 20 + static_cast<int>(i), QStringLiteral("mirror"));
    for (qsizetype i = 0; i < c.thirdDomainMirrorHosts.size(); ++i)
        list << makeEndpoint(c.thirdDomainMirrorHosts[i], 30 + static_cast<int>(i), QStringLiteral("mirror"));
    if (!c.cdnHost.isEmpty()) list << makeEndpoint(c.cdnHost, 50, QStringLiteral("cdn"), c.cdnHost);
    return list;
}

std::optional<QList<ApiEndpoint>> parseEndpointList(const Json& value) {
    QList<ApiEndpoint> out;
    if (!value.is_array()) return out;
    for (const Json& element : value) {
        if (element.is_object()) {
            auto p = element.find("priority");
            if (p != element.end() && !p->is_null() && !p->is_number()) return std::nullopt;
        }
        if (auto e = ApiEndpoint::fromJson(element)) out << *e;
    }
    return out;
}

QList<ApiEndpoint> sortedByPriority(QList<ApiEndpoint> list) {
    std::stable_sort(list.begin(), list.end(), [](const ApiEndpoint& a, const ApiEndpoint& b) { return a.priority < b.priority; });
    return list;
}

QList<ApiEndpoint> mergeWithDefaultEndpoints(const QList<ApiEndpoint>& given) {
    QSet<QString> keys;
    for (const auto& e : given) keys.insert(originKey(e.url));
    QList<ApiEndpoint> out = given;
    for (const auto& e : builtInEndpoints())
        if (!keys.contains(originKey(e.url))) out << e;
    return sortedByPriority(out);
}

QList<DownloadRoute> updateDownloadRoutes(const QString& fileUrl, const ApiEndpoint& current) {
    QList<DownloadRoute> routes;
    const QUrl file = parsed(fileUrl);
    ApiEndpoint origin;
    origin.url = file.scheme() + QStringLiteral("://") + file.authority();
    origin.priority = 0;
    routes << DownloadRoute{origin, fileUrl};
    const QString apiHost = appBuildConfig().apiHostName();
    if (file.host() != apiHost || current.urlHost() == apiHost) return routes;
    if (current.isIpKind() && current.apiHost() == file.host()) {
        routes << DownloadRoute{current, fileUrl};
    } else if (current.kind == QLatin1String("mirror") && !current.urlHost().isEmpty()) {
        QUrl onMirror = file;
        onMirror.setHost(current.urlHost());
        routes << DownloadRoute{current, onMirror.toString()};
    }
    return routes;
}

}  // namespace vornak
