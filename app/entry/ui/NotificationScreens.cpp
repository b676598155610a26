#include "entry/ui/NotificationScreens.h"

#include "backend/NotificationService.h"
#include "backend/PushService.h"
#include "backend/SupportInbox.h"
#include "ui/screens/account/SignInController.h"
#include "ui/screens/account/SupportChatVisibility.h"
#include "ui/shell/ScreenOpening.h"

namespace vornak {

void joinNotificationScreens(NotificationService& notifications, PushService& push, SupportInbox& inbox) {
    NotificationService::Hooks hooks = notifications.hooks();
    hooks.openScreenLink = followScreenLink;
    notifications.setHooks(hooks);

    setSupportChatVisibilitySink([&inbox](bool visible) { inbox.setVisible(visible); });

    PostSignInServices services;
    services.startSupportInbox = [&inbox] { inbox.start(); };
    services.pollPushEvents = [&push] { return push.pollEvents(); };
    setPostSignInServices(std::move(services));
}

void installNotificationScreens() {
    joinNotificationScreens(NotificationService::instance(), PushService::instance(), SupportInbox::instance());
}

}  // namespace vornak
