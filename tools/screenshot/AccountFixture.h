#pragma once
// The account pages' services for a screenshot, from the fixture's "account" member, on a clock
// stopped at a fixed moment:
//
//   "account": {
//     "email": "…",
//     "session": { "status": "active", "planCode": "pro", "planTitle": "PRO", "expiresAt": "<ISO>",
//                  "deviceLimit": 5, "deviceUsed": 3,
//                  "referral": { "code": "…", "shareLink": "…", "canApply": true, "invitedCount": n,
//                                "bonusPercent": n, "bonusDays": n, "headline": "…" } },
//     "devices": "loading" | "failed" | [ { "id": n, "name": "…", "platform": "…", "os": "…",
//                                           "lastSeenMinutes": n, "current": false, "active": true } ],
//     "limit": n,
//     "tv": { "lookup": "ok|pending|notFound|tooManyAttempts|network|…", "retryAfter": n,
//             "device": "…", "platform": "androidTv|appleTv|other", "createdAt": "<ISO>",
//             "decision": "ok|pending|deviceLimit|network|…", "message": "…" },
//     "referral": { "outcome": "invalidCode|…", "message": "…" }
//   }
#include "common/FakeClock.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/routing/RoutingShareClipboard.h"

#include <QJsonObject>

namespace vornak {

class AccountFixture {
public:
    explicit AccountFixture(const QJsonObject& fixture);
    ~AccountFixture();

private:
    struct Clipboard final : RoutingShareClipboard {
        void copy(const QString& value) override { text = value; }
        QString read() override { return text; }
        QString text;
    };

    QJsonObject fixture_;
    FakeClock clock_;
    FakeClock::Scope clockScope_;
    Clipboard clipboard_;
    AccountServices saved_;
};

}  // namespace vornak
