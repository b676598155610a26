#include "entry/StartupWiring.h"

#include "backend/ApiClient.h"
#include "backend/NotificationService.h"
#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "connect/NetworkModeDetector.h"
#include "entry/AppStartupService.h"
#include "entry/QtTrayIcon.h"
#include "entry/StartupServices.h"
#include "entry/WindowService.h"
#include "log/AppLog.h"
#include "servers/ProfilesService.h"
#include "storage/Preferences.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

namespace vornak {
namespace {

struct Plugins {
    std::unique_ptr<QtTrayIcon> tray;
    std::unique_ptr<QWindowPlugin> window;
};
std::unique_ptr<Plugins>& plugins() {
    static std::unique_ptr<Plugins> p;
    return p;
}
std::function<void()>& endpointReporter() {
    static std::function<void()> report;
    return report;
}

QCoro::Task<bool> bothTokensStored() {
    Preferences& prefs = Preferences::instance();
    const auto access = co_await prefs.accessToken();
    const auto refresh = co_await prefs.refreshToken();
    co_return access && !access->isEmpty() && refresh && !refresh->isEmpty();
}

StartWithoutSession startWithoutSessionOps() {
    StartWithoutSession ops;
    ops.refreshStatus = [] { return startupVpn().refreshStatus(); };
    ops.requestStop = []() -> QCoro::Task<> {
        auto stop = startupVpn().requestStop(QStringLiteral("запуск без сессии"));
        co_await stop;
    };
    ops.isUp = [] {
        return startupVpn().isUpOrStarting() ||
               AppStateStore::instance().state().vpnActionState == VpnActionState::connected;
    };
    return ops;
}

}  // namespace

void setEndpointEventsReporter(std::function<void()> report) { endpointReporter() = std::move(report); }

QCoro::Task<> refreshAppConfigThenReport(ApiClient& api) {
    auto refresh = api.loadAppConfigOnce();
    co_await refresh;
    if (endpointReporter()) endpointReporter()();
}

void installStartupFlow(QWindow* window) {
    if (plugins()) return;
    plugins() = std::make_unique<Plugins>();
    if (QSystemTrayIcon::isSystemTrayAvailable()) plugins()->tray = std::make_unique<QtTrayIcon>();
    // Before the window service starts there is no tray to come back from: a close ends the app.
    plugins()->window = std::make_unique<QWindowPlugin>(window, [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });

    TrayService& tray = TrayService::instance();
    tray.setIcon(plugins()->tray.get());
    NotificationService::instance().setNotifier(plugins()->tray.get());
    TrayService::Hooks hooks;
    hooks.showWindow = [] { AppStartupService::instance().revealWindow(); };
    // The client allows every exit request: the exit ends the event loop.
    hooks.requestExit = [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    tray.setHooks(hooks);
    WindowService::instance().setPlugin(plugins()->window.get());
    registerStartSteps(ServiceStartList::instance());
}

void uninstallStartupFlow() {
    if (!plugins()) return;
    TrayService::instance().stopListening();
    TrayService::instance().setIcon(nullptr);
    NotificationService::instance().setNotifier(nullptr);
    WindowService::instance().stop();
    WindowService::instance().setPlugin(nullptr);
    plugins().reset();
}

void fillLaunchDecision(LaunchDecision& decision) {
    decision.loadConfigIds = [] { AppStateStore::instance().loadConfigIds(); };
    decision.refreshAppConfigAndReport = [] { detach(refreshAppConfigThenReport(ApiClient::instance())); };
    decision.loadStoredSession = [] { return ApiClient::instance().loadStoredSession(); };
    decision.startNetworkModeWatching = [] { NetworkModeDetector::instance().startWatching(); };
    decision.refreshSubscriptionCounters = [] { return ProfilesService::instance().refreshSubscriptionCounters(); };
    decision.skipConnectOnLaunch = [] { AppStartupService::instance().skipConnectOnLaunch(); };
    decision.revealWindow = [] { AppStartupService::instance().revealWindow(); };
    decision.startWithoutSession = startWithoutSessionOps;
}

LaunchChoice defaultLaunchChoice() {
    LaunchChoice choice;
    choice.pruneAppLog = [] { detach(pruneAppLog()); };
    choice.wipeAccountKeys = [] { return ApiClient::instance().resetSession(); };
    choice.hasStoredTokens = bothTokensStored;
    choice.refreshSubscriptionCounters = [] { return ProfilesService::instance().refreshSubscriptionCounters(); };
    choice.skipConnectOnLaunch = [] { AppStartupService::instance().skipConnectOnLaunch(); };
    choice.revealWindow = [] { AppStartupService::instance().revealWindow(); };
    return choice;
}

}  // namespace vornak
