/*
 * Reports the window's state to AppLifecycle and adds the home controller's reactions to the
 * process-wide hooks. Window and application signals all lead to one reporting function, which
 * reads the whole state afresh each time. The hooks are wrapped or replaced once per process, with
 * a wrapped hook running before the addition. The routing question belongs to the controller that
 * joined last, and only that one can withdraw it.
 */
#include "entry/HomeReactionsWiring.h"

#include "common/AppLifecycle.h"
#include "connect/HomeController.h"
#include "routing/GeoReconnect.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace vornak {

namespace {
void reportWindow(QWindow* window) {
    if (!window) return;
    // Another window of the application may hold the focus while this one is inactive; the
    // application's active state then still counts as focused.
    const bool focused = window->isActive() || QGuiApplication::applicationState() == Qt::ApplicationActive;
    AppLifecycle::instance().report(
        AppLifecycle::fromWindow(window->isVisible(), window->windowStates().testFlag(Qt::WindowMinimized), focused));
}

// Both prompts run detached, so the caller's wait ends at once and does not depend on how long
// they stay open.
QCoro::Task<> sessionPrompts(HomeController& home) {
    detach(home.maybeShowInvitePrompt());
    detach(home.maybeShowPingHint(PingHintTrigger::session));
    co_return;
}
}  // namespace

void feedAppLifecycle(QWindow* window) {
    if (!window) return;
    QPointer<QWindow> watched(window);
    const auto tell = [watched] { reportWindow(watched); };
    // The window is also the context object of these connections, so they end with it.
    QObject::connect(window, &QWindow::visibleChanged, window, tell);
    QObject::connect(window, &QWindow::windowStateChanged, window, tell);
    QObject::connect(window, &QWindow::activeChanged, window, tell);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, window, tell);
    // The signals tell only of changes, so the state at the start is reported here.
    reportWindow(window);
}

namespace {
// The controller whose answer the reconnect reads; a controller disposed after a newer one was made
// must not take the newer one's answer away.
QPointer<HomeController>& routingBusyOwner() {
    static QPointer<HomeController> owner;
    return owner;
}
}  // namespace

// A later controller takes over the question from an earlier one. After its controller is
// destroyed the question answers false.
void joinRoutingBusy(HomeController& home, GeoReconnect& reconnect) {
    QPointer<HomeController> alive(&home);
    routingBusyOwner() = alive;
    reconnect.setRoutingBusy([alive] { return alive && alive->isRoutingBusy(); });
}

void releaseRoutingBusy(HomeController& home, GeoReconnect& reconnect) {
    // If A joins, then B, and A is released afterwards, the owner is B and B's question stays in
    // place.
    if (routingBusyOwner() != &home) return;
    routingBusyOwner() = nullptr;
    reconnect.setRoutingBusy({});
}

void installHomeReactions() {
    // A second run would wrap the hooks already wrapped here, and each added reaction would then
    // happen twice.
    static bool installed = false;
    if (installed) return;
    installed = true;

    HomeHooks hooks = homeHooks();
    hooks.firstLaunchDecision = [](HomeController& home) { return home.connectOnFirstLaunch(); };
    // The capture copies the earlier hook before the assignment replaces it. It is called without
    // a check, so one must already be installed.
    hooks.registerLifecycle = [previous = hooks.registerLifecycle](HomeController& home) {
        previous(home);
        home.listenLifecycle();
    };
    hooks.afterSessionPrompts = [](HomeController& home) { return sessionPrompts(home); };
    hooks.tunnelVerified = [previous = hooks.tunnelVerified](HomeController& home) {
        previous(home);
        detach(home.showHintsWhenReady());
    };
    hooks.startWatches = [previous = hooks.startWatches](HomeController& home) {
        previous(home);
        joinRoutingBusy(home, GeoReconnect::instance());
    };
    hooks.releaseRoutingBusy = [previous = hooks.releaseRoutingBusy](HomeController& home) {
        previous(home);
        releaseRoutingBusy(home, GeoReconnect::instance());
    };
    installHomeHooks(std::move(hooks));
}

}  // namespace vornak
