#pragma once
// How the notifications feed dresses and sorts its events: each kind's label, tone, icon, progress
// bar and action chips; the today and earlier sections and the age beside each card, in local time
// on the app clock.
#include "backend/EventsFeed.h"
#include "i18n/UiStrings.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <memory>
#include <optional>

namespace vornak {

enum class NotificationProgress { none, fromEvent, full };

struct NotificationKindLook {
    NotificationTone tone = NotificationTone::neutral;
    NotificationIcon icon = NotificationIcon::bell;
    NotificationProgress progress = NotificationProgress::none;
    bool operator==(const NotificationKindLook&) const = default;
};
NotificationKindLook notificationKindLook(NotificationKind kind);
// The card's label: the kind's catalogue caption, the general one for an unknown kind.
QString notificationKindLabel(NotificationKind kind, const UiStrings& strings);
// The bar's fill in percent, or none when the card has no bar.
std::optional<int> notificationProgressOf(const EventsFeedItem& item);

// The card's actions in order; the card shows the first two.
QList<NotificationAction> notificationActionsFor(const EventsFeedItem& item, bool canTopUp);
QString notificationActionLabel(NotificationAction action, const UiStrings& strings);
QString notificationActionName(NotificationAction action);
std::optional<NotificationAction> notificationActionNamed(const QString& name);
QString notificationToneName(NotificationTone tone);
QString notificationIconName(NotificationIcon icon);

// Today: no time, or the same local date as now.
bool inTodaySection(const EventsFeedItem& item, const QDateTime& now, const QTimeZone& zone);
// "14:05" today, the word for yesterday on the date of 24 hours ago, else "03.02"; empty without a time.
QString notificationAgeText(const EventsFeedItem& item, const QDateTime& now, const QTimeZone& zone,
                            const UiStrings& strings);

// The general caption of the app's notices.
inline const QString kNotificationGeneralCaption = QStringLiteral("VORNAK");

}  // namespace vornak
