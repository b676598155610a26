#pragma once
// The two flows that move a REALITY entry to another name of its SNI pool: the failover of a
// connected entry that stopped loading (measure the names outside the tunnel, reconnect on the
// winner, put the former name back on every abort), and the quick pick after an all-countries
// ping in which the selected entry got no answer. Both run on the home controller, which they
// reach through `SniFailoverHost`; the log lines give pool positions, never the names themselves.
#include "bridge/VpnCommandResult.h"
#include "desktop/VpnActionState.h"
#include "health/choice/SniProber.h"
#include "health/repair/RepairTypes.h"

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class SniFailoverHost {
public:
    virtual ~SniFailoverHost() = default;

    virtual bool isActive() const = 0;
    virtual bool wasSearchedRecently(qint64 entryId) const = 0;
    virtual bool balanceByCountry() const = 0;
    virtual QCoro::Task<std::optional<CoreConfigRow>> row(qint64 entryId) = 0;
    // The VPN service holds automatic starts after repeated system stops.
    virtual bool automationBlocked() const = 0;
    virtual QCoro::Task<bool> foreignVpnUp() = 0;
    virtual VpnActionState actionState() const = 0;
    virtual qint64 runningEntryId() const = 0;
    virtual qint64 selectedEntryId() const = 0;
    virtual int operationId() const = 0;
    // The VPN service's count of a person's commands; the failover's own start gives way to one
    // given after the failover began.
    virtual int personCommands() const { return 0; }
    virtual bool deviceNetworkUp() const = 0;
    virtual QCoro::Task<bool> networkOffline() = 0;

    virtual QCoro::Task<VpnCommandResult> requestStop(QString reason) = 0;
    virtual QCoro::Task<VpnCommandResult> restart(QString reason) = 0;
    virtual QCoro::Task<VpnCommandResult> startEntry(qint64 entryId, bool automation, QString reason) = 0;

    virtual bool repairCancelled() const = 0;
    virtual void setRepairStageReconnecting() = 0;
    virtual void finishRepairNoNetwork() = 0;
    // The check runs counted among the checks in flight, which hold off the health rounds.
    virtual QCoro::Task<SwitchOutcome> runCountedCheck(std::function<QCoro::Task<SwitchOutcome>()> check) = 0;
    // The search's test of a connected candidate.
    virtual QCoro::Task<SwitchOutcome> testCandidate(CoreConfigRow row, int operationId) = 0;
    virtual void sendSwitchReport(qint64 fromId, qint64 toId, QString reason) = 0;
    virtual void setTunnelVerified() = 0;
    virtual void releaseProtocolBanCandidate() = 0;
    // A forced ping of the entry outside the tunnel.
    virtual QCoro::Task<> pingEntry(qint64 entryId) = 0;
    virtual QString loadProbeUrl() const = 0;
    virtual void log(const QString& line) = 0;
};

class SniFailover {
public:
    static inline const QString kStopReason = QStringLiteral("подбор имени SNI снаружи туннеля");
    static inline const QString kReconnectReason = QStringLiteral("лечение: то же подключение с новым именем SNI");
    static constexpr int kDownPolls = 50;
    static constexpr qint64 kDownPollMs = 200;
    static constexpr qint64 kRepingLimitMs = 8000;

    using ProberFactory = std::function<SniProber()>;

    explicit SniFailover(SniFailoverHost& host, ProberFactory prober = {});

    // None: no failover was tried (the caller goes on as after a dead tunnel).
    QCoro::Task<std::optional<SwitchOutcome>> run(qint64 entryId, HealKind kind);
    QCoro::Task<> pickByPing();

    // Exposed for the flows' own steps and for tests.
    void restorePickedSni(const SniFailoverPlan& plan);
    QCoro::Task<bool> leaveTunnelForSniProbe();
    QCoro::Task<SwitchOutcome> reconnectWithNewSni(CoreConfigRow row);

private:
    QCoro::Task<std::optional<SwitchOutcome>> failover(CoreConfigRow row, SniFailoverPlan plan);
    bool tunnelUpOrMoving() const;

    SniFailoverHost& host_;
    ProberFactory prober_;
    int personAtStart_ = 0;
};

}  // namespace vornak
