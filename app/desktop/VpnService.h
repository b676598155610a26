#pragma once
// The desktop VPN service: starts a stored entry, switches to another, stops, and follows the
// tunnel's status. Every command is one operation on a serial queue under a command number (the
// queue's generation when it starts); a step changes shared state only while its number is still
// current. Status events are handled one after another on a chain of their own, apart from the
// queue, and the queue's superseded check waits for that chain first. Every start is prepared
// (run files, local ports, host routes, DNS policy) and every failure restores the network.
//
// A stop that the app did not order is classified by the platform's last-stop record: a system
// stop raises the tunnel again after the device network is back and 3 s more, at most three times
// in ten minutes; another VPN, a person, a required update or a spent budget block automatic
// starts until a person starts the tunnel.
#include "backend/VpnCommandLog.h"
#include "backend/VpnHooks.h"
#include "bridge/VpnCommandResult.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "desktop/LastStopRecord.h"
#include "desktop/PreparedCoreRun.h"
#include "desktop/RunningConfigIdWriter.h"
#include "desktop/VpnAppState.h"
#include "desktop/VpnHost.h"
#include "desktop/VpnNeighbours.h"
#include "desktop/VpnNetworkGuards.h"
#include "desktop/VpnOperationQueue.h"
#include "desktop/VpnStateWatcher.h"

#include <QDateTime>
#include <QList>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace vornak {

class AppDatabase;
class Preferences;

// Raised by a step whose command number is no longer current.
class VpnOperationSuperseded : public std::runtime_error {
public:
    VpnOperationSuperseded() : std::runtime_error("VPN operation was superseded") {}
};

// A non-empty host message is logged as the native refusal and kept; else the fallback, unlogged.
QString logNativeRefusal(const std::optional<QString>& message, const QString& fallback);

class VpnService {
public:
    struct Environment {
        VpnHost* host = nullptr;
        VpnNetworkGuards* guards = nullptr;
        CoreRuntimePreparation* runtime = nullptr;
        VpnAppState* appState = nullptr;
        Preferences* prefs = nullptr;
        AppDatabase* db = nullptr;
        VpnCommandLog* commandLog = nullptr;
    };

    // The process-wide service on the process-wide host, guards, preparation, preferences and
    // database. Its app state is a LocalVpnAppState until setAppState joins the app's store.
    static VpnService& instance();
    explicit VpnService(Environment environment, VpnNeighbours neighbours = {});
    ~VpnService();
    VpnService(const VpnService&) = delete;
    VpnService& operator=(const VpnService&) = delete;

    // Joins the app's state store (before the service starts).
    void setAppState(VpnAppState& state);
    void setNeighbours(VpnNeighbours neighbours) { neighbours_ = std::move(neighbours); }

    // --- Queue and command numbers ---
    // The one-time initialisation; every call after the first gives the same result.
    QCoro::Task<> initialize();
    QCoro::Task<VpnCommandResult> runQueued(std::function<QCoro::Task<VpnCommandResult>(int command)> operation);
    QCoro::Task<VpnCommandResult> runGuarded(std::function<QCoro::Task<VpnCommandResult>()> operation);
    // Waits until every status received so far is handled, then raises VpnOperationSuperseded
    // when `command` is no longer current.
    QCoro::Task<> ensureCurrent(int command);
    int operationId() const { return operations_.generation(); }
    bool isCurrent(int command) const { return operations_.isCurrent(command); }
    EventStream<int>& idleSignal() { return idleSignal_; }
    int busyCount() const { return busyCount_; }

