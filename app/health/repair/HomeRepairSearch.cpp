// The search for a working server once the current entry is given up: the alternatives are
// measured outside the tunnel, ranked, and at most three are tried by really connecting and
// testing through the tunnel; the same-country variant tries two of the failing entry's country.
#include "health/repair/HomeRepairSearch.h"
#include "health/repair/HomeRepair.h"

#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "connect/EntryRanking.h"
#include "connect/HomeController.h"
#include "connect/NetworkModeDetector.h"
#include "health/watch/OverlapProbe.h"
#include "health/watch/TunnelWatchdog.h"
#include "i18n/UiStrings.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"
#include "servers/PingService.h"
#include "servers/ProbePolicy.h"
#include "servers/RouteHealthMemory.h"
#include "servers/RouteKeys.h"
#include "servers/ThrottledEntriesStore.h"
#include "storage/Preferences.h"

#include <algorithm>

namespace vornak {

namespace {
constexpr qint64 kPhaseLimitMs = 20'000;
constexpr int kMaxTrials = 3;

bool answered(const CoreConfigRow& row) { return isMeasuredDelay(row.delay); }

CoreConfigRow freshOf(const CoreConfigRow& row, const QList<CoreConfigRow>& fresh) {
    for (const CoreConfigRow& r : fresh)
        if (r.id == row.id) return r;
    return row;
}
}  // namespace

QList<qint64> rePingIds(const QList<CoreConfigRow>& candidates,
                        const std::function<bool(qint64, qint64)>& measuredWithin,
                        const std::function<bool(qint64)>& recentlyNa) {
    QList<qint64> out;
    for (const CoreConfigRow& row : poolRows(candidates, false)) {
        if (out.contains(row.id)) continue;
        if (measuredWithin(row.id, 60'000) || recentlyNa(row.id)) continue;
        out << row.id;
    }
    return out;
}

QList<qint64> reserveCandidates(const QList<CoreConfigRow>& candidates, const QList<CoreConfigRow>& fresh,
                                const QString& failingLabel, int maximum, const QList<qint64>& measured) {
    for (qint64 id : measured)
        for (const CoreConfigRow& r : fresh)
            if (r.id == id && answered(r)) return {};
    QList<CoreConfigRow> sameLabel;
    QList<CoreConfigRow> others;
    for (const CoreConfigRow& row : candidates) {
        if (!isReserveEntry(row) || measured.contains(row.id)) continue;
        (entryDisplayName(row) == failingLabel ? sameLabel : others) << row;
    }
    QList<qint64> out;
    for (const CoreConfigRow& row : sameLabel + others) {
        if (out.size() >= maximum) break;
        out << row.id;
    }
    return out;
}

QList<CoreConfigRow> searchTrialOrder(const QList<CoreConfigRow>& ranked, const QString& failingLabel) {
    QList<CoreConfigRow> sameLabel;
    QList<CoreConfigRow> otherLabel;
    QList<CoreConfigRow> unmeasured;
    for (const CoreConfigRow& row : ranked) {
        if (answered(row))
            (entryDisplayName(row) == failingLabel ? sameLabel : otherLabel) << row;
        else if (delayBandOf(row.delay) == DelayBand::notMeasured)
            unmeasured << row;
    }
    QList<CoreConfigRow> trials = sameLabel.mid(0, 2);
    for (const CoreConfigRow& row : otherLabel)
        if (trials.size() < kMaxTrials) trials << row;
    for (const CoreConfigRow& row : sameLabel.mid(2))
        if (trials.size() < kMaxTrials) trials << row;
    for (const CoreConfigRow& row : unmeasured)
        if (trials.size() < kMaxTrials) trials << row;
    return trials;
}

QCoro::Task<NetworkMode> HomeRepair::detectModeForSearch() {
    auto self = shared_from_this();
    const NetworkMode cached = networkMode();
    if (!home_ || !home_->state().showMeteredTab) co_return cached;
    try {
        auto detecting = detectModeKept();
        const auto mode = co_await withTimeout(std::move(detecting), 12'000);
        co_return mode.value_or(cached);
    } catch (...) {
    }
    co_return cached;
}

QCoro::Task<NetworkMode> HomeRepair::detectModeKept() {
    auto self = shared_from_this();
    if (parts_.detectMode) co_return co_await parts_.detectMode();
    co_return co_await NetworkModeDetector::instance().detect();
}

QCoro::Task<> HomeRepair::searchWorkingServer(qint64 failingId, SearchOptions options) {
    if (searchRunning) co_return;
    auto self = shared_from_this();
    const qint64 start = clock().epochMs();
    {
        // Released on every exit: a search left marked as running would block every later repair.
        FlagRelease running(self, &HomeRepair::searchRunning);
        lastSearch = LastSearchRecord{.failedIds = {failingId},
                                      .startedAtMs = start,
                                      .endedAtMs = std::nullopt,
                                      .startEntryId = failingId,
                                      .startEntryCounts = options.excludeFailing};
        try {
            co_await searchBody(failingId, start);
        } catch (...) {
        }
    }
    lastSearch.endedAtMs = clock().epochMs();
}

QCoro::Task<int> HomeRepair::measurePhase(QList<qint64> ids, int base) {
    struct Phase {
        bool ended = false;
        bool timedOut = false;
        int total = 0;
    };
    auto self = shared_from_this();
    auto phase = std::make_shared<Phase>();
    RepairPing pass{.fast = true,
                    .shouldStop = [phase, self] { return phase->timedOut || self->repairCancelled; },
                    .onProgress =
                        [phase, self, base](int done, int total) {
                            if (phase->ended) return;
                            phase->total = total;
                            self->setRepairStage(FixStage::measuring, {.step = base + done, .steps = base + total});
                        }};
    auto pinging = pingIdsKept(std::move(ids), std::move(pass));
    const bool inTime = co_await withTimeout(std::move(pinging), kPhaseLimitMs);
    phase->timedOut = !inTime;
    phase->ended = true;
    co_return phase->total;
}

bool HomeRepair::searchStopped(int generation) const {
    return !home_ || home_->disposed() || repairCancelled || operationId() != generation;
}

QCoro::Task<> HomeRepair::searchBody(qint64 failingId, qint64 start) {
    HomeController* home = home_.data();
    if (!home || !home->parts().prefs) co_return;
    // Every trial is an automatic start decided by this search: a person's command ends it.
    const int personAtStart = home->personCommands();
    if (home->parts().prefs->read(prefkeys::vnSessionSubId).valueOr(0) <= 0) co_return;

    const QList<CoreConfigRow> rows = co_await sessionRows();
    std::optional<CoreConfigRow> failingRow;
    for (const CoreConfigRow& r : rows)
        if (r.id == failingId) failingRow = r;
    const QString failingLabel = failingRow ? entryDisplayName(*failingRow) : QString();
    const QSet<QString> throttled = throttledStore().activeTags();
    const bool failingIsLimit = failingRow && isLimitEntry(*failingRow);
    QList<CoreConfigRow> candidates;
    for (const CoreConfigRow& r : rows) {
        if (r.id == failingId || !isOutboundRow(r) || isLimitEntry(r) != failingIsLimit) continue;
        if (const auto tag = outboundTagOfRowCached(r); tag && throttled.contains(*tag)) continue;
        candidates << r;
    }

    QList<CoreConfigRow> fresh = rows;
    if (!candidates.isEmpty()) {
        setRepairStage(FixStage::measuring,
                       {.step = 0, .steps = 0, .notice = currentStrings()->searchingWorkingCountryEllipsis()});
        if (actionState() == VpnActionState::connected && home_->parts().vpn) {
            auto stopping = home_->parts().vpn->requestStop(QStringLiteral("поиск: замер кандидатов снаружи туннеля"));
            (void)co_await stopping;
            if (!home_ || home_->disposed()) co_return;
        }
        const int generation = operationId();
        const NetworkMode mode = co_await detectModeForSearch();
        if (searchStopped(generation)) co_return;
        if (mode == NetworkMode::offline) {
            log(QStringLiteral("поиск: сети нет — не перебираем и на Лимит не уходим"));
            lastSearch.startEntryCounts = false;
            finishRepair(FixResult::noNetwork);
            co_return;
        }
        QList<qint64> ids;
        for (const CoreConfigRow& r : candidates) ids << r.id;
        const bool automatic = home_->state().autoPick && !failingIsLimit;
        QList<qint64> targets;
        if (automatic) {
            targets = rePingIds(
                candidates,
                [this](qint64 id, qint64 age) {
                    return parts_.measuredWithin ? parts_.measuredWithin(id, age) : ping().measuredWithin(id, age);
                },
                [this](qint64 id) { return parts_.recentlyNa ? parts_.recentlyNa(id) : ping().recentlyNa(id); });
            // Everything was measured a moment ago: measure it all again, the tunnel was in the way.
            if (targets.isEmpty()) targets = ids;
        } else {
            targets = parts_.selectTargets ? parts_.selectTargets(ids) : selectTargets(ProbePolicy::current(), ids);
        }
        const int base = co_await measurePhase(targets, 0);
        if (searchStopped(generation)) co_return;
        fresh = co_await sessionRows();
        const QList<qint64> measured = automatic ? ids : targets;
        const int maximum = parts_.maxTargets ? parts_.maxTargets() : ProbePolicy::current().maxTargets;
        const QList<qint64> reserves = reserveCandidates(candidates, fresh, failingLabel, maximum, measured);
        if (!reserves.isEmpty()) {
            (void)co_await measurePhase(reserves, base);
            if (searchStopped(generation)) co_return;
            fresh = co_await sessionRows();
        }
    }

    QList<CoreConfigRow> freshCandidates;
    for (const CoreConfigRow& r : candidates) freshCandidates << freshOf(r, fresh);
    const QList<CoreConfigRow> ranked =
        rankEntries(freshCandidates, routeHealth().forCurrentNetwork(), networkMode(), throttled,
                    home_ ? home_->parts().networkKind() : NetworkKind::unknown);
    for (const CoreConfigRow& row : searchTrialOrder(ranked, failingLabel)) {
        if (!home_ || home_->disposed() || repairCancelled || home_->personCommands() != personAtStart) co_return;
        const QString label = entryDisplayName(row);
        setRepairStage(FixStage::switching, {.detail = label});
        auto trying = runCounted(tryCandidate(row));
        const SwitchOutcome outcome = co_await trying;
        if (!home_ || home_->disposed() || outcome == SwitchOutcome::aborted) co_return;
        if (outcome == SwitchOutcome::works) {
            co_await settleProtocolVerdict(row, candidateLoadVerified);
            co_await recordEvidenceFor(row);
            finishRepair(label == failingLabel ? FixResult::reconnected : FixResult::switched,
                         {.detail = label, .notice = currentStrings()->repairSwitchedSitesOpen(label)});
            sendSwitchReport(failingId, row.id, QStringLiteral("search"));
            co_return;
        }
        // A row still inside its unlock window may work a moment later: not remembered as failed.
        if (co_await unlockWaitLeft(row.id) == 0) lastSearch.failedIds.insert(row.id);
    }
    if (repairCancelled) co_return;
    if (failingIsLimit) {
        const FixResult r = classifyRepairFailure(false, false);
        finishRepair(r, {.notice = fixResultText(r)});
        co_return;
    }
    co_await searchOutcome(fresh, throttled, start);
}

QCoro::Task<SwitchOutcome> HomeRepair::tryCandidate(CoreConfigRow row) {
    auto self = shared_from_this();
    log(QStringLiteral("поиск: пробуем ") + row.name);
    const int generation = operationId();
    if (!home_) co_return SwitchOutcome::aborted;
    // The trial is an automatic start: a person's command given after it was decided wins.
    const int decidedAt = home_->personCommands();
    home_->noteTriedEntry(row);
    home_->rememberEntryPlace(row);
    HomeController::SelectOptions options{
        .exactEntry = true, .name = row.name, .restartIfRunning = false, .pickedByAutomation = true};
    auto selecting = home_->selectEntry(row.id, options);
    co_await selecting;
    if (!home_ || home_->disposed() || home_->personCommands() != decidedAt) co_return SwitchOutcome::aborted;
    auto starting = home_->startConnection(QStringLiteral("поиск: кандидат"), true, true);
    const bool started = co_await starting;
    if (!home_ || home_->disposed()) co_return SwitchOutcome::aborted;
    if (started && operationId() <= generation + 1) {
        const VpnActionState state = actionState();
        if (state == VpnActionState::waitingForPlatformPermission) co_return SwitchOutcome::aborted;
        if (state == VpnActionState::connected) co_return co_await testCandidate(row, operationId());
        co_await markDeadEntry(row.id, false);
        co_return SwitchOutcome::dead;
    }
    co_return SwitchOutcome::aborted;
}

QCoro::Task<SwitchOutcome> HomeRepair::testCandidate(CoreConfigRow row, int generation) {
    auto self = shared_from_this();
    const auto stopped = [this, generation, id = row.id] {
        return !home_ || home_->disposed() || repairCancelled || operationId() != generation ||
               actionState() != VpnActionState::connected || home_->state().selectedEntryId != id;
    };
    candidateLoadVerified = false;
    const bool xdrive = isXdriveRow(row);
    OverlapProbe probe({.budgetMs = xdrive ? 70'000 : 60'000,
                        .stepMs = 1000,
                        .initialDelayMs = 0,
                        .finalWaitMs = xdrive ? 9000 : 6000});
    const qint64 attemptLimit = xdrive ? 8000 : 3000;
    auto finished = std::make_shared<bool>(false);
    const std::function<bool()> cancelled = stopped;
    const std::function<QCoro::Task<bool>()> attempt = [self, attemptLimit, stopped, finished]() {
        return self->checkAttempt(attemptLimit, [stopped, finished] { return *finished || stopped(); });
    };
    auto running = probe.run(cancelled, attempt);
    const OverlapProbeResult run = co_await running;
    *finished = true;
    if (run.cancelled || stopped()) co_return SwitchOutcome::aborted;
    const bool passed = run.ok;
    if (passed && active()) home_->publish({.tunnelVerifyState = TunnelVerifyState::verified});
    if (isLimitEntry(row)) {
        if (passed) co_await clearThrottleMark(row.id);
        co_await recordRouteHealth(row.id, passed ? RouteStatus::alive : RouteStatus::dead);
        co_return passed ? SwitchOutcome::works : SwitchOutcome::dead;
    }
    LoadProbe load = co_await runLoadProbe(LoadProbe::kOneMiB);
    if (stopped()) co_return SwitchOutcome::aborted;
    LoadVerdict verdict = LoadProbe::verdict(load, passed, false);
    if (verdict == LoadVerdict::retry) {
        co_await sleepFor(2000);
        if (stopped()) co_return SwitchOutcome::aborted;
        load = co_await runLoadProbe(LoadProbe::kOneMiB);
        if (stopped()) co_return SwitchOutcome::aborted;
        verdict = LoadProbe::verdict(load, passed, true);
    }
    sendLoadReport(row.id, load);
    switch (verdict) {
        case LoadVerdict::dead:
        case LoadVerdict::retry:
            if (passed)
                co_await markThrottled(row.id);
            else
                co_await markDeadEntry(row.id);
            co_return SwitchOutcome::dead;
        case LoadVerdict::works:
            candidateLoadVerified = true;
            co_await clearThrottleMark(row.id);
            co_await recordRouteHealth(row.id, RouteStatus::holds);
            co_return SwitchOutcome::works;
        case LoadVerdict::slowButAlive:
            candidateLoadVerified = true;
            log(QStringLiteral("поиск: %1 — работает, но медленно (%2 КБ/с); принимаем")
                    .arg(row.name)
                    .arg(qRound64(double(load.bytesPerSecond()) / 1024.0)));
            break;
        case LoadVerdict::worksByProbe:
            log(QStringLiteral("поиск: %1 — generate_204 прошёл, нагрузка не началась (%2); принимаем по пробе")
                    .arg(row.name, load.error.value_or(QStringLiteral("без причины"))));
            break;
    }
    co_await clearThrottleMark(row.id);
    co_await recordRouteHealth(row.id, RouteStatus::alive);
    co_return SwitchOutcome::works;
}

QCoro::Task<bool> HomeRepair::checkAttempt(qint64 limitMs, std::function<bool()> quiet) {
    auto self = shared_from_this();
    if (parts_.check) {
        auto checking = parts_.check(limitMs, quiet);
        co_return (co_await checking).ok;
    }
    auto checking = ConnectivityChecker::instance().check(limitMs, quiet);
    co_return (co_await checking).ok;
}

QCoro::Task<> HomeRepair::recordEvidenceFor(CoreConfigRow row) {
    auto self = shared_from_this();
    const QList<EntryIdentity> failures = takeProtocolEvidence();
    const LogSink sink = [this](const QString& line) { log(line); };
    auto recording = recordProtocolEvidence(bans(), failures, row, sink);
    co_await recording;
}

QCoro::Task<> HomeRepair::settleProtocolVerdict(CoreConfigRow row, bool loadVerified) {
    auto self = shared_from_this();
    if (!pendingProtocolVerdict || !pendingProtocolVerdict->label) {
        pendingProtocolVerdict.reset();
        co_return;
    }
    const PendingProtocolVerdict verdict = *std::exchange(pendingProtocolVerdict, std::nullopt);
    const QString label = *verdict.label;
    if (repairCancelled || !repairByUser) co_return;
    if (isLimitEntry(row) || currentLinkName() != verdict.link) co_return;
    try {
        if (entryTransportLabel(row) == label) {
            log(QStringLiteral("авто: протокол %1 не запрещаю — вход с ним заработал").arg(label));
            co_return;
        }
        if (verdict.strict && !loadVerified) co_return;
        const auto banned = co_await bans().ban(label, verdict.link);
        if (!banned) co_return;
        log(QStringLiteral(
                "авто: протокол %1 на этой сети режется («Не грузит?»: заработал %2) — не выбираю его %3 мин")
                .arg(label, entryTransportLabel(row))
                .arg(*banned / 60'000));
    } catch (...) {
    }
}

QCoro::Task<std::optional<SwitchOutcome>> HomeRepair::searchInCountry(qint64 failingId) {
    if (searchRunning || !home_ || !home_->parts().prefs) co_return std::nullopt;
    auto self = shared_from_this();
    Preferences& prefs = *home_->parts().prefs;
    if (!prefs.read(prefkeys::vnBalanceByCountry).valueOr(false)) co_return std::nullopt;
    if (prefs.read(prefkeys::vnSessionSubId).valueOr(0) <= 0) co_return std::nullopt;
    const QList<CoreConfigRow> rows = co_await sessionRows();
    std::optional<CoreConfigRow> failingRow;
    for (const CoreConfigRow& r : rows)
        if (r.id == failingId && isOutboundRow(r)) failingRow = r;
    if (!failingRow || !home_) co_return std::nullopt;
    const QSet<QString> throttled = throttledStore().activeTags();
    QList<CoreConfigRow> list;
    for (const CoreConfigRow& r : sameCountryCandidates(rows, *failingRow, routeHealth().forCurrentNetwork(),
                                                        networkMode(), throttled, home_->parts().networkKind()))
        if (!isReserveEntry(r) && r.delay < kDelayUnavailable) list << r;
    if (list.isEmpty()) co_return std::nullopt;

    FlagRelease running(self, &HomeRepair::searchRunning);
    SwitchOutcome last = SwitchOutcome::dead;
    for (const CoreConfigRow& row : list.mid(0, 2)) {
        if (!home_ || home_->disposed() || repairCancelled) co_return SwitchOutcome::aborted;
        log(QStringLiteral("страна: %1 душат — основным %2").arg(failingRow->name, row.name));
        setRepairStage(FixStage::reconnecting);
        auto trying = runCounted(tryCandidate(row));
        last = co_await trying;
        if (last == SwitchOutcome::aborted) co_return last;
        if (last == SwitchOutcome::works) {
            const QString label = entryDisplayName(row);
            co_await settleProtocolVerdict(row, candidateLoadVerified);
            co_await recordEvidenceFor(row);
            finishRepair(FixResult::reconnected,
                         {.detail = label, .notice = currentStrings()->repairSwitchedSitesOpen(label)});
            sendSwitchReport(failingId, row.id, QStringLiteral("country"));
            co_return last;
        }
        co_await markThrottled(row.id);
    }
    co_return last;
}

}  // namespace vornak
