#include "entry/NotificationWiring.h"

#include "backend/AppConfigBlocks.h"
#include "backend/NotificationService.h"
#include "backend/PushService.h"
#include "backend/SessionSync.h"
#include "common/AppLifecycle.h"
#include "connect/AppStateStore.h"
#include "connect/BackendProbeReporter.h"
#include "connect/HomeHooks.h"
#include "entry/AppMain.h"
#include "entry/AppStartupService.h"
#include "entry/StartupWiring.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "servers/ProbePolicy.h"

namespace vornak {

AppLifecycleSource appLifecycleSource() {
    AppLifecycleSource source;
    source.inFront = []() -> std::optional<bool> {
        const AppLifecycle& lifecycle = AppLifecycle::instance();
        if (lifecycle.state() == AppLifecycleState::unknown) return std::nullopt;
        return lifecycle.inFront();
    };
    source.follow = [](std::function<void(bool)> changed) {
        return AppLifecycle::instance().subscribe(
            [changed](const AppLifecycleChange& change) { changed(change.current == AppLifecycleState::resumed); });
    };
    return source;
}

std::function<void(const QString&)> serviceNoticeSink(NotificationService& notifications) {
    // A toast that does not show leaves the in-app toast the service raises beside it.
    return [&notifications](const QString& text) { (void)notifications.show(text); };
}

std::function<Subscription(std::function<void()>)> homeNoticesOf(PushService& push) {
    return [&push](std::function<void()> changed) {
        return push.news().subscribe([changed = std::move(changed)](const qint64&) { changed(); });
    };
}

void installProbeReports(SessionSync& sync, BackendProbeReporter& reporter) {
    SessionSyncHooks hooks = sync.hooks();
    hooks.startProbeReport = [&reporter] { detach(reporter.reportEndpointEvents()); };
    sync.setHooks(std::move(hooks));
    setEndpointEventsReporter([&reporter] { detach(reporter.reportEndpointEvents()); });
}

void joinNotificationServices(const NotificationServices& s, const AppLifecycleSource& lifecycle) {
    NotificationService::Hooks toastHooks = s.notifications.hooks();
    toastHooks.revealWindow = [] { AppStartupService::instance().revealWindow(); };
    s.notifications.setHooks(toastHooks);

    AppStateStore& state = s.state;
    PushService::Hooks pushHooks;
    pushHooks.setUnreadNotifications = [&state](qint64 count) { state.setUnreadNotifications(count); };
    s.push.setHooks(pushHooks);

    SupportInbox::Hooks inboxHooks;
    inboxHooks.setUnreadSupport = [&state](qint64 count) { state.setUnreadSupport(count); };
    inboxHooks.inFront = lifecycle.inFront;
    inboxHooks.followLifecycle = lifecycle.follow;
    s.inbox.setHooks(inboxHooks);

    SessionSyncHooks syncHooks = s.sync.hooks();
    NotificationService& notifications = s.notifications;
    syncHooks.notifyAccessRevoked = [&notifications] {
        (void)notifications.show(currentStrings()->accessSuspendedConnectionOff());
    };
    s.sync.setHooks(std::move(syncHooks));
    installProbeReports(s.sync, s.reporter);

    Preferences* prefs = s.prefs;
    installProbePolicyStep([prefs](const Json& block) { applyProbePolicyBlock(block, prefs, appLog); });
}

void installNotifications() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    joinNotificationServices({NotificationService::instance(), PushService::instance(), SupportInbox::instance(),
                              AppStateStore::instance(), SessionSync::instance(), BackendProbeReporter::instance()},
                             appLifecycleSource());
    HomeHooks hooks = homeHooks();
    hooks.noticesChanges = homeNoticesOf(PushService::instance());
    installHomeHooks(std::move(hooks));
}

}  // namespace vornak
