#include "routing/GeoUpkeep.h"

#include "backend/ApiEndpoint.h"
#include "backend/AppBuildConfig.h"
#include "common/Crypto.h"
#include "common/Text.h"
#include "routing/GeoCategoryLists.h"
#include "routing/GeoDatFormat.h"
#include "routing/GeoRuleListText.h"
#include "servers/ProbePolicy.h"

#include <QHostAddress>
#include <QUrl>

#include <cmath>

namespace vornak {
namespace {

QString cleanHost(const QString& text) {
    QString host = text.trimmed().toLower();
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    return host;
}

void addUnique(QStringList& list, const QString& value) {
    if (!list.contains(value)) list << value;
}

QString urlHostOf(const QString& url) { return QUrl(url).host(); }

// Also in brackets, as URLs write IPv6 hosts.
bool isIpHost(const QString& text) {
    QString host = text;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    return isIpAddressText(host);
}

}  // namespace

void addUrlHost(const QString& url, QStringList& target) {
    if (url.trimmed().isEmpty()) return;
    // Size templates ("{bytes}") are not URL characters; any size names the same host.
    const QUrl parsed(QString(url.trimmed()).replace(QLatin1String("{bytes}"), QLatin1String("1")), QUrl::StrictMode);
    if (!parsed.isValid()) return;
    const QString host = parsed.host().toLower();
    if (host.isEmpty() || isIpHost(host)) return;
    addUnique(target, host);
}

QStringList speedTestHosts(const QStringList& speedUrls) {
    QStringList hosts;
    for (const QString& url : speedUrls) addUrlHost(url, hosts);
    return hosts;
}

QStringList connectivityCheckHosts(const QStringList& checkUrls, const QStringList& speedUrls) {
    QStringList hosts;
    for (const QString& url : checkUrls) addUrlHost(url, hosts);
    for (const QString& host : speedTestHosts(speedUrls)) addUnique(hosts, host);
    return hosts;
}

GeoUplinkHosts uplinkHostLists(const QString& mainDomain, const QList<ApiEndpoint>& endpoints,
                               const QStringList& checkUrls, const QStringList& speedUrls,
                               const std::optional<QString>& loadUrl) {
    GeoUplinkHosts out;
    const auto add = [&out](const QString& candidate) {
        QString host = cleanHost(candidate);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
        if (host.isEmpty()) return;
        if (isIpHost(host))
            addUnique(out.addresses, host);
        else
            addUnique(out.hostRules, QStringLiteral("full:") + host);
    };
    add(mainDomain);
    for (const ApiEndpoint& endpoint : endpoints) {
        const QString urlHost = urlHostOf(endpoint.url);
        if (!endpoint.sni.isEmpty())
            add(endpoint.sni);
        else
            add(urlHost.isEmpty() ? mainDomain : urlHost);
        add(urlHost);
    }
    for (const QString& host : connectivityCheckHosts(checkUrls, speedUrls)) add(host);
    if (loadUrl) add(urlHostOf(QString(*loadUrl).replace(QLatin1String("{bytes}"), QLatin1String("1"))));
    return out;
}

GeoUplinkHosts uplinkHostLists(const QList<ApiEndpoint>& endpoints) {
    try {
        const AppBuildConfig& settings = appBuildConfig();
        return uplinkHostLists(settings.apiHostName(), endpoints, settings.connectivityCheckUrls,
                               settings.speedTestUrls, ProbePolicy::current().loadUrl);
    } catch (const std::exception&) {
        return {};
    }
}

QSet<QString> normaliseUplinkDomains(const QStringList& texts) {
    QSet<QString> out;
    for (const QString& text : texts) {
        QString host = text.trimmed().toLower();
        if (host.startsWith(QLatin1String("full:"))) host = host.mid(5);
        if (host.startsWith(QLatin1String("domain:"))) host = host.mid(7);
        while (host.endsWith(QLatin1Char('.'))) host.chop(1);
        if (host.isEmpty() || isIpHost(host)) continue;
        out.insert(host);
    }
    return out;
}

bool anchorsPresent(const GeoCategory& category, const QList<GeoDomainEntry>& domains,
                    const QList<GeoCidrEntry>& ranges) {
    if (category.minAnchors <= 0 || category.anchors.isEmpty()) return true;
    int found = 0;
    if (category.kind == GeoKind::ip) {
        for (const QString& anchor : category.anchors) {
            const auto range = parseCidrEntry(anchor.trimmed());
            if (!range) continue;
            for (const GeoCidrEntry& entry : ranges)
                if (entry.contains(*range)) {
                    ++found;
                    break;
                }
        }
    } else {
        const GeoHostIndex index(domains);
        for (const QString& anchor : category.anchors)
            if (index.covers(GeoEntryType::full, anchor.toLower())) ++found;
    }
    return found >= category.minAnchors;
}

std::optional<QString> checkPackFile(const QByteArray& bytes, const QString& expectedSha256, const QString& kind,
                                     const QList<GeoCategory>& categories) {
    if (!crypto::sha256Matches(bytes, expectedSha256)) return QStringLiteral("sha256");
    const auto stats = readCodeStats(bytes, false);
    if (!stats || stats->empty()) return QStringLiteral("parse");
    try {
        if (isIpFileKind(kind) || kind == QLatin1String("vendor-geoip")) {
            const GeoIpList list = readIpList(bytes);
            for (const GeoCategory& category : categories) {
                if (category.kind != GeoKind::ip) continue;
                const QString code = category.codeOrName();
                for (const auto& [listCode, ranges] : list.entries)
                    if (listCode.toUpper() == code && !anchorsPresent(category, {}, ranges))
                        return QStringLiteral("anchors");
            }
        } else {
            const GeoSiteList list = readSiteList(bytes);
            for (const GeoCategory& category : categories) {
                if (category.kind != GeoKind::site) continue;
                const QString code = category.codeOrName();
                for (const auto& [listCode, domains] : list.entries)
                    if (listCode.toUpper() == code && !anchorsPresent(category, domains, {}))
                        return QStringLiteral("anchors");
            }
        }
    } catch (const std::exception&) {
        return QStringLiteral("parse");
    }
    return std::nullopt;
}

void mergeCodeStats(std::map<QString, GeoCodeStats>& target, const std::map<QString, GeoCodeStats>& added) {
    for (const auto& [key, stats] : added) target[key] += stats;
}

QString geoReasonText(const QString& key) {
    static const std::map<QString, QString> texts = {
        {QStringLiteral("anchors"), QStringLiteral("якоря не найдены")},
        {QStringLiteral("singleLabel"), QStringLiteral("одиночная метка вне списка")},
        {QStringLiteral("parse"), QStringLiteral("не разбирается")},
        {QStringLiteral("bounds"), QStringLiteral("число записей вне границ")},
        {QStringLiteral("suspicious"), QStringLiteral("список вырос подозрительно")},
        {QStringLiteral("shrunk"), QStringLiteral("список подозрительно сократился")},
        {QStringLiteral("vendorCode"), QStringLiteral("нет кода в вендорском файле")},
        {QStringLiteral("missing"), QStringLiteral("нет данных")},
        {QStringLiteral("nonAscii"), QStringLiteral("не-ASCII запись")},
        {QStringLiteral("extra"), QStringLiteral("дополнения манифеста не разбираются")},
        {QStringLiteral("noSource"), QStringLiteral("ни одного источника")},
        {QStringLiteral("cidrWide"), QStringLiteral("адреса шире допустимого")},
        {QStringLiteral("noNetwork"), QStringLiteral("нет сети")},
        {QStringLiteral("sourceDown"), QStringLiteral("источник недоступен")},
        {QStringLiteral("tooBig"), QStringLiteral("слишком большой")},
        {QStringLiteral("corrupt"), QStringLiteral("повреждён")},
        {QStringLiteral("buildFailed"), QStringLiteral("сборка не удалась")},
        {QStringLiteral("cancelled"), QStringLiteral("отменено")},
        {QStringLiteral("sha256"), QStringLiteral("сумма не совпала")},
        {QStringLiteral("codes"), QStringLiteral("нужных кодов нет")},
        {QStringLiteral("asset"), QStringLiteral("ассета в сборке нет")},
    };
    const auto it = texts.find(key);
    return it == texts.end() ? key : it->second;
}

QString kilobytesText(qint64 bytes) {
    return groupDigits(std::llround(static_cast<double>(bytes) / 1024.0)) + QStringLiteral(" КБ");
}

QString builtinPackLogText(const QString& source, qsizetype categories, const QString& size, const QString& version) {
    return QStringLiteral("гео: набор ru — встроенный (%1, категорий %2, %3, версия %4)")
        .arg(source)
        .arg(categories)
        .arg(size, version);
}

QString builtinPackFailedLogText(const QString& reasonText, const QString& detail) {
    return QStringLiteral("гео: встроенный набор ru не поставлен — %1 (%2)").arg(reasonText, detail);
}

QString stalePackLogText(const QString& pack, bool byAge) {
    return QStringLiteral("гео: набор ") + pack + QStringLiteral(" устарел — ") +
           (byAge ? QStringLiteral("собран из публичных источников больше 30 дней назад")
                  : QStringLiteral("у панели новая версия"));
}

}  // namespace vornak
