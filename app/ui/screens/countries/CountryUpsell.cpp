/*
 * Feeds a server snapshot through the countries screen's list builder and reduces the result to
 * what the free-plan offer needs. The number of locked countries is worked out separately, from
 * the locked servers alone.
 */
#include "ui/screens/countries/CountryUpsell.h"

#include "ui/screens/countries/CountryItems.h"

#include <QSet>

namespace vornak {

FreeUpsellInput upsellInputOf(const ServerListSnapshot& snapshot, NetworkMode mode, NetworkKind kind,
                              const UiStrings& s) {
    CountryListInput in;
    in.entries = snapshot.entries;
    in.lockedServers = snapshot.lockedServers;
    in.throttledTags = snapshot.throttledTags;
    in.routeHealth = snapshot.routeHealth;
    in.networkMode = mode;
    in.networkKind = kind;
    FreeUpsellInput out;
    for (const CountryItem& item : countryListItems(in, s))
        out.countries << UpsellCountry{item.title, item.countryCode, item.lockedOnly(),
                                       item.lockedOnly() ? planLabelOfItem(item, s) : QString()};
    QSet<QString> lockedKeys;
    // Metered servers are left out, and the set counts each country once: three locked servers in
    // two countries give 2.
    for (const LockedServer& server : snapshot.lockedServers)
        if (!server.metered) lockedKeys.insert(countryKeyOfLocked(server, s));
    out.lockedCountryCount = static_cast<int>(lockedKeys.size());
    return out;
}

}  // namespace vornak
