// The repairs a failed check escalates to (the entry's SNI names first, then marks and the search),
// the run that raises the VPN again after a repair body, and the check behind "Не грузит?".
#include "health/repair/TunnelHealth.h"

#include "connect/AppStateStore.h"
#include "connect/HomeController.h"
#include "health/repair/UnlockClock.h"
#include "health/watch/LoadProbe.h"
#include "health/watch/ProbeReports.h"
#include "i18n/UiStrings.h"

namespace vornak {

namespace {

// One decimal with a decimal comma: "8,4".
QString secondsWithTenths(qint64 ms) {
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

QCoro::Task<> TunnelHealth::noteProtocolVerdict(qint64 entryId, bool strict) {
    auto reading = row(entryId);
    const std::optional<CoreConfigRow> entry = co_await reading;
    HomeRepair& r = repair();
    PendingProtocolVerdict pending = r.pendingProtocolVerdict.value_or(PendingProtocolVerdict{});
    vornak::noteProtocolVerdict(pending, entry, strict, r.repairByUser);
    r.pendingProtocolVerdict = pending;
}

QCoro::Task<std::optional<std::pair<int, bool>>> TunnelHealth::failoverFirst(qint64 entryId, HealKind kind,
                                                                             int attempt) {
    auto failing = sniFailover(entryId, kind);
    const std::optional<SwitchOutcome> outcome = co_await failing;
    if (outcome == SwitchOutcome::works) {
        repair().finishRepair(FixResult::reconnected);
        co_return std::nullopt;
    }
    if (outcome == SwitchOutcome::aborted) co_return std::nullopt;
    // A failover that found no working name may have restarted the tunnel itself.
    const bool dead = outcome == SwitchOutcome::dead;
    co_return std::make_pair(dead ? operationId() : attempt, dead);
}

QCoro::Task<> TunnelHealth::runTunnelCheck(int attempt, qint64 entryId, std::optional<qint64> evidenceEntryId,
                                           bool skipRecentSearchCheck) {
    auto self = shared_from_this();
    HomeRepair& r = repair();
    if (r.searchRunning || !isActive()) co_return;
    if (r.isRepairCancelledOrStale(attempt)) co_return;
    if (!skipRecentSearchCheck) {
        if (r.wasSearchedRecently(entryId)) co_return;
        if (!requireBinding()) co_return;
    }
    auto body = [self, attempt, entryId, evidenceEntryId]() -> QCoro::Task<> {
        HomeRepair& r = self->repair();
        auto failing = self->failoverFirst(entryId, HealKind::load, attempt);
        const std::optional<std::pair<int, bool>> after = co_await failing;
        if (!after) co_return;
        int generation = after->first;
        if (!r.repairCancelled) {
            r.showNoticeUnlessMuted(currentStrings()->repairSearchingElsewhere());
            auto marking = r.markThrottled(entryId, evidenceEntryId);
            co_await marking;
        }
        if (!self->isActive() || r.repairCancelled || generation != self->operationId()) co_return;
        auto searching = r.searchInCountry(entryId);
        const std::optional<SwitchOutcome> inCountry = co_await searching;
        if (inCountry == SwitchOutcome::works || inCountry == SwitchOutcome::aborted) co_return;
        if (inCountry == SwitchOutcome::dead) generation = self->operationId();
        if (self->isActive() && !r.repairCancelled && generation == self->operationId()) {
            auto wide = r.searchWorkingServer(entryId);
            co_await wide;
        }
    };
    auto running = runRepairForAttempt(entryId, body);
    co_await running;
}

QCoro::Task<> TunnelHealth::repairFailedTunnel(int attempt, qint64 entryId) {
    auto self = shared_from_this();
    HomeRepair& r = repair();
    if (r.searchRunning || !isActive() || r.isRepairCancelledOrStale(attempt)) co_return;
    auto body = [self, attempt, entryId]() -> QCoro::Task<> {
        HomeRepair& r = self->repair();
        if (!self->isActive() || r.repairCancelled || self->operationId() != attempt) co_return;
        auto failing = self->failoverFirst(entryId, HealKind::dead, attempt);
        const std::optional<std::pair<int, bool>> after = co_await failing;
        if (!after) co_return;
        const auto [generation, failoverDead] = *after;
        if (r.repairCancelled) co_return;
        r.showNoticeUnlessMuted(currentStrings()->repairSearchingElsewhere());
        if (self->parts_.freezeReport)
            self->parts_.freezeReport(entryId, failoverDead);
        else
            detach(ProbeReports::instance().sendFreezeReport(entryId, failoverDead));
        auto marking = r.markDeadEntry(entryId);
        co_await marking;
        if (self->isActive() && !r.repairCancelled && self->operationId() == generation) {
            auto searching = r.searchWorkingServer(entryId);
            co_await searching;
        }
    };
    auto running = runRepairForAttempt(entryId, body);
    co_await running;
}

// --- "Не грузит?" ---

QCoro::Task<> TunnelHealth::runRepairForAttempt(qint64 entryId, std::function<QCoro::Task<>()> body) {
    auto self = shared_from_this();
    HomeRepair& r = repair();
    const QDateTime start = clock().nowUtc();
    SelectionAtRepair selection;
    if (home_) {
        selection.entryId = home_->state().selectedEntryId;
        selection.name = home_->state().selectedEntryName;
        selection.pickedByAutomation = home_->state().pickedByAutomation;
        selection.choiceConfirmed = home_->state().exactEntry;
        selection.personCommands = home_->personCommands();
    }
    auto wrapped = [self, body, entryId, start, selection]() -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            auto running = body();
            co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        auto raising = self->repair().raiseAfterRepair(entryId, start, selection);
        co_await raising;
        if (failure) std::rethrow_exception(failure);
    };
    auto running = r.runRepair(wrapped);
    co_await running;
}

QCoro::Task<> TunnelHealth::startNotLoadingRepair() {
    auto self = shared_from_this();
    HomeRepair& r = repair();
    if (r.searchRunning || r.healthCheckRunning || r.loadCheckRunning || r.checksInFlight > 0 || r.repairRuns > 0) {
        log(QStringLiteral("«Не грузит?»: лечение уже идёт — второй заход не начинаю, жду его итог"));
        r.unlockClock().clear();
        r.requestRepair();
        co_return;
    }
    if (actionState() != VpnActionState::connected) {
        log(QStringLiteral("«Не грузит?»: подключение не поднято — сценарий не запускаю"));
        co_return;
    }
    r.unlockClock().clear();
    r.repairByUser = true;
    log(QStringLiteral("«Не грузит?»: начал — проверяю связь"));
    r.setFixProgress(FixProgress::initial());
    auto running = r.runRepair([self] { return self->repairCheck(); });
    co_await running;
}

void TunnelHealth::cancelRepair() {
    HomeRepair& r = repair();
    const auto progress = r.progress();
    if (!progress || progress->stage == FixStage::result) return;
    log(QStringLiteral("«Не грузит?»: отменено (этап ") + memberName(progress->stage) +
        QStringLiteral(") — VPN не трогаю"));
    r.setFixProgress(progress->withResult(FixResult::cancelled));
    r.repairByUser = false;
    r.pendingProtocolVerdict.reset();
    r.protocolEvidenceQueue.clear();
    if (r.repairRuns > 0) {
        r.repairCancelled = true;
        r.repairSettled = true;
    }
}

QCoro::Task<> TunnelHealth::repairCheck() {
    auto self = shared_from_this();
    HomeRepair& r = repair();
    if (r.pendingProtocolVerdict) r.pendingProtocolVerdict->label.reset();
    AppStateStore* store = home_ ? home_->parts().store : nullptr;
    if (store) store->setRefreshing(true);
    ++r.checksInFlight;
    const TunnelVerifyState saved = verifyState();
    setVerifyState(TunnelVerifyState::verifying);
    try {
        auto body = repairCheckBody(self);
        co_await body;
    } catch (...) {
        r.finishRepair(FixResult::allDead, {.notice = currentStrings()->repairFailed()});
    }
    // Every path, once.
    --r.checksInFlight;
    // The flag is the app's, not the screen's: a controller disposed during the check must not
    // leave it set.
    if (store) store->setRefreshing(false);
    if (isActive() && verifyState() == TunnelVerifyState::verifying && actionState() == VpnActionState::connected)
        setVerifyState(r.repairCancelled ? saved : TunnelVerifyState::failed);
}

QCoro::Task<> TunnelHealth::repairCheckBody(std::shared_ptr<TunnelHealth> self) {
    HomeRepair& r = repair();
    int attempt = operationId();
    qint64 entry = currentConfigId();
    auto asking = xdrive(entry);
    const bool slowTransport = co_await asking;

    // First check.
    const qint64 startedAt = clock().monotonicMs();
    auto started = std::make_shared<int>(0);
    std::weak_ptr<TunnelHealth> weak = weak_from_this();
    auto first = overlap(
        {{.budgetMs = slowTransport ? 18'000 : 8'000,
          .stepMs = 2'000,
          .initialDelayMs = 0,
          .finalWaitMs = slowTransport ? 9'000 : 6'000},
         stretchProbeTimeout(6'000, slowTransport)},
        attempt,
        [weak, attempt, started] {
            auto s = weak.lock();
            if (!s || s->repair().isRepairCancelledOrStale(attempt)) return true;
            return *started > 0 && !s->deviceNetworkUp();
        },
        started);
    const OverlapProbeResult firstRun = co_await first;
    if (r.isRepairCancelledOrStale(attempt)) co_return;

    bool reconnected = false;
    if (!firstRun.ok) {
        if (firstRun.cancelled || !deviceNetworkUp()) {
            markCheckNoNetwork();
            r.finishRepair(FixResult::noNetwork, {.notice = fixResultText(FixResult::noNetwork)});
            co_return;
        }
        log(QStringLiteral("проверка: %1 проб внахлёст за %2 с не прошли — пересоздаю")
                .arg(firstRun.attempts)
                .arg(secondsWithTenths(clock().monotonicMs() - startedAt)));

        // Recreate.
        r.setRepairStage(FixStage::reconnecting, {.notice = currentStrings()->notOpeningReconnecting()});
        entry = currentConfigId();
        const int command = operationId() + 1;
        auto restarting = restart(QStringLiteral("кнопка «Не грузит?»: проба не прошла"));
        co_await restarting;
        attempt = operationId();
        if (!home_ || home_->disposed()) co_return;
        if (operationId() == command && actionState() != VpnActionState::connected) {
            log(QStringLiteral("проверка: пересоздание не поднялось — ищу рабочий вход"));
            auto body = [self, entry, attempt]() -> QCoro::Task<> {
                HomeRepair& r = self->repair();
                if (!r.repairCancelled) {
                    auto marking = r.markDeadEntry(entry, false);
                    co_await marking;
                }
                if (self->isActive() && !r.repairCancelled && self->operationId() == attempt) {
                    auto searching = r.searchWorkingServer(entry, {.excludeFailing = false});
                    co_await searching;
                }
            };
            auto running = runRepairForAttempt(entry, body);
            co_await running;
            co_return;
        }

        // Second check.
        auto second = overlap(
            {{.budgetMs = slowTransport ? 70'000 : 60'000,
              .stepMs = 2'000,
              .initialDelayMs = 1'000,
              .finalWaitMs = slowTransport ? 9'000 : 6'000},
             stretchProbeTimeout(3'000, slowTransport)},
            attempt,
            [weak, attempt] {
                auto s = weak.lock();
                return !s || s->repair().isRepairCancelledOrStale(attempt);
            },
            std::make_shared<int>(0));
        const OverlapProbeResult secondRun = co_await second;
        if (secondRun.cancelled || r.isRepairCancelledOrStale(attempt)) co_return;
        reconnected = true;
        if (!secondRun.ok) {
            entry = currentConfigId();
            const qint64 member = home_ ? home_->state().balancerMemberId.value_or(entry) : entry;
            auto noting = noteProtocolVerdict(member, false);
            co_await noting;
            auto marking = r.markDeadEntry(entry, true, member);
            co_await marking;
            if (r.isRepairCancelledOrStale(attempt)) co_return;
            auto body = [self, entry]() -> QCoro::Task<> {
                auto searching = self->repair().searchWorkingServer(entry);
                co_await searching;
            };
            auto running = runRepairForAttempt(entry, body);
            co_await running;
            co_return;
        }
    }

    // The tunnel answers.
    if (!r.isRepairCancelledOrStale(attempt)) setVerifyState(TunnelVerifyState::verified);
    const FixResult passed = reconnected ? FixResult::reconnected : FixResult::works;
    entry = currentConfigId();
    if (home_) {
        auto limitAsk = home_->isLimitEntryById(entry);
        if (co_await limitAsk) {
            auto recording = r.recordRouteHealth(entry, RouteStatus::alive);
            co_await recording;
            if (!r.isRepairCancelledOrStale(attempt))
                r.finishRepair(passed, {.notice = currentStrings()->everythingWorksSitesOpen()});
            co_return;
        }
    }

    auto measuring = loadProbe();
    LoadProbe load = co_await measuring;
    if (r.isRepairCancelledOrStale(attempt)) co_return;
    LoadVerdict verdict = LoadProbe::verdict(load, true, false);
    if (verdict == LoadVerdict::retry) {
        co_await sleepFor(1'000);
        if (r.isRepairCancelledOrStale(attempt)) co_return;
        auto again = loadProbe();
        load = co_await again;
        if (r.isRepairCancelledOrStale(attempt)) co_return;
        verdict = LoadProbe::verdict(load, true, true);
    }
    if (parts_.loadReport)
        parts_.loadReport(entry, load);
    else
        detach(ProbeReports::instance().sendLoadReport(entry, load));
    log(QStringLiteral("проверка: ") + loadVerdictText(verdict, load).value_or(QString()));

    switch (verdict) {
        case LoadVerdict::dead:
        case LoadVerdict::retry: {
            setVerifyState(TunnelVerifyState::failed);
            auto recording = r.recordRouteHealth(entry, RouteStatus::dead);
            co_await recording;
            const qint64 member = home_ ? home_->state().balancerMemberId.value_or(entry) : entry;
            auto noting = noteProtocolVerdict(member, true);
            co_await noting;
            auto escalating = runTunnelCheck(attempt, entry, member, true);
            co_await escalating;
            break;
        }
        case LoadVerdict::slowButAlive: {
            auto recording = r.recordRouteHealth(entry, RouteStatus::alive);
            co_await recording;
            r.finishRepair(FixResult::worksSlow);
            break;
        }
        case LoadVerdict::worksByProbe: {
            auto recording = r.recordRouteHealth(entry, RouteStatus::alive);
            co_await recording;
            r.finishRepair(passed, {.notice = currentStrings()->speedCheckFailedButConnected()});
            break;
        }
        case LoadVerdict::works: {
            auto clearing = r.clearThrottleMark(entry);
            co_await clearing;
            auto recording = r.recordRouteHealth(entry, RouteStatus::holds);
            co_await recording;
            r.finishRepair(passed);
            break;
        }
    }
}

}  // namespace vornak
