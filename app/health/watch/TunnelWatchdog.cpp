#include "health/watch/TunnelWatchdog.h"

#include "connect/AppStateStore.h"
#include "connect/EntryPlace.h"
#include "connect/EntryRanking.h"
#include "connect/NetworkContext.h"
#include "connect/NetworkModeDetector.h"
#include "desktop/VpnService.h"
#include "health/watch/ConnectivityChecker.h"
#include "health/watch/ProbeReports.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"
#include "servers/LockedServers.h"
#include "servers/PingService.h"
#include "servers/ThrottledEntriesStore.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"

#include <algorithm>

namespace vornak {

namespace {

constexpr qint64 kLoadBytes = LoadProbe::kOneMiB;
constexpr qint64 kRetryLoadAfterMs = 2000;
constexpr qint64 kRemeasureAfterMs = 3000;

qint64 nowMs() { return clock().monotonicMs(); }

}  // namespace

QList<CoreConfigRow> sameCountryCandidates(const QList<CoreConfigRow>& rows, const CoreConfigRow& current,
                                           const QHash<QString, RouteHealthRecord>& health, NetworkMode mode,
                                           const QSet<QString>& throttled, NetworkKind kind) {
    const QString key = countryGroupKeyOfRow(current);
    if (key.isEmpty()) return {};
    QList<CoreConfigRow> kept;
    for (const CoreConfigRow& row : rows) {
        if (row.id == current.id || countryGroupKeyOfRow(row) != key || isReserveEntry(row)) continue;
        const auto tag = outboundTagOfRowCached(row);
        if (tag && throttled.contains(*tag)) continue;
        if (row.delay >= kDelayUnavailable) continue;
        kept << row;
    }
    return rankEntries(kept, health, mode, throttled, kind);
}

QString watchdogToastText() { return currentStrings()->notOpeningPickAnother(); }

TunnelWatchdog& TunnelWatchdog::instance() {
    static TunnelWatchdog watchdog;
    return watchdog;
}

TunnelWatchdog::TunnelWatchdog() : TunnelWatchdog(Parts{}) {}
TunnelWatchdog::TunnelWatchdog(Parts parts) : parts_(std::move(parts)) {}

AppStateStore& TunnelWatchdog::store() const { return parts_.store ? *parts_.store : AppStateStore::instance(); }
AppDatabase& TunnelWatchdog::database() const { return parts_.database ? *parts_.database : AppDatabase::instance(); }
Preferences& TunnelWatchdog::prefs() const { return parts_.prefs ? *parts_.prefs : Preferences::instance(); }
ConnectivityChecker& TunnelWatchdog::checker() const {
    return parts_.checker ? *parts_.checker : ConnectivityChecker::instance();
}
ProbeReports& TunnelWatchdog::reports() const { return parts_.reports ? *parts_.reports : ProbeReports::instance(); }
PingService& TunnelWatchdog::ping() const { return parts_.ping ? *parts_.ping : PingService::instance(); }
ThrottledEntriesStore& TunnelWatchdog::throttled() const {
    return parts_.throttled ? *parts_.throttled : ThrottledEntriesStore::instance();
}
RouteHealthMemory& TunnelWatchdog::routeHealth() const {
    return parts_.routeHealth ? *parts_.routeHealth : RouteHealthMemory::instance();
}
LockedServers& TunnelWatchdog::locked() const { return parts_.locked ? *parts_.locked : LockedServers::instance(); }
NetworkModeDetector& TunnelWatchdog::detector() const {
    return parts_.detector ? *parts_.detector : NetworkModeDetector::instance();
}
NetworkContext& TunnelWatchdog::context() const {
    return parts_.context ? *parts_.context : NetworkContext::instance();
}

WatchdogVpn TunnelWatchdog::vpn() const {
    WatchdogVpn v = parts_.vpn;
    if (!v.restart)
        v.restart = [](QString reason, std::function<void(int)> onCommand) {
            return VpnService::instance().restart(std::move(reason), std::move(onCommand));
        };
    if (!v.startEntry)
        v.startEntry = [](qint64 id, bool automation, QString reason, bool retryOnce) {
            return VpnService::instance().startEntry(id, automation, std::move(reason), retryOnce);
        };
    if (!v.runGuarded)
        v.runGuarded = [](std::function<WatchdogVpn::Result()> operation) {
            return VpnService::instance().runGuarded(std::move(operation));
        };
    if (!v.currentCommand) v.currentCommand = [] { return VpnService::instance().operationId(); };
    if (!v.isUpOrStarting) v.isUpOrStarting = [] { return VpnService::instance().isUpOrStarting(); };
    if (!v.personCommands) v.personCommands = [] { return VpnService::instance().personCommands(); };
    return v;
}

TunnelWatchdog::Verdict TunnelWatchdog::verdictOn(qint64 entryId) const {
    const WatchdogVpn v = vpn();
    return {entryId, v.currentCommand(), v.personCommands()};
}

// Every wait of a reaction ends here: the tunnel it judged may have gone, been replaced by another
// command, or been stopped by a person, and a late reaction would bring back what they ended.
bool TunnelWatchdog::stillHolds(const Verdict& verdict) const {
    const WatchdogVpn v = vpn();
    return stillArmed(verdict.entryId) && v.currentCommand() == verdict.command &&
           v.personCommands() == verdict.personCommands;
}

void TunnelWatchdog::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

void TunnelWatchdog::toast(const QString& text) const {
    if (parts_.toast)
        parts_.toast(text);
    else
        ToastService::instance().show(text);
}

void TunnelWatchdog::start() {
    if (stateWatch_.active()) return;
    stateWatch_ =
        store().subscribe([this](const AppState& s) { onStats(s.vpnActionState, s.trafficStats, s.runningConfigId); });
}

void TunnelWatchdog::onStats(VpnActionState state, const TrafficStats& stats, qint64 entryId) {
    if (state != VpnActionState::connected || entryId <= 0) {
        if (armed_) {
            armed_ = false;
            stall_.reset();
        }
        return;
    }
    if (!armed_ || entryId != armedEntryId_) {
        if (entryId != armedEntryId_) recreatedOnce_ = false;
        armedEntryId_ = entryId;
        armed_ = true;
        stall_.holdFor(nowMs());
        return;
    }
    if (!stats.available) return;
    switch (stall_.sample(nowMs(), stats.proxyUplink, stats.proxyDownlink)) {
        case StallVerdict::steady:
            recreatedOnce_ = false;
            if (lastHoldsMarkAt_ && nowMs() - *lastHoldsMarkAt_ < kMarkGapMs) return;
            lastHoldsMarkAt_ = nowMs();
            detach(markHolds(entryId));
            return;
        case StallVerdict::suspicion:
            if (checkRunning_) return;
            checkRunning_ = true;
            detach(runCheck(entryId));
            return;
        case StallVerdict::none:
            return;
    }
}

QCoro::Task<> TunnelWatchdog::runCheck(qint64 entryId) {
    const auto alive = lifetime_.watch();
    try {
        auto checking = check(entryId);
        co_await checking;
    } catch (...) {
    }
    if (alive) checkRunning_ = false;
}

QCoro::Task<> TunnelWatchdog::check(qint64 entryId) {
    const auto alive = lifetime_.watch();
    // The connection under judgement: whatever the check ends in acts on it alone.
    const Verdict verdict = verdictOn(entryId);
    log(QStringLiteral("сторож: приложения шлют, назад тишина — проверяю туннель"));
    auto first = checkConnectivity();
    if (co_await first) {
        if (!alive) co_return;
        recreatedOnce_ = false;
        auto loading = checkLoad(verdict);
        co_await loading;
        co_return;
    }
    if (!alive || !stillArmed(entryId)) co_return;
    co_await sleepFor(kCheckGapMs);
    if (!alive || !stillArmed(entryId)) co_return;
    auto second = checkConnectivity();
    const bool ok = co_await second;
    if (!alive) co_return;
    if (ok) {
        log(QStringLiteral("сторож: туннель ответил со второй проверки"));
        recreatedOnce_ = false;
        co_return;
    }
    if (!stillHolds(verdict)) co_return;
    if (!recreatedOnce_) {
        recreatedOnce_ = true;
        log(QStringLiteral("сторож: туннель мёртв — пересоздаю подключение"));
        auto recreating = watchdogTrigger();
        co_await recreating;
        co_return;
    }
    log(QStringLiteral("сторож: мёртв и после пересоздания — штраф и следующий вход"));
    recreatedOnce_ = false;
    auto replacing = penaliseAndReplace(verdict);
    co_await replacing;
}

QCoro::Task<VpnCommandResult> TunnelWatchdog::watchdogTrigger() {
    const WatchdogVpn v = vpn();
    auto guarded = v.runGuarded([this]() -> WatchdogVpn::Result {
        auto dead = onTunnelDead();
        co_await dead;
        co_return VpnCommandResult::success();
    });
    co_return co_await guarded;
}

QCoro::Task<> TunnelWatchdog::onTunnelDead() {
    const auto alive = lifetime_.watch();
    const qint64 id = store().state().runningConfigId;
    report(reports().sendFreezeReport(id, false));
    toast(currentStrings()->notOpeningReconnecting());
    const WatchdogVpn v = vpn();
    if (!v.restart) co_return;
    auto command = std::make_shared<std::optional<int>>();
    auto restarting = v.restart(QStringLiteral("сторож: туннель мёртв"), [command](int n) { *command = n; });
    const VpnCommandResult result = co_await restarting;
    if (!alive || result.state != NativeVpnCommandState::failed || id <= 0) co_return;
    log(QStringLiteral("сторож: пересоздание не поднялось — повтор через 3 с"));
    co_await sleepFor(kRetryAfterFailedRecreateMs);
    if (!alive || !*command || v.currentCommand() != **command || v.isUpOrStarting()) co_return;
    auto starting = v.startEntry(id, true, QStringLiteral("сторож: повтор после пересоздания"), false);
    co_await starting;
}

QCoro::Task<bool> TunnelWatchdog::checkConnectivity() {
    auto checking = parts_.checkConnectivity ? parts_.checkConnectivity() : checker().checkTunnelConnectivity();
    co_return co_await checking;
}

QCoro::Task<LoadProbe> TunnelWatchdog::loadProbe() {
    auto probing = parts_.loadProbe ? parts_.loadProbe(kLoadBytes) : checker().runLoadProbe(kLoadBytes);
    co_return co_await probing;
}

QCoro::Task<std::optional<CoreConfigRow>> TunnelWatchdog::rowOf(qint64 entryId) {
    auto reading = database().coreConfigDao().byId(entryId);
    const auto row = co_await reading;
    if (!row) throw std::runtime_error(row.error().toStdString());
    co_return *row;
}

QCoro::Task<> TunnelWatchdog::penaliseAndReplace(Verdict verdict) {
    const auto alive = lifetime_.watch();
    const qint64 entryId = verdict.entryId;
    report(reports().sendFreezeReport(entryId, true));
    auto reading = rowOf(entryId);
    const std::optional<CoreConfigRow> row = co_await reading;
    if (!alive || !stillHolds(verdict)) co_return;
    if (row)
        if (const auto tag = outboundTagOfRowCached(*row)) {
            throttled().markThrottled(*tag);
            routeHealth().markDead(*tag);
        }
    auto penalising = ping().penaliseEntry(entryId);
    co_await penalising;
    if (!alive || !stillHolds(verdict)) co_return;
    markNetworkHostile();
    if (!row) co_return;
    const bool exhausted = parts_.quotaExhausted ? parts_.quotaExhausted() : meteredQuotaSpent();
    if (!isLimitEntry(*row) || !exhausted) {
        auto finding = replacementCandidates(*row);
        const QList<CoreConfigRow> candidates = co_await finding;
        if (!alive || !stillHolds(verdict)) co_return;
        if (!candidates.isEmpty()) {
            auto switching = switchTo(*row, candidates.first(), QStringLiteral("watchdog"));
            co_await switching;
            co_return;
        }
    }
    toast(watchdogToastText());
}

QCoro::Task<> TunnelWatchdog::switchTo(CoreConfigRow current, CoreConfigRow replacement, QString reason) {
    log(QStringLiteral("сторож: %1 → %2").arg(current.name, replacement.name));
    toast(currentStrings()->repairWasNotOpeningNow(entryLabelFromTags(replacement.tags).value_or(replacement.name)));
    report(reports().sendSwitchReport(current.id, replacement.id, reason));
    emitVerdict(replacement.id, replacement.name);
    const QString text = reason == QLatin1String("watchdog_throttled")
                             ? QStringLiteral("сторож: душат → чистый вход")
                             : QStringLiteral("сторож: мёртв → следующий вход");
    auto starting = vpn().startEntry(replacement.id, true, text, true);
    co_await starting;
}

QCoro::Task<> TunnelWatchdog::checkLoad(Verdict verdict) {
    const auto alive = lifetime_.watch();
    const qint64 entryId = verdict.entryId;
    if (lastLoadProbeAt_ && nowMs() - *lastLoadProbeAt_ < kMarkGapMs) {
        log(QStringLiteral("сторож: туннель отвечает — тревога ложная"));
        co_return;
    }
    lastLoadProbeAt_ = nowMs();
    auto measuring = measureLoad(entryId);
    const std::optional<bool> r = co_await measuring;
    if (!alive) co_return;
    if (!r) {
        log(QStringLiteral("сторож: туннель отвечает — тревога ложная"));
    } else if (*r) {
        log(QStringLiteral("сторож: туннель отвечает и держит нагрузку — тревога ложная"));
    } else if (stillHolds(verdict)) {
        log(QStringLiteral("сторож: generate_204 проходит, нагрузка — нет: душат"));
        auto replacing = replaceThrottled(verdict);
        co_await replacing;
    }
}

QCoro::Task<std::optional<bool>> TunnelWatchdog::measureLoad(qint64 entryId) {
    const auto alive = lifetime_.watch();
    auto reading = rowOf(entryId);
    const std::optional<CoreConfigRow> row = co_await reading;
    if (!row || isLimitEntry(*row)) co_return std::nullopt;
    auto probing = loadProbe();
    LoadProbe p = co_await probing;
    LoadVerdict v = LoadProbe::verdict(p, true, false);
    if (v == LoadVerdict::retry) {
        co_await sleepFor(kRetryLoadAfterMs);
        auto again = loadProbe();
        p = co_await again;
        v = LoadProbe::verdict(p, true, true);
    }
    if (v == LoadVerdict::dead) {
        log(QStringLiteral("сторож: нагрузка — %1; перемеряю").arg(loadVerdictText(v, p).value_or(QString())));
        co_await sleepFor(kRemeasureAfterMs);
        auto again = loadProbe();
        p = co_await again;
        v = LoadProbe::verdict(p, true, true);
    }
    if (!alive) co_return std::nullopt;
    report(reports().sendLoadReport(entryId, p));
    log(QStringLiteral("сторож: нагрузка — %1").arg(loadVerdictText(v, p).value_or(QString())));
    co_return v != LoadVerdict::dead&& v != LoadVerdict::retry;
}

QCoro::Task<> TunnelWatchdog::replaceThrottled(Verdict verdict) {
    const auto alive = lifetime_.watch();
    const qint64 entryId = verdict.entryId;
    auto reading = rowOf(entryId);
    const std::optional<CoreConfigRow> row = co_await reading;
    if (!alive || !row || !stillHolds(verdict)) co_return;
    const auto tag = outboundTagOfRowCached(*row);
    // A freshly unlocked key may not have reached its node yet: its failure says nothing.
    if (tag && locked().inUnlockGrace(*tag)) co_return;
    if (tag) {
        throttled().markThrottled(*tag);
        routeHealth().markDead(*tag);
    }
    auto penalising = ping().penaliseEntry(entryId);
    co_await penalising;
    if (!alive || !stillHolds(verdict)) co_return;
    auto finding = replacementCandidates(*row);
    const QList<CoreConfigRow> candidates = co_await finding;
    if (!alive || !stillHolds(verdict)) co_return;
    if (candidates.isEmpty()) {
        log(QStringLiteral("сторож: заменить %1 некем — остаюсь на нём").arg(row->name));
        co_return;
    }
    auto switching = switchTo(*row, candidates.first(), QStringLiteral("watchdog_throttled"));
    co_await switching;
}

QCoro::Task<> TunnelWatchdog::markHolds(qint64 entryId) {
    try {
        auto reading = rowOf(entryId);
        const std::optional<CoreConfigRow> row = co_await reading;
        if (!row) co_return;
        if (const auto tag = outboundTagOfRowCached(*row)) routeHealth().markHolds(*tag);
    } catch (...) {
    }
}

void TunnelWatchdog::emitVerdict(qint64 entryId, const QString& name) { events_.publish({entryId, name}); }

QCoro::Task<QList<CoreConfigRow>> TunnelWatchdog::replacementCandidates(CoreConfigRow current) {
    const qint64 sub = prefs().read(prefkeys::vnSessionSubId).valueOr(0);
    if (sub < 1) co_return {};
    auto reading = database().coreConfigDao().outboundsOf(sub);
    auto rows = co_await reading;
    if (!rows) throw std::runtime_error(rows.error().toStdString());
    QList<CoreConfigRow> all = *rows;
    std::stable_sort(all.begin(), all.end(),
                     [](const CoreConfigRow& a, const CoreConfigRow& b) { return a.id < b.id; });
    const QSet<QString> throttledTags = throttled().activeTags();
    const QHash<QString, RouteHealthRecord> health = routeHealth().forCurrentNetwork();
    const NetworkMode mode = context().mode;
    const NetworkKind kind = context().kind;
    const bool currentLimit = isLimitEntry(current);
    QList<CoreConfigRow> others;
    for (const CoreConfigRow& row : all) {
        if (row.id == current.id || isLimitEntry(row) != currentLimit) continue;
        const auto tag = outboundTagOfRowCached(row);
        if (tag && throttledTags.contains(*tag)) continue;
        others << row;
    }
    const QList<CoreConfigRow> ranked = rankEntries(others, health, mode, throttledTags, kind);
    if (!prefs().read(prefkeys::vnBalanceByCountry).valueOr(false)) co_return ranked;
    QList<CoreConfigRow> result = sameCountryCandidates(all, current, health, mode, throttledTags, kind);
    QSet<qint64> taken;
    for (const CoreConfigRow& row : result) taken.insert(row.id);
    for (const CoreConfigRow& row : ranked)
        if (!taken.contains(row.id)) result << row;
    co_return result;
}

void TunnelWatchdog::markNetworkHostile() { detector().recordVerdict(NetworkMode::hostile, {}, kHostileTtlMs); }

}  // namespace vornak
