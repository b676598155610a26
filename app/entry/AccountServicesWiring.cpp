#include "entry/AccountServicesWiring.h"

#include "common/AppLifecycle.h"
#include "common/Async.h"
#include "connect/AccountDataCleaner.h"
#include "connect/HomeController.h"
#include "connect/HomeHooks.h"
#include "connect/MeteredSources.h"
#include "connect/NetClient.h"
#include "entry/AppMain.h"
#include "entry/AppStartupService.h"
#include "routing/GeoBundledManifest.h"
#include "routing/GeoTitles.h"

#include <QPointer>

namespace vornak {
namespace {

TopUpUiParts& uiParts() {
    static TopUpUiParts parts;
    return parts;
}

bool& installed() {
    static bool done = false;
    return done;
}

// The home controller of the shown shell, for the mode switch after a paid top-up.
QPointer<HomeController>& liveHome() {
    static QPointer<HomeController> home;
    return home;
}

void applyTopUpParts() {
    TopUpController::Parts parts;
    const TopUpUiParts& ui = uiParts();
    parts.openExternal = ui.openExternal;
    parts.topUpAvailable = ui.topUpAvailable;
    parts.openTopUpSheets = ui.openTopUpSheets;
    parts.showSheet = ui.showSheet;
    parts.inForeground = [] { return appInForeground(); };
    parts.onForeground = [](std::function<void()> listener) { return onAppForeground(std::move(listener)); };
    TopUpController::instance().setParts(std::move(parts));
}

QCoro::Task<> enterMeteredModeOn(QPointer<HomeController> home) {
    auto entering = home->hooks().enterMeteredMode(*home, MeteredEnableSource::topUpPaid);
    (void)co_await entering;
}

}  // namespace

void setTopUpUiParts(TopUpUiParts parts) {
    uiParts() = std::move(parts);
    if (installed()) applyTopUpParts();
}

QCoro::Task<> refreshIpCheckUserAgent() {
    NetClient& client = NetClient::instance();
    auto ready = client.init();
    co_await ready;
    client.applyUserAgent();
}

bool appInForeground() { return AppLifecycle::instance().inFront(); }

Subscription onAppForeground(std::function<void()> listener) {
    return AppLifecycle::instance().subscribe([listener](const AppLifecycleChange& change) {
        if (change.current == AppLifecycleState::resumed) listener();
    });
}

void requestMeteredModeAfterTopUp() {
    QPointer<HomeController> home = liveHome();
    if (!home || !home->active()) return;
    detach(enterMeteredModeOn(home));
}

void installAccountServices() {
    if (installed()) return;
    installed() = true;

    AccountDataCleaner::Parts cleaner;
    cleaner.disableLaunchAtLogin = []() -> QCoro::Task<bool> {
        auto switching = AppStartupService::instance().setLaunchAtLogin(false);
        const LaunchAtLoginResult result = co_await switching;
        co_return result.state == LaunchAtLoginState::disabled;
    };
    cleaner.resetUserAgent = [] { return refreshIpCheckUserAgent(); };
    cleaner.coreDataAssets = coreDataAssets();
    cleaner.readAsset = [](const QString& asset) { return readAppAsset(asset); };
    AccountDataCleaner& accountCleaner = AccountDataCleaner::instance();
    accountCleaner.setParts(std::move(cleaner));

    applyTopUpParts();
    TopUpController& topUp = TopUpController::instance();
    topUp.followSignOuts(accountCleaner.dataClearedCounter());
    static Subscription meteredRequests =
        topUp.meteredModeRequests().subscribe([](const MeteredModeRequest&) { requestMeteredModeAfterTopUp(); });

    HomeHooks homeHooksNow = homeHooks();
    homeHooksNow.registerLifecycle = [previous = homeHooksNow.registerLifecycle](HomeController& home) {
        liveHome() = &home;
        previous(home);
    };
    installHomeHooks(std::move(homeHooksNow));
}

}  // namespace vornak
