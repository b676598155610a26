/*
 * Puts the advanced and split tunnel pages into a scripted state by two routes: values the pages
 * read from preferences and app state are written there, and the rest is served by fake services.
 * The constructor writes the values, then installs three global hooks that the pages' models draw
 * on, so it must run before the pages are created. Later act() looks for each page and plays the
 * action on the one that is shown. Operations meant to look unfinished all wait on never_, which
 * nothing here sets. The destructor removes the hooks, since they capture this object and the
 * caller's stores.
 */
#include "SettingsFixture.h"

#include "desktop/TunSettings.h"
#include "ui/screens/settings/AdvancedScreenModel.h"
#include "ui/screens/settings/DesktopStartupPort.h"
#include "ui/screens/settings/SplitTunnelScreenModel.h"

namespace vornak {

namespace {

// The start-up holder as the fixture says it read.
struct FixtureStartup final : DesktopStartupPort {
    explicit FixtureStartup(DesktopStartupView view) : current(view) {}
    DesktopStartupView view() const override { return current; }
    // The view is fixed for the port's whole life, so there is nothing to report and listeners are
    // dropped. The setters likewise leave the view unchanged.
    Subscription listen(std::function<void()>) override { return {}; }
    QCoro::Task<bool> setLaunchAtLogin(bool) override { co_return false; }
    QCoro::Task<> setStartHidden(bool) override { co_return; }
    void close() override {}
    DesktopStartupView current;
};

// Any other name, an empty one included, reads as unavailable.
LaunchAtLoginShown shownOf(const QString& name) {
    if (name == QLatin1String("enabled")) return LaunchAtLoginShown::enabled;
    if (name == QLatin1String("disabled")) return LaunchAtLoginShown::disabled;
    if (name == QLatin1String("error")) return LaunchAtLoginShown::error;
    return LaunchAtLoginShown::unavailable;
}

// Finds a page by its object name and returns its model, or null when the page is not shown or its
// model is of another type. Callers rely on the null to skip pages that are absent.
template <typename T>
T* modelOf(QQuickItem* root, const char* page) {
    auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(page));
    return item ? item->property("model").value<T*>() : nullptr;
}

}  // namespace

SettingsFixture::SettingsFixture(const QJsonObject& fixture, Preferences& prefs, AppStateStore& state,
                                 GeoRouting* routing, GeoPacks* packs)
    : fixture_(fixture) {
    const bool loading = fixture.value(QLatin1String("loading")).toBool();
    // Routing is null when the fixture has no routing part, and then the pause is ignored.
    if (routing && fixture.contains(QLatin1String("pause")))
        if (const auto reason = enumFromWireValue<GeoPauseReason>(fixture.value(QLatin1String("pause")).toString()))
            routing->pause(*reason);

    TunSettings tun;
    tun.enableIPv6 = fixture.value(QLatin1String("ipv6")).toBool(false);
    // Without the member the address keeps the default from TunSettings, whereas IPv6 is always
    // written and is off unless asked for.
    if (fixture.contains(QLatin1String("dnsIPv4"))) tun.tunDnsIPv4 = fixture.value(QLatin1String("dnsIPv4")).toString();
    (void)tun.save(prefs);
    (void)prefs.write(prefkeys::vnFakeDnsEnabled, fixture.value(QLatin1String("fakeDns")).toBool(true));
    (void)prefs.store().writeText(QStringLiteral("vnSplitTunnelMode"), fixture.value(QLatin1String("mode")).toString());
    if (fixture.value(QLatin1String("running")).toBool()) state.setRunningConfigId(5);

    // The store is captured by reference and the routing services as plain pointers, possibly
    // null. Their owner must keep them alive until the destructor has cleared this hook.
    AdvancedScreenServices::provider() = [this, &prefs, routing, packs, loading] {
        AdvancedScreenServices s;
        s.prefs = &prefs;
        s.routing = routing;
        s.packs = packs;
        s.toast = [](const QString&) {};
        s.log = [](const QString&) {};
        s.push = [](const QString&) {};
        s.location = [] { return QStringLiteral("/more/advanced"); };
        s.announce = [] {};
        // Set only while loading; otherwise the member keeps its default.
        if (loading) s.settingsReady = [this]() -> QCoro::Task<> { co_await never_.wait(); };
        // A send that never ends, so the row shows its spinner.
        s.sendDiagnostics = [this]() -> QCoro::Task<bool> {
            co_await never_.wait();
            co_return false;
        };
        return s;
    };
    DesktopStartupView view;
    view.loading = loading;
    // Loading wins over "launchAtLogin": a start-up state that has not been read yet cannot show
    // as enabled or disabled.
    view.launchAtLogin = loading ? LaunchAtLoginShown::unavailable
                                 : shownOf(fixture.value(QLatin1String("launchAtLogin")).toString());
    view.startHidden = fixture.value(QLatin1String("startHidden")).toBool();
    view.updating = fixture.value(QLatin1String("updating")).toBool();
    // The view is captured by value, because the local one is gone by the time the factory is
    // called. Each port gets its own copy.
    DesktopStartupPort::factory() = [view] { return std::make_unique<FixtureStartup>(view); };
    const bool appsFail = fixture.value(QLatin1String("appsFail")).toBool();
    SplitTunnelScreenServices::provider() = [this, &prefs, &state, loading, appsFail] {
        SplitTunnelScreenServices s;
        s.prefs = &prefs;
        s.state = &state;
        // The order of the checks matters: with both "loading" and "appsFail" the wait comes first
        // and the failure is never reached. The exception is kept in the task and thrown again
        // where the model awaits it. With neither, the list is empty.
        s.installedApps = [this, loading, appsFail]() -> QCoro::Task<QList<InstalledApp>> {
            if (loading) co_await never_.wait();
            if (appsFail) throw std::runtime_error("no program list");
            co_return QList<InstalledApp>{};
        };
        s.restart = [this](QString) -> QCoro::Task<> { co_await never_.wait(); };
        return s;
    };
}

// Runs before never_ is destroyed, so no new page can be given a service that waits on it.
SettingsFixture::~SettingsFixture() {
    AdvancedScreenServices::provider() = {};
    DesktopStartupPort::factory() = {};
    SplitTunnelScreenServices::provider() = {};
}

void SettingsFixture::act(QQuickItem* root) {
    const QString action = fixture_.value(QLatin1String("action")).toString();
    // Keeps later colons, so "search:a:b" searches for "a:b".
    const QString argument = action.section(QLatin1Char(':'), 1);
    if (auto* advanced = modelOf<AdvancedScreenModel>(root, "advanced-screen")) {
        if (action == QLatin1String("sendLogs")) advanced->tapSendLogs();
        if (action == QLatin1String("dnsIPv4")) advanced->editDns(false);
    }
    if (auto* split = modelOf<SplitTunnelScreenModel>(root, "split-tunnel-screen")) {
        // The argument is passed on unchecked, so the mode's spelling must be one that the model
        // knows.
        if (action.startsWith(QLatin1String("choose:"))) split->chooseMode(argument);
        if (action.startsWith(QLatin1String("search:"))) split->setQuery(argument);
    }
}

}  // namespace vornak
