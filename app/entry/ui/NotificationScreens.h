#pragma once
// The screen side of the notification services: a click on a toast opens the screen its link
// names, the support chat tells the inbox whether it is in view, and a sign-in starts the inbox
// and polls the events feed.
namespace vornak {

class NotificationService;
class PushService;
class SupportInbox;

// Once per process, with the root application object: the process-wide services.
void installNotificationScreens();
// The same joins for the given services (tests pass their own).
void joinNotificationScreens(NotificationService& notifications, PushService& push, SupportInbox& inbox);

}  // namespace vornak
