#pragma once
// The mobile network mode on one home controller: switched on from eight places (a person's taps,
// the automatic choice, the search's fallback, a paid top-up), switched off by a person or the
// automation, dropped when it no longer fits (the backend withdrew it, the selected entry is
// ordinary) or when the metered quota is spent. A switch while the tunnel is up or a command runs is
// carried out as a move, held until that command has ended (HeldMove.h).
#include "common/Observable.h"
#include "connect/MeteredSources.h"
#include "servers/ProbePolicy.h"
#include "storage/DbRecords.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class HomeController;
struct HomeHooks;
class TrafficQuota;
struct TrafficQuotaState;

// Every none: the controller's own neighbours or the process-wide services.
struct MeteredModeParts {
    // The metered quota whose "exceeded" turns the mode off.
    TrafficQuota* quota = nullptr;
    // Measures the stored entries with these ids (the ping service's pingConfigIds).
    std::function<QCoro::Task<>(QList<qint64> ids)> pingIds{};
    std::function<ProbePolicy()> policy{};
    std::function<void(const QString&)> log{};
};

class MeteredMode {
public:
    explicit MeteredMode(HomeController& home, MeteredModeParts parts = {});
    ~MeteredMode();
    // The one in the controller's health slots.
    static MeteredMode* of(HomeController& home);
    MeteredMode(const MeteredMode&) = delete;
    MeteredMode& operator=(const MeteredMode&) = delete;

    // The limit entry selected, or none when the mode was not switched on.
    QCoro::Task<std::optional<CoreConfigRow>> enter(MeteredEnableSource source);
    // The ordinary entry selected, or none.
    QCoro::Task<std::optional<CoreConfigRow>> leave(MeteredDisableSource source);
    // Drops the mode when it no longer fits; under a running command the drop waits for its end.
    QCoro::Task<> reconcile();
    // After the re-find that follows a spent quota: "Авто" of the ordinary group, while the entry
    // may still be changed.
    QCoro::Task<> switchToOrdinary();
    // Measures the limit entries after a switch while nothing runs.
    QCoro::Task<> pingLimitEntries();

    // The spent-quota listener, from the controller's start until `stop`.
    void watchQuota();
    void onQuotaChanged(const TrafficQuotaState& quota);
    void stop();

private:
    bool active() const;
    bool canChangeEntryNow() const;
    bool tunnelUpOrStarting() const;
    bool offered() const;
    void publishMode(bool on, bool byAuto);
    void log(const QString& line) const;
    TrafficQuota& quota() const;

    QPointer<HomeController> home_;
    MeteredModeParts parts_;
    // The last answer of the "exceeded" test: only its turn to true switches the mode off.
    std::optional<bool> lastExceeded_;
    Subscription quotaSub_;
};

// Puts the switches into `hooks`, keeping what was installed before: every controller gets its own
// MeteredMode (its parts from `parts`, the process-wide services when none), listening to the quota
// from its start until its disposal.
void addMeteredModeHooks(HomeHooks& hooks, std::function<MeteredModeParts(HomeController&)> parts = {});

}  // namespace vornak
