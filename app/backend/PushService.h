#pragma once
// New events of the account's feed as toasts. Push messages do not reach this platform, so the
// feed is polled every 30 minutes while an account is signed in. A poll keeps the unread counter
// of the feed up to date and shows one toast per event newer than the last one seen; the first
// poll of an account only notes where the feed stands.
//
// One poll runs at a time (a poll asked for meanwhile joins it), and the last seen id moves past
// each event as soon as it was shown or skipped, so no event is shown twice and an event whose
// toast failed comes again at the next poll.
#include "backend/EventsFeed.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "common/Observable.h"

#include <QMap>
#include <functional>
#include <optional>

namespace vornak {

class ApiClient;
class NotificationService;
class Preferences;
class SessionSync;

class PushService {
public:
    static constexpr qint64 kPollIntervalMs = 30 * 60 * 1000;

    struct Parts {
        ApiClient* api = nullptr;                      // none: the process-wide client
        Preferences* prefs = nullptr;                  // none: the process-wide preferences
        NotificationService* notifications = nullptr;  // none: the process-wide service
        std::function<void(const QString&)> log;       // none: the app log
    };
    struct Hooks {
        // The app state's unread notifications counter.
        std::function<void(qint64 count)> setUnreadNotifications;
    };

    static PushService& instance();
    PushService();
    explicit PushService(Parts parts);

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // The start step: the push registration, which has nothing to do here, then the polling.
    void start() { startFallbackPolling(); }
    // Turns polling on (again), restarts the 30-minute timer and polls at once.
    void startFallbackPolling();
    bool pollingOn() const { return pollingOn_; }
    // One poll, or the one already running.
    QCoro::Task<> pollEvents();
    // The feed's events; none when there is no answer or it has no "events" list.
    QCoro::Task<Expected<std::optional<QList<PollEvent>>>> fetchEvents();
    // The newest event id after a poll that got past the last seen one: the account's feed has
    // news (new servers, a plan that ended or was renewed, …). An account's first poll only notes
    // where the feed stands and tells nothing; a poll with nothing new tells nothing either.
    EventStream<qint64>& news() { return news_; }

private:
    QCoro::Task<> pollOnce();
    ApiClient& api() const;
    Preferences& prefs() const;
    NotificationService& notifications() const;
    void log(const QString& line) const;

    Parts parts_;
    Hooks hooks_;
    bool pollingOn_ = false;
    PeriodicTimer timer_;
    SingleFlight<void> poll_;
    EventStream<qint64> news_;
};

// A push platform's data message (a map of texts), handled outside the app's screens: the
// delivery is acknowledged, a session refresh it asks for runs, and a session found gone leaves
// the tunnel's stop to the next start. No platform here delivers such messages.
struct PushHandlerParts {
    ApiClient* api = nullptr;
    SessionSync* sync = nullptr;
    Preferences* prefs = nullptr;
    std::function<void(const QString&)> log;
};
QCoro::Task<> pushBackgroundHandler(QMap<QString, QString> message, PushHandlerParts parts = {});

}  // namespace vornak