    // --- Tests of the tunnel ---
    bool isUp() const;
    bool isUpOrStarting() const;
    bool isAlreadyRunning(qint64 configId) const;
    VpnStatus status() const { return status_; }
    CoreRunMode runMode() const { return runMode_; }
    bool switchUnderWay() const { return switchUnderWay_; }
    // Set by the connection control for the whole of a re-creation of the tunnel.
    bool recreating() const { return recreating_; }
    void setRecreating(bool value) { recreating_ = value; }
    bool staleCoreSuspected() const { return staleCoreSuspected_; }
    std::optional<QDateTime> automationBlockedSince() const { return automationBlockedSince_; }
    bool startedByAutoRaise() const { return startedByAutoRaise_; }
    bool connectedOutsideApp() const { return connectedOutsideApp_; }
    qint64 lastConfigId() const { return lastConfigId_; }
    // How many commands a person gave (a start, a stop, a cancelled pick), from the knob or the tray.
    // An automatic start decided before the count moved must not run: the person spoke last.
    int personCommands() const { return personCommands_; }
    void notePersonCommand() { ++personCommands_; }

    // --- Commands ---
    // Starts (or switches to) the stored entry `configId`; 0 stops. `automation`: the app decided
    // the start by itself. With `retryOnce` a failed attempt is repeated once after 3 s.
    QCoro::Task<VpnCommandResult> startEntry(qint64 configId, bool automation, QString reason, bool retryOnce = false);
    // Starts the entry used last (or the best one) unless the tunnel is up; lifts the automation block.
    QCoro::Task<VpnCommandResult> ensureStarted(QString reason);
    // A queued stop; the reason goes into the stop's log line.
    QCoro::Task<VpnCommandResult> requestStop(QString reason);
    // Recreates the running tunnel: a stop and a start of the same entry under one command number,
    // which `onCommand` receives first. Success without a word when nothing runs.
    QCoro::Task<VpnCommandResult> restart(QString reason, std::function<void(int command)> onCommand = {});
    // Re-reads the tunnel status through the queue, after the initialisation.
    QCoro::Task<> refreshStatus2();
    // The plan no longer offers the running entry: stop, drop the row, and move to the entry used
    // last when there is another one.
    QCoro::Task<> replaceUnavailableEntry(qint64 runningId, QString entryKey, bool mobileLimitExceeded);
    // The app quits: every running or waiting operation is superseded, the status is no longer followed.
    void shutdown();

    // --- Pieces the connection control and the endpoint manager use ---
    // Gives the update refusal (after its log line) when the update gate has blocked the app.
    std::optional<VpnCommandResult> refusalForUpdate() const;
    // The four probes of the endpoint manager.
    VpnHooks vpnHooks();
    QString pathKey() const;
    bool hostBypassesTunnel(const QString& host) const;
    bool stoppedByOwnCommandRecently() const;

    // --- Steps shared by the roads (public for the tests of their rules) ---
    void applyCommandResult(const VpnCommandResult& result);
    // Answers the status handling's restart question: true when automatic restarts end here.
    bool autoRestartDecision(const std::optional<QString>& reason);
    bool tryScheduleAutoRestart();
    void logStopCause(const std::optional<LastStopRecord>& record);
    std::optional<QString> describeUnexpectedStop(const std::optional<LastStopRecord>& record);
    // Stores the status and hands its handling to the status chain.
    void setStatus(VpnStatus status);

    static constexpr qint64 kOwnStopWindowMs = 20'000;
    static constexpr qint64 kAutoRestartDelayMs = 3'000;
    static constexpr qint64 kDeviceNetworkWaitMs = 30'000;
    static constexpr qint64 kRestartWindowMs = 600'000;
    static constexpr int kRestartBudget = 3;
    static constexpr qint64 kConnectWaitMs = 15'000;
    static constexpr qint64 kRetryDelayMs = 3'000;

private:
    // Queue, initialisation and shared steps.
    QCoro::Task<> doInitialize();
    void beginBusy();
    void endBusy();
    // Counts an operation in flight for as long as it lives, however it ends.
    struct BusyScope {
        explicit BusyScope(VpnService& service) : service_(service) { service_.beginBusy(); }
        ~BusyScope() { service_.endBusy(); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        VpnService& service_;
    };
    void subscribeStatus();
    QCoro::Task<bool> cleanupStaleCoreOnce(int command);
    void failStaleCore();
    QCoro::Task<> resetAfterFailure(QString text, int command);
    QCoro::Task<> recordRunningConfigId(qint64 id, int command);
    void startConnectivityServices();
    void clearRuntimeSnapshot();
    QCoro::Task<> restoreNetwork();
    void publishTarget(qint64 id);

