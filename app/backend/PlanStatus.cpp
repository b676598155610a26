#include "backend/PlanStatus.h"

namespace vornak {

namespace {

constexpr qint64 kDayMs = 86'400'000;

}  // namespace

QString memberName(PlanKind kind) {
    switch (kind) {
    case PlanKind::none: return QStringLiteral("none");
    case PlanKind::free: return QStringLiteral("free");
    case PlanKind::trial: return QStringLiteral("trial");
    case PlanKind::paid: return QStringLiteral("paid");
    case PlanKind::inactive: return QStringLiteral("inactive");
    }
    return {};
}

std::optional<PlanKind> planKindFromName(const QString& name) {
    for (PlanKind k : {PlanKind::none, PlanKind::inactive, PlanKind::free, PlanKind::trial, PlanKind::paid})
        if (memberName(k) == name) return k;
    return std::nullopt;
}

PlanStatus planStatusFromSubscription(const std::optional<SubscriptionInfo>& subscription, const QDateTime& now,
                                      const UiStrings& strings) {
    PlanStatus status;
    if (!subscription) {
        status.title = strings.subscriptionInactive();
        return status;
    }
    const SubscriptionInfo& sub = *subscription;
    if (sub.status != QLatin1String("active")) {
        status.kind = PlanKind::inactive;
        status.title = strings.subscriptionInactive();
        status.expiresAt = sub.expiresAt;
        return status;
    }
    status.kind = sub.planCode == QLatin1String("free")    ? PlanKind::free
                  : sub.planCode == QLatin1String("trial") ? PlanKind::trial
                                                           : PlanKind::paid;
    status.title = sub.planTitle.trimmed();
    if (status.title.isEmpty()) {
        status.title = sub.planCode == QLatin1String("pro") ? QStringLiteral("PRO")
                       : status.kind == PlanKind::free      ? strings.planFreeName()
                                                            : strings.planComfortName();
    }
    status.expiresAt = sub.expiresAt;
    if (!status.expiresAt && sub.secondsLeft) status.expiresAt = now.addSecs(*sub.secondsLeft);
    if (status.expiresAt) {
        const qint64 d = now.msecsTo(*status.expiresAt);
        status.daysLeft = d > 0 ? static_cast<int>((d + kDayMs - 1) / kDayMs) : 0;
    }
    status.endingSoon = status.daysLeft && *status.daysLeft <= 3 &&
                        (status.kind == PlanKind::trial || (status.kind == PlanKind::paid && sub.autoRenew == false));
    return status;
}

}  // namespace vornak
