#include "health/choice/AutoChoice.h"

#include "backend/SessionSync.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "connect/NetworkContext.h"
#include "health/choice/ChoiceLogText.h"
#include "health/choice/EntryHelpers.h"
#include "health/choice/ProbeConnector.h"
#include "health/choice/ProtocolBans.h"
#include "log/AppLog.h"
#include "servers/ConnectionStateHooks.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"
#include "servers/PingService.h"
#include "servers/RouteHealthMemory.h"
#include "servers/RouteKeys.h"
#include "servers/ThrottledEntriesStore.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"

#include <memory>

namespace vornak {

namespace {

constexpr qint64 kUdpSinglesBudgetMs = 4000;
constexpr qint64 kXdriveCheckLimitMs = 9000;
constexpr int kMostRounds = 3;
constexpr int kFailuresThatCondemn = 6;

struct SecondRound {
    AsyncEvent done;
    ProbeStats stats;
};

// Detached: the run may end first, and the round then finds its cancel check true.
QCoro::Task<> runSecondRound(QList<DirectProbeTarget> targets, ProbeConnector* connector, CancelTest cancel,
                             DirectProbeLimits limits, std::shared_ptr<SecondRound> out) {
    try {
        auto probing = runDirectProbeRound(std::move(targets), *connector, cancel, {}, limits);
        out->stats = co_await probing;
    } catch (...) {
        out->stats = ProbeStats::empty();
    }
    out->done.set();
}

struct ChoiceRun : std::enable_shared_from_this<ChoiceRun> {
    ChoiceHost& host;
    AutoChoiceHost& home;
    AutoChoiceParts p;

    // Read when the run starts.
    qint64 startEntryId = 0;
    bool meteredAtStart = false;
    bool meteredByAuto = false;
    bool confirmedAtStart = false;
    QList<CoreConfigRow> rows;
    bool meteredAvailable = false;

    // The preparation.
    QSet<qint64> skip;
    QSet<QString> throttledTags;
    QHash<QString, RouteHealthRecord> routeHealth;
    QHash<QString, ProtocolBan> bans;
    QList<DirectProbeTarget> targets;
    QSet<qint64> preferred;
    qint64 startTimeMs = 0;
    qint64 startWallMs = 0;
    QString linkName;

    // The rounds.
    ProbeStats stats;
    bool firstStoppedEarly = false;
    std::shared_ptr<ProbeMs> probeMs = std::make_shared<ProbeMs>();
    EntryPickOutcome outcome;
    QList<DirectProbeTarget> secondTargets;
    std::shared_ptr<SecondRound> second;
    bool secondTaken = false;
    std::shared_ptr<bool> done = std::make_shared<bool>(false);

    ScoreResult score;

    ChoiceRun(ChoiceHost& h, AutoChoiceHost& a, AutoChoiceParts parts) : host(h), home(a), p(std::move(parts)) {}

    Preferences& prefs() const { return p.preferences(); }
    AppDatabase& database() const { return p.db(); }
    PingService& ping() const { return p.pingService(); }
    ThrottledEntriesStore& throttled() const { return p.throttleMarks(); }
    RouteHealthMemory& health() const { return p.routeMemory(); }
    ProtocolBans& protocolBans() const { return p.bans ? *p.bans : ProtocolBans::instance(); }
    NetworkMode mode() const { return p.mode(); }
    NetworkKind kind() const { return p.kind(); }
    std::optional<AutoPingSkip> skipReason() const {
        return p.skipReason ? p.skipReason() : autoPingSkipReason(AppStateStore::instance().state().vpnActionState);
    }
    void log(const QString& line) const { p.write(line); }
    static qint64 wallNow() { return clock().epochMs(); }

    bool cancelled() const {
        if (!host.isActive() || home.pickCancelled() || !home.autoPick()) return true;
        if (host.exactEntry() != confirmedAtStart) return true;
        return host.selectedEntryId() != startEntryId || home.meteredMode() != meteredAtStart;
    }
    // For work that may outlive the run (the ping lanes, the second round): true once it ended.
    CancelTest cancelTest() const {
        return [weak = weak_from_this(), done = done] {
            if (*done) return true;
            const auto run = weak.lock();
            return !run || run->cancelled();
        };
    }
    HandshakeCheck check() {
        return [this](QList<qint64> ids, qint64 limitMs, CancelTest cancel) {
            return home.handshakeCheck(std::move(ids), limitMs, std::move(cancel));
        };
    }

