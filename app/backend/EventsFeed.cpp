#include "backend/EventsFeed.h"

#include "backend/SessionData.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace vornak {
namespace {

// The event's id: a number without its fraction, 0 when absent or null.
Expected<qint64> eventIdOf(const Json& event) {
    auto it = event.find("id");
    if (it == event.end() || it->is_null()) return qint64(0);
    if (!it->is_number()) return failure(QStringLiteral("event id is not a number: ") + fromStd(dumpJson(*it, -1)));
    auto id = json::toInt(*it);
    if (!id) return failure(id.error());
    return *id;
}

const Json* eventsList(const Json& answer) {
    if (!answer.is_object()) return nullptr;
    auto it = answer.find("events");
    return it != answer.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

NotificationKind notificationKindOf(const QString& type) {
    static const QHash<QString, NotificationKind> kinds = {
        {QStringLiteral("servers"), NotificationKind::servers},
        {QStringLiteral("new_servers"), NotificationKind::servers},
        {QStringLiteral("limit_warning"), NotificationKind::limitWarning},
        {QStringLiteral("limit_almost"), NotificationKind::limitWarning},
        {QStringLiteral("limit_exhausted"), NotificationKind::limitExhausted},
        {QStringLiteral("limit_over"), NotificationKind::limitExhausted},
        {QStringLiteral("route"), NotificationKind::route},
        {QStringLiteral("route_updated"), NotificationKind::route},
        {QStringLiteral("route_restored"), NotificationKind::route},
        {QStringLiteral("subscription_ending"), NotificationKind::subscriptionEnding},
        {QStringLiteral("subscription_expiring"), NotificationKind::subscriptionEnding},
        {QStringLiteral("subscription_renewed"), NotificationKind::subscriptionRenewed},
        {QStringLiteral("subscription_extended"), NotificationKind::subscriptionRenewed},
        {QStringLiteral("security"), NotificationKind::security},
        {QStringLiteral("new_login"), NotificationKind::security},
        {QStringLiteral("tip"), NotificationKind::tip},
        {QStringLiteral("advice"), NotificationKind::tip},
        {QStringLiteral("app_update"), NotificationKind::appUpdate},
        {QStringLiteral("update"), NotificationKind::appUpdate},
        {QStringLiteral("daily_check"), NotificationKind::dailyCheck},
        {QStringLiteral("check"), NotificationKind::dailyCheck},
    };
    return kinds.value(type.trimmed().toLower(), NotificationKind::unknown);
}

QString notificationKindName(NotificationKind kind) {
    switch (kind) {
        case NotificationKind::servers:
            return QStringLiteral("servers");
        case NotificationKind::limitWarning:
            return QStringLiteral("limitWarning");
        case NotificationKind::limitExhausted:
            return QStringLiteral("limitExhausted");
        case NotificationKind::route:
            return QStringLiteral("route");
        case NotificationKind::subscriptionEnding:
            return QStringLiteral("subscriptionEnding");
        case NotificationKind::subscriptionRenewed:
            return QStringLiteral("subscriptionRenewed");
        case NotificationKind::security:
            return QStringLiteral("security");
        case NotificationKind::tip:
            return QStringLiteral("tip");
        case NotificationKind::appUpdate:
            return QStringLiteral("appUpdate");
        case NotificationKind::dailyCheck:
            return QStringLiteral("dailyCheck");
        case NotificationKind::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

std::optional<int> eventProgressOf(const Json& value) {
    double n = 0;
    if (value.is_number()) {
        n = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        n = qstr(value).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(n)) return std::nullopt;
    return static_cast<int>(std::round(std::clamp(n, 0.0, 100.0)));
}

QString eventPhotoAsset(const QString& value) {
    static const QStringList known = {QStringLiteral("west-hat-01"),      QStringLiteral("west-hat-02"),
                                      QStringLiteral("west-horse"),       QStringLiteral("west-revolver-02"),
                                      QStringLiteral("west-rider-01"),    QStringLiteral("west-rider-02")};
    QString name = value.trimmed().toLower();
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    return known.contains(name) ? QStringLiteral("assets/") + name + QStringLiteral(".jpg") : QString();
}

Expected<QList<EventsFeedItem>> parseEventsFeed(const Json& answer) {
    QList<EventsFeedItem> items;
    const Json* events = eventsList(answer);
    if (!events) return items;
    for (const Json& e : *events) {
        if (!e.is_object()) continue;
        auto id = eventIdOf(e);
        if (!id) return unexpected(id.error());
        if (*id < 1) continue;
        EventsFeedItem item;
        item.id = *id;
        item.title = sessionjson::text(e, "title");
        item.body = sessionjson::text(e, "body");
        item.createdAt = sessionjson::date(e, "created_at");
        item.kind = notificationKindOf(sessionjson::text(e, "type"));
        if (auto p = e.find("progress"); p != e.end()) item.progress = eventProgressOf(*p);
        item.photo = eventPhotoAsset(sessionjson::text(e, "photo"));
        items << item;
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.id > b.id; });
    return items;
}

Expected<std::optional<QList<PollEvent>>> parsePollEvents(const Json& answer) {
    const Json* events = eventsList(answer);
    if (!events) return std::optional<QList<PollEvent>>();
    QList<PollEvent> out;
    for (const Json& e : *events) {
        if (!e.is_object()) continue;
        auto id = eventIdOf(e);
        if (!id) return unexpected(id.error());
        if (*id < 1) continue;
        out << PollEvent{*id, sessionjson::text(e, "title"), sessionjson::text(e, "body")};
    }
    return std::optional<QList<PollEvent>>(std::move(out));
}

}  // namespace vornak
