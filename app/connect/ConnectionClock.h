#pragma once
// How long the device has been protected: the connected seconds of the current local day, kept
// across restarts, and the length of the current connected period. One per process; it follows
// the app state's connection state and running entry, and stores the day's count when the state
// changes, when the app leaves the screen or quits, and on every tick of today's ticker.
#include "common/AppLifecycle.h"
#include "common/Observable.h"
#include "connect/ExpiryTicker.h"
#include "desktop/VpnActionState.h"
#include "storage/Preferences.h"

#include <QString>
#include <functional>
#include <optional>

namespace vornak {

class AppStateStore;

// The local date of an instant as "yyyy-MM-dd".
QString connectedTimeDateKey(qint64 epochMs);

class ConnectionClock {
public:
    struct Parts {
        Preferences* prefs = nullptr;
        AppStateStore* store = nullptr;
        AppLifecycle* lifecycle = nullptr;
        // None: the preferences' own write of the pair.
        std::function<Status(const ProtectedToday&)> write{};
        // The app's quit, on which the count is stored once more; none: the application's.
        std::function<Subscription(std::function<void()>)> onQuit{};
    };

    static ConnectionClock& instance();
    explicit ConnectionClock(Parts parts);
    ConnectionClock(const ConnectionClock&) = delete;
    ConnectionClock& operator=(const ConnectionClock&) = delete;

    // Once per process; a second call does nothing.
    void start();
    bool started() const { return started_; }
    void onState(VpnActionState state, qint64 runningId);
    // Brings the day's count up to `epochMicros` and stores it.
    void addElapsed(qint64 epochMicros);
    // `addElapsed` now, only while a period runs.
    void flush();

    // --- Figures the screens read ---
    // Today's protected time in milliseconds, the running part included without storing it.
    qint64 protectedTodayMs(qint64 epochMicros) const;
    qint64 protectedTodayRefreshDelayMs(qint64 epochMicros) const;
    std::optional<qint64> periodElapsedRefreshDelayMs(qint64 epochMicros) const;
    // None while not connected; never below zero.
    std::optional<qint64> periodElapsedMs(qint64 epochMicros) const;
    ExpiryTicker<qint64>& todayTicker() { return today_; }
    ExpiryTicker<qint64>& periodTicker() { return period_; }

    // --- The fields, for the screens' tests ---
    const QString& dayKey() const { return dayKey_; }
    qint64 secondsToday() const { return secondsToday_; }
    std::optional<qint64> periodStartMicros() const { return periodStart_; }
    std::optional<qint64> countedUntilMicros() const { return countedUntil_; }
    qint64 periodEntryId() const { return periodEntryId_; }

private:
    std::optional<qint64> countStart(qint64 epochMicros) const;
    void save();
    void refreshTickers();

    Parts parts_;
    QString dayKey_;
    qint64 secondsToday_ = 0;
    std::optional<qint64> countedUntil_;
    std::optional<qint64> periodStart_;
    qint64 periodEntryId_ = 0;
    bool started_ = false;
    std::optional<std::pair<VpnActionState, qint64>> lastPair_;
    Subscription stateSub_;
    Subscription lifecycleSub_;
    Subscription quitSub_;
    ExpiryTicker<qint64> today_;
    ExpiryTicker<qint64> period_;
};

}  // namespace vornak
