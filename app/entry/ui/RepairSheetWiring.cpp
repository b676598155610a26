#include "entry/ui/RepairSheetWiring.h"

#include "servers/LockedServers.h"
#include "ui/shell/Router.h"

#include <QHash>

namespace vornak {
namespace {
std::function<void()>& paywallOpener() {
    static std::function<void()> open;
    return open;
}
}  // namespace

void setPaywallOpener(std::function<void()> open) { paywallOpener() = std::move(open); }

FreeUpsellInput lockedServerCountries() {
    FreeUpsellInput input;
    QHash<QString, qsizetype> at;
    for (const LockedServer& s : LockedServers::instance().current()) {
        if (s.metered) continue;
        const QString code = s.flag.trimmed().toLower();
        const QString key = !code.isEmpty() ? QStringLiteral("iso:") + code : s.country.trimmed();
        if (at.contains(key)) continue;
        at.insert(key, input.countries.size());
        const QString plan = s.plan.trimmed().toUpper();
        input.countries << UpsellCountry{s.country.trimmed(), code.isEmpty() ? std::nullopt : std::optional(code), true,
                                         plan.isEmpty() ? QStringLiteral("PRO") : plan};
    }
    input.lockedCountryCount = static_cast<int>(input.countries.size());
    return input;
}

RepairSheetLinks repairSheetLinks(Router& router) {
    RepairSheetLinks links;
    Router* r = &router;
    links.openSupport = [r] { r->go(QStringLiteral("/more/support")); };
    links.openPlans = [r] {
        if (paywallOpener())
            paywallOpener()();
        else
            r->push(QStringLiteral("/subscription"));
    };
    links.upsellInput = lockedServerCountries;
    return links;
}

}  // namespace vornak
