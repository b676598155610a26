/*
 * Binds the country screens to the process's singletons. current() asks the installed provider
 * first and falls back to processWide(), which fills a struct of callbacks over the session, the
 * quota, the app state and the router. The facts and connection callbacks read fresh values at
 * each call. The watch callbacks only say that something changed, and they stay subscribed while
 * the caller keeps the returned holder.
 */
#include "ui/screens/countries/CountryScreenServices.h"

#include "backend/DeviceInfo.h"
#include "backend/SessionSync.h"
#include "connect/AppStateStore.h"
#include "connect/ConnectionClock.h"
#include "connect/NetworkContext.h"
#include "health/choice/EntryHelpers.h"
#include "servers/ConnectionStateHooks.h"
#include "servers/ThrottledEntriesStore.h"
#include "servers/TrafficQuota.h"
#include "storage/Preferences.h"
#include "ui/screens/home/NoticeRulesObject.h"
#include "ui/shell/Router.h"

namespace vornak {

namespace {

// Without a session the struct's defaults stand: not on the free plan, subscription active.
CountryListFacts processFacts() {
    CountryListFacts f;
    const std::optional<SessionData> session = SessionSync::instance().currentData();
    if (session) {
        f.planFree = session->subscription.planCode == QLatin1String("free");
        f.subscriptionActive = session->subscription.status == QLatin1String("active");
    }
    f.showMeteredTab = SessionSync::instance().showMeteredTab().value_or(false);
    f.pinging = AppStateStore::instance().state().pinging;
    f.quota = quotaStateToVariant(TrafficQuota::instance().value());
    f.networkMode = NetworkContext::instance().mode;
    f.networkKind = connectionStateHooks().networkKind();
    return f;
}

// Positional initialisation: the values must stay in the order of DetailsConnection's fields.
DetailsConnection processConnection() {
    const AppState& s = AppStateStore::instance().state();
    return {s.vpnActionState, s.runningConfigId, s.ipInfo.ipAddress, s.ipInfo.delay, s.ipInfoGeneration};
}

}  // namespace

// The clock counts in microseconds, so 2500000 becomes 2500. The stored value is used only when
// both the read result and the value inside it are present; otherwise there is no start time.
std::optional<qint64> runningConnectionStartMs(std::optional<qint64> clockStartMicros, Preferences& prefs) {
    if (clockStartMicros) return *clockStartMicros / 1000;
    const auto stored = prefs.read(prefkeys::vpnStartTimestamp);
    if (!stored || !*stored) return std::nullopt;
    return (*stored)->toMSecsSinceEpoch();
}

// Returns a reference to a function-local static, so a provider is installed by assigning to the
// result and removed by assigning an empty function.
std::function<CountryScreenServices()>& CountryScreenServices::provider() {
    static std::function<CountryScreenServices()> p;
    return p;
}

CountryScreenServices CountryScreenServices::current() { return provider() ? provider()() : processWide(); }

// openTopUp, openMeteredInfo and reportError stay empty here, and clipboard and prefs stay null,
// so users of the struct must test them first.
CountryScreenServices CountryScreenServices::processWide() {
    CountryScreenServices s;
    s.sources = ServerListBuilder::processSources();
    s.facts = processFacts;
    s.watchFacts = [](std::function<void()> changed) -> std::shared_ptr<void> {
        struct Watches {
            Subscription session, quota, state;
            bool pinging = AppStateStore::instance().state().pinging;
        };
        auto w = std::make_shared<Watches>();
        w->session = SessionSync::instance().dataVersion().subscribe([changed](const qint64&) { changed(); });
        w->quota = TrafficQuota::instance().subscribe([changed](const TrafficQuotaState&) { changed(); });
        // The callback gets a raw pointer because a captured shared_ptr would make the holder own
        // itself through its own subscription and never be freed. The pointer holds because the
        // subscription lives inside the object it points to.
        Watches* raw = w.get();
        w->state = AppStateStore::instance().subscribe([changed, raw](const AppState& state) {
            // The app state changes for many reasons, but among the facts only pinging comes from
            // it. Comparing with the last seen value spares the lists a rebuild for the rest.
            if (state.pinging == raw->pinging) return;
            raw->pinging = state.pinging;
            changed();
        });
        return w;
    };
    s.connection = processConnection;
    s.watchConnection = [](std::function<void()> changed) -> std::shared_ptr<void> {
        // Unlike the facts, every app state change is passed on here, since the connection data
        // draws on several of its fields.
        return std::make_shared<Subscription>(
            AppStateStore::instance().subscribe([changed](const AppState&) { changed(); }));
    };
    s.connectionStart = [] {
        return runningConnectionStartMs(ConnectionClock::instance().periodStartMicros(), Preferences::instance());
    };
    s.appVersion = []() -> std::optional<QString> {
        const QString text = packageVersionText(deviceInfo().packageInfo());
        // An empty version text becomes "no value", so callers need to test only one case.
        return text.isEmpty() ? std::nullopt : std::optional(text);
    };
    s.linkKindName = currentLinkName;
    s.openPaywall = [] {
        // Does nothing while there is no router.
        if (Router* router = appRouter()) router->push(QStringLiteral("/subscription"));
    };
    s.closeAllSheets = [](QQuickItem* context) {
        if (Router* router = appRouter()) router->closeAllSheets(context);
    };
    s.resetMarks = [] { ThrottledEntriesStore::instance().resetAll(); };
    return s;
}

}  // namespace vornak
