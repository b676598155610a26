#pragma once
// The more tab's, the update dialog's and the mandatory update page's services for a screenshot,
// from the fixture's "more" member:
//
//   "more": {
//     "loading": false,                       // the page's first load never ends
//     "connectOnLaunch": true, "residence": "DE", "residenceLocked": false,
//     "unreadNotifications": 1, "unreadSupport": 12, "update": true, "savedTheme": "system",
//     "notes": "…",                           // the offered update's release notes
//     "gate": "idle|installing|error|unknown", // the mandatory update page's state
//     "action": "themeSheet" | "languageSheet" | "dialog"
//   }
//
// The tab's account card takes its e-mail and plan from the fixture's "account" member.
#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "connect/UpdateGate.h"
#include "storage/Preferences.h"

#include <QJsonObject>
#include <QQuickItem>
#include <memory>

namespace vornak {

class MoreFixture {
public:
    MoreFixture(const QJsonObject& fixture, Preferences& prefs, AppStateStore& state);
    ~MoreFixture();

    void act(QQuickItem* root);

private:
    QJsonObject fixture_;
    AsyncEvent never_;
    std::unique_ptr<UpdateGate> gate_;
    AppUpdateInfo update_;
};

}  // namespace vornak
