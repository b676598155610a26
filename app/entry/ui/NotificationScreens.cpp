#include "entry/ui/NotificationScreens.h"

#include "backend/NotificationService.h"
#include "backend/PushService.h"
#include "backend/SupportInbox.h"
#include "common/Async.h"
#include "entry/ui/TopUpSheetHost.h"
#include "ui/screens/account/SignInController.h"
#include "ui/screens/account/SupportChatVisibility.h"
#include "ui/screens/notifications/NotificationsScreenModel.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/shell/Router.h"
#include "ui/shell/ScreenOpening.h"

namespace vornak {

void openFeedPaywall() { detach(openPaywall()); }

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
