#pragma once
// The start steps that are the start-up's own (connect on launch, tray, window, the four restores),
// their registration in the start list, and the shutdown that releases the services again.
#include "entry/AppStartupService.h"
#include "entry/ServiceStartList.h"
#include "entry/StartupVpn.h"
#include "entry/TrayService.h"

namespace vornak {

// The "AppStartupService" step: once, builds the tray menu, then connects on launch unless the
// first screen needed the user. A failing menu or start brings the window forward, so a hidden
// start never leaves the user without a window and without a tunnel.
QCoro::Task<> runAppStartupStart(AppStartupService& startup, TrayService& tray, StartupVpn& vpn);

// Registers the bodies of the services that exist; the others stay named steps that start nothing.
void registerStartSteps(ServiceStartList& list);

class NotificationService;
class PushService;
class SupportInbox;

// The steps "NotificationService", "PushService" and "SupportInbox"; each none is the process-wide
// instance.
struct NotificationSteps {
    NotificationService* notifications = nullptr;
    PushService* push = nullptr;
    SupportInbox* inbox = nullptr;
};
void registerNotificationSteps(ServiceStartList& list, NotificationSteps services = {});

// A tunnel of a start without a session never stays up on this platform.
inline bool keepTunnelWithoutSession(bool /*signedIn*/) { return false; }

class ToastService;
class WindowService;

// What the shutdown releases; each none is the process-wide instance.
struct ShutdownTargets {
    ServiceStartList* list = nullptr;
    TrayService* tray = nullptr;
    StartupVpn* vpn = nullptr;
    WindowService* window = nullptr;
    ToastService* toasts = nullptr;
};

// Releases what the services registered and forgets that they were started; the tunnel is left
// as it is. Runs when the app state store closes.
void shutdownServices(ShutdownTargets targets = {});

}  // namespace vornak
