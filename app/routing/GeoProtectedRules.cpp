#include "routing/GeoProtectedRules.h"

#include "routing/GeoEntryFilters.h"
#include "routing/GeoRouting.h"

#include <algorithm>

namespace vornak {

GeoDomainEntry userRuleSiteEntry(const GeoUserRule& rule) {
    return GeoDomainEntry(rule.exact ? GeoEntryType::full : GeoEntryType::domain, rule.host);
}

bool userRuleHitsProtected(const GeoUserRule& rule, const std::set<QString>& protectedHosts) {
    if (protectedHosts.empty()) return false;
    GeoDropped dropped;
    return subtractProtectedEntries({userRuleSiteEntry(rule)}, protectedHosts, dropped).isEmpty();
}

int countRulesHittingProtected(const GeoRouting& routing, const std::set<QString>& protectedHosts) {
    const std::set<QString> names = normaliseProtectedDomains(protectedHosts);
    const QList<GeoUserRule>& rules = routing.userRules();
    return int(std::count_if(rules.begin(), rules.end(),
                             [&](const GeoUserRule& rule) { return userRuleHitsProtected(rule, names); }));
}

}  // namespace vornak
