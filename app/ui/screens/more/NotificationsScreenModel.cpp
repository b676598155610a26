#include "ui/screens/more/NotificationsScreenModel.h"

#include "backend/ApiClient.h"
#include "backend/NotificationService.h"
#include "connect/AppStateStore.h"
#include "storage/Preferences.h"
#include "ui/screens/ScreenStrings.h"

#include <QVariantMap>

namespace vornak {

NotificationsScreenEnv defaultNotificationsScreenEnv() {
    NotificationsScreenEnv env;
    env.fetchFeed = [] { return ApiClient::instance().get(QStringLiteral("/me/events")); };
    env.readLastRead = [] { return Preferences::instance().pushLastReadEventId(); };
    env.permissionGranted = [] { return NotificationService::instance().permissionGranted(); };
    env.setUnreadNotifications = [](qint64 count) { AppStateStore::instance().setUnreadNotifications(count); };
    env.strings = [] { return screenStrings(); };
    return env;
}

NotificationsScreenModel::NotificationsScreenModel(QObject* parent)
    : NotificationsScreenModel(defaultNotificationsScreenEnv(), parent) {}

NotificationsScreenModel::NotificationsScreenModel(NotificationsScreenEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)) {}

NotificationsScreenModel::~NotificationsScreenModel() = default;

int NotificationsScreenModel::unreadCount() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [this](const auto& item) { return item.id > lastReadId_; }));
}

QVariantList NotificationsScreenModel::itemsList() const {
    QVariantList out;
    for (const EventsFeedItem& item : items_) {
        QVariantMap m;
        m.insert(QStringLiteral("id"), item.id);
        m.insert(QStringLiteral("title"), item.title);
        m.insert(QStringLiteral("body"), item.body);
        m.insert(QStringLiteral("createdAt"), item.createdAt ? QVariant(*item.createdAt) : QVariant());
        m.insert(QStringLiteral("kind"), notificationKindName(item.kind));
        m.insert(QStringLiteral("progress"), item.progress ? QVariant(*item.progress) : QVariant());
        m.insert(QStringLiteral("photo"), item.photo);
        out << m;
    }
    return out;
}

void NotificationsScreenModel::readPermission() {
    std::optional<bool> granted;
    try {
        if (env_.permissionGranted) granted = env_.permissionGranted();
    } catch (...) {
    }
    const bool denied = granted == false;
    if (denied == permissionDenied_) return;
    permissionDenied_ = denied;
    emit changed();
}

void NotificationsScreenModel::refresh() { detach(load()); }

QCoro::Task<> NotificationsScreenModel::load() {
    const LifetimeGuard::Watch shown = alive_.watch();
    readPermission();
    std::optional<QList<EventsFeedItem>> loaded;
    qint64 lastRead = 0;
    try {
        const Expected<qint64> mark = env_.readLastRead();
        if (mark) {
            lastRead = *mark;
            auto fetching = env_.fetchFeed();
            const std::optional<Json> answer = co_await fetching;
            const bool hasList = answer && answer->is_object() && answer->contains("events") &&
                                 (*answer)["events"].is_array();
            if (hasList)
                if (auto parsed = parseEventsFeed(*answer)) loaded = *parsed;
        }
    } catch (...) {
    }
    if (!shown) co_return;
    loading_ = false;
    failed_ = !loaded;
    if (loaded) {
        lastReadId_ = lastRead;
        items_ = *loaded;
    }
    emit changed();
    if (loaded) {
        env_.setUnreadNotifications(unreadCount());
        co_return;
    }
    const auto strings = env_.strings ? env_.strings() : currentStrings();
    emit loadFailed(strings->serverUnreachableRetry(), strings->retryButton());
}

}  // namespace vornak
