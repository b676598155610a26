#pragma once
// Proof that a connected tunnel carries traffic, and what follows when it does not: the health
// rounds after every connect and the controller's glue around them (deferred checks, the recheck
// timer, waits for other checks) in TunnelHealth.cpp; the escalation of a failed check (a name of the
// entry's SNI pool first, then marks and searches) and the check behind "Не грузит?" in
// TunnelRepairFlow.cpp; the SNI failover's host in TunnelHealthSni.cpp. One exists per home
// controller, in its health slots beside its repair object.
#include "common/Async.h"
#include "common/Clock.h"
#include "common/Observable.h"
#include "health/choice/SniFailover.h"
#include "health/repair/HomeRepair.h"
#include "health/repair/RepairTypes.h"
#include "health/repair/TrafficConfirmation.h"
#include "health/watch/ConnectivityChecker.h"
#include "health/watch/OverlapProbe.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class HomeController;

struct HealthCheckFlags {
    // A repeated check: no verifying state, no failed verdict when the network stays away, and no
    // load check after a pass.
    bool background = false;
    // The tunnel was up before the app opened.
    bool resumed = false;
    // The tunnel was raised automatically after a system stop.
    bool afterSystemStop = false;
};

struct DeferredTunnelCheck {
    int attempt = 0;
    qint64 entryId = 0;
    HealKind kind = HealKind::recheck;
};

// Every none: the real one.
struct TunnelHealthParts {
    std::function<QCoro::Task<OverlapProbeResult>(OverlapProbe::Settings settings, std::function<bool()> cancelled,
                                                  std::function<QCoro::Task<bool>()> attempt)>
        overlap{};
    std::function<QCoro::Task<ConnectivityCheckResult>(qint64 limitMs, std::function<bool()> quiet)> check{};
    std::function<QCoro::Task<LoadProbe>()> loadProbe{};
    std::function<QCoro::Task<bool>(qint64 entryId)> isXdrive{};
    std::function<QCoro::Task<bool>()> waitForDeviceNetwork{};
    std::function<QCoro::Task<bool>()> networkOffline{};
    std::function<QCoro::Task<bool>()> detectForeignVpn{};
    std::function<bool()> balanceByCountry{};
    std::function<QCoro::Task<>(qint64 entryId)> pingEntry{};
    // The address the SNI measurement loads through each name; none: the probe policy's.
    std::function<QString()> loadUrl{};
    std::function<bool()> deviceNetworkUp{};
    // The VPN service's marks of the tunnel now up: it came up outside the app, or the
    // automatic raise after a system stop started it.
    std::function<bool()> connectedOutsideApp{};
    std::function<bool()> raisedAfterSystemStop{};
    std::function<void(qint64 entryId, bool afterRestart)> freezeReport{};
    std::function<void(qint64 entryId, LoadProbe probe)> loadReport{};
    std::function<void(qint64 fromId, qint64 toId, QString reason)> switchReport{};
    SniFailover::ProberFactory prober{};
    std::shared_ptr<TrafficSampler> sampler{};
    // The controller's repair; none: the one in its health slots, looked up on first use.
    std::shared_ptr<HomeRepair> repair{};
    std::function<void(const QString&)> log{};
};

class TunnelHealth : public SniFailoverHost, public std::enable_shared_from_this<TunnelHealth> {
public:
    using LogSink = std::function<void(const QString&)>;
    using OverlapRun = std::function<QCoro::Task<OverlapProbeResult>(
        OverlapProbe::Settings settings, std::function<bool()> cancelled, std::function<QCoro::Task<bool>()> attempt)>;

    using Parts = TunnelHealthParts;

    TunnelHealth(HomeController& home, Parts parts = {});
    // The one in the controller's health slots.
    static TunnelHealth* of(HomeController& home);
    static void attach(HomeController& home, std::shared_ptr<TunnelHealth> health);
    // Disposal: the timers stop and the controller lets go of it.
    static void detachFrom(HomeController& home);

    // Follows the app state: the traffic counters, and a health check each time the tunnel comes up.
    void watch();
    // The health check of a connection that is up: at the controller's start, or when it came up.
    void checkConnectedTunnel();

    HomeRepair& repair() const;
    TrafficSampler& sampler() const;

    // --- Controller glue ---
    qint64 currentConfigId() const;
    // The foreground test before a check may touch the VPN: the window is always the foreground
    // here, so it only asks that the binding exists.
    bool requireBinding() const { return true; }
    void deferTunnelCheck(HealKind kind, int attempt, qint64 entryId);
    QCoro::Task<> runDeferredTunnelCheck();
    void scheduleTunnelRecheck();
    void markCheckNoNetwork();
    QCoro::Task<bool> waitChecksDrained();
    QCoro::Task<> runTunnelCheck(int attempt, qint64 entryId, std::optional<qint64> evidenceEntryId = std::nullopt,
                                 bool skipRecentSearchCheck = false);
    QCoro::Task<SwitchOutcome> runCountedCheck(std::function<QCoro::Task<SwitchOutcome>()> check) override;
    void releaseProtocolBanCandidate() override;
    const std::optional<DeferredTunnelCheck>& deferredTunnelCheck() const { return deferred_; }
    bool recheckArmed() const { return recheckTimer_.isActive(); }

