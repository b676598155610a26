#include "ui/screens/notifications/NotificationsScreenModel.h"

#include "backend/ApiClient.h"
#include "backend/NotificationService.h"
#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "storage/Preferences.h"
#include "ui/screens/ScreenStrings.h"
#include "ui/screens/notifications/NotificationFeedRules.h"
#include "ui/shell/Router.h"
#include "ui/shell/ScreenOpening.h"

#include <QVariantMap>

namespace vornak {
namespace {

NotificationFeedLinks& feedLinks() {
    static NotificationFeedLinks links;
    return links;
}

const QStringList kCardRoles = {"label", "tone", "icon",     "title",    "body",   "ageText",
                                "unread", "expanded", "photo", "progress", "actions"};

// A mark that could not be stored ends the action and leaves the page as it was; the warning
// reaches the app log through the app-wide error hook.
void notStored(const Status& written) {
    qWarning("notifications: read mark not stored: %s", qPrintable(written.error()));
}

}  // namespace

void setNotificationFeedLinks(NotificationFeedLinks links) { feedLinks() = std::move(links); }

NotificationsScreenEnv defaultNotificationsScreenEnv() {
    NotificationsScreenEnv env;
    env.fetchFeed = [] { return ApiClient::instance().get(QStringLiteral("/me/events")); };
    env.readLastRead = [] { return Preferences::instance().pushLastReadEventId(); };
    env.writeLastRead = [](qint64 id) { return Preferences::instance().write(prefkeys::vnPushLastReadEventId, id); };
    env.permissionGranted = [] { return NotificationService::instance().permissionGranted(); };
    env.openSystemSettings = [] { return NotificationService::instance().openSettings(); };
    env.setUnreadNotifications = [](qint64 count) { AppStateStore::instance().setUnreadNotifications(count); };
    env.topUpAvailable = [] { return feedLinks().topUpAvailable && feedLinks().topUpAvailable(); };
    env.openScreen = [](const QString& name) { return screenOpeningHook() && screenOpeningHook()(name); };
    env.go = [](const QString& path) {
        if (Router* router = appRouter()) router->go(path);
    };
    env.pushUntilPopped = [](QString path) -> QCoro::Task<> {
        if (Router* router = appRouter()) {
            auto pushed = router->pushUntilPopped(std::move(path));
            co_await pushed;
        }
    };
    env.openPaywall = [] {
        if (feedLinks().openPaywall) feedLinks().openPaywall();
    };
    env.now = [] { return clock().nowUtc(); };
    env.zone = [] { return QTimeZone::systemTimeZone(); };
    env.strings = [] { return screenStrings(); };
    return env;
}

std::function<NotificationsScreenEnv()>& NotificationsScreenModel::provider() {
    static std::function<NotificationsScreenEnv()> installed;
    return installed;
}

NotificationsScreenModel::NotificationsScreenModel(QObject* parent)
    : NotificationsScreenModel(provider() ? provider()() : defaultNotificationsScreenEnv(), parent) {}

NotificationsScreenModel::NotificationsScreenModel(NotificationsScreenEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), today_(kCardRoles), earlier_(kCardRoles) {
    const NotificationsScreenEnv defaults = defaultNotificationsScreenEnv();
    if (!env_.writeLastRead) env_.writeLastRead = defaults.writeLastRead;
    if (!env_.pushUntilPopped) env_.pushUntilPopped = defaults.pushUntilPopped;
    if (!env_.now) env_.now = defaults.now;
    if (!env_.zone) env_.zone = defaults.zone;
}

NotificationsScreenModel::~NotificationsScreenModel() = default;

std::shared_ptr<const UiStrings> NotificationsScreenModel::strings() const {
    return env_.strings ? env_.strings() : currentStrings();
}

void NotificationsScreenModel::close() {
    open_ = false;
    alive_.invalidate();
    bar_.dismiss();
}

int NotificationsScreenModel::unreadCount() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [this](const auto& item) { return item.id > lastReadId_; }));
}

