#include "entry/StartupServices.h"

#include "backend/NotificationService.h"
#include "backend/PushService.h"
#include "backend/Season.h"
#include "backend/Storefront.h"
#include "backend/SupportInbox.h"
#include "common/ToastService.h"
#include "connect/ConnectionClock.h"
#include "connect/NetClient.h"
#include "desktop/VpnService.h"
#include "entry/RoutingReconnectWiring.h"
#include "entry/ShortCutService.h"
#include "entry/TunnelHealthWiring.h"
#include "entry/WindowService.h"
#include "routing/GeoPacks.h"
#include "routing/GeoRouting.h"
#include "routing/GeoTitles.h"
#include "servers/LockedServers.h"
#include "servers/ProbePolicy.h"
#include "servers/SniPools.h"

namespace vornak {

QCoro::Task<> runAppStartupStart(AppStartupService& startup, TrayService& tray, StartupVpn& vpn) {
    if (startup.started()) co_return;
    startup.markStarted();
    bool menuBuilt = true;
    try {
        auto build = tray.buildMenu();
        co_await build;
    } catch (...) {
        menuBuilt = false;
    }
    if (!menuBuilt) {
        startup.revealWindow();
        co_return;
    }
    if (!startup.connectOnLaunch() || startup.connectOnLaunchHandled()) co_return;
    bool connected = false;
    try {
        auto start = vpn.ensureStarted(QStringLiteral("подключаться при запуске"));
        const VpnCommandResult result = co_await start;
        connected = result.state == NativeVpnCommandState::success;
    } catch (...) {
    }
    if (!connected) startup.revealWindow();
}

namespace {

ServiceStartList::Body sync(std::function<void()> fn) {
    return [fn = std::move(fn)]() -> QCoro::Task<> {
        fn();
        co_return;
    };
}

}  // namespace

void registerStartSteps(ServiceStartList& list) {
    list.setStep(QStringLiteral("ProbePolicy"), sync([] { ProbePolicy::restore(); }));
    list.setStep(QStringLiteral("LockedServers"), sync([] { LockedServers::instance().restore(); }));
    list.setStep(QStringLiteral("SniPools"), sync([] { SniPools::instance().restore(); }));
    list.setStep(QStringLiteral("Season"), sync([] { Season::instance().restoreFromPrefs(); }));
    list.setStep(QStringLiteral("NetClient"), [] { return NetClient::instance().init(); });
    list.setStep(QStringLiteral("Storefront"), sync([] {
                     (void)Storefront::instance();
                     PurchaseStore::ensure();
                 }));
    list.setStep(QStringLiteral("TrayService"), [] { return TrayService::instance().start(); });
    list.setStep(QStringLiteral("GeoRouting"), [] { return GeoRouting::instance().load(); });
    list.setStep(QStringLiteral("GeoPacks"), [] { return GeoPacks::instance().ensureLoaded(); });
    list.setStep(QStringLiteral("GeoMigrate"), [] { return GeoPacks::instance().migrateWindowsTestSettings(); });
    list.setStep(QStringLiteral("GeoTitles"), [] { return GeoTitles::instance().load(); });
    list.setStep(QStringLiteral("ConnectionClock"), sync([] { ConnectionClock::instance().start(); }));
    list.setStep(QStringLiteral("VpnService"), [] { return VpnService::instance().initialize(); });
    list.setStep(QStringLiteral("GeoReconnect"), [] { return startGeoReconnect(); });
    list.setStep(QStringLiteral("TunnelWatchdog"), sync([] { startTunnelWatchdog(); }));
    registerNotificationSteps(list);
    list.setStep(QStringLiteral("ShortCutService"), sync([] { ShortCutService::instance().start(); }));
    list.setStep(QStringLiteral("WindowService"), [] { return WindowService::instance().start(); });
    list.setStep(QStringLiteral("ToastService"), sync([] { (void)ToastService::instance(); }));
    list.setStep(QStringLiteral("AppStartupService"), [] {
        return runAppStartupStart(AppStartupService::instance(), TrayService::instance(), startupVpn());
    });
}

void registerNotificationSteps(ServiceStartList& list, NotificationSteps s) {
    NotificationService* notifications = s.notifications ? s.notifications : &NotificationService::instance();
    PushService* push = s.push ? s.push : &PushService::instance();
    SupportInbox* inbox = s.inbox ? s.inbox : &SupportInbox::instance();
    list.setStep(QStringLiteral("NotificationService"), sync([notifications] { notifications->init(); }));
    list.setStep(QStringLiteral("PushService"), sync([push] { push->start(); }));
    list.setStep(QStringLiteral("SupportInbox"), sync([inbox] { inbox->start(); }));
}

void shutdownServices(ShutdownTargets t) {
    (t.list ? *t.list : ServiceStartList::instance()).forget();
    (t.tray ? *t.tray : TrayService::instance()).stopListening();
    (t.vpn ? *t.vpn : startupVpn()).shutdown();
    (t.window ? *t.window : WindowService::instance()).stop();
    (t.toasts ? *t.toasts : ToastService::instance()).close();
}

}  // namespace vornak
