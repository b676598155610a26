#pragma once
// The account's events feed ("/me/events"): the events the notifications page lists, and the
// lighter records the poll turns into toasts. Both read the same answer with the same id rules.
#include "common/Expected.h"
#include "common/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vornak {

enum class NotificationKind {
    servers,
    limitWarning,
    limitExhausted,
    route,
    subscriptionEnding,
    subscriptionRenewed,
    security,
    tip,
    appUpdate,
    dailyCheck,
    unknown
};
// How the notifications page dresses a card of each kind.
enum class NotificationTone { accent, amber, green, neutral, red };
enum class NotificationIcon { bell, bulb, card, lock, servers, shield, signal, update };
enum class NotificationAction { ping, unlimited, renew, later, notMe, update, topUp };

// The kind of a "type" value (trimmed, any case); unknown for anything else.
NotificationKind notificationKindOf(const QString& type);
QString notificationKindName(NotificationKind kind);

struct EventsFeedItem {
    qint64 id = 0;
    QString title;
    QString body;
    std::optional<QDateTime> createdAt;
    NotificationKind kind = NotificationKind::unknown;
    std::optional<int> progress;  // 0..100
    QString photo;                // an asset path of a picture shipped with the app, or empty
    bool operator==(const EventsFeedItem&) const = default;
};

// A progress value: a number, or a text holding a decimal number, clamped to 0..100 and rounded
// half away from zero; none for anything else.
std::optional<int> eventProgressOf(const Json& value);
// The asset path of a known picture name (the last path segment without its extension, trimmed
// and in lower case); empty for any other value.
QString eventPhotoAsset(const QString& value);

// The events of a feed answer, highest id first; events with an id below 1 are left out. An
// answer that is not an object with an "events" list gives no events. An "id" that is there but
// is not a number fails the whole answer: its events cannot be told apart.
Expected<QList<EventsFeedItem>> parseEventsFeed(const Json& answer);

// What the poll needs of one event.
struct PollEvent {
    qint64 id = 0;
    QString title;
    QString body;
    bool operator==(const PollEvent&) const = default;
};
// None when the answer has no "events" list; list items that are not objects are skipped; the
// same id rules as above.
Expected<std::optional<QList<PollEvent>>> parsePollEvents(const Json& answer);

}  // namespace vornak