QString NotificationsScreenModel::subtitle() const {
    const int unread = unreadCount();
    return unread < 1 ? strings()->notificationsAllRead() : strings()->unreadCount(unread);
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

bool NotificationsScreenModel::canTopUp(const EventsFeedItem& item) const {
    return item.kind == NotificationKind::limitExhausted && env_.topUpAvailable && env_.topUpAvailable();
}

QVariantMap NotificationsScreenModel::rowOf(const EventsFeedItem& item, const UiStrings& s, const QDateTime& now,
                                            const QTimeZone& zone) const {
    const NotificationKindLook look = notificationKindLook(item.kind);
    QVariantList actions;
    const QList<NotificationAction> all = notificationActionsFor(item, canTopUp(item));
    for (qsizetype i = 0; i < std::min<qsizetype>(2, all.size()); ++i)
        actions << QVariantMap{{QStringLiteral("name"), notificationActionName(all[i])},
                               {QStringLiteral("label"), notificationActionLabel(all[i], s)},
                               {QStringLiteral("primary"), i == 0}};
    const std::optional<int> progress = notificationProgressOf(item);
    return {{QStringLiteral("key"), item.id},
            {QStringLiteral("label"), notificationKindLabel(item.kind, s)},
            {QStringLiteral("tone"), notificationToneName(look.tone)},
            {QStringLiteral("icon"), notificationIconName(look.icon)},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("body"), item.body},
            {QStringLiteral("ageText"), notificationAgeText(item, now, zone, s)},
            {QStringLiteral("unread"), item.id > lastReadId_},
            {QStringLiteral("expanded"), openedIds_.contains(item.id)},
            {QStringLiteral("photo"), item.photo},
            {QStringLiteral("progress"), progress.value_or(-1)},
            {QStringLiteral("actions"), actions}};
}

void NotificationsScreenModel::update() {
    const auto s = strings();
    const QDateTime now = env_.now();
    const QTimeZone zone = env_.zone();
    QList<QVariantMap> today, earlier;
    for (const EventsFeedItem& item : items_)
        (inTodaySection(item, now, zone) ? today : earlier) << rowOf(item, *s, now, zone);
    today_.replace(today);
    earlier_.replace(earlier);
    emit changed();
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
    if (!stillShown(shown)) co_return;
    loading_ = false;
    failed_ = !loaded;
    if (loaded) {
        lastReadId_ = lastRead;
        items_ = *loaded;
    }
    update();
    if (loaded) {
        env_.setUnreadNotifications(unreadCount());
        co_return;
    }
    const auto s = strings();
    bar_.show(s->serverUnreachableRetry(), PageMessageBar::Action{s->retryButton(), [this] { refresh(); }},
              kFailureShowMs);
}

std::optional<EventsFeedItem> NotificationsScreenModel::itemOf(qint64 id) const {
    for (const EventsFeedItem& item : items_)
        if (item.id == id) return item;
    return std::nullopt;
}

void NotificationsScreenModel::openItem(qint64 id) {
    if (!itemOf(id)) return;
    if (!openedIds_.contains(id)) {
        openedIds_.insert(id);
        update();
    }
    detach(markRead(id));
}

// The mark is a high-water mark: reading one event reads every older one too.
QCoro::Task<> NotificationsScreenModel::markRead(qint64 id) {
    if (lastReadId_ >= id) co_return;
    const LifetimeGuard::Watch shown = alive_.watch();
    const Status written = env_.writeLastRead(id);
    if (!written) {
        notStored(written);
        co_return;
    }
    if (!stillShown(shown)) co_return;
    lastReadId_ = id;
    update();
    env_.setUnreadNotifications(unreadCount());
}

void NotificationsScreenModel::markAllRead() { detach(markAllReadNow()); }

QCoro::Task<> NotificationsScreenModel::markAllReadNow() {
    if (items_.isEmpty()) co_return;
    const LifetimeGuard::Watch shown = alive_.watch();
    qint64 newest = 0;
    for (const EventsFeedItem& item : items_) newest = std::max(newest, item.id);
    const Status written = env_.writeLastRead(newest);
    if (!written) {
        notStored(written);
        co_return;
    }
    env_.setUnreadNotifications(0);
    if (!stillShown(shown)) co_return;
    lastReadId_ = newest;
    update();
}

void NotificationsScreenModel::runAction(qint64 id, const QString& action) {
    if (const auto a = notificationActionNamed(action)) detach(runActionNow(id, *a));
}

QCoro::Task<> NotificationsScreenModel::runActionNow(qint64 id, NotificationAction action) {
    const LifetimeGuard::Watch shown = alive_.watch();
    switch (action) {
        case NotificationAction::ping:
            if (stillShown(shown)) env_.openScreen(QStringLiteral("countries"));
            break;
        case NotificationAction::unlimited:
        case NotificationAction::update: env_.go(QStringLiteral("/home")); break;
        case NotificationAction::renew:
            if (stillShown(shown)) env_.openPaywall();
            break;
        case NotificationAction::later: {
            auto marking = markRead(id);
            co_await marking;
            break;
        }
        case NotificationAction::notMe: {
            auto pushed = env_.pushUntilPopped(QStringLiteral("/devices"));
            co_await pushed;
            break;
        }
        case NotificationAction::topUp:
            if (stillShown(shown)) env_.openScreen(QStringLiteral("topup"));
            break;
    }
}

void NotificationsScreenModel::openSystemSettings() {
    try {
        if (env_.openSystemSettings) (void)env_.openSystemSettings();
    } catch (...) {
    }
}

}  // namespace vornak
