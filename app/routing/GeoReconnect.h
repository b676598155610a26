#pragma once
// Recreates a connected tunnel when the routing settings or the installed packs would now give a
// different routing configuration than the one it started with. The comparison is by routing key
// (the running start's key against the key of the current state), with a short debounce so a burst
// of setting changes costs one restart, a wait while other work is busy, and a memory of the key
// whose restart failed twice so that key is left to the next start.
#include "common/Async.h"
#include "common/Clock.h"
#include "common/Observable.h"
#include "connect/AppStateStore.h"
#include "routing/GeoEnums.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class GeoRouting;

// What the reconnect reads and calls of the layers around it; the composition root fills it.
struct GeoReconnectHooks {
    std::function<std::optional<QString>()> runningKey = [] { return std::optional<QString>(); };
    std::function<QCoro::Task<QString>()> currentKey;
    std::function<bool()> endpointSearchRunning = [] { return false; };
    // The home controller's own routing work (false until one installs it).
    std::function<bool()> routingBusy = [] { return false; };
    std::function<bool()> packsBuilding = [] { return false; };
    std::function<qint64()> lastConfigId = [] { return qint64(0); };
    // The tunnel's re-creation; true on success.
    std::function<QCoro::Task<bool>(QString reason)> restart;
    // A start of the entry by the app itself, repeated once after 3 s on failure; true on success.
    std::function<QCoro::Task<bool>(qint64 entryId, QString reason)> startEntry;
    std::function<void(const QString&)> toast = [](const QString&) {};
    std::function<void(const QString&)> log;
};

class GeoReconnectRunner {
public:
    GeoReconnectRunner(AppStateStore& appState, GeoReconnectHooks hooks);

    // One evaluation at a time; calls during one collapse into one rerun with the first reason.
    void run(const QString& reason);
    // Re-arms the 1.5 s debounce of a settings change.
    void settingsChanged();
    // The home controller installs its routing work here (and removes it with an empty function).
    void setRoutingBusy(std::function<bool()> busy);
    void cancelPending();

    GeoReconnectDecision decide(const std::optional<QString>& running, const QString& current, qint64 nowMs) const;
    const ObservableValue<bool>& reconnecting() const { return reconnecting_; }
    ObservableValue<bool>& reconnecting() { return reconnecting_; }
    std::optional<QString> failedKey() const { return failedKey_; }
    int restartCount() const { return restartCount_; }

private:
    QCoro::Task<> runLoop(QString reason);
    QCoro::Task<> evaluate(QString reason);
    QCoro::Task<> restart(QString runningKey, QString currentKey, QString reason);
    void scheduleRetry(const QString& reason, qint64 nowMs);

    AppStateStore& appState_;
    GeoReconnectHooks hooks_;
    SingleShotTimer debounce_;
    SingleShotTimer wait_;
    std::optional<qint64> firstWaitMs_;
    std::optional<qint64> lastRestartMs_;
    std::optional<QString> failedKey_;
    int restartCount_ = 0;
    ObservableValue<bool> reconnecting_{false};
    bool running_ = false;
    bool rerun_ = false;
    qint64 recordedEntryId_ = 0;
    LifetimeGuard lifetime_;
};

// The change text of a restart: what differs between two routing keys.
QString routingSettingsDiffText(const QString& oldKey, const QString& newKey);

// The process-wide reconnect and its triggers.
class GeoReconnect {
public:
    static GeoReconnect& instance();

    struct Sources {
        // Waits until the running key was read from the preferences.
        std::function<QCoro::Task<>()> loadRunningKey = []() -> QCoro::Task<> { co_return; };
        GeoRouting* routing = nullptr;
        // Subscriptions to the pack service's change counter and to the app's return to the foreground.
        std::function<Subscription(std::function<void()>)> listenPacks;
        std::function<Subscription(std::function<void()>)> listenForeground;
    };

    // Once per process; later calls return at once.
    QCoro::Task<> start(AppStateStore& appState, GeoReconnectHooks hooks, Sources sources);
    void cancelPending();
    // Kept for a runner that starts later; none: never busy.
    void setRoutingBusy(std::function<bool()> busy);
    bool routingBusy() const { return routingBusy_ && routingBusy_(); }
    GeoReconnectRunner* runner() { return runner_.get(); }
    // The runner's restarting flag, there from the start: false until the runner exists, then its
    // value, so a screen may listen before the start step made the runner.
    ObservableValue<bool>& restarting() { return restarting_; }

private:
    bool started_ = false;
    ObservableValue<bool> restarting_{false};
    Subscription restartingSub_;
    std::function<bool()> routingBusy_;
    std::unique_ptr<GeoReconnectRunner> runner_;
    Subscription routingSub_;
    Subscription packsSub_;
    Subscription foregroundSub_;
    Subscription stateSub_;
};

}  // namespace vornak
