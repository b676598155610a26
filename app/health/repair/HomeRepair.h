#pragma once
// The repairs of a connection that does not work, acting for one home controller: the progress the
// repair panel draws, the counter every repair body runs under, the marks a failing entry gets, the
// checks right after a connect, and the search for a working server with its end. The controller
// (one layer below) holds this object in its health slots and knows it only by its base class.
#include "common/Async.h"
#include "common/Observable.h"
#include "connect/MeteredSources.h"
#include "health/choice/ChoiceHost.h"
#include "health/choice/EntryHelpers.h"
#include "health/choice/ProtocolBans.h"
#include "health/repair/RepairTypes.h"
#include "health/watch/ConnectivityChecker.h"
#include "health/watch/LoadProbe.h"
#include "servers/NetworkVerdicts.h"
#include "storage/DbRecords.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class HomeController;
class HomeRepair;
class LockedServers;
class PingService;
class ProbeReports;
class RouteHealthMemory;
class ThrottledEntriesStore;
class UnlockClock;
enum class VpnActionState;

// What the home screen's repair panel listens to.
class RepairProgressSlot {
public:
    virtual ~RepairProgressSlot() = default;
    const std::optional<FixProgress>& progress() const { return fixProgress_.value(); }
    [[nodiscard]] Subscription subscribeProgress(std::function<void(const std::optional<FixProgress>&)> listener) {
        return fixProgress_.subscribe(std::move(listener));
    }

protected:
    ObservableValue<std::optional<FixProgress>> fixProgress_;
};

// The repair steps built with the SNI failover and the "Не грузит?" flow; until they are installed
// each does nothing.
struct RepairHooks {
    using Body = std::function<QCoro::Task<>(HomeRepair&)>;
    static QCoro::Task<> nothing(HomeRepair&) { co_return; }

    // The escalation after a failed tunnel check (name failover, throttle mark, searches).
    std::function<QCoro::Task<>(HomeRepair&, int attempt, qint64 entryId, std::optional<qint64> evidenceEntryId,
                                bool skipRecentSearch)>
        runTunnelCheck = [](HomeRepair&, int, qint64, std::optional<qint64>, bool) -> QCoro::Task<> { co_return; };
    // The check behind "Не грузит?" (runs as a repair body).
    Body repairCheck = nothing;
    // A fresh press of "Не грузит?".
    Body startNotLoadingRepair = nothing;
};

void installRepairHooks(RepairHooks hooks);
const RepairHooks& repairHooks();

// One pass of latency measurement over chosen entries.
struct RepairPing {
    bool fast = false;
    bool force = false;
    bool skipOfflineCheck = false;
    std::function<bool()> shouldStop{};
    std::function<void(int done, int total)> onProgress{};
};

// The run of a restore after a repair: what was selected when it began.
struct SelectionAtRepair {
    qint64 entryId = 0;
    QString name;
    bool choiceConfirmed = false;
    bool pickedByAutomation = false;
    // The VPN service's count of a person's commands then: the raise gives way to any later one.
    int personCommands = 0;
};

// The person's or the automation's last word against raising the VPN again.
bool shouldRestoreAfterRepair(bool stoppedOutside, bool blocked, const QDateTime& repairStart,
                              const std::optional<QDateTime>& userStoppedAt, VpnActionState state);

// Every none: the process-wide service, or the controller's own neighbour.
struct HomeRepairParts {
    PingService* ping = nullptr;
    ThrottledEntriesStore* throttled = nullptr;
    LockedServers* locked = nullptr;
    RouteHealthMemory* routeHealth = nullptr;
    ProtocolBans* bans = nullptr;
    std::function<QCoro::Task<ConnectivityCheckResult>(qint64 limitMs, std::function<bool()> quiet)> check{};
    std::function<QCoro::Task<LoadProbe>(qint64 bytes)> loadProbe{};
    std::function<QCoro::Task<>(QList<qint64> ids, RepairPing pass)> pingIds{};
    std::function<QCoro::Task<NetworkMode>()> detectMode{};
    std::function<bool()> deviceNetworkUp{};
    // The session offers the mobile network mode, and the plan is the free one.
    std::function<bool()> meteredOffered{};
    std::function<bool()> freePlan{};
    std::function<bool()> foreignVpnUp{};
    std::function<QString()> foreignVpnName{};
    // Whether automatic starts are held since the tunnel was stopped from outside.
    std::function<bool()> stoppedOutside{};
    std::function<QCoro::Task<>(qint64 entryId)> penalise{};
    std::function<bool(qint64 entryId, qint64 ageMs)> measuredWithin{};
    std::function<bool(qint64 entryId)> recentlyNa{};
    std::function<void(qint64 entryId, LoadProbe probe)> loadReport{};
    std::function<void(qint64 fromId, qint64 toId, QString reason)> switchReport{};
    // The probe policy's shuffled pick of at most max_targets ids, and that maximum.
    std::function<QList<qint64>(const QList<qint64>& ids)> selectTargets{};
    std::function<int()> maxTargets{};
    // The mobile network mode switched on (the limit row it connected) or off.
    std::function<QCoro::Task<std::optional<CoreConfigRow>>(MeteredEnableSource source)> enterMetered{};
    std::function<QCoro::Task<>(MeteredDisableSource source)> leaveMetered{};
    // The last change from one known link kind to another (wall-clock ms); none: as this object
    // saw the controller's view change.
    std::function<std::optional<qint64>()> linkChangedAtMs{};
    const RepairHooks* hooks = nullptr;
    LogSink log{};
};