    std::optional<CoreConfigRow> pickForNetwork(bool limitPool) {
        return pickBestEntryWhere(rows, health().forCurrentNetwork(), limitPool, mode(), throttled().activeTags(),
                                  kind());
    }
    void apply(const std::optional<CoreConfigRow>& entry, bool quiet) {
        applyPickedEntry(host, prefs(), entry, rows, quiet, [this](const QString& l) { log(l); });
    }
    // From earlier numbers: the pool of the mode the run started in.
    bool rankPickAndEnd() {
        const auto entry = pickForNetwork(meteredAtStart);
        if (!cancelled()) apply(entry, false);
        return false;
    }
    QString wasPart(const CoreConfigRow& entry) const {
        const qint64 selected = host.selectedEntryId();
        if (entry.id == selected) return {};
        for (const CoreConfigRow& row : rows)
            if (row.id == selected) return QStringLiteral(" (был «") + row.name + QStringLiteral("»)");
        return {};
    }
    std::optional<CoreConfigRow> byRank(bool limitPool) const {
        return bestByRank(rows, skip, routeHealth, limitPool, mode(), throttledTags, kind());
    }

    EntryIdTest naFilter() const {
        PingService* service = &ping();
        return [service](qint64 id) { return service->recentlyNa(id); };
    }
    EntryPickOutcome classify(bool limitPool) const {
        ClassifyInput in;
        in.rows = rows;
        in.skip = skip;
        in.naFilter = naFilter();
        in.routeHealth = routeHealth;
        in.limitPool = limitPool;
        in.probeMs = *probeMs;
        in.throttledTags = throttledTags;
        if (!limitPool) {
            in.activeBans = bans;
            in.silentNodeIds = silentNodeUdpIds(targets, stats);
        }
        return classifyCandidates(in);
    }

    QCoro::Task<std::optional<QList<EntryCandidate>>> takeSecondRound() {
        if (secondTaken || secondTargets.isEmpty() || !second) co_return std::nullopt;
        secondTaken = true;
        co_await second->done.wait();
        if (cancelled() || skipReason() == AutoPingSkip::tunnel) co_return std::nullopt;
        stats = ProbeStats::merge(stats, second->stats);
        // Refilled in place: the scoring holds the same map.
        *probeMs = probeRttByEntry(targets, stats);
        outcome = classify(false);
        log(QStringLiteral("авто: допинговал %1 входов за %2 мс — ответили %3")
                .arg(secondTargets.size())
                .arg(second->stats.elapsedMs)
                .arg(second->stats.answered));
        // A copy: the task's return moves from what it is given.
        QList<EntryCandidate> candidates = outcome.candidates;
        co_return candidates;
    }
    ReprobeStep reprobe() {
        return [this] { return takeSecondRound(); };
    }

    QCoro::Task<> recordEvidence(std::optional<CoreConfigRow> confirmed) {
        auto recording = recordPickEvidence(protocolBans(), std::move(confirmed), score.failedRows, linkName,
                                            startWallMs, host.linkChangedAtMs(), [this](const QString& l) { log(l); });
        co_await recording;
    }