    // --- Health rounds ---
    QCoro::Task<> checkTunnelHealth(HealthCheckFlags flags = {});
    QCoro::Task<bool> checkTunnelHealthOnce(bool resumed, bool background, bool afterSystemStop);
    QCoro::Task<> repairFailedTunnel(int attempt, qint64 entryId);
    // A re-check after the device network returned or changed under the tunnel: only traffic seen
    // after the change may excuse a failing round, so the sampler starts again first.
    QCoro::Task<> recheckAfterNetworkChange();

    // --- The device network and the app's return, under the tunnel ---
    // The app came back on screen: the deferred check, else a recheck of an unconfirmed tunnel.
    QCoro::Task<> appShown();
    QCoro::Task<> recheckWhenShown();
    void onNetworkPathChanged(bool usable);
    QCoro::Task<> onNetworkBack();
    QCoro::Task<> onNetworkKindChanged(NetworkKind kind, NetworkKind previous);
    QCoro::Task<> checkAfterKindChange(NetworkKind kind);
    QCoro::Task<> leaveMeteredOnFixedNetwork(NetworkKind kind);
    // A repair, a search or a tunnel check runs.
    bool busy() const;

    // --- The verification state's reactions ---
    // Every change of the view's verification state: a failed one is probed again every 60 s until
    // it passes or the state changes; a verified one is told to the controller's hooks.
    void onVerifyStateChanged(TunnelVerifyState state);
    void armVerifyRetry();
    QCoro::Task<> retryFailedVerification();
    bool verifyRetryArmed() const { return verifyRetryTimer_.isActive(); }

    // --- "Не грузит?" ---
    QCoro::Task<> startNotLoadingRepair();
    QCoro::Task<> repairCheck();
    QCoro::Task<> runRepairForAttempt(qint64 entryId, std::function<QCoro::Task<>()> body);
    void cancelRepair();

    // --- SNI ---
    QCoro::Task<std::optional<SwitchOutcome>> sniFailover(qint64 entryId, HealKind kind);
    QCoro::Task<> pickSniByPing();

    // SniFailoverHost.
    bool isActive() const override;
    bool wasSearchedRecently(qint64 entryId) const override;
    bool balanceByCountry() const override;
    QCoro::Task<std::optional<CoreConfigRow>> row(qint64 entryId) override;
    bool automationBlocked() const override;
    QCoro::Task<bool> foreignVpnUp() override;
    VpnActionState actionState() const override;
    qint64 runningEntryId() const override;
    qint64 selectedEntryId() const override;
    int operationId() const override;
    bool deviceNetworkUp() const override;
    QCoro::Task<bool> networkOffline() override;
    QCoro::Task<VpnCommandResult> requestStop(QString reason) override;
    QCoro::Task<VpnCommandResult> restart(QString reason) override;
    QCoro::Task<VpnCommandResult> startEntry(qint64 entryId, bool automation, QString reason) override;
    bool repairCancelled() const override;
    void setRepairStageReconnecting() override;
    void finishRepairNoNetwork() override;
    QCoro::Task<SwitchOutcome> testCandidate(CoreConfigRow row, int operationId) override;
    void sendSwitchReport(qint64 fromId, qint64 toId, QString reason) override;
    void setTunnelVerified() override;
    QCoro::Task<> pingEntry(qint64 entryId) override;
    QString loadProbeUrl() const override;
    void log(const QString& line) override;

private:
    struct ProbeSettings {
        OverlapProbe::Settings run;
        qint64 attemptLimitMs = 0;
    };
    // `lastFailure` given: the attempts log nothing and the last failure text is kept there.
    QCoro::Task<OverlapProbeResult> overlap(ProbeSettings settings, int attempt, std::function<bool()> cancelled,
                                            std::shared_ptr<int> started,
                                            std::shared_ptr<QString> lastFailure = nullptr);
    QCoro::Task<bool> xdrive(qint64 entryId);
    QCoro::Task<LoadProbe> loadProbe();
    bool isAttemptStale(int attempt) const;
    TunnelVerifyState verifyState() const;
    void setVerifyState(TunnelVerifyState state);
    QCoro::Task<> repairCheckBody(std::shared_ptr<TunnelHealth> self);
    // The SNI failover that opens both repairs. None: it settled the matter (works or aborted); else
    // the tunnel generation the rest of the repair must still find, and whether the failover ended
    // dead.
    QCoro::Task<std::optional<std::pair<int, bool>>> failoverFirst(qint64 entryId, HealKind kind, int attempt);
    // The repair check's pending protocol verdict on the entry that carried the traffic.
    QCoro::Task<> noteProtocolVerdict(qint64 entryId, bool strict);

    QPointer<HomeController> home_;
    Parts parts_;
    mutable std::shared_ptr<HomeRepair> repair_;
    std::optional<DeferredTunnelCheck> deferred_;
    SingleShotTimer recheckTimer_;
    std::unique_ptr<TrafficConfirmation> confirmation_;
    Subscription appStateSub_;
    std::optional<VpnActionState> lastState_;
    Subscription viewSub_;
    TunnelVerifyState lastVerifyState_ = TunnelVerifyState::idle;
    SingleShotTimer verifyRetryTimer_;
};

}  // namespace vornak