    // Stop, status and automatic restart.
    QCoro::Task<VpnCommandResult> stop(int command, std::optional<QString> reason);
    QCoro::Task<VpnCommandResult> stopCore();
    QCoro::Task<VpnCommandResult> stopProxyMode();
    QCoro::Task<> refreshStatus(int command);
    QCoro::Task<bool> waitForStatus(std::set<VpnStatus> wanted, int command, qint64 timeoutMs);
    QCoro::Task<> handleStatus(VpnStatus status, int generation);
    QCoro::Task<> handleConnected(int generation);
    void handleDisconnecting();
    QCoro::Task<> handleDisconnected(int generation);
    QCoro::Task<> autoRaiseAfterSystemStop();
    QCoro::Task<bool> waitForDeviceNetwork();
    std::optional<QDateTime> vpnStartTime() const;

    // Start and switch.
    QCoro::Task<VpnCommandResult> runStart(qint64 configId, int command, std::optional<QString> reason);
    QCoro::Task<VpnCommandResult> start(qint64 configId, int command, std::optional<QString> reason);
    QCoro::Task<VpnCommandResult> startSteps(qint64 configId, int command, std::optional<QString> reason,
                                             bool switching, bool* launchRequested, bool* oldCoreStopped);
    QCoro::Task<VpnCommandResult> startResolvedEntry(int command, QString reason);
    QCoro::Task<VpnCommandResult> recreate(int command, QString reason);
    QCoro::Task<qint64> resolveStartConfigId();
    QCoro::Task<VpnPermissionInfo> requestPlatformPermission();
    QCoro::Task<VpnCommandResult> startTunnel(CoreConfigRow row, bool* launchRequested);
    QCoro::Task<PreparedCoreRun> prepareRuntime(CoreConfigRow row);
    QCoro::Task<VpnCommandResult> startTunMode(PreparedCoreRun prepared, bool* launchRequested);
    QCoro::Task<VpnCommandResult> startProxyMode(PreparedCoreRun prepared, bool* launchRequested);
    QCoro::Task<bool> waitConnected(int command);
    QCoro::Task<> startFailed(QString text, int command);
    QCoro::Task<> failAndRestore(QString text, int command);
    QCoro::Task<> rejectStartCoreRunning(QString text, int command, bool coreWasRunning);
    QCoro::Task<bool> abortStart(int command);

    Environment env_;
    VpnNeighbours neighbours_;

    qint64 lastConfigId_ = 0;
    qint64 targetConfigId_ = 0;
    bool upByApp_ = false;
    VpnStatus status_ = VpnStatus::disconnected;
    CoreRunMode runMode_ = CoreRunMode::tun;
    CoreRunMode startMode_ = CoreRunMode::tun;
    bool staleCoreSuspected_ = false;
    VpnOperationQueue operations_;
    std::optional<qint64> ownStopAtMs_;  // monotonic
    int ownStopCommand_ = 0;
    bool unexpectedStopSeen_ = false;
    std::optional<QDateTime> automationBlockedSince_;
    std::unique_ptr<RunningConfigIdWriter> runningIdWriter_;
    SerialQueue statusChain_;
    std::shared_ptr<detail::Outcome<void>> initialization_;
    bool connectedOutsideApp_ = false;
    bool startedByAutoRaise_ = false;
    bool autoRaiseRunning_ = false;
    bool starting_ = false;
    bool switchUnderWay_ = false;
    bool recreating_ = false;
    Subscription statusSubscription_;
    int busyCount_ = 0;
    int personCommands_ = 0;
    EventStream<int> idleSignal_;
    QList<qint64> autoRaiseTimesMs_;  // monotonic
    std::unique_ptr<VpnStateWatcher> watcher_;
    // Lets a late coroutine of a destroyed service notice it (tests make and drop services).
    LifetimeGuard lifetime_;
};

// Hands the neighbours to the process-wide service and its preparation.
void installVpnNeighbours(const VpnNeighbours& neighbours);

}  // namespace vornak