    QCoro::Task<bool> run();
};

QCoro::Task<bool> ChoiceRun::run() {
    home.publishAutoChoiceRunning(true);
    startEntryId = host.selectedEntryId();
    meteredAtStart = home.meteredMode();
    meteredByAuto = home.meteredByAuto();
    confirmedAtStart = host.exactEntry();
    {
        auto loading = loadSessionEntries(prefs(), database());
        auto loaded = co_await loading;
        if (!loaded) co_return false;
        rows = std::move(*loaded);
    }
    if (rows.isEmpty() || cancelled()) co_return false;

    const bool anyLimit = std::any_of(rows.begin(), rows.end(), [](const CoreConfigRow& r) { return isLimitEntry(r); });
    const bool tabShown =
        p.meteredTabShown ? p.meteredTabShown() : SessionSync::instance().showMeteredTab().value_or(false);
    const bool quotaOut = p.quotaExhausted ? p.quotaExhausted() : meteredQuotaSpent();
    meteredAvailable = tabShown && !quotaOut && anyLimit;

    // A mode a person chose, or one the search's fallback chose moments ago, is not second-guessed.
    if (meteredAtStart) {
        const bool byPerson = !meteredByAuto;
        const bool freshFallback = meteredByAuto && meteredAvailable && home.meteredByAutoHeal() &&
                                   isWithinTenMinutes(home.meteredEnteredAtMs(), wallNow());
        if (byPerson || freshFallback) {
            log(byPerson ? QStringLiteral("авто: режим для мобильной сети включил человек — проверка обычных не нужна")
                         : QStringLiteral("авто: на режим для мобильной сети «Авто» ушло в финале поиска меньше 10 мин "
                                          "назад — остаюсь, проверка обычных не нужна"));
            const auto entry = pickForNetwork(true);
            if (!cancelled()) apply(entry, false);
            co_return false;
        }
    }

    co_await sleepFor(0);
    if (cancelled()) co_return false;

    // Measuring means nothing under a tunnel or another VPN, and cannot work without a network.
    if (const auto reason = skipReason()) {
        switch (*reason) {
            case AutoPingSkip::tunnel:
                log(QStringLiteral("авто: туннель поднят — пинг пропущен, выбор по прежним замерам"));
                break;
            case AutoPingSkip::foreignVpn:
                log(QStringLiteral("авто: поднят VPN другого приложения — пинг пропущен, выбор по прежним замерам"));
                break;
            case AutoPingSkip::noNetwork:
                log(QStringLiteral("авто: сети нет (путь ОС негоден) — пинг пропущен, выбор по прежним замерам"));
                break;
        }
        co_return rankPickAndEnd();
    }

    const qint64 now = wallNow();
    const std::optional<qint64> linkChangedAt = host.linkChangedAtMs();
    skip = recentSearchExclusions(host.lastSearch(), linkChangedAt, now);
    const EntryIdTest penalised = recentlyPenalisedFilter(ping(), linkChangedAt, now);
    for (const CoreConfigRow& row : std::as_const(rows))
        if (penalised(row.id)) skip.insert(row.id);
    throttledTags = throttled().activeTags();
    routeHealth = health().forCurrentNetwork();
    {
        auto loadingBans = activeBansForPick(protocolBans(), rows, routeHealth, [this](const QString& l) { log(l); });
        bans = co_await loadingBans;
    }
    if (cancelled()) co_return false;
    targets = tcpProbeTargetsOf(rows);
    preferred = directRoundCandidates(rows, bans, skip, naFilter(), routeHealth, throttledTags);
    startTimeMs = clock().monotonicMs();
    startWallMs = wallNow();
    linkName = currentLinkName();

    // The system connector lives for the process: a second round may still use it after the run.
    ProbeConnector* connector = p.connector;
    if (!connector) {
        static ProbeConnector* const systemConnector = new SystemProbeConnector();
        connector = systemConnector;
    }
    {
        auto probing = runDirectProbeRound(targets, *connector, cancelTest(), earlyStopRule(preferred), p.probeLimits);
        stats = co_await probing;
    }
    firstStoppedEarly = stats.stoppedEarly;
    if (cancelled()) co_return false;

    // Answers measured while the tunnel came up describe the tunnel, not this network.
    if (skipReason() == AutoPingSkip::tunnel) {
        log(
            QStringLiteral("авто: пока шёл пинг, туннель начал подниматься — исходы отброшены, выбор по прежним "
                           "замерам"));
        co_return rankPickAndEnd();
    }

    *probeMs = probeRttByEntry(targets, stats);
    outcome = classify(false);
    secondTargets = reprobeTargets(targets, stats);
    if (!secondTargets.isEmpty()) {
        second = std::make_shared<SecondRound>();
        detach(runSecondRound(secondTargets, connector, cancelTest(), p.probeLimits, second));
    }
    QSet<qint64> probedIds;
    for (const DirectProbeTarget& t : std::as_const(targets)) probedIds.insert(t.rowId);
    log(roundSummaryText(rows, outcome, probedIds, *probeMs, stats.elapsedMs));
    if (outcome.banIgnored) log(QStringLiteral("авто: запрет протокола не применён — других входов нет"));

    // Nobody answered: the network is down or blocks everything, and the earlier numbers beat a guess.
    const bool anyAnswer = std::any_of(probeMs->cbegin(), probeMs->cend(), [](int ms) { return ms > 0; });
    if (!targets.isEmpty() && !anyAnswer) {
        log(QStringLiteral("авто: на пинг не ответил ни один из %1 входов — сети нет или закрыто всё; режим не "
                           "трогаю, вход по прежним цифрам")
                .arg(targets.size()));
        co_return rankPickAndEnd();
    }

    // From an automatic metered mode the run only asks whether ordinary entries work again.
    const bool checkingFromMetered = meteredAtStart && meteredByAuto;
    {
        ScoreOptions o;
        o.cancel = cancelTest();
        o.routeHealth = routeHealth;
        o.uncheckedFallback = !checkingFromMetered;
        o.maxRounds = checkingFromMetered ? 1 : kMostRounds;
        o.startTimeMs = startTimeMs;
        o.acceptHeld = !checkingFromMetered;
        o.spreadFirstRound = checkingFromMetered;
        o.reprobe = reprobe();
        o.log = [this](const QString& l) { log(l); };
        auto scoring = scoreProbes(outcome.candidates, probeMs, check(), std::move(o));
        score = co_await scoring;
    }
    if (score.cancelled || cancelled()) co_return false;
    std::optional<EntryCandidate> best = score.best;
    int failures = score.handshakeFailures;
    const bool ordinaryFailing =
        outcome.candidates.isEmpty() || score.noAlternative || failures >= kFailuresThatCondemn;

    // Out of time with an untried entry left: connecting to it beats measuring on.
    if (!checkingFromMetered && !best && !ordinaryFailing && score.alternative) {
        const EntryCandidate& alt = *score.alternative;
        log(QStringLiteral("авто: вход «%1», %2 мс (пинг)").arg(alt.row.name).arg(alt.pingMs) + wasPart(alt.row) +
            QStringLiteral(" — без проверки рукопожатием: на проверку нет времени; не прошли %1").arg(failures));
        apply(alt.row, true);
        co_return true;
    }

    if (!best && firstStoppedEarly) {
        auto taking = takeSecondRound();
        (void)co_await taking;
        if (cancelled()) co_return false;
    }

    // XDRIVE entries cannot be connected directly; only the core's ping tells about them.
    std::optional<CoreConfigRow> pick;
    if (!best && !checkingFromMetered) {
        QList<qint64> ids;
        QSet<QString> routes;
        for (const CoreConfigRow& row : std::as_const(outcome.xdriveRows)) {
            if (ids.size() >= kHandshakeBatch) break;
            if (skip.contains(row.id)) continue;
            if (throttledTags.contains(outboundTagOfRowCached(row).value_or(QString()))) continue;
            const QString route = routeKeyOfRow(row);
            if (routes.contains(route)) continue;
            routes.insert(route);
            ids << row.id;
        }
        if (!ids.isEmpty()) {
            auto checking = home.handshakeCheck(ids, kXdriveCheckLimitMs, cancelTest());
            const QList<CoreConfigRow> answered = co_await checking;
            if (cancelled()) co_return false;
            QList<CoreConfigRow> ok;
            for (const CoreConfigRow& row : answered)
                if (isMeasuredDelay(row.delay)) ok << row;
            log(QStringLiteral("авто: XDRIVE проверен рукопожатием — подтвердились %1 из %2")
                    .arg(ok.size())
                    .arg(ids.size()));
            if (const auto fast = pickFromFastGroup(ok, routeHealth, wallNow())) pick = fast->pick;
            failures += int(answered.size() - ok.size());
        }
    }

    // UDP entries without a TCP neighbour have no probe time; they are checked one by one.
    if (!pick && !best && !checkingFromMetered) {
        int roundsLeft = kMostRounds - score.rounds;
        for (const CoreConfigRow& row : std::as_const(outcome.udpWithoutNeighbour)) {
            if (roundsLeft <= 0 || clock().monotonicMs() - startTimeMs >= kUdpSinglesBudgetMs) break;
            auto checking = home.handshakeCheck({row.id}, kHandshakeRoundLimitMs, cancelTest());
            const QList<CoreConfigRow> answered = co_await checking;
            if (cancelled()) co_return false;
            const auto it = std::find_if(answered.begin(), answered.end(),
                                         [&row](const CoreConfigRow& r) { return r.id == row.id; });
            if (it != answered.end() && isMeasuredDelay(it->delay)) {
                pick = *it;
                break;
            }
            if (it != answered.end()) ++failures;
            --roundsLeft;
        }
    }

    const bool foundOrdinary = best || pick;
    std::optional<CoreConfigRow> confirmed;
    if (!best)
        confirmed = pick;
    else if (score.handshakeMs)
        confirmed = best->row;

    // The limit pool only when no ordinary entry will do.
    ScoreResult meteredScore;
    if (!foundOrdinary && meteredAvailable && (meteredAtStart || ordinaryFailing)) {
        if (firstStoppedEarly) {
            auto taking = takeSecondRound();
            (void)co_await taking;
            if (cancelled()) co_return false;
        }
        const EntryPickOutcome limits = classify(true);
        ScoreOptions o;
        o.cancel = cancelTest();
        o.routeHealth = routeHealth;
        o.uncheckedFallback = false;
        o.maxRounds = 2;
        o.startTimeMs = clock().monotonicMs();
        o.acceptHeld = meteredAtStart;
        o.spreadFirstRound = false;
        o.log = [this](const QString& l) { log(l); };
        auto scoring = scoreProbes(limits.candidates, probeMs, check(), std::move(o));
        meteredScore = co_await scoring;
        if (meteredScore.cancelled || cancelled()) co_return false;
    }

    AutoPoolDecision decision = AutoPoolDecision::normal;
    if (meteredAtStart) {
        if (!meteredByAuto || (!foundOrdinary && meteredAvailable))
            decision = AutoPoolDecision::stayMetered;
        else
            decision = AutoPoolDecision::leaveMetered;
    } else if (!foundOrdinary && meteredAvailable && meteredScore.best) {
        decision = AutoPoolDecision::enterMetered;
    }

    const auto pickKind = [](const CoreConfigRow& row) {
        return isXdriveRow(row) ? QStringLiteral("XDRIVE, без пинга")
                                : QStringLiteral("UDP без соседа по узлу, без пинга");
    };
    switch (decision) {
        case AutoPoolDecision::normal: {
            if (best) {
                log(pickLogText(*best, score.handshakeMs, wasPart(best->row), false));
                apply(best->row, true);
                auto recording = recordEvidence(confirmed);
                co_await recording;
                co_return true;
            }
            if (pick) {
                log(QStringLiteral("авто: вход «%1» — %2; рукопожатие %3 мс")
                        .arg(pick->name, pickKind(*pick))
                        .arg(pick->delay) +
                    wasPart(*pick));
                apply(*pick, true);
                auto recording = recordEvidence(confirmed);
                co_await recording;
                co_return true;
            }
            const auto entry = byRank(false);
            if (entry) {
                log(QStringLiteral("авто: обычные входы не подтвердились — вход по рангу «") + entry->name +
                    QStringLiteral("»") + wasPart(*entry));
                apply(entry, true);
            }
            co_return false;
        }
        case AutoPoolDecision::enterMetered: {
            auto entering = home.enterMeteredMode();
            const std::optional<CoreConfigRow> entered = co_await entering;
            if (!entered || !host.isActive()) co_return false;
            log(meteredEnterText(*meteredScore.best, meteredScore.handshakeMs, outcome, failures));
            if (home.meteredMode() && host.selectedEntryId() == entered->id) apply(meteredScore.best->row, false);
            co_return true;
        }
        case AutoPoolDecision::leaveMetered: {
            auto leaving = home.leaveMeteredMode();
            const std::optional<CoreConfigRow> left = co_await leaving;
            if (!left || !host.isActive()) co_return false;
            CoreConfigRow logged;
            if (best) {
                logged = best->row;
                log(leaveText(QStringLiteral("обычный снова живой"), logged, best, score.handshakeMs));
            } else if (pick) {
                logged = *pick;
                log(QStringLiteral(
                        "авто: обычный снова живой — с режима для мобильной сети на безлимит, вход «%1» (%2; "
                        "рукопожатие %3 мс)")
                        .arg(pick->name, pickKind(*pick))
                        .arg(pick->delay));
            } else {
                logged = byRank(false).value_or(*left);
                log(leaveText(QStringLiteral("лимит недоступен"), logged, std::nullopt, std::nullopt));
            }
            if (!home.meteredMode() && host.selectedEntryId() == left->id) {
                apply(logged, false);
                auto recording = recordEvidence(confirmed);
                co_await recording;
            }
            co_return foundOrdinary;
        }
        case AutoPoolDecision::stayMetered: {
            if (meteredScore.best) {
                log(pickLogText(*meteredScore.best, meteredScore.handshakeMs, wasPart(meteredScore.best->row), true));
                apply(meteredScore.best->row, true);
                co_return true;
            }
            const auto entry = byRank(true);
            if (entry) {
                log(QStringLiteral("авто: обычные входы не подтвердились, лимитный не проверен — остаюсь на режиме для "
                                   "мобильной сети, лимитный вход по рангу «") +
                    entry->name + QStringLiteral("»") + wasPart(*entry));
                apply(entry, true);
            }
            co_return false;
        }
    }
    co_return false;
}

// Every exit ends the run for its background round and takes the running flag off the screen.
struct RunEnd {
    std::shared_ptr<ChoiceRun> run;
    ~RunEnd() {
        *run->done = true;
        if (run->host.isActive()) run->home.publishAutoChoiceRunning(false);
    }
};

}  // namespace

QCoro::Task<bool> autoChooseEntry(ChoiceHost& host, AutoChoiceHost& home, AutoChoiceParts parts) {
    auto run = std::make_shared<ChoiceRun>(host, home, std::move(parts));
    RunEnd end{run};
    try {
        auto running = run->run();
        co_return co_await running;
    } catch (...) {
        co_return false;
    }
}

}  // namespace vornak
