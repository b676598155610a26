/*
 * Connects the plan screens' table of functions to the process's singletons. The getters look up
 * the current value on each call, while the watchers pass on only the fact of a change, so a
 * listener has to read the new state through a getter. The table is built on the first instance()
 * call and handed out by mutable reference; a replaced member therefore serves later calls, but
 * subscriptions already made stay with their old source.
 */
#include "ui/screens/plan/PlanServices.h"

#include "backend/SessionSync.h"
#include "backend/Storefront.h"
#include "common/Async.h"
#include "connect/TopUpController.h"
#include "ui/shell/Router.h"
#include "ui/shell/UrlLauncher.h"

namespace vornak {
namespace {

// Hides the value's type so that all watchers share one signature. The observable is captured by
// reference and must outlive the returned function, as well as any call made through it.
template <typename T>
std::function<Subscription(std::function<void()>)> watching(ObservableValue<T>& value) {
    return [&value](std::function<void()> listener) {
        return value.subscribe([fn = std::move(listener)](const T&) { fn(); });
    };
}

}  // namespace

bool meteredTopUpOfferedNow() {
    SessionSync& sync = SessionSync::instance();
    const std::optional<SessionData> session = sync.currentData();
    // A tab state not yet known counts as hidden. The session is tested before it is dereferenced,
    // and an offer without packages counts as no offer.
    return sync.showMeteredTab().value_or(false) && session && session->meteredTopup &&
           !session->meteredTopup->packages.isEmpty();
}

PlanServices PlanServices::process() {
    PlanServices s;
    s.session = [] { return SessionSync::instance().currentData(); };
    s.lockedServers = [] { return LockedServers::instance().current(); };
    s.catalog = [] {
        const PlanCatalog& catalog = PlanCatalog::instance();
        return PlanCatalogState{catalog.offers(), catalog.proDeviceLimit()};
    };
    s.quota = [] { return TrafficQuota::instance().value(); };
    s.topUpAvailable = meteredTopUpOfferedNow;
    s.topUpBusy = [] { return TopUpController::instance().busy().value(); };
    // The argument of watching() is evaluated right here, so building the table already calls
    // instance() on these singletons; the lambdas put that off until they are called.
    s.watchSession = watching(SessionSync::instance().dataVersion());
    s.watchLocked = watching(LockedServers::instance().list());
    s.watchCatalog = [](std::function<void()> listener) {
        return PlanCatalog::instance().subscribe([fn = std::move(listener)](const PlanCatalogState&) { fn(); });
    };
    s.watchQuota = [](std::function<void()> listener) {
        return TrafficQuota::instance().subscribe([fn = std::move(listener)](const TrafficQuotaState&) { fn(); });
    };
    s.watchTopUpBusy = watching(TopUpController::instance().busy());
    s.watchStoreItems = watching(PurchaseStore::instance().items());
    s.openExternal = [](const QString& address) { return UrlLauncher::instance().openExternal(address); };
    // Without a router the task completes at once, so awaiting it does not prove that the paywall
    // was shown.
    s.openPaywall = []() -> QCoro::Task<> {
        if (Router* router = appRouter()) co_await router->pushUntilPopped(QStringLiteral("/subscription"));
    };
    // A function that does nothing is still not empty, so a caller's test for an opener passes
    // even before a real one is put here.
    s.openMeteredInfo = [](QQuickItem*) {};
    s.openTopUp = [] { detach(TopUpController::instance().offerSheet(false)); };
    return s;
}

PlanServices& PlanServices::instance() {
    static PlanServices services = process();
    return services;
}

QCoro::Task<> openPaywall() {
    // The copy lives in this coroutine's frame. A lambda coroutine reaches its captures through
    // its closure object, so the copy keeps them alive across the wait even if the member is
    // replaced meanwhile.
    auto open = PlanServices::instance().openPaywall;
    if (open) co_await open();
}

}  // namespace vornak
