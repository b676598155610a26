#include "entry/ui/NotificationScreens.h"

#include "backend/NotificationService.h"
#include "backend/PushService.h"
#include "backend/SupportInbox.h"
#include "entry/ui/RepairSheetWiring.h"
#include "entry/ui/TopUpSheetHost.h"
#include "ui/screens/account/SignInController.h"
#include "ui/screens/account/SupportChatVisibility.h"
#include "ui/screens/notifications/NotificationsScreenModel.h"
#include "ui/shell/Router.h"
#include "ui/shell/ScreenOpening.h"

namespace vornak {

// The feed's renew card opens the paywall; until the plan screens install `openPaywall`, it goes
// the repair sheet's way to the plans.
void openFeedPaywall() {
    if (Router* router = appRouter()) repairSheetLinks(*router).openPlans();
}

void joinNotificationScreens(NotificationService& notifications, PushService& push, SupportInbox& inbox) {
    NotificationService::Hooks hooks = notifications.hooks();
    hooks.openScreenLink = followScreenLink;
    notifications.setHooks(hooks);

    setSupportChatVisibilitySink([&inbox](bool visible) { inbox.setVisible(visible); });

    PostSignInServices services;
    services.startSupportInbox = [&inbox] { inbox.start(); };
    services.pollPushEvents = [&push] { return push.pollEvents(); };
    setPostSignInServices(std::move(services));

    setNotificationFeedLinks({.topUpAvailable = meteredTopUpOffered, .openPaywall = openFeedPaywall});
}

void installNotificationScreens() {
    joinNotificationScreens(NotificationService::instance(), PushService::instance(), SupportInbox::instance());
}

}  // namespace vornak
