#include "entry/ui/RepairSheetWiring.h"

#include "connect/NetworkContext.h"
#include "i18n/UiStrings.h"
#include "servers/ConnectionStateHooks.h"
#include "ui/screens/countries/CountryUpsell.h"
#include "ui/shell/Router.h"

#include <memory>

namespace vornak {
namespace {
std::function<void()>& paywallOpener() {
    static std::function<void()> open;
    return open;
}
}  // namespace

void setPaywallOpener(std::function<void()> open) { paywallOpener() = std::move(open); }

void openPaywall(Router& router) {
    if (paywallOpener())
        paywallOpener()();
    else
        router.push(QStringLiteral("/subscription"));
}

RepairSheetLinks repairSheetLinks(Router& router) {
    RepairSheetLinks links;
    Router* r = &router;
    links.openSupport = [r] { r->go(QStringLiteral("/more/support")); };
    links.openPlans = [r] { openPaywall(*r); };
    // The offer shows at the end of the repair; by then the list has read the stored entries.
    auto list = std::make_shared<ServerListBuilder>(ServerListBuilder::processSources());
    links.upsellInput = [list] {
        return upsellInputOf(list->snapshot(), NetworkContext::instance().mode, connectionStateHooks().networkKind(),
                             *currentStrings());
    };
    links.planNote = [] { return currentStrings()->allCountriesInPaidPlan(); };
    return links;
}

}  // namespace vornak