struct RepairStageArgs {
    std::optional<QString> detail{};
    std::optional<int> step{};
    std::optional<int> steps{};
    std::optional<QString> notice{};
};
struct RepairFinishArgs {
    std::optional<QString> detail{};
    std::optional<QString> notice{};
    bool quiet = false;
};
struct RepairSearchOptions {
    bool excludeFailing = true;
};

class HomeRepair : public RepairProgressSlot, public std::enable_shared_from_this<HomeRepair> {
public:
    using LogSink = std::function<void(const QString&)>;

    using Parts = HomeRepairParts;

    HomeRepair(HomeController& home, Parts parts = {});
    // The repair of a controller that has one.
    static HomeRepair* of(HomeController& home);

    HomeController* home() const { return home_.data(); }
    bool active() const;
    const RepairHooks& hooks() const;
    UnlockClock& unlockClock();

    // --- Progress and the run of repair bodies ---
    using StageArgs = RepairStageArgs;
    using FinishArgs = RepairFinishArgs;
    void setFixProgress(const FixProgress& progress);
    void setRepairStage(FixStage stage, StageArgs args = {});
    void finishRepair(FixResult result, FinishArgs args = {});
    void finishRepairIfRunning(FixResult result);
    void requestRepair();
    void finishRepairRun();
    void onBackgroundCheckDone(bool withoutOwnLoadCheck = false);
    // Runs one body under the repair counter; the outermost body of a run ends the run, also when
    // it throws (the error then passes on).
    QCoro::Task<> runRepair(std::function<QCoro::Task<>()> body);

    FixResult classifyRepairFailure(bool offered, bool usableLimit, bool foreignProfile = false);
    bool isRepairCancelledOrStale(int attempt) const;
    bool wasSearchedRecently(qint64 entryId) const;
    QCoro::Task<> waitForStartSettled(qint64 limitMs = 30000);
    void setPickedByAutomation(bool flag);
    void showNoticeUnlessMuted(const QString& text);
    QString logPrefix() const;

    // Counts the task among the checks in flight while it runs.
    template <typename T>
    QCoro::Task<T> runCounted(QCoro::Task<T> task);

    // --- Marks of failing entries ---
    QCoro::Task<> markThrottled(qint64 entryId, std::optional<qint64> evidenceEntryId = std::nullopt);
    QCoro::Task<> clearThrottleMark(qint64 entryId);
    QCoro::Task<> markDeadEntry(qint64 entryId, bool collectEvidence = true,
                                std::optional<qint64> evidenceEntryId = std::nullopt);
    QCoro::Task<> queueProtocolEvidence(CoreConfigRow row, std::optional<qint64> evidenceEntryId);
    void queueEvidenceIdentity(const CoreConfigRow& row);
    QList<EntryIdentity> takeProtocolEvidence();

    // --- Checks after a connect ---
    QCoro::Task<> checkLoadAfterConnect(int attempt, qint64 entryId);
    QCoro::Task<> onFirstRaiseAfterSystemStop(int attempt, qint64 entryId, qint64 elapsedMs, bool afterSystemStop);
    QCoro::Task<> raiseAfterRepair(qint64 entryId, QDateTime repairStart, SelectionAtRepair selection);
    QCoro::Task<> recordRouteHealth(qint64 entryId, RouteStatus status);
    QCoro::Task<qint64> unlockWaitLeft(qint64 entryId);
    void noteForeignVpn();
    bool isForeignVpnUp() const;

    // --- The search for a working server ---
    using SearchOptions = RepairSearchOptions;
    QCoro::Task<> searchWorkingServer(qint64 failingId, SearchOptions options = {});
    QCoro::Task<std::optional<SwitchOutcome>> searchInCountry(qint64 failingId);
    QCoro::Task<SwitchOutcome> tryCandidate(CoreConfigRow row);
    QCoro::Task<SwitchOutcome> testCandidate(CoreConfigRow row, int generation);
    QCoro::Task<NetworkMode> detectModeForSearch();
    QCoro::Task<> settleProtocolVerdict(CoreConfigRow row, bool loadVerified);

