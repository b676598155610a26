#pragma once
// Joins the notification services (toasts, the events poll, the support inbox) and the probe
// reports to the services around them: the app state's unread counters, the main window, the
// session's loss of access, the VPN service's notices and the app configuration's probe policy.
// Their screen side (links, the chat's visibility, the start after a sign-in) is joined by the
// interface part of the composition root.
#include "backend/SupportInbox.h"

#include <functional>
#include <optional>

namespace vornak {

class AppStateStore;
class BackendProbeReporter;
class NotificationService;
class Preferences;
class PushService;
class SessionSync;

// Whether the app is in front and how to follow that.
struct AppLifecycleSource {
    std::function<std::optional<bool>()> inFront;
    std::function<Subscription(std::function<void(bool inFront)> changed)> follow;
};

struct NotificationServices {
    NotificationService& notifications;
    PushService& push;
    SupportInbox& inbox;
    AppStateStore& state;
    SessionSync& sync;
    BackendProbeReporter& reporter;
    Preferences* prefs = nullptr;  // where the probe policy is kept; none: the process-wide store
};

// Once per process, before the services start: the process-wide services, the main window as the
// lifecycle, the events poll's news as the home controller's notices.
void installNotifications();
// The same joins for the given services (tests pass their own).
void joinNotificationServices(const NotificationServices& services, const AppLifecycleSource& lifecycle);
// The endpoint events report after every applied session load and after the start's configuration
// load.
void installProbeReports(SessionSync& sync, BackendProbeReporter& reporter);
// The home controller's notices: the events poll's news, for `HomeHooks::noticesChanges`.
std::function<Subscription(std::function<void()>)> homeNoticesOf(PushService& push);
// A notice of a service below the screens (the VPN service's) as a toast without a body.
std::function<void(const QString& text)> serviceNoticeSink(NotificationService& notifications);

// In front: the app's lifecycle reads resumed (shown with focus); none before the window reported.
AppLifecycleSource appLifecycleSource();

}  // namespace vornak
