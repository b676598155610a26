#include "routing/GeoRulesBuild.h"

#include "common/Crypto.h"
#include "common/Text.h"
#include "routing/GeoDatFormat.h"
#include "routing/GeoEntryFilters.h"
#include "routing/GeoErrors.h"

#include <algorithm>

namespace vornak {
namespace {

QList<GeoDomainEntry> joinDomains(const QList<GeoCategoryBody>& categories) {
    QList<GeoDomainEntry> out;
    for (const GeoCategoryBody& category : categories) out += category.domains;
    return out;
}

QList<QList<GeoCidrEntry>> cidrLists(const QList<GeoCategoryBody>& categories) {
    QList<QList<GeoCidrEntry>> out;
    for (const GeoCategoryBody& category : categories) out << category.cidrs;
    return out;
}

template <typename E>
void putIfAny(std::map<QString, QList<E>>& lists, const QString& code, const QList<E>& entries) {
    if (!entries.isEmpty()) lists[code] = entries;
}

// Writes the lists and proves they read back as written; counts each code.
template <typename E, typename Write, typename Read>
std::optional<QByteArray> writeChecked(const std::map<QString, QList<E>>& lists, Write write, Read read,
                                       std::map<QString, GeoCodeStats>& counts) {
    if (lists.empty()) return std::nullopt;
    QByteArray bytes = write(lists);
    const auto back = read(bytes);
    for (const auto& [code, list] : lists) {
        // The lists arrive sorted, which is also the order the writer puts them in.
        const QList<E>* read = back.find(code);
        if (!read || *read != list)
            throw GeoStateError(QStringLiteral("гео: файл правил ") + code + QStringLiteral(" не читается обратно"));
        if constexpr (std::is_same_v<E, GeoDomainEntry>)
            counts[code] = codeStatsOf(list);
        else
            counts[code] = codeStatsOf({}, list);
    }
    return bytes;
}

QString sortedJoined(QStringList items) {
    std::sort(items.begin(), items.end());
    return items.join(QLatin1Char(','));
}

QString namesOf(const QList<GeoCategoryBody>& categories) {
    QStringList names;
    for (const GeoCategoryBody& category : categories) names << category.name;
    return sortedJoined(names);
}

QString textsOf(const QList<GeoDomainEntry>& entries) {
    QStringList texts;
    for (const GeoDomainEntry& entry : entries) texts << entry.toText();
    return sortedJoined(texts);
}

QString setText(const std::set<QString>& names) {
    return QStringList(names.begin(), names.end()).join(QLatin1Char(','));
}

}  // namespace

QString GeoCategoryBody::toText() const {
    return QStringLiteral("GeoCategoryBody(%1, %2 доменов, %3 CIDR)").arg(name).arg(domains.size()).arg(cidrs.size());
}

GeoRuleBuild buildRulesFiles(const GeoRuleSet& set) {
    GeoRuleBuild build;
    GeoDropped& categories = build.dropped;
    GeoDropped user;

    const QList<GeoDomainEntry> userProxy = dedupDomainEntries(keepDomainLikeEntries(set.userProxy, user), user);
    const QList<GeoDomainEntry> userDirect = subtractProtectedEntries(
        dedupDomainEntries(keepDomainLikeEntries(set.userDirect, user), user), set.userProtected, user);

    // The tunnel list: a user's direct rule displaces the tunnel entries below it; the user's
    // proxy rules join it.
    QList<GeoDomainEntry> tunnel = dedupDomainEntries(joinDomains(set.proxy), categories);
    qint64 displaced = 0;
    if (!userDirect.isEmpty()) {
        const qsizetype before = tunnel.size();
        tunnel = removeCoveredEntries(tunnel, userDirect, user);
        displaced = before - tunnel.size();
    }
    if (!userProxy.isEmpty()) tunnel = dedupDomainEntries(tunnel + userProxy, categories);

    // The direct list: never a protected name, never what the tunnel list already holds.
    std::set<QString> allowance = set.singleLabels.value_or(allSingleLabelAllowance());
    allowance.insert(localSingleLabels().begin(), localSingleLabels().end());
    QList<GeoDomainEntry> direct =
        dedupDomainEntries(keepDomainLikeEntries(joinDomains(set.direct), categories), categories);
    direct = dropSingleLabelEntries(direct, allowance, categories);
    direct = subtractProtectedEntries(direct, set.protectedNames, categories);
    const GeoHostIndex tunnelIndex(tunnel);
    direct = removeCoveredEntries(direct, tunnelIndex, categories);

    // A user's direct rule inside the tunnel list has no effect there and is left out.
    GeoDropped scratch;
    const QList<GeoDomainEntry> userInEffect = removeCoveredEntries(userDirect, tunnelIndex, scratch);
    const qint64 ineffective = userDirect.size() - userInEffect.size();
    if (!userInEffect.isEmpty()) direct = dedupDomainEntries(direct + userInEffect, categories);

    // Ads are blocked whatever the other lists say, but never a protected name.
    QList<GeoDomainEntry> ads = dedupDomainEntries(keepDomainLikeEntries(joinDomains(set.ads), categories), categories);
    ads = dropSingleLabelEntries(ads, singleLabelAllowance(GeoPackId::ads), categories);
    ads = subtractProtectedEntries(ads, set.protectedNames, categories);

    const QList<GeoCidrEntry> directIp = filterDirectCidrs(cidrLists(set.directIp), categories);
    const QList<GeoCidrEntry> proxyIp = dedupCidrs(cidrLists(set.proxyIp), categories);

    std::map<QString, QList<GeoDomainEntry>> site;
    putIfAny(site, kGeoTagDirect, direct);
    putIfAny(site, kGeoTagProxy, tunnel);
    putIfAny(site, kGeoTagAds, ads);
    std::map<QString, QList<GeoCidrEntry>> ip;
    putIfAny(ip, kGeoTagDirectIp, directIp);
    putIfAny(ip, kGeoTagProxyIp, proxyIp);
    build.siteFile = writeChecked(site, writeSiteList, readSiteList, build.counts);
    build.ipFile = writeChecked(ip, writeIpList, readIpList, build.counts);

    if (!set.userDirect.isEmpty() || !set.userProxy.isEmpty())
        build.user = GeoUserRuleSummary{userInEffect.size(), userProxy.size(), displaced, user.protected_, ineffective};
    return build;
}

QString GeoRuleSet::fingerprint() const {
    QStringList lines = {
        QStringLiteral("invariants=2"),
        QStringLiteral("packs=") + sortedJoined(storedHashes),
        QStringLiteral("settings=") + settings,
        QStringLiteral("platform=") + memberName(platform),
        QStringLiteral("direct=") + namesOf(direct),
        QStringLiteral("proxy=") + namesOf(proxy),
        QStringLiteral("ads=") + namesOf(ads),
        QStringLiteral("directIp=") + namesOf(directIp),
        QStringLiteral("proxyIp=") + namesOf(proxyIp),
        QStringLiteral("protected=") + setText(normaliseProtectedDomains(protectedNames)),
    };
    if (singleLabels) lines << QStringLiteral("singleLabels=") + setText(*singleLabels);
    if (!userDirect.isEmpty() || !userProxy.isEmpty()) {
        lines << QStringLiteral("user=") + textsOf(userDirect) + QLatin1Char('|') + textsOf(userProxy);
        lines << QStringLiteral("userProtected=") + setText(normaliseProtectedDomains(userProtected));
    }
    return crypto::sha256Hex(lines.join(QLatin1Char('\n')).toUtf8());
}

std::pair<QList<GeoDomainEntry>, QList<GeoDomainEntry>> userRuleEntries(const QList<GeoUserRule>& rules,
                                                                        const std::set<QString>& protectedNames,
                                                                        bool packsOutOfEffect) {
    QList<GeoDomainEntry> direct, proxy;
    for (const GeoUserRule& rule : rules) {
        GeoDomainEntry entry(rule.exact ? GeoEntryType::full : GeoEntryType::domain, rule.host);
        (rule.direction == GeoDirection::direct ? direct : proxy) << entry;
    }
    if (!packsOutOfEffect) return {direct, proxy};

    GeoDropped scratch;
    direct = subtractProtectedEntries(direct, protectedNames, scratch);
    if (direct.isEmpty()) return {};
    // Without packs there is no tunnel list to except from: a proxy rule only matters inside a
    // direct rule.
    const GeoHostIndex directIndex(direct);
    QList<GeoDomainEntry> exceptions;
    for (const GeoDomainEntry& entry : proxy)
        if (directIndex.covers(entry)) exceptions << entry;
    return {direct, exceptions};
}

QString GeoUserRuleSummary::logText() const {
    if (direct <= 0 && proxy <= 0 && protectedSkipped <= 0 && ineffective <= 0) return {};
    QString out = QStringLiteral("гео: свои правила — напрямую %1, через туннель %2")
                      .arg(groupDigits(direct), groupDigits(proxy));
    QStringList details;
    if (displaced > 0) details << QStringLiteral("вытеснено из «в туннель» наборов ") + groupDigits(displaced);
    if (protectedSkipped > 0) details << QStringLiteral("служебных пропущено ") + groupDigits(protectedSkipped);
    if (ineffective > 0) details << QStringLiteral("не действует внутри «в туннель» ") + groupDigits(ineffective);
    if (!details.isEmpty()) out += QStringLiteral("; ") + details.join(QStringLiteral(", "));
    return out;
}

QString protectedDropLogText(const QString& what, qint64 count) {
    return QStringLiteral("гео: защищённых записей вычтено из %1: %2").arg(what, groupDigits(count));
}

QString lastLineDropLogText(qint64 singleLabels, qint64 wideRanges) {
    return QStringLiteral("гео: последний рубеж правил выбросил — одиночных меток %1, широких адресов %2")
        .arg(groupDigits(singleLabels), groupDigits(wideRanges));
}

}  // namespace vornak
