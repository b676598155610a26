// The settings side of the transfer line: writing it from the settings and taking a read line in.
#include "common/Json.h"
#include "common/Text.h"
#include "routing/GeoEntryFilters.h"
#include "routing/GeoProtectedRules.h"
#include "routing/GeoRouting.h"
#include "routing/GeoTransfer.h"
#include "storage/Preferences.h"

namespace vornak {

QString GeoRouting::exportCode(const std::set<QString>& protectedDomains) const {
    const std::set<QString> protectedNames = normaliseProtectedDomains(protectedDomains);
    Json rules = Json::array();
    for (const GeoUserRule& rule : userRules_)
        if (!userRuleHitsProtected(rule, protectedNames)) rules.push_back(rule.toJson());

    Json dir = Json::object();
    for (const auto& [name, direction] : directions_) dir[toStd(name)] = jsonString(memberName(direction));
    Json svc = Json::array();
    for (const QString& name : services_.value_or(std::set<QString>{})) svc.push_back(jsonString(name));

    Json object = Json::object();
    object["v"] = 1;
    object["mode"] = jsonString(memberName(mode_));
    object["dir"] = std::move(dir);
    object["svc"] = std::move(svc);
    object["ads"] = adBlock_;
    object["quic"] = blockQuic_;
    if (directDns_) object["dns"] = jsonString(memberName(*directDns_));
    if (directDnsCn_) object["dnsCn"] = jsonString(memberName(*directDnsCn_));
    object["rules"] = std::move(rules);
    return QStringLiteral("vnroute1:") + QString::fromLatin1(encodeBase64Url(dumpJsonBytes(object, -1)));
}

void GeoRouting::applyImport(const RoutingShareImport& import) {
    if (import.mode) mode_ = *import.mode;
    modeIsDefault_ = false;
    if (import.directions) directions_ = *import.directions;
    if (import.services) services_ = *import.services;
    if (import.adBlock) adBlock_ = *import.adBlock;
    if (import.blockQuic) blockQuic_ = *import.blockQuic;
    if (const auto dns = geoDnsAllowOrNull(GeoDnsSide::ru, import.directDns)) directDns_ = dns;
    if (const auto dns = geoDnsAllowOrNull(GeoDnsSide::cn, import.directDnsCn)) directDnsCn_ = dns;
    if (import.rules) userRules_ = import.rules->mid(0, kGeoMaxUserRules);
    notify();

    // A value that could not be read is still the user's; only the import's own field replaces it.
    const auto mayWrite = [&](const auto& key, bool given) {
        return given || !unreadKeys_.contains(QString::fromLatin1(key.name));
    };
    if (mayWrite(prefkeys::vnGeoMode, import.mode.has_value()))
        persist(prefkeys::vnGeoMode.name, prefs().write(prefkeys::vnGeoMode, memberName(mode_)));
    if (mayWrite(prefkeys::vnGeoDirections, import.directions.has_value())) saveDirections();
    if (services_ && mayWrite(prefkeys::vnGeoServices, import.services.has_value())) saveServices();
    if (mayWrite(prefkeys::vnGeoAdBlock, import.adBlock.has_value()))
        persist(prefkeys::vnGeoAdBlock.name, prefs().write(prefkeys::vnGeoAdBlock, adBlock_));
    if (mayWrite(prefkeys::vnGeoBlockQuic, import.blockQuic.has_value()))
        persist(prefkeys::vnGeoBlockQuic.name, prefs().write(prefkeys::vnGeoBlockQuic, blockQuic_));
    if (directDns_ && mayWrite(prefkeys::vnGeoDirectDns, import.directDns.has_value()))
        persist(prefkeys::vnGeoDirectDns.name, prefs().write(prefkeys::vnGeoDirectDns, memberName(*directDns_)));
    if (directDnsCn_ && mayWrite(prefkeys::vnGeoDirectDnsCn, import.directDnsCn.has_value()))
        persist(prefkeys::vnGeoDirectDnsCn.name, prefs().write(prefkeys::vnGeoDirectDnsCn, memberName(*directDnsCn_)));
    if (mayWrite(prefkeys::vnGeoUserRules, import.rules.has_value())) saveUserRules();

    log_(QStringLiteral("гео: настройки перенесены — режим %1, своих правил %2")
             .arg(memberName(mode_))
             .arg(userRules_.size()));
}

}  // namespace vornak
