// What follows a connection that came up: its load check, the reaction when a tunnel raised by
// itself passes nothing, raising the VPN again when a repair left it off, the route-health record
// of an entry, and the notice about another application's VPN.
#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "connect/HomeController.h"
#include "connect/NetworkContext.h"
#include "health/repair/HomeRepair.h"
#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"
#include "servers/LockedServers.h"
#include "servers/RouteHealthMemory.h"

namespace vornak {

namespace {
// One value for the whole process: a second home screen must not repeat the notice.
std::optional<qint64>& lastForeignVpnNoticeMs() {
    static std::optional<qint64> at;
    return at;
}
constexpr qint64 kForeignVpnNoticeGapMs = 600'000;
constexpr qint64 kRaiseWaitMs = 15'000;
}  // namespace

QCoro::Task<> HomeRepair::checkLoadAfterConnect(int attempt, qint64 entryId) {
    if (loadCheckRunning || searchRunning) co_return;
    auto self = shared_from_this();
    {
        FlagRelease running(self, &HomeRepair::loadCheckRunning);
        auto body = [this, attempt, entryId]() -> QCoro::Task<> {
            const auto stale = [&] { return !home_ || home_->isAttemptStale(attempt); };
            if (!home_) co_return;
            auto limitTest = home_->isLimitEntryById(entryId);
            if (co_await limitTest || stale()) co_return;
            LoadProbe probe = co_await runLoadProbe(LoadProbe::kOneMiB);
            if (stale()) co_return;
            LoadVerdict verdict = LoadProbe::verdict(probe, true, false);
            if (verdict == LoadVerdict::retry) {
                co_await sleepFor(2000);
                if (stale()) co_return;
                probe = co_await runLoadProbe(LoadProbe::kOneMiB);
                if (stale()) co_return;
                verdict = LoadProbe::verdict(probe, true, true);
            }
            if (verdict == LoadVerdict::dead) {
                log(QStringLiteral("туннель: нагрузка после подключения — %1; перемеряю")
                        .arg(loadVerdictText(verdict, probe).value_or(QString())));
                co_await sleepFor(3000);
                if (stale()) co_return;
                probe = co_await runLoadProbe(LoadProbe::kOneMiB);
                if (stale()) co_return;
                verdict = LoadProbe::verdict(probe, true, true);
            }
            sendLoadReport(entryId, probe);
            log(QStringLiteral("туннель: нагрузка после подключения — %1")
                    .arg(loadVerdictText(verdict, probe).value_or(QString())));
            switch (verdict) {
                case LoadVerdict::dead:
                case LoadVerdict::retry:
                    if (active()) home_->publish({.tunnelVerifyState = TunnelVerifyState::failed});
                    co_await recordRouteHealth(entryId, RouteStatus::dead);
                    if (co_await unlockWaitLeft(entryId) > 0) {
                        log(QStringLiteral("туннель: вход разблокирован только что — не лечим"));
                        co_return;
                    }
                    co_await hooks().runTunnelCheck(*this, attempt, entryId, std::nullopt, false);
                    break;
                case LoadVerdict::slowButAlive:
                    co_await recordRouteHealth(entryId, RouteStatus::alive);
                    finishRepairIfRunning(FixResult::worksSlow);
                    break;
                case LoadVerdict::worksByProbe:
                    co_await recordRouteHealth(entryId, RouteStatus::alive);
                    finishRepairIfRunning(FixResult::works);
                    break;
                case LoadVerdict::works:
                    co_await clearThrottleMark(entryId);
                    co_await recordRouteHealth(entryId, RouteStatus::holds);
                    finishRepairIfRunning(FixResult::works);
                    break;
            }
        };
        try {
            co_await body();
        } catch (...) {
        }
    }
    onBackgroundCheckDone();
}

QCoro::Task<> HomeRepair::onFirstRaiseAfterSystemStop(int attempt, qint64 entryId, qint64 elapsedMs,
                                                      bool afterSystemStop) {
    auto self = shared_from_this();
    (void)entryId;
    const qint64 seconds = elapsedMs / 1000;
    log(afterSystemStop ? QStringLiteral("туннель: первый подъём после системного стопа не заработал за %1 с — "
                                         "пересоздаю то же подключение, без штрафа")
                              .arg(seconds)
                        : QStringLiteral("туннель: работал до открытия, но проба не прошла за %1 с — пересоздаю то "
                                         "же подключение, без штрафа")
                              .arg(seconds));
    if (active()) home_->publish({.tunnelVerifyState = TunnelVerifyState::failed});
    // The line promises a new tunnel: leaving one up that passes nothing helps nobody. The entry is
    // not blamed and no search starts; the new generation's round judges it afresh.
    if (!home_ || home_->disposed() || home_->isAttemptStale(attempt) || !home_->parts().vpn) co_return;
    try {
        auto restarting =
            home_->parts().vpn->restart(QStringLiteral("туннель: пересоздаю то же подключение, без штрафа"));
        (void)co_await restarting;
    } catch (...) {
    }
}

QCoro::Task<> HomeRepair::raiseAfterRepair(qint64 entryId, QDateTime repairStart, SelectionAtRepair selection) {
    if (!active()) co_return;
    auto self = shared_from_this();
    try {
        const qint64 until = clock().monotonicMs() + kRaiseWaitMs;
        while (active() && actionState() == VpnActionState::disconnecting && clock().monotonicMs() < until)
            co_await sleepFor(250);
        if (!active()) co_return;
        HomeController& home = *home_;
        const bool blocked = searchRunning || home.parts().store->state().pinging || home.state().startPending;
        const bool stoppedOutside = parts_.stoppedOutside ? parts_.stoppedOutside()
                                                          : (home.parts().vpn && home.parts().vpn->automationBlocked());
        if (!shouldRestoreAfterRepair(stoppedOutside, blocked, repairStart, home.manualStopAt(), actionState()))
            co_return;
        // The raise is the repair's own decision: a person's command since the repair began, also
        // one that comes while the raise waits below, leaves the VPN as the person left it.
        const auto personSpoke = [this, &selection] {
            return !active() || home_->personCommands() != selection.personCommands;
        };
        if (personSpoke()) co_return;
        const auto row = co_await loadRow(entryId);
        if (!row || personSpoke()) co_return;
        log(QStringLiteral("автоматика: лечение оставило VPN выключенным — поднимаю обратно ") + row->name);
        if (home_->state().selectedEntryId == selection.entryId) {
            if (home_->state().pickedByAutomation != selection.pickedByAutomation)
                setPickedByAutomation(selection.pickedByAutomation);
        } else {
            HomeController::SelectOptions options{
                .exactEntry = selection.choiceConfirmed,
                .name = selection.name.isEmpty() ? std::nullopt : std::optional<QString>(selection.name),
                .restartIfRunning = false,
                .pickedByAutomation = selection.pickedByAutomation};
            auto selecting = home_->selectEntry(selection.entryId, options);
            co_await selecting;
        }
        if (personSpoke() || !home_->parts().vpn) co_return;
        const QString reason = QStringLiteral("автоматика: подъём обратно после лечения");
        auto starting = home_->parts().vpn->startEntry(entryId, true, reason);
        VpnCommandResult result = co_await starting;
        // One more try after 3 s, on the service's terms: a command issued meanwhile (the person's
        // stop or start), a tunnel that came up, or automation held since a stop from outside all
        // win over this raise.
        if (result.state == NativeVpnCommandState::failed && active()) {
            const int afterFirst = operationId();
            log(QStringLiteral("VPN: старт (%1) не удался — повтор через 3 с").arg(reason));
            co_await sleepFor(3000);
            if (!active() || !home_->parts().vpn) co_return;
            const VpnActionState now = actionState();
            const bool stillDown = now == VpnActionState::idle || now == VpnActionState::failed;
            if (operationId() == afterFirst && stillDown && !home_->parts().vpn->automationBlocked()) {
                auto again = home_->parts().vpn->startEntry(entryId, true, reason + QStringLiteral(", повтор"));
                result = co_await again;
            }
        }
        if (result.state == NativeVpnCommandState::failed) {
            log(QStringLiteral("автоматика: прежнее подключение не поднялось"));
            co_return;
        }
        if (healthCheckRunning) healthRecheckRequested = true;
    } catch (...) {
    }
}

QCoro::Task<> HomeRepair::recordRouteHealth(qint64 entryId, RouteStatus status) {
    auto self = shared_from_this();
    try {
        const auto row = co_await loadRow(entryId);
        if (!row) co_return;
        const auto tag = outboundTagOfRowCached(*row);
        if (!tag) co_return;
        if (status == RouteStatus::dead && locked().inUnlockGrace(*tag)) co_return;
        switch (status) {
            case RouteStatus::holds:
                routeHealth().markHolds(*tag);
                break;
            case RouteStatus::alive:
                routeHealth().markAlive(*tag);
                break;
            case RouteStatus::dead:
                routeHealth().markDead(*tag);
                break;
            case RouteStatus::unknown:
                break;
        }
    } catch (...) {
    }
}

QCoro::Task<qint64> HomeRepair::unlockWaitLeft(qint64 entryId) {
    auto self = shared_from_this();
    try {
        const auto row = co_await loadRow(entryId);
        if (!row) co_return 0;
        const auto tag = outboundTagOfRowCached(*row);
        co_return tag ? locked().graceLeftMs(*tag) : 0;
    } catch (...) {
    }
    co_return 0;
}

bool HomeRepair::isForeignVpnUp() const {
    return parts_.foreignVpnUp ? parts_.foreignVpnUp() : NetworkContext::instance().foreignVpn;
}

void HomeRepair::noteForeignVpn() {
    if (!isForeignVpnUp() || !active()) return;
    const qint64 now = clock().epochMs();
    auto& last = lastForeignVpnNoticeMs();
    if (last && now - *last < kForeignVpnNoticeGapMs) return;
    last = now;
    const QString name =
        parts_.foreignVpnName ? parts_.foreignVpnName() : NetworkContext::instance().foreignVpnName.value_or(QString());
    home_->showNotice(currentStrings()->foreignVpnAlsoOnWarning(name));
}

}  // namespace vornak
