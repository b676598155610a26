#include "ui/screens/account/AccountTexts.h"

#include "common/SizeDateText.h"

#include <QStringList>

#include <algorithm>

namespace vornak {

QString planStatusText(const PlanStatus& plan, const UiStrings& strings) {
    switch (plan.kind) {
    case PlanKind::none: return strings.accountNoPlan();
    case PlanKind::inactive: return strings.subscriptionNotActive();
    case PlanKind::free: return strings.planFreeName();
    case PlanKind::trial:
    case PlanKind::paid:
        if (plan.expiresAt) return strings.valueUntilDate(plan.title, formatDayMonthYear(*plan.expiresAt));
        return plan.title;
    }
    return strings.accountNoPlan();
}

PlanStatus accountPlan(const std::optional<SessionData>& session, const QDateTime& now, const UiStrings& strings) {
    std::optional<SubscriptionInfo> subscription;
    if (session) subscription = session->subscription;
    return planStatusFromSubscription(subscription, now, strings);
}

QString devicesCounterText(qint64 used, qint64 limit, const UiStrings& strings) {
    return strings.devicesUsedOfLimit(static_cast<int>(used), static_cast<int>(limit));
}

QString accountDevicesSubtitle(const std::optional<SessionData>& session, const UiStrings& strings) {
    if (!session || session->deviceLimit < 1) return QString();
    return devicesCounterText(session->deviceUsed, session->deviceLimit, strings);
}

QString lastSeenText(const QDateTime& lastSeen, const QDateTime& now, const UiStrings& strings) {
    // A clock that runs behind the backend's makes a small negative gap: still "just now".
    const qint64 seconds = std::max<qint64>(0, lastSeen.secsTo(now));
    const qint64 minutes = seconds / 60;
    if (minutes < 2) return strings.justNow();
    if (minutes < 60) return strings.minutesAgo(static_cast<int>(minutes));
    const qint64 hours = minutes / 60;
    if (hours < 24) return strings.hoursAgo(static_cast<int>(hours));
    return strings.daysAgo(static_cast<int>(hours / 24));
}

QString deviceTitle(const DeviceEntry& device) {
    return device.name.trimmed().isEmpty() ? device.platform : device.name;
}

QString deviceInfoLine(const DeviceEntry& device, const QDateTime& now, const UiStrings& strings) {
    QStringList parts;
    if (!device.os.trimmed().isEmpty()) parts << device.os.trimmed();
    if (device.lastSeenAt)
        parts << strings.deviceLastSeen() + QStringLiteral(": ") + lastSeenText(*device.lastSeenAt, now, strings);
    if (!device.active) parts << strings.deviceInactive();
    return parts.join(QStringLiteral(" · "));
}

QString deviceIconName(const QString& platform) {
    const QString p = platform.trimmed().toLower();
    if (p == QLatin1String("android") || p == QLatin1String("ios")) return QStringLiteral("phone");
    if (p == QLatin1String("macos") || p == QLatin1String("windows")) return QStringLiteral("laptop");
    return QStringLiteral("devices");
}

namespace {
bool hasBonusDays(const ReferralInfo& info) { return info.bonusDays && *info.bonusDays >= 1; }
}  // namespace

QString referralDescription(const ReferralInfo& info, const UiStrings& strings) {
    if (!info.headline.trimmed().isEmpty()) return info.headline.trimmed();
    return hasBonusDays(info) ? strings.referralBonusNote() : strings.referralHowItWorks();
}

QString referralTerms(const ReferralInfo& info, const UiStrings& strings) {
    QStringList parts;
    if (info.invitedCount) parts << strings.referralInvitedCount(static_cast<int>(*info.invitedCount));
    if (info.bonusPercent && info.headline.trimmed().isEmpty() && !hasBonusDays(info))
        parts << strings.referralBonusPerFriend(static_cast<int>(*info.bonusPercent));
    return parts.join(QStringLiteral(" · "));
}

QString invitationText(const ReferralInfo& info, const UiStrings& strings) {
    return strings.referralShareText(info.code, info.shareLink);
}

ReferralApplyView referralApplyView(const ReferralOutcome& outcome, const UiStrings& strings) {
    const QString message = outcome.message.trimmed();
    ReferralApplyView view;
    switch (outcome.status) {
    case ReferralApplyOutcome::ok:
        view.close = true;
        view.result = true;
        view.toast = message.isEmpty() ? strings.referralCodeApplied() : message;
        return view;
    case ReferralApplyOutcome::alreadyReferred:
        view.close = true;
        view.toast = message.isEmpty() ? strings.referralCodeApplyFailed() : message;
        return view;
    case ReferralApplyOutcome::unavailable:
    case ReferralApplyOutcome::network:
    case ReferralApplyOutcome::failed:
        view.error = message.isEmpty() ? strings.serviceUnavailable() : message;
        return view;
    case ReferralApplyOutcome::invalidCode:
    case ReferralApplyOutcome::selfReferral:
        view.error = message.isEmpty() ? strings.referralCodeApplyFailed() : message;
        return view;
    }
    return view;
}

}  // namespace vornak
