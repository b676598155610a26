#pragma once
// The plan badge that every screen shows: which plan the account is on, for how many more days,
// and whether it is about to run out.
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vornak {

enum class PlanKind { none, inactive, free, trial, paid };

struct PlanStatus {
    PlanKind kind = PlanKind::none;
    QString title;
    std::optional<int> daysLeft;  // whole days to the end, rounded up
    std::optional<QDateTime> expiresAt;
    bool endingSoon = false;

    bool operator==(const PlanStatus&) const = default;
};

QString memberName(PlanKind kind);
std::optional<PlanKind> planKindFromName(const QString& name);

// The plan of `subscription` at `now`; no subscription (no session at hand) gives kind none.
PlanStatus planStatusFromSubscription(const std::optional<SubscriptionInfo>& subscription, const QDateTime& now,
                                      const UiStrings& strings = *currentStrings());

}  // namespace vornak
