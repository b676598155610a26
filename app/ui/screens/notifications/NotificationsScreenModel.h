#pragma once
// The notifications page: the account's events feed in a today and an earlier section, the read
// mark with the unread count it hands to the app state, the cards opened during this visit, the
// cards' actions and the notifications-off card. A load that fails keeps the items the page had
// and shows a message with a retry. Work that ends after the page went changes nothing on it; the
// stored mark and the count that "mark all read" publishes are kept regardless.
#include "common/LibraryExport.h"
#include "backend/EventsFeed.h"
#include "common/Async.h"
#include "common/Json.h"
#include "i18n/UiStrings.h"
#include "ui/screens/ScreenRows.h"
#include "ui/screens/support/PageMessageBar.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimeZone>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace vornak {

// What the page reaches outside itself.
struct NotificationsScreenEnv {
    // The feed answer (GET "/me/events"); none when there is none.
    std::function<QCoro::Task<std::optional<Json>>()> fetchFeed;
    // The read mark (the poll's last seen event when the mark was never stored).
    std::function<Expected<qint64>()> readLastRead;
    std::function<Status(qint64 id)> writeLastRead;
    // Whether the system lets the app notify (none: not known).
    std::function<std::optional<bool>()> permissionGranted;
    // Opens the system's notification settings; false when it cannot.
    std::function<bool()> openSystemSettings = [] { return false; };
    std::function<void(qint64 count)> setUnreadNotifications = [](qint64) {};
    // A mobile-network top-up is on offer (the limit cards' second chip).
    std::function<bool()> topUpAvailable = [] { return false; };
    // Where the cards' actions lead.
    std::function<bool(const QString& screenName)> openScreen = [](const QString&) { return false; };
    std::function<void(const QString& path)> go = [](const QString&) {};
    std::function<QCoro::Task<>(QString path)> pushUntilPopped;
    std::function<void()> openPaywall = [] {};
    // Now, and the local time zone the sections and ages are told in.
    std::function<QDateTime()> now;
    std::function<QTimeZone()> zone;
    std::function<std::shared_ptr<const UiStrings>()> strings;
};
// The app's services.
NotificationsScreenEnv defaultNotificationsScreenEnv();

// What the composition root fills for the page's defaults.
struct NotificationFeedLinks {
    std::function<bool()> topUpAvailable;
    std::function<void()> openPaywall;
};
void setNotificationFeedLinks(NotificationFeedLinks links);

class VORNAK_SCREENS_EXPORT NotificationsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY changed)
    Q_PROPERTY(qint64 lastReadId READ lastReadId NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
    // "All read", or how many are unread.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // One map per event, newest first: id, title, body, createdAt (or null), kind, progress (or
    // null), photo.
    Q_PROPERTY(QVariantList items READ itemsList NOTIFY changed)
    // The cards of each section: key (the id), label, tone, icon, title, body, ageText, unread,
    // expanded, photo, progress (-1: no bar) and actions (the first two: name, label, primary).
    Q_PROPERTY(vornak::ScreenRows* todayRows READ todayRows CONSTANT)
    Q_PROPERTY(vornak::ScreenRows* earlierRows READ earlierRows CONSTANT)
    Q_PROPERTY(vornak::PageMessageBar* messageBar READ messageBar CONSTANT)

public:
    // 4 s for the load failure's message.
    static constexpr qint64 kFailureShowMs = 4000;

    explicit NotificationsScreenModel(QObject* parent = nullptr);
    explicit NotificationsScreenModel(NotificationsScreenEnv env, QObject* parent = nullptr);
    ~NotificationsScreenModel() override;

    static std::function<NotificationsScreenEnv()>& provider();

    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    bool permissionDenied() const { return permissionDenied_; }
    qint64 lastReadId() const { return lastReadId_; }
    int unreadCount() const;
    QString subtitle() const;
    const QList<EventsFeedItem>& items() const { return items_; }
    const QSet<qint64>& openedIds() const { return openedIds_; }
    QVariantList itemsList() const;
    ScreenRows* todayRows() { return &today_; }
    ScreenRows* earlierRows() { return &earlier_; }
    PageMessageBar* messageBar() { return &bar_; }
    bool canTopUp(const EventsFeedItem& item) const;

    QCoro::Task<> load();
    // The page's start, its pull to refresh, F5 and the retry of its failure message.
    Q_INVOKABLE void refresh();
    void readPermission();
    // The app came back to the front: the permission may have changed meanwhile.
    Q_INVOKABLE void resumed() { readPermission(); }
    // The page went: nothing that ends later changes it.
    Q_INVOKABLE void close();

    // A tap on a card: its body shows whole and it is read.
    Q_INVOKABLE void openItem(qint64 id);
    // A chip of a card, by the action's name.
    Q_INVOKABLE void runAction(qint64 id, const QString& action);
    Q_INVOKABLE void markAllRead();
    Q_INVOKABLE void openSystemSettings();

    QCoro::Task<> markRead(qint64 id);
    QCoro::Task<> markAllReadNow();
    QCoro::Task<> runActionNow(qint64 id, NotificationAction action);

signals:
    void changed();

private:
    void update();
    std::optional<EventsFeedItem> itemOf(qint64 id) const;
    std::shared_ptr<const UiStrings> strings() const;
    // After a wait: the page is still there and open.
    bool stillShown(const LifetimeGuard::Watch& watch) const { return watch && open_; }
    QVariantMap rowOf(const EventsFeedItem& item, const UiStrings& strings, const QDateTime& now,
                      const QTimeZone& zone) const;

    NotificationsScreenEnv env_;
    bool open_ = true;
    bool loading_ = true;
    bool failed_ = false;
    bool permissionDenied_ = false;
    qint64 lastReadId_ = 0;
    QList<EventsFeedItem> items_;
    QSet<qint64> openedIds_;
    ScreenRows today_;
    ScreenRows earlier_;
    PageMessageBar bar_;
    LifetimeGuard alive_;
};

}  // namespace vornak
