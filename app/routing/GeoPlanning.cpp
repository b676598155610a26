#include "routing/GeoPlanning.h"

#include "backend/AppBuildConfig.h"
#include "routing/GeoEntryFilters.h"
#include "routing/GeoPlanBudget.h"
#include "routing/GeoRouting.h"
#include "routing/GeoRuleListText.h"

#include <QUrl>

namespace vornak {

namespace {

QList<GeoCategoryBody> bodiesOf(const QList<GeoCategoryBuild>& builds) {
    QList<GeoCategoryBody> out;
    for (const GeoCategoryBuild& b : builds) out << b.body;
    return out;
}

GeoPlanResult off(GeoMode mode, GeoProfile profile, const QString& reason) {
    GeoPlanResult r;
    r.mode = mode;
    r.profile = profile;
    r.offReason = reason;
    return r;
}

}  // namespace

std::set<QString> ownServiceHosts() {
    std::set<QString> hosts;
    const AppBuildConfig& config = appBuildConfig();
    for (const QString& url : {config.siteUrl, config.supportUrl, config.accountUrl}) {
        const QString host = QUrl(url).host().toLower();
        if (!url.isEmpty() && !host.isEmpty()) hosts.insert(host);
    }
    const QString api = QUrl(QStringLiteral("https://") + config.apiHost).host().toLower();
    if (!api.isEmpty()) hosts.insert(api);
    return hosts;
}

GeoPlanResult planGeoRules(const GeoPlanRequest& q) {
    const GeoRouting& settings = q.settings;
    const GeoMode mode = settings.mode();
    const std::optional<GeoPauseReason> pause = settings.pauseReason();
    if (pause && *pause != GeoPauseReason::whitelistNetwork)
        return off(mode, q.profile, QStringLiteral("paused:") + memberName(*pause));
    const bool whitelist = q.profile == GeoProfile::whitelist || pause == GeoPauseReason::whitelistNetwork;

    GeoPlanSets sets;
    GeoListCollector collector(q.catalog, settings, q.reader, sets);
    std::optional<QString> reason;
    std::optional<GeoPauseReason> pauseToSet;
    const std::optional<GeoPackId> pack = geoPackOf(mode);
    const auto packState = [&]() -> const GeoPackState* {
        if (!pack) return nullptr;
        const auto it = q.reader.packs().find(*pack);
        return it == q.reader.packs().end() ? nullptr : &it->second;
    };
    const bool servicesChosen = settings.services() && !settings.services()->empty();

    if (mode == GeoMode::all) {
        reason = QStringLiteral("mode-all");
    } else if (whitelist && mode != GeoMode::ruDirect) {
        reason = QStringLiteral("whitelist-pause");
        if (!pause) pauseToSet = GeoPauseReason::whitelistNetwork;
    } else if (const GeoPackState* state = packState(); !state || state->files.empty()) {
        reason = QStringLiteral("no-pack");
    } else if (whitelist) {
        collector.collectWhitelists();
        if (sets.siteDirect.isEmpty() && sets.ipCandidates.empty()) reason = QStringLiteral("no-pack");
    } else if (mode == GeoMode::servicesOnly) {
        collector.collectServiceLists();
    } else if (mode == GeoMode::ruBlockedOnly) {
        collector.collectBlockedLists();
        if (sets.siteProxy.isEmpty()) reason = QStringLiteral("no-pack");
    } else {
        collector.collectCountryLists(*pack);
    }
    if (settings.adBlock()) collector.collectAds();

    QStringList uplinkHosts;
    for (const QString& rule : q.uplink.hostRules) uplinkHosts << stripHostPrefix(rule);
    std::set<QString> index = normaliseProtectedDomains(uplinkHosts);
    for (const QString& host : normaliseProtectedDomains(q.protectedHosts)) index.insert(host);

    const bool packApplies = !reason.has_value();
    if (!whitelist) {
        auto [direct, proxy] = userRuleEntries(settings.userRules(), index, !packApplies);
        sets.userDirect = std::move(direct);
        sets.userProxy = std::move(proxy);
    }

    const bool catchAll = packApplies && (mode == GeoMode::servicesOnly || mode == GeoMode::ruBlockedOnly);
    if (sets.isEmpty() && !(packApplies && mode == GeoMode::servicesOnly)) {
        GeoPlanResult r = off(mode, q.profile, reason.value_or(QStringLiteral("no-pack")));
        r.pauseToSet = pauseToSet;
        return r;
    }

    QStringList huge(sets.hugeCategories.begin(), sets.hugeCategories.end());
    GeoBudgetVerdict verdict = q.budget.fit(geoBudgetStats(sets), huge);
    if (!verdict.fits) {
        GeoPlanResult r = off(mode, q.profile, QStringLiteral("budget"));
        r.verdict = verdict;
        r.pauseToSet = pauseToSet;
        return r;
    }
    applyGeoVerdict(sets, verdict);
    verdict = q.budget.recount(verdict, geoTagStats(sets));

    QStringList ruleProtected = uplinkHosts;
    for (const QString& host : q.protectedHosts) ruleProtected << host;
    ruleProtected << serviceAnchors();

    GeoRuleSet ruleSet;
    ruleSet.direct = bodiesOf(sets.siteDirect);
    ruleSet.proxy = bodiesOf(sets.siteProxy);
    ruleSet.ads = bodiesOf(sets.ads);
    ruleSet.directIp = bodiesOf(sets.ipDirect);
    ruleSet.proxyIp = bodiesOf(sets.ipProxy);
    ruleSet.protectedNames = normaliseProtectedDomains(ruleProtected);
    ruleSet.platform = GeoPlatform::windows;
    ruleSet.settings = settings.rulesKey() + QStringLiteral(";profile=") + memberName(q.profile);
    ruleSet.storedHashes = geoStoredFileHashes(sets);
    ruleSet.userDirect = sets.userDirect;
    ruleSet.userProxy = sets.userProxy;
    if (geoHasUserEntries(sets)) ruleSet.userProtected = index;
    if (pack) {
        std::set<QString> allowance = singleLabelAllowance(*pack);
        if (const GeoPackState* state = packState())
            allowance.insert(state->topLevelLabels.begin(), state->topLevelLabels.end());
        ruleSet.singleLabels = std::move(allowance);
    }

    GeoConfigInput input;
    input.catchAllDirect = catchAll;
    input.directDnsAsFallback = catchAll;
    input.ipOnDemand = !sets.ipDirect.isEmpty();
    input.blockQuicForProxy =
        settings.blockQuic() && packApplies && (!sets.siteProxy.isEmpty() || !sets.userProxy.isEmpty());
    input.tunnelDomains = q.uplink.hostRules;
    input.tunnelIps = q.uplink.addresses;
    input.directDnsUrl = settings.directDnsUrl(mode, q.catalog);

    GeoPlanResult r;
    r.mode = mode;
    r.profile = q.profile;
    r.ruleSet = std::move(ruleSet);
    r.input = std::move(input);
    r.estimatedBytes = verdict.residentEstimate;
    r.notEffectiveReason = reason;
    r.verdict = verdict;
    r.fakeDnsOff = !q.fakeDnsEnabled;
    r.pauseToSet = pauseToSet;
    r.servicesChosen = servicesChosen;
    r.directDnsForDirectNames = packApplies && (mode == GeoMode::ruDirect || mode == GeoMode::cnDirect)
                                    ? true
                                    : !catchAll && !sets.userDirect.isEmpty();
    return r;
}

}  // namespace vornak
