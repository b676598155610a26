#pragma once
// Watches the byte counters of the running tunnel. When applications keep sending but almost
// nothing comes back, it checks the tunnel: one that does not answer is recreated once, and when
// it still does not answer the entry is penalised and the connection moves to the next-best entry;
// one that answers but fails a load probe is throttled and replaced at once. Steady traffic marks
// the entry as holding on this network. It owns no timer: every published app state is a sample.
#include "bridge/VpnCommandResult.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "common/ToastService.h"
#include "connect/AppState.h"
#include "health/watch/LoadProbe.h"
#include "health/watch/StallDetector.h"
#include "servers/NetworkVerdicts.h"
#include "servers/RouteHealthMemory.h"
#include "storage/DbRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

namespace vornak {

class AppDatabase;
class AppStateStore;
class ConnectivityChecker;
class LockedServers;
class NetworkModeDetector;
class PingService;
class Preferences;
class ProbeReports;
class ThrottledEntriesStore;
struct NetworkContext;

struct WatchdogSwitchEvent {
    qint64 entryId = 0;
    QString name;
    bool operator==(const WatchdogSwitchEvent&) const = default;
};

// What the watchdog asks of the VPN service; every none is answered by the process-wide service.
// `restart` recreates the running tunnel as one queued operation, telling its command number first.
struct WatchdogVpn {
    using Result = QCoro::Task<VpnCommandResult>;
    std::function<Result(QString reason, std::function<void(int command)> onCommand)> restart{};
    std::function<Result(qint64 entryId, bool automation, QString reason, bool retryOnce)> startEntry{};
    std::function<Result(std::function<Result()> operation)> runGuarded{};
    std::function<int()> currentCommand{};
    std::function<bool()> isUpOrStarting{};
    // The count of a person's commands (knob, tray).
    std::function<int()> personCommands{};
};

// The replacement entries of a current row: same limit-entry flag, not throttled, ranked.
QList<CoreConfigRow> sameCountryCandidates(const QList<CoreConfigRow>& rows, const CoreConfigRow& current,
                                           const QHash<QString, RouteHealthRecord>& health, NetworkMode mode,
                                           const QSet<QString>& throttled, NetworkKind kind = NetworkKind::unknown);

// The toast shown when a dead entry has no replacement.
QString watchdogToastText();

class TunnelWatchdog {
public:
    using LogSink = std::function<void(const QString&)>;

    // Every none: the process-wide one.
    struct Parts {
        AppStateStore* store = nullptr;
        AppDatabase* database = nullptr;
        Preferences* prefs = nullptr;
        ConnectivityChecker* checker = nullptr;
        std::function<QCoro::Task<bool>()> checkConnectivity{};           // none: the checker's tunnel check
        std::function<QCoro::Task<LoadProbe>(qint64 bytes)> loadProbe{};  // none: the checker's load probe
        ProbeReports* reports = nullptr;
        PingService* ping = nullptr;
        ThrottledEntriesStore* throttled = nullptr;
        RouteHealthMemory* routeHealth = nullptr;
        LockedServers* locked = nullptr;
        NetworkModeDetector* detector = nullptr;
        NetworkContext* context = nullptr;
        std::function<bool()> quotaExhausted{};       // none: the process-wide metered quota is spent
        std::function<void(const QString&)> toast{};  // none: the toast service
        WatchdogVpn vpn{};
        LogSink log{};
    };

    static constexpr qint64 kCheckGapMs = 4000;
    static constexpr qint64 kMarkGapMs = 300'000;
    static constexpr qint64 kRetryAfterFailedRecreateMs = 3000;
    static constexpr qint64 kHostileTtlMs = 180'000;

    static TunnelWatchdog& instance();
    TunnelWatchdog();
    explicit TunnelWatchdog(Parts parts);

    // Follows the app state for the life of the process; later calls do nothing.
    void start();
    EventStream<WatchdogSwitchEvent>& events() { return events_; }
    void onStats(VpnActionState state, const TrafficStats& stats, qint64 entryId);

    // What a verdict was made about: the watched connection of an entry under one VPN command, at
    // one count of a person's commands. A reaction acts only while all of it still holds.
    struct Verdict {
        qint64 entryId = 0;
        int command = 0;
        int personCommands = 0;
    };
    Verdict verdictOn(qint64 entryId) const;
    bool stillHolds(const Verdict& verdict) const;

    QCoro::Task<> check(qint64 entryId);
    QCoro::Task<> onTunnelDead();
    QCoro::Task<> penaliseAndReplace(Verdict verdict);
    QCoro::Task<> switchTo(CoreConfigRow current, CoreConfigRow replacement, QString reason);
    QCoro::Task<> checkLoad(Verdict verdict);
    QCoro::Task<std::optional<bool>> measureLoad(qint64 entryId);
    QCoro::Task<> replaceThrottled(Verdict verdict);
    QCoro::Task<> markHolds(qint64 entryId);
    void emitVerdict(qint64 entryId, const QString& name);
    QCoro::Task<QList<CoreConfigRow>> replacementCandidates(CoreConfigRow current);
    void markNetworkHostile();

    bool armed() const { return armed_; }
    qint64 armedEntryId() const { return armedEntryId_; }
    bool recreatedOnce() const { return recreatedOnce_; }
    bool checkRunning() const { return checkRunning_; }

private:
    bool stillArmed(qint64 entryId) const { return armed_ && armedEntryId_ == entryId; }
    QCoro::Task<> runCheck(qint64 entryId);
    QCoro::Task<std::optional<CoreConfigRow>> rowOf(qint64 entryId);
    QCoro::Task<bool> checkConnectivity();
    QCoro::Task<LoadProbe> loadProbe();
    QCoro::Task<VpnCommandResult> watchdogTrigger();
    void toast(const QString& text) const;
    void log(const QString& line) const;
    void report(QCoro::Task<>&& task) { detach(std::move(task)); }

    AppStateStore& store() const;
    AppDatabase& database() const;
    Preferences& prefs() const;
    ConnectivityChecker& checker() const;
    ProbeReports& reports() const;
    PingService& ping() const;
    ThrottledEntriesStore& throttled() const;
    RouteHealthMemory& routeHealth() const;
    LockedServers& locked() const;
    NetworkModeDetector& detector() const;
    NetworkContext& context() const;
    WatchdogVpn vpn() const;

    Parts parts_;
    bool armed_ = false;
    qint64 armedEntryId_ = 0;
    bool recreatedOnce_ = false;
    bool checkRunning_ = false;
    std::optional<qint64> lastHoldsMarkAt_;  // monotonic
    std::optional<qint64> lastLoadProbeAt_;  // monotonic
    StallDetector stall_;
    EventStream<WatchdogSwitchEvent> events_;
    Subscription stateWatch_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
