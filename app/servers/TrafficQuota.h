#pragma once
// The traffic quota of the metered mode as the last answer gave it, plus the bytes this device
// moved through a limit entry since that answer (the backend learns of them only later).
#include "backend/SessionData.h"
#include "common/Async.h"
#include "common/Expected.h"
#include "common/Observable.h"

#include <QDateTime>
#include <functional>
#include <optional>

namespace vornak {

class AppDatabase;

struct TrafficQuotaState {
    bool active = false;
    qint64 limitBytes = 0;
    QString state = QStringLiteral("ok");  // "exceeded": the quota is spent
    qint64 tariffLimitBytes = 0;
    qint64 tariffUsedBytes = 0;
    qint64 topupLeftBytes = 0;
    std::optional<QDateTime> periodEnd;
    qint64 localBytes = 0;
    std::optional<qint64> baselineBytes;
    bool onLimitEntry = false;
    qint64 trackedEntryId = 0;
    qint64 checkNumber = 0;
    bool operator==(const TrafficQuotaState&) const = default;

    // The purchased bytes still left once this device's overrun of the plan is taken off them.
    qint64 remainingTopup() const;
    // The backend says the metered quota is spent.
    bool isExceeded() const { return active && state == QLatin1String("exceeded"); }
    // Spent by the backend's word, or by the traffic counted here before the backend heard of it.
    bool isExhausted() const;
};

// What the traffic counting needs from one published app state.
struct QuotaTrafficSample {
    qint64 runningEntryId = 0;
    qint64 operationEntryId = 0;  // the entry of the VPN operation in progress
    bool connecting = false;
    bool connected = false;
    std::optional<qint64> proxyTotalBytes;  // uplink + downlink of the proxy outbounds, when known
};

// The one rule for "the metered quota is spent", on the process-wide quota: every caller that
// refuses, replaces or offers something because of it asks here.
bool meteredQuotaSpent();

// False for ids below 1; else whether the stored row's label carries the limit marker.
QCoro::Task<Expected<bool>> isLimitedEntry(AppDatabase& db, qint64 entryId);

class TrafficQuota {
public:
    using LimitCheck = std::function<QCoro::Task<Expected<bool>>(qint64 entryId)>;

    static TrafficQuota& instance();
    // `check` empty: the process database.
    explicit TrafficQuota(LimitCheck check = {});

    const TrafficQuotaState& value() const { return state_; }
    [[nodiscard]] Subscription subscribe(std::function<void(const TrafficQuotaState&)> listener) {
        return changes_.subscribe(std::move(listener));
    }

    // Back to the state of a fresh start (sign-out); the listeners are told.
    void reset() {
        const qint64 check = state_.checkNumber + 1;  // a limit check under way is the old account's
        state_ = TrafficQuotaState{};
        state_.checkNumber = check;
        notify();
    }
    // Applies an answer's metered quota (none: the answer had none).
    void update(const std::optional<QuotaInfo>& meteredQuota);
    // Counts the traffic of one app state.
    void observe(const QuotaTrafficSample& sample);
    // Subscribes to the app state stream once; later calls do nothing.
    void listen(EventStream<QuotaTrafficSample>& appStates);

private:
    QCoro::Task<> checkEntry(qint64 entryId, qint64 checkNumber);
    void notify() { changes_.publish(state_); }

    LimitCheck check_;
    TrafficQuotaState state_;
    EventStream<TrafficQuotaState> changes_;
    Subscription listening_;
    LifetimeGuard guard_;
};

}  // namespace vornak
