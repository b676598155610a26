#include "connect/ConnectionClock.h"

#include "common/Clock.h"
#include "connect/AppStateStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

namespace vornak {

namespace {
constexpr qint64 kMicrosPerMs = 1000;
constexpr qint64 kMicrosPerSecond = 1000 * 1000;

QDateTime localAt(qint64 epochMicros) {
    return QDateTime::fromMSecsSinceEpoch(epochMicros / kMicrosPerMs, Qt::LocalTime);
}

qint64 localMidnightMicros(qint64 epochMicros) {
    return localAt(epochMicros).date().startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * kMicrosPerMs;
}

qint64 nextLocalMidnightMicros(qint64 epochMicros) {
    return localAt(epochMicros).date().addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * kMicrosPerMs;
}

Subscription followAppQuit(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return {};
    const auto connection = QObject::connect(app, &QCoreApplication::aboutToQuit, app, std::move(fn));
    return Subscription([connection] { QObject::disconnect(connection); });
}
}  // namespace

QString connectedTimeDateKey(qint64 epochMs) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime).date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

ConnectionClock& ConnectionClock::instance() {
    static ConnectionClock clock({.prefs = &Preferences::instance(),
                                  .store = &AppStateStore::instance(),
                                  .lifecycle = &AppLifecycle::instance()});
    return clock;
}

ConnectionClock::ConnectionClock(Parts parts)
    : parts_(std::move(parts)),
      today_([this] { return protectedTodayMs(clock().epochMicros()); },
             [this]() -> std::optional<qint64> { return protectedTodayRefreshDelayMs(clock().epochMicros()); },
             [this] { flush(); }),
      period_([this] { return periodElapsedMs(clock().epochMicros()).value_or(0); },
              [this] { return periodElapsedRefreshDelayMs(clock().epochMicros()); }) {}

void ConnectionClock::start() {
    if (started_) return;
    started_ = true;
    if (parts_.prefs) {
        const auto stored = parts_.prefs->protectedToday();
        if (stored && *stored && (*stored)->date == connectedTimeDateKey(clock().epochMs())) {
            dayKey_ = (*stored)->date;
            secondsToday_ = (*stored)->seconds;
        }
    }
    if (parts_.store) {
        const AppState& app = parts_.store->state();
        lastPair_ = std::make_pair(app.vpnActionState, app.runningConfigId);
        onState(app.vpnActionState, app.runningConfigId);
        stateSub_ = parts_.store->subscribe([this](const AppState& app) {
            const auto pair = std::make_pair(app.vpnActionState, app.runningConfigId);
            if (lastPair_ == pair) return;
            lastPair_ = pair;
            onState(pair.first, pair.second);
        });
    }
    if (parts_.lifecycle) {
        lifecycleSub_ = parts_.lifecycle->subscribe([this](const AppLifecycleChange& change) {
            if (change.leftScreen()) flush();
        });
    }
    quitSub_ = parts_.onQuit ? parts_.onQuit([this] { flush(); }) : followAppQuit([this] { flush(); });
}

void ConnectionClock::onState(VpnActionState state, qint64 runningId) {
    const qint64 now = clock().epochMicros();
    if (state != VpnActionState::connected) {
        if (!periodStart_) return;
        addElapsed(now);
        periodStart_.reset();
        periodEntryId_ = 0;
    } else if (!periodStart_) {
        periodStart_ = now;
        periodEntryId_ = runningId;
    } else if (runningId == periodEntryId_) {
        return;
    } else if (runningId == 0 || periodEntryId_ == 0) {
        // A reconnect reports no running entry for a moment; the period goes on.
        if (runningId != 0) periodEntryId_ = runningId;
        return;
    } else {
        addElapsed(now);
        periodStart_ = now;
        periodEntryId_ = runningId;
    }
    refreshTickers();
}

std::optional<qint64> ConnectionClock::countStart(qint64 epochMicros) const {
    if (!periodStart_) return std::nullopt;
    qint64 start = std::max(*periodStart_, localMidnightMicros(epochMicros));
    if (countedUntil_) start = std::max(start, *countedUntil_);
    return start;
}

void ConnectionClock::addElapsed(qint64 epochMicros) {
    const QString key = connectedTimeDateKey(epochMicros / kMicrosPerMs);
    if (key != dayKey_) {
        dayKey_ = key;
        secondsToday_ = 0;
    }
    if (const auto start = countStart(epochMicros)) {
        const qint64 seconds = (epochMicros - *start) / kMicrosPerSecond;
        if (seconds > 0) {
            secondsToday_ += seconds;
            countedUntil_ = *start + seconds * kMicrosPerSecond;
        }
    }
    save();
}

void ConnectionClock::flush() {
    if (periodStart_) addElapsed(clock().epochMicros());
}

void ConnectionClock::save() {
    // Writes are synchronous, so each one lands after the one before it; a failure is housekeeping
    // and the next write goes on.
    const ProtectedToday value{dayKey_, secondsToday_};
    if (parts_.write)
        (void)parts_.write(value);
    else if (parts_.prefs)
        (void)parts_.prefs->writeProtectedToday(value);
}

void ConnectionClock::refreshTickers() {
    today_.refresh();
    period_.refresh();
}

qint64 ConnectionClock::protectedTodayMs(qint64 epochMicros) const {
    qint64 total = dayKey_ == connectedTimeDateKey(epochMicros / kMicrosPerMs) ? secondsToday_ * 1000 : 0;
    if (const auto start = countStart(epochMicros); start && epochMicros > *start)
        total += (epochMicros - *start) / kMicrosPerMs;
    return total;
}

qint64 ConnectionClock::protectedTodayRefreshDelayMs(qint64 epochMicros) const {
    const qint64 toMidnight = (nextLocalMidnightMicros(epochMicros) - epochMicros) / kMicrosPerMs;
    if (!periodStart_) return toMidnight;
    const qint64 toMinute = 60000 - (protectedTodayMs(epochMicros) % 60000);
    return std::min(toMinute, toMidnight);
}

std::optional<qint64> ConnectionClock::periodElapsedRefreshDelayMs(qint64 epochMicros) const {
    const auto elapsed = periodElapsedMs(epochMicros);
    if (!elapsed) return std::nullopt;
    return 1000 - (*elapsed % 1000);
}

std::optional<qint64> ConnectionClock::periodElapsedMs(qint64 epochMicros) const {
    if (!periodStart_) return std::nullopt;
    return std::max<qint64>(0, (epochMicros - *periodStart_) / kMicrosPerMs);
}

}  // namespace vornak
