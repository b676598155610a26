#pragma once
// The screen side of the notification services: a click on a toast opens the screen its link
// names, the support chat tells the inbox whether it is in view, a sign-in starts the inbox and
// polls the events feed, and the feed's cards reach the paywall and the top-up offer.
namespace vornak {

class NotificationService;
class PushService;
class SupportInbox;

// Once per process, with the root application object: the process-wide services.
void installNotificationScreens();
// The paywall, as the feed's renew card opens it.
void openFeedPaywall();
// The same joins for the given services (tests pass their own).
void joinNotificationScreens(NotificationService& notifications, PushService& push, SupportInbox& inbox);

}  // namespace vornak
