#pragma once
// The notifications page's feed: its load of "/me/events" with the read mark, the items it shows
// and the unread count it hands to the app state. A load that fails keeps the items the page had
// and asks the page for a message with a retry. Work that ends after the page went changes nothing.
#include "backend/EventsFeed.h"
#include "common/Async.h"
#include "common/Json.h"
#include "i18n/UiStrings.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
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
    // Whether the system lets the app notify (none: not known).
    std::function<std::optional<bool>()> permissionGranted;
    std::function<void(qint64 count)> setUnreadNotifications = [](qint64) {};
    std::function<std::shared_ptr<const UiStrings>()> strings;
};
// The app's services.
NotificationsScreenEnv defaultNotificationsScreenEnv();

class NotificationsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY changed)
    Q_PROPERTY(qint64 lastReadId READ lastReadId NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
    // One map per event, newest first: id, title, body, createdAt (or null), kind, progress (or
    // null), photo.
    Q_PROPERTY(QVariantList items READ itemsList NOTIFY changed)

public:
    explicit NotificationsScreenModel(QObject* parent = nullptr);
    explicit NotificationsScreenModel(NotificationsScreenEnv env, QObject* parent = nullptr);
    ~NotificationsScreenModel() override;

    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    bool permissionDenied() const { return permissionDenied_; }
    qint64 lastReadId() const { return lastReadId_; }
    int unreadCount() const;
    const QList<EventsFeedItem>& items() const { return items_; }
    QVariantList itemsList() const;

    QCoro::Task<> load();
    // The page's start, its pull to refresh and the retry of its failure message.
    Q_INVOKABLE void refresh();
    void readPermission();

signals:
    void changed();
    // The page shows `text` for 4 s with an action labelled `retryLabel` that calls refresh().
    void loadFailed(const QString& text, const QString& retryLabel);

private:
    NotificationsScreenEnv env_;
    bool loading_ = true;
    bool failed_ = false;
    bool permissionDenied_ = false;
    qint64 lastReadId_ = 0;
    QList<EventsFeedItem> items_;
    LifetimeGuard alive_;
};

}  // namespace vornak
