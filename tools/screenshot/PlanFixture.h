#pragma once
// The plan screens' services for a screenshot, from the fixture's "plan" member, on a clock stopped
// at a fixed moment (times are given in days from it):
//
//   "plan": {
//     "session": { "status": "active", "planCode": "pro", "planTitle": "PRO", "expiresInDays": 20,
//                  "expiresInHours": 5, "periodDays": 30, "autoRenew": true, "showMeteredTab": false,
//                  "deviceLimit": 5, "deviceUsed": 2, "servers": [ { "cc": "DE", "locked": false,
//                  "metered": false } ], "referral": { "code": "…" }, "board": { "title": "…", "body": "…",
//                  "buttonText": "…", "buttonUrl": "…" }, "topup": { "defaultId": "…", "packages": [ … ] } },
//     "locked": [ { "cc": "US", "plan": "PRO", "reason": "…" } ],
//     "offers": [ { "code": "year", "priceText": "…", "perMonthText": "…", "title": "…" } ],
//     "proDevices": 5,
//     "quota": { the quota map of the notices' parts },
//     "topUpAvailable": true, "busy": false, "photo": true
//   }
#include "common/FakeClock.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/plan/PlanServices.h"

#include <QJsonObject>

namespace vornak {

class PlanFixture {
public:
    explicit PlanFixture(const QJsonObject& fixture);
    ~PlanFixture();

private:
    FakeClock clock_;
    FakeClock::Scope clockScope_;
    PlanServices saved_;
    AccountServices savedAccount_;
};

}  // namespace vornak
