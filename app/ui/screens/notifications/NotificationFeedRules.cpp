#include "ui/screens/notifications/NotificationFeedRules.h"

namespace vornak {

NotificationKindLook notificationKindLook(NotificationKind kind) {
    using T = NotificationTone;
    using I = NotificationIcon;
    using P = NotificationProgress;
    switch (kind) {
        case NotificationKind::servers: return {T::accent, I::servers, P::none};
        case NotificationKind::limitWarning: return {T::amber, I::signal, P::fromEvent};
        case NotificationKind::limitExhausted: return {T::red, I::signal, P::full};
        case NotificationKind::route: return {T::green, I::shield, P::none};
        case NotificationKind::subscriptionEnding: return {T::accent, I::card, P::none};
        case NotificationKind::subscriptionRenewed: return {T::neutral, I::card, P::none};
        case NotificationKind::security: return {T::red, I::lock, P::none};
        case NotificationKind::tip: return {T::neutral, I::bulb, P::none};
        case NotificationKind::appUpdate: return {T::neutral, I::update, P::none};
        case NotificationKind::dailyCheck: return {T::green, I::shield, P::none};
        case NotificationKind::unknown: break;
    }
    return {T::neutral, I::bell, P::none};
}

QString notificationKindLabel(NotificationKind kind, const UiStrings& s) {
    switch (kind) {
        case NotificationKind::servers: return s.serversSectionHeader();
        case NotificationKind::limitWarning:
        case NotificationKind::limitExhausted: return s.limitSectionHeader();
        case NotificationKind::route: return s.routeSectionHeader();
        case NotificationKind::subscriptionEnding:
        case NotificationKind::subscriptionRenewed: return s.subscriptionSectionHeader();
        case NotificationKind::security: return s.securitySectionHeader();
        case NotificationKind::tip: return s.tipHeader();
        case NotificationKind::appUpdate: return s.appSectionHeader();
        case NotificationKind::dailyCheck: return s.checkBadge();
        case NotificationKind::unknown: break;
    }
    return kNotificationGeneralCaption;
}

std::optional<int> notificationProgressOf(const EventsFeedItem& item) {
    switch (notificationKindLook(item.kind).progress) {
        case NotificationProgress::fromEvent: return item.progress;
        case NotificationProgress::full: return 100;
        case NotificationProgress::none: break;
    }
    return std::nullopt;
}

QList<NotificationAction> notificationActionsFor(const EventsFeedItem& item, bool canTopUp) {
    using A = NotificationAction;
    switch (item.kind) {
        case NotificationKind::servers: return {A::ping};
        case NotificationKind::limitWarning: return {A::unlimited};
        case NotificationKind::limitExhausted:
            return canTopUp ? QList<A>{A::unlimited, A::topUp} : QList<A>{A::unlimited};
        case NotificationKind::subscriptionEnding: return {A::renew, A::later};
        case NotificationKind::security: return {A::notMe};
        case NotificationKind::appUpdate: return {A::update, A::later};
        default: return {};
    }
}

QString notificationActionLabel(NotificationAction action, const UiStrings& s) {
    switch (action) {
        case NotificationAction::ping: return s.checkAction();
        case NotificationAction::unlimited: return s.backToUnlimited();
        case NotificationAction::renew: return s.renewAction();
        case NotificationAction::later: return s.laterAction();
        case NotificationAction::notMe: return s.tvNotMeAction();
        case NotificationAction::update: return s.updateButton();
        case NotificationAction::topUp: return s.topUpAction();
    }
    return QString();
}

namespace {
constexpr const char* kActionNames[] = {"ping", "unlimited", "renew", "later", "notMe", "update", "topUp"};
}  // namespace

QString notificationActionName(NotificationAction action) {
    return QString::fromLatin1(kActionNames[static_cast<int>(action)]);
}

std::optional<NotificationAction> notificationActionNamed(const QString& name) {
    for (int i = 0; i < static_cast<int>(std::size(kActionNames)); ++i)
        if (name == QLatin1String(kActionNames[i])) return static_cast<NotificationAction>(i);
    return std::nullopt;
}

QString notificationToneName(NotificationTone tone) {
    static const char* names[] = {"accent", "amber", "green", "neutral", "red"};
    return QString::fromLatin1(names[static_cast<int>(tone)]);
}

QString notificationIconName(NotificationIcon icon) {
    static const char* names[] = {"bell", "bulb", "card", "lock", "servers", "shield", "signal", "update"};
    return QString::fromLatin1(names[static_cast<int>(icon)]);
}

bool inTodaySection(const EventsFeedItem& item, const QDateTime& now, const QTimeZone& zone) {
    if (!item.createdAt) return true;
    return item.createdAt->toTimeZone(zone).date() == now.toTimeZone(zone).date();
}

QString notificationAgeText(const EventsFeedItem& item, const QDateTime& now, const QTimeZone& zone,
                            const UiStrings& strings) {
    if (!item.createdAt) return QString();
    const QDateTime at = item.createdAt->toTimeZone(zone);
    const QDateTime local = now.toTimeZone(zone);
    if (at.date() == local.date()) return at.toString(QStringLiteral("HH:mm"));
    if (at.date() == local.addSecs(-24 * 3600).date()) return strings.yesterdayLower();
    return at.toString(QStringLiteral("dd.MM"));
}

}  // namespace vornak
