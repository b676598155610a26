#pragma once
// The test of a user's rule against the service's own hosts: a direct rule that would capture one
// of them is left out when the routing is built and when the settings are shared, and the routing
// page marks it. One test for all three, so the page, the shared line and its toast cannot disagree.
#include "routing/GeoRuleEntries.h"
#include "routing/GeoUserRules.h"

#include <QString>

#include <set>

namespace vornak {

class GeoRouting;

// The rule as a list entry: the host only when exact, else the host and its subdomains.
GeoDomainEntry userRuleSiteEntry(const GeoUserRule& rule);
// Whether the rule's entry would capture a protected host: a host equal to one or under one, and
// for a non-exact rule also a dotted parent of one. Never with an empty set.
bool userRuleHitsProtected(const GeoUserRule& rule, const std::set<QString>& protectedHosts);
// How many of the user's rules hit the protected hosts.
int countRulesHittingProtected(const GeoRouting& routing, const std::set<QString>& protectedHosts);

}  // namespace vornak
