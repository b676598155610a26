#include "backend/PushService.h"

#include "backend/ApiClient.h"
#include "backend/NotificationService.h"
#include "backend/SessionSync.h"
#include "common/IntegerText.h"
#include "log/AppLog.h"
#include "storage/Preferences.h"

#include <algorithm>

namespace vornak {
namespace {

const QString kFeedPayload = QStringLiteral("vornak://notifications");

QString errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

}  // namespace

PushService& PushService::instance() {
    static PushService service;
    return service;
}

PushService::PushService() : PushService(Parts{}) {}
PushService::PushService(Parts parts) : parts_(std::move(parts)) {}

ApiClient& PushService::api() const { return parts_.api ? *parts_.api : ApiClient::instance(); }
Preferences& PushService::prefs() const { return parts_.prefs ? *parts_.prefs : Preferences::instance(); }
NotificationService& PushService::notifications() const {
    return parts_.notifications ? *parts_.notifications : NotificationService::instance();
}
void PushService::log(const QString& line) const { parts_.log ? parts_.log(line) : appLog(line); }

void PushService::startFallbackPolling() {
    if (!pollingOn_) log(QStringLiteral("push: FCM недоступен — включён опрос /me/events"));
    pollingOn_ = true;
    timer_.start(kPollIntervalMs, [this] { detach(pollEvents()); });
    detach(pollEvents());
}

QCoro::Task<> PushService::pollEvents() {
    auto polling = poll_.run([this] { return pollOnce(); });
    co_await polling;
}

QCoro::Task<Expected<std::optional<QList<PollEvent>>>> PushService::fetchEvents() {
    auto getting = api().get(QStringLiteral("/me/events"));
    const std::optional<Json> answer = co_await getting;
    if (!answer) co_return std::optional<QList<PollEvent>>();
    co_return parsePollEvents(*answer);
}

QCoro::Task<> PushService::pollOnce() {
    if (!pollingOn_ || !api().isSignedIn()) co_return;
    QString error;
    // The last seen id before this poll, and where the poll left it.
    qint64 seenBefore = 0;
    qint64 seenAfter = 0;
    try {
        auto fetching = fetchEvents();
        const auto fetched = co_await fetching;
        if (!fetched) {
            error = fetched.error();
        } else if (*fetched && !(*fetched)->isEmpty()) {
            QList<PollEvent> events = **fetched;
            std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
            const qint64 maxId = events.last().id;

            const auto lastRead = prefs().pushLastReadEventId();
            if (!lastRead) throw std::runtime_error(lastRead.error().toStdString());
            if (hooks_.setUnreadNotifications)
                hooks_.setUnreadNotifications(
                    std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.id > *lastRead; }));

            const auto lastSeen = prefs().read(prefkeys::vnPushLastEventId);
            if (!lastSeen) throw std::runtime_error(lastSeen.error().toStdString());
            qint64 seen = *lastSeen;
            seenBefore = seen;
            // The first poll of an account shows nothing: the feed's history is not news.
            if (seen > 0) {
                for (const PollEvent& e : events) {
                    if (e.id <= seen) continue;
                    if (!e.title.isEmpty() || !e.body.isEmpty()) {
                        const bool titled = !e.title.isEmpty();
                        const Status shown = notifications().show(titled ? e.title : e.body,
                                                                  titled ? e.body : QString(), e.id, kFeedPayload);
                        if (!shown) throw std::runtime_error(shown.error().toStdString());
                    }
                    seen = e.id;
                    seenAfter = seen;
                    (void)prefs().write(prefkeys::vnPushLastEventId, seen);
                }
            }
            if (seen < maxId) (void)prefs().write(prefkeys::vnPushLastEventId, maxId);
            seenAfter = std::max(seen, maxId);
        }
    } catch (...) {
        error = errorText(std::current_exception());
    }
    if (!error.isEmpty()) log(QStringLiteral("push: опрос /me/events не удался: ") + error);
    // Told also after a failed toast: the events before it were news all the same.
    if (seenBefore > 0 && seenAfter > seenBefore) news_.publish(seenAfter);
}

QCoro::Task<> pushBackgroundHandler(QMap<QString, QString> message, PushHandlerParts parts) {
    ApiClient& api = parts.api ? *parts.api : ApiClient::instance();
    SessionSync& sync = parts.sync ? *parts.sync : SessionSync::instance();
    Preferences& prefs = parts.prefs ? *parts.prefs : Preferences::instance();
    const auto log = [&parts](const QString& line) { parts.log ? parts.log(line) : appLog(line); };
    try {
        const bool refresh = message.value(QStringLiteral("action")) == QLatin1String("sync") ||
                             message.value(QStringLiteral("type")) == QLatin1String("session_refresh") ||
                             message.value(QStringLiteral("data_type")) == QLatin1String("session_refresh");
        auto restoring = api.loadStoredSession();
        co_await restoring;
        if (!api.isSignedIn()) co_return;
        if (const auto campaign = parseIntegerText(message.value(QStringLiteral("campaign_id")))) {
            try {
                auto acking = api.postWithRetry(QStringLiteral("/me/push-ack"),
                                                Json{{"campaign_id", *campaign}, {"event", "delivered"}});
                co_await acking;
            } catch (...) {
            }
        }
        if (refresh) {
            auto syncing = sync.sync(true);
            co_await syncing;
        }
        if (sync.takeSignedOutByServer() || !api.isSignedIn()) {
            (void)prefs.write(prefkeys::vnVpnStopPending, true);
            log(QStringLiteral("push bg: сессии больше нет — стоп туннеля отложен до старта"));
        }
    } catch (...) {
        log(QStringLiteral("push bg: провал обработки: ") + errorText(std::current_exception()));
    }
}

}  // namespace vornak
