#include "health/choice/SniFailover.h"

#include "common/Async.h"
#include "common/Clock.h"
#include "servers/DelayBand.h"
#include "servers/SniPools.h"

namespace vornak {

namespace {
QString line(const CoreConfigRow& row, const QString& text) {
    return QStringLiteral("SNI: ") + row.name + QStringLiteral(" — ") + text;
}
}  // namespace

SniFailover::SniFailover(SniFailoverHost& host, ProberFactory prober)
    : host_(host), prober_(std::move(prober)), personAtStart_(host.personCommands()) {
    if (!prober_) prober_ = [] { return SniProber(); };
}

bool SniFailover::tunnelUpOrMoving() const {
    const VpnActionState state = host_.actionState();
    return state == VpnActionState::connecting || state == VpnActionState::connected ||
           state == VpnActionState::disconnecting;
}

void SniFailover::restorePickedSni(const SniFailoverPlan& plan) {
    // An entry that ran on its own name had no choice to put back: clearing leaves it on that name.
    SniPools::instance().setPicked(
        plan.tag, plan.currentName == plan.ownName ? std::nullopt : std::optional<QString>(plan.currentName));
}

QCoro::Task<bool> SniFailover::leaveTunnelForSniProbe() {
    if (tunnelUpOrMoving()) {
        auto stopping = host_.requestStop(kStopReason);
        co_await stopping;
    }
    for (int i = 0; i < kDownPolls && tunnelUpOrMoving(); ++i) co_await sleepFor(kDownPollMs);
    co_return !tunnelUpOrMoving();
}

QCoro::Task<SwitchOutcome> SniFailover::reconnectWithNewSni(CoreConfigRow row) {
    // The tunnel went down for the probe by this failover's decision; a person who stopped or
    // started it meanwhile has the last word.
    if (host_.personCommands() != personAtStart_) co_return SwitchOutcome::aborted;
    const int before = host_.operationId();
    if (host_.actionState() == VpnActionState::connected) {
        if (host_.runningEntryId() != 0 && host_.runningEntryId() != row.id) co_return SwitchOutcome::aborted;
        auto restarting = host_.restart(kReconnectReason);
        co_await restarting;
    } else {
        if (host_.automationBlocked()) co_return SwitchOutcome::aborted;
        auto starting = host_.startEntry(row.id, true, kReconnectReason);
        const VpnCommandResult result = co_await starting;
        if (result.state == NativeVpnCommandState::waitingForPlatformPermission) co_return SwitchOutcome::aborted;
        if (result.state == NativeVpnCommandState::failed) co_return SwitchOutcome::dead;
    }
    // More than one operation since the start means someone else moved the tunnel meanwhile.
    if (!host_.isActive() || host_.operationId() > before + 1) co_return SwitchOutcome::aborted;
    if (host_.actionState() != VpnActionState::connected) co_return SwitchOutcome::dead;
    auto testing = host_.testCandidate(row, host_.operationId());
    co_return co_await testing;
}

QCoro::Task<std::optional<SwitchOutcome>> SniFailover::run(qint64 entryId, HealKind) {
    personAtStart_ = host_.personCommands();
    std::optional<SniFailoverPlan> plan;
    try {
        if (host_.wasSearchedRecently(entryId) || host_.balanceByCountry()) co_return std::nullopt;
        auto reading = host_.row(entryId);
        const std::optional<CoreConfigRow> row = co_await reading;
        if (!row || !host_.isActive()) co_return std::nullopt;
        plan = sniFailoverPlanFor(*row);
        if (!plan) co_return std::nullopt;

        DeadSniNames::instance().mark(plan->tag, plan->currentName);
        const qsizetype live = plan->liveCandidates().size();
        if (live == 0) {
            host_.log(line(
                *row,
                QStringLiteral("имя не работает, других в пуле %1 сейчас нет (недавно мертвы)").arg(plan->poolSize)));
            co_return std::nullopt;
        }
        if (host_.automationBlocked()) co_return std::nullopt;
        auto detecting = host_.foreignVpnUp();
        if (co_await detecting) {
            host_.log(line(*row, QStringLiteral("поднят VPN другого приложения, подбор не идёт")));
            co_return std::nullopt;
        }
        if (host_.actionState() == VpnActionState::connected && host_.runningEntryId() != 0 &&
            host_.runningEntryId() != entryId)
            co_return SwitchOutcome::aborted;

        host_.log(line(
            *row, QStringLiteral("имя не работает, быстрый подбор по %1 из пула %2").arg(live).arg(plan->poolSize)));
        host_.setRepairStageReconnecting();
        auto failing = failover(*row, *plan);
        co_return co_await failing;
    } catch (...) {
        // The former name goes back: a half-done failover must not leave an untested name picked.
        if (plan) restorePickedSni(*plan);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<SwitchOutcome>> SniFailover::failover(CoreConfigRow row, SniFailoverPlan plan) {
    auto leaving = leaveTunnelForSniProbe();
    const bool down = co_await leaving;
    if (!down || !host_.isActive()) {
        restorePickedSni(plan);
        co_return SwitchOutcome::aborted;
    }

    bool offline = !host_.deviceNetworkUp();
    if (!offline) {
        auto asking = host_.networkOffline();
        offline = co_await asking;
    }
    if (offline) {
        host_.log(line(row, QStringLiteral("сети нет, подбор не идёт")));
        restorePickedSni(plan);
        host_.finishRepairNoNetwork();
        co_return SwitchOutcome::aborted;
    }

    SniProber prober = prober_();
    auto probing = prober.probeNames(host_.loadProbeUrl(), plan, row);
    const SniProbeResult result = co_await probing;
    host_.log(line(row, QStringLiteral("подбор: ") + result.summary()));
    if (!host_.isActive() || host_.repairCancelled()) {
        restorePickedSni(plan);
        co_return SwitchOutcome::aborted;
    }
    if (!result.winner) {
        SniPools::instance().setPicked(plan.tag, std::nullopt);
        co_return SwitchOutcome::dead;
    }

    const QString winner = *result.winner;
    const int position = result.positionOf(winner);
    SniPools::instance().setPicked(plan.tag, winner);
    host_.log(line(row, QStringLiteral("имя %1 чистое, подключаюсь").arg(position)));
    auto checking = host_.runCountedCheck([this, row] { return reconnectWithNewSni(row); });
    const SwitchOutcome outcome = co_await checking;

    switch (outcome) {
        case SwitchOutcome::aborted:
            restorePickedSni(plan);
            co_return SwitchOutcome::aborted;
        case SwitchOutcome::dead:
            host_.log(line(row, QStringLiteral("имя %1 прошло замер, но нагрузку не держит").arg(position)));
            DeadSniNames::instance().mark(plan.tag, winner);
            SniPools::instance().setPicked(plan.tag, std::nullopt);
            co_return SwitchOutcome::dead;
        case SwitchOutcome::works:
            break;
    }
    host_.log(line(row, QStringLiteral("заработал на имени %1, держимся его").arg(position)));
    host_.sendSwitchReport(row.id, row.id, QStringLiteral("sni_failover"));
    if (host_.isActive()) host_.setTunnelVerified();
    host_.releaseProtocolBanCandidate();
    co_return SwitchOutcome::works;
}

QCoro::Task<> SniFailover::pickByPing() {
    try {
        if (host_.balanceByCountry() || host_.actionState() != VpnActionState::idle) co_return;
        auto reading = host_.row(host_.selectedEntryId());
        const std::optional<CoreConfigRow> row = co_await reading;
        if (!row || isMeasuredDelay(row->delay)) co_return;
        const auto plan = sniFailoverPlanFor(*row);
        if (!plan) co_return;
        auto detecting = host_.foreignVpnUp();
        if (co_await detecting) co_return;

        DeadSniNames::instance().mark(plan->tag, plan->currentName);
        const qsizetype live = plan->liveCandidates().size();
        if (live == 0) co_return;
        host_.log(line(
            *row, QStringLiteral("«н/а» по пингу, быстрый подбор по %1 из пула %2").arg(live).arg(plan->poolSize)));

        SniProber prober = prober_();
        auto probing = prober.probeNames(host_.loadProbeUrl(), *plan, *row);
        const SniProbeResult result = co_await probing;
        host_.log(line(*row, QStringLiteral("подбор: ") + result.summary()));
        if (!result.winner || !host_.isActive()) co_return;

        SniPools::instance().setPicked(plan->tag, *result.winner);
        auto pinging = withTimeout(host_.pingEntry(row->id), kRepingLimitMs);
        co_await pinging;
    } catch (...) {
        // A quick pick is a convenience after a ping sweep; its failure changes nothing else.
    }
}

}  // namespace vornak