    // --- The end of a search ---
    QCoro::Task<> searchOutcome(QList<CoreConfigRow> rows, QSet<QString> throttled, qint64 searchStartMs);
    QCoro::Task<bool> confirmBestEntries(QList<CoreConfigRow> rows);
    QCoro::Task<> meteredFallback(qint64 searchStartMs);
    QCoro::Task<bool> limitOfferFlow();
    bool searchStoppedByUser(qint64 searchStartMs) const;
    bool linkKindSettled() const;

    // --- Fields of the repair flow (memory only) ---
    int repairRuns = 0;
    bool repairCancelled = false;
    bool repairSettled = false;
    bool repairByUser = false;
    bool repairPressedAgain = false;
    QList<EntryIdentity> protocolEvidenceQueue;
    std::optional<PendingProtocolVerdict> pendingProtocolVerdict;
    bool searchRunning = false;
    bool loadCheckRunning = false;
    bool healthCheckRunning = false;
    bool healthRecheckRequested = false;
    int checksInFlight = 0;
    bool candidateLoadVerified = false;
    LastSearchRecord lastSearch;
    // When the metered fallback switched the mode on (wall-clock ms); kept only while that mode
    // stays on by automation, so the automatic choice can trust a fresh fallback.
    std::optional<qint64> meteredFallbackAtMs;

protected:
    QCoro::Task<std::optional<CoreConfigRow>> loadRow(qint64 id);
    QCoro::Task<QList<CoreConfigRow>> sessionRows();
    PingService& ping() const;
    ThrottledEntriesStore& throttledStore() const;
    LockedServers& locked() const;
    RouteHealthMemory& routeHealth() const;
    ProtocolBans& bans() const;
    QCoro::Task<LoadProbe> runLoadProbe(qint64 bytes);
    QCoro::Task<> pingIds(QList<qint64> ids, RepairPing pass);
    void sendLoadReport(qint64 entryId, const LoadProbe& probe);
    void sendSwitchReport(qint64 fromId, qint64 toId, const QString& reason);
    int operationId() const;

    // Member coroutines that keep this object alive: GCC mishandles by-value parameters of
    // coroutine lambdas.
    QCoro::Task<> startPressAgain();
    QCoro::Task<> runOwnRepairCheck();
    QCoro::Task<> pingIdsKept(QList<qint64> ids, RepairPing pass);
    QCoro::Task<NetworkMode> detectModeKept();
    QCoro::Task<bool> checkAttempt(qint64 limitMs, std::function<bool()> quiet);
    QCoro::Task<> recordEvidenceFor(CoreConfigRow row);
    QCoro::Task<> runRepairBody(std::shared_ptr<HomeRepair> self, std::function<QCoro::Task<>()> body);
    QCoro::Task<std::optional<CoreConfigRow>> enterMetered(MeteredEnableSource source);
    QCoro::Task<> leaveMetered(MeteredDisableSource source);
    QCoro::Task<> searchBody(qint64 failingId, qint64 start);
    // One measuring phase (20 s at most): the last total it reported.
    QCoro::Task<int> measurePhase(QList<qint64> ids, int base);
    bool searchStopped(int generation) const;

    void log(const QString& line) const;
    VpnActionState actionState() const;
    bool deviceNetworkUp() const;
    NetworkMode networkMode() const;

    QPointer<HomeController> home_;
    Parts parts_;
    NetworkKind lastKind_ = NetworkKind::unknown;
    std::optional<qint64> linkChangedAtMs_;
    Subscription viewSub_;
    std::shared_ptr<UnlockClock> ownUnlockClock_;
};

// Lowers a counter when the scope ends, however it ends.
class CounterRelease {
public:
    explicit CounterRelease(std::shared_ptr<HomeRepair> owner, int HomeRepair::*field)
        : owner_(std::move(owner)), field_(field) {
        ++((*owner_).*field_);
    }
    ~CounterRelease() { --((*owner_).*field_); }
    CounterRelease(const CounterRelease&) = delete;
    CounterRelease& operator=(const CounterRelease&) = delete;

private:
    std::shared_ptr<HomeRepair> owner_;
    int HomeRepair::*field_;
};

// Clears a flag when the scope ends, however it ends.
class FlagRelease {
public:
    FlagRelease(std::shared_ptr<HomeRepair> owner, bool HomeRepair::*field) : owner_(std::move(owner)), field_(field) {
        (*owner_).*field_ = true;
    }
    ~FlagRelease() { (*owner_).*field_ = false; }
    FlagRelease(const FlagRelease&) = delete;
    FlagRelease& operator=(const FlagRelease&) = delete;

private:
    std::shared_ptr<HomeRepair> owner_;
    bool HomeRepair::*field_;
};

template <typename T>
QCoro::Task<T> HomeRepair::runCounted(QCoro::Task<T> task) {
    CounterRelease counted(shared_from_this(), &HomeRepair::checksInFlight);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
    } else {
        T value = co_await std::move(task);
        co_return value;
    }
}

}  // namespace vornak
