#include "backend/AppBuildConfig.h"

#include "backend/BuildSettingsData.h"
#include "common/Json.h"

#include <QUrl>
#include <optional>

namespace vornak {
namespace {

QString textOf(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return qstr(*it);
}

QStringList listOf(const Json& obj, const char* key) {
    QStringList out;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_string()) out << qstr(v);
    return out;
}

std::optional<AppBuildConfig>& installed() {
    static std::optional<AppBuildConfig> c;
    return c;
}

}  // namespace

QString AppBuildConfig::apiHostName() const {
    const QUrl u(QStringLiteral("https://") + apiHost);
    return u.isValid() && !u.host().isEmpty() ? u.host() : apiHost;
}

QString AppBuildConfig::siteDomain() const { return QUrl(siteUrl).host().toLower(); }

AppBuildConfig AppBuildConfig::fromSettingsJson(const QByteArray& text) {
    AppBuildConfig c;
    auto parsed = parseJson(text);
    if (!parsed || !parsed->is_object()) return c;
    const Json& o = *parsed;
    c.apiHost = textOf(o, "apiHost");
    c.mirrorHosts = listOf(o, "mirrorHosts");
    c.thirdDomainMirrorHosts = listOf(o, "thirdDomainMirrorHosts");
    c.cdnHost = textOf(o, "cdnHost");
    c.ownApiDomains = listOf(o, "ownApiDomains");
    if (auto it = o.find("directDnsResolvers"); it != o.end() && it->is_object()) {
        for (auto kv = it->begin(); kv != it->end(); ++kv)
            if (kv.value().is_string()) c.directDnsResolvers.insert(fromStd(kv.key()), qstr(kv.value()));
    }
    c.brandName = textOf(o, "brandName");
    c.displayName = textOf(o, "displayName");
    for (const QString& pin : listOf(o, "spkiPins"))
        if (!pin.trimmed().isEmpty()) c.spkiPins << pin.trimmed();
    c.endpointListKey = textOf(o, "endpointListKey");
    c.routingManifestKey = textOf(o, "routingManifestKey");
    if (auto it = o.find("envelopeKeys"); it != o.end() && it->is_object()) {
        for (auto kv = it->begin(); kv != it->end(); ++kv) {
            bool ok = false;
            const int slot = QString::fromStdString(kv.key()).toInt(&ok);
            if (ok && kv.value().is_string()) c.envelopeKeys.insert(slot, qstr(kv.value()));
        }
    }
    if (auto slot = json::optInt(o, "envelopeDefaultSlot"); slot && *slot) c.envelopeDefaultSlot = static_cast<int>(**slot);
    c.bootstrapDomains = listOf(o, "bootstrapDomains");
    if (auto it = o.find("dohResolvers"); it != o.end() && it->is_array()) {
        for (const Json& r : *it) {
            if (!r.is_object()) continue;
            DohResolver resolver{textOf(r, "name"), textOf(r, "address"), DohResolver::Form::json};
            if (textOf(r, "form") == QLatin1String("wire")) resolver.form = DohResolver::Form::wire;
            c.dohResolvers << resolver;
        }
    }
    c.siteUrl = textOf(o, "siteUrl");
    c.supportUrl = textOf(o, "supportUrl");
    c.accountUrl = textOf(o, "accountUrl");
    c.sessionAppLink = textOf(o, "sessionAppLink");
    if (QString probe = textOf(o, "routeProbeAddress"); !probe.isEmpty()) c.routeProbeAddress = probe;
    if (QString name = textOf(o, "dnsServerName"); !name.isEmpty()) c.dnsServerName = name;
    if (QString host = textOf(o, "googleDriveTokenHost"); !host.isEmpty()) c.googleDriveTokenHost = host;
    if (QString host = textOf(o, "googleDriveApiHost"); !host.isEmpty()) c.googleDriveApiHost = host;
    if (QString probe = textOf(o, "observatoryProbeUrl"); !probe.isEmpty()) c.observatoryProbeUrl = probe;
    if (QString load = textOf(o, "loadProbeFallbackUrl"); !load.isEmpty()) c.loadProbeFallbackUrl = load;
    if (QStringList hosts = listOf(o, "netCheckOpenHosts"); !hosts.isEmpty()) c.netCheckOpenHosts = hosts;
    if (QStringList urls = listOf(o, "connectivityCheckUrls"); !urls.isEmpty()) c.connectivityCheckUrls = urls;
    if (QStringList urls = listOf(o, "speedTestUrls"); !urls.isEmpty()) c.speedTestUrls = urls;
    if (QStringList urls = listOf(o, "generate204Urls"); !urls.isEmpty()) c.generate204Urls = urls;
    if (QStringList urls = listOf(o, "loadProbeTargets"); !urls.isEmpty()) c.loadProbeTargets = urls;
    if (QString url = textOf(o, "ipInfoUrl"); !url.isEmpty()) c.ipInfoUrl = url;
    if (QStringList urls = listOf(o, "pingUrls"); urls.size() == 2) c.pingUrls = urls;
    return c;
}

const AppBuildConfig& appBuildConfig() {
    static const AppBuildConfig embedded =
        AppBuildConfig::fromSettingsJson(QByteArray(detail::kBuildSettingsJson));
    return installed() ? *installed() : embedded;
}

void installAppBuildConfig(const AppBuildConfig& config) { installed() = config; }

void resetAppBuildConfig() { installed().reset(); }

}  // namespace vornak
