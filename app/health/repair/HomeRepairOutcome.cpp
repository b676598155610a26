// How a search that found no working ordinary entry ends: a plain result, the move to the mobile
// network mode that "Авто" makes by itself once a confirmation shows no ordinary entry answers (and
// its undo when that mode does not come up), or the Limit offer and the person's answer.
#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "connect/EntryRanking.h"
#include "connect/HomeController.h"
#include "health/choice/DeferredHint.h"
#include "health/repair/HomeRepair.h"
#include "health/repair/HomeRepairSearch.h"
#include "health/repair/UnlockClock.h"
#include "i18n/UiStrings.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"
#include "servers/PingService.h"
#include "servers/RouteHealthMemory.h"
#include "servers/ThrottledEntriesStore.h"
#include "storage/Preferences.h"

namespace vornak {

namespace {
constexpr qint64 kLinkSettleMs = 180'000;
constexpr qint64 kConfirmLimitMs = 7000;
}  // namespace

QList<qint64> bestOrdinaryIds(const QList<CoreConfigRow>& rows, const QHash<QString, RouteHealthRecord>& routeHealth,
                              NetworkMode mode, const QSet<QString>& throttled, NetworkKind kind) {
    QList<CoreConfigRow> pool;
    for (const CoreConfigRow& row : poolRows(rows, false)) {
        const auto tag = outboundTagOfRowCached(row);
        if (tag && throttled.contains(*tag)) continue;
        pool << row;
    }
    QList<qint64> out;
    for (const CoreConfigRow& row : rankEntries(pool, routeHealth, mode, throttled, kind)) {
        if (out.size() >= 3) break;
        out << row.id;
    }
    return out;
}

bool HomeRepair::searchStoppedByUser(qint64 searchStartMs) const {
    if (!home_) return false;
    const auto stoppedAt = home_->manualStopAt();
    return stoppedAt && stoppedAt->toMSecsSinceEpoch() >= searchStartMs;
}

bool HomeRepair::linkKindSettled() const {
    const auto changed = parts_.linkChangedAtMs ? parts_.linkChangedAtMs() : linkChangedAtMs_;
    return !changed || clock().epochMs() - *changed >= kLinkSettleMs;
}

QCoro::Task<> HomeRepair::searchOutcome(QList<CoreConfigRow> rows, QSet<QString> throttled, qint64 searchStartMs) {
    auto self = shared_from_this();
    if (repairCancelled || !home_) co_return;
    if (searchStoppedByUser(searchStartMs)) {
        log(QStringLiteral("поиск: VPN выключили, пока шёл поиск — на «Лимит» не перехожу"));
        co_return;
    }
    const bool offered = parts_.meteredOffered ? parts_.meteredOffered()
                                               : (home_->parts().session && home_->parts().session->showMeteredTab());
    bool usable = false;
    for (const CoreConfigRow& row : rows) {
        if (!isLimitEntry(row)) continue;
        const auto tag = outboundTagOfRowCached(row);
        if (!tag || !throttled.contains(*tag)) usable = true;
    }
    const bool snoozed = unlockClock().recentlyUnlocked();
    const bool automatic = home_->state().autoPick;
    FixResult result = classifyRepairFailure(offered, usable);
    if (result == FixResult::offerLimit && automatic && !home_->parts().quotaExhausted()) {
        if (linkKindSettled()) {
            const bool confirmed = co_await confirmBestEntries(rows);
            if (!confirmed) {
                if (home_ && !home_->disposed() && !repairCancelled) co_await meteredFallback(searchStartMs);
                co_return;
            }
            log(
                QStringLiteral("поиск: обычный вход ответил на подтверждении — «Авто» само на режим для мобильной "
                               "сети не уходит"));
        } else {
            log(
                QStringLiteral("поиск: обычные входы не держат, но тип сети сменился только что — «Авто» само на "
                               "режим для мобильной сети не уходит"));
        }
        if (!home_ || home_->disposed() || repairCancelled || searchStoppedByUser(searchStartMs)) co_return;
        result = classifyRepairFailure(offered, usable);
    }
    if (result == FixResult::offerLimit) {
        finishRepair(FixResult::offerLimit);
        const bool enable = co_await limitOfferFlow();
        if (enable && active()) {
            const qint64 previous = home_->state().selectedEntryId;
            auto entering = enterMetered(MeteredEnableSource::fixOffer);
            const auto row = co_await entering;
            if (row && active()) {
                sendSwitchReport(previous, row->id, QStringLiteral("metered"));
                showNoticeUnlessMuted(currentStrings()->mobileModeTurnedOnNotice());
            }
        }
        co_return;
    }
    finishRepair(result, {.notice = fixResultText(result), .quiet = offered && usable && snoozed});
}

QCoro::Task<bool> HomeRepair::confirmBestEntries(QList<CoreConfigRow> rows) {
    auto self = shared_from_this();
    QList<CoreConfigRow> list;
    for (const CoreConfigRow& row : rows)
        if (!lastSearch.failedIds.contains(row.id)) list << row;
    const qint64 startMono = clock().monotonicMs();
    const NetworkKind kind = home_ ? home_->parts().networkKind() : NetworkKind::unknown;
    const QList<qint64> ids =
        bestOrdinaryIds(list, routeHealth().forCurrentNetwork(), networkMode(), throttledStore().activeTags(), kind);
    if (!ids.isEmpty()) {
        auto timedOut = std::make_shared<bool>(false);
        RepairPing pass{.force = true, .skipOfflineCheck = true, .shouldStop = [timedOut, self] {
                            return *timedOut || (self->home_ && self->home_->pickCancelled());
                        }};
        auto pinging = pingIdsKept(ids, std::move(pass));
        *timedOut = !co_await withTimeout(std::move(pinging), kConfirmLimitMs);
        log(QStringLiteral("авто: подтверждение «н/а» %1 лучших обычных входов таймаутом автоматики за %2 мс")
                .arg(ids.size())
                .arg(clock().monotonicMs() - startMono));
    }
    QList<CoreConfigRow> fresh = co_await sessionRows();
    if (fresh.isEmpty()) fresh = rows;
    const QSet<QString> throttled = throttledStore().activeTags();
    const auto health = routeHealth().forCurrentNetwork();
    const qint64 age = clock().monotonicMs() - startMono;
    const qint64 nowMs = clock().epochMs();
    for (const CoreConfigRow& row : fresh) {
        if (isLimitEntry(row) || lastSearch.failedIds.contains(row.id)) continue;
        const bool measuredNow =
            parts_.measuredWithin ? parts_.measuredWithin(row.id, age) : ping().measuredWithin(row.id, age);
        if (!measuredNow || !isMeasuredDelay(row.delay)) continue;
        const QString tag = outboundTagOfRowCached(row).value_or(QString());
        if (throttled.contains(tag)) continue;
        const auto record = health.constFind(tag);
        const RouteStatus status = record == health.constEnd() ? RouteStatus::unknown : record->status(nowMs);
        if (status != RouteStatus::dead) co_return true;
    }
    co_return false;
}

QCoro::Task<std::optional<CoreConfigRow>> HomeRepair::enterMetered(MeteredEnableSource source) {
    if (parts_.enterMetered) co_return co_await parts_.enterMetered(source);
    if (!home_) co_return std::nullopt;
    co_return co_await home_->hooks().enterMeteredMode(*home_, source);
}

QCoro::Task<> HomeRepair::leaveMetered(MeteredDisableSource source) {
    if (parts_.leaveMetered) {
        co_await parts_.leaveMetered(source);
        co_return;
    }
    if (!home_) co_return;
    auto leaving = home_->hooks().leaveMeteredMode(*home_, source);
    (void)co_await leaving;
}

QCoro::Task<> HomeRepair::meteredFallback(qint64 searchStartMs) {
    auto self = shared_from_this();
    if (searchStoppedByUser(searchStartMs)) {
        log(QStringLiteral("поиск: VPN выключили, пока шёл поиск — «Авто» на режим для мобильной сети не переходит"));
        co_return;
    }
    if (!home_) co_return;
    const qint64 previous = home_->state().selectedEntryId;
    const int generation = operationId();
    auto entering = enterMetered(MeteredEnableSource::autoHeal);
    const auto row = co_await entering;
    if (!active()) co_return;
    const auto finishPlain = [this] {
        const FixResult r = classifyRepairFailure(false, false);
        finishRepair(r, {.notice = fixResultText(r)});
    };
    if (!row) {
        finishPlain();
        co_return;
    }
    meteredFallbackAtMs = clock().epochMs();
    log(QStringLiteral("поиск: «Авто» переходит на режим для мобильной сети — «%1»").arg(row->name));
    co_await waitForStartSettled(60'000);
    if (!active()) co_return;
    for (int i = 0;
         i < 10 && actionState() == VpnActionState::connected && home_->parts().store->state().runningConfigId == 0;
         ++i) {
        co_await sleepFor(200);
        if (!active()) co_return;
    }
    bool metered = false;
    if (actionState() == VpnActionState::connected) {
        const qint64 running = home_->parts().store->state().runningConfigId;
        metered = co_await home_->isLimitEntryById(running);
    }
    if (!active()) co_return;
    if (metered) {
        const QString notice = currentStrings()->mobileModeTurnedOnNotice();
        sendSwitchReport(previous, row->id, QStringLiteral("metered"));
        finishRepair(FixResult::switched, {.detail = entryDisplayName(*row), .notice = notice});
        // The person must learn the mode changed even while the repair sheet mutes notices.
        if (home_->repairSheetOpen()) home_->showNotice(notice);
        co_return;
    }
    const bool heldMove = home_->hooks().moveHeld(*home_);
    if (home_->isBusy() || heldMove || searchStoppedByUser(searchStartMs) || operationId() > generation + 1) co_return;
    const VpnActionState state = actionState();
    if (state != VpnActionState::idle && state != VpnActionState::failed) {
        finishPlain();
        co_return;
    }
    log(QStringLiteral("поиск: режим для мобильной сети не поднялся — снимаю его, прежний вход поднимет автоматика"));
    auto leaving = leaveMetered(MeteredDisableSource::automatic);
    co_await leaving;
    meteredFallbackAtMs.reset();
    if (active()) finishPlain();
}

QCoro::Task<bool> HomeRepair::limitOfferFlow() {
    auto self = shared_from_this();
    const auto context = [this]() -> HomeUiHost* {
        if (!home_ || !home_->parts().ui || !home_->parts().ui->mounted()) return nullptr;
        return home_->parts().ui;
    };
    HomeUiHost* ui = context();
    if (!ui) co_return false;
    const LimitOfferAnswer answer = co_await ui->askLimitOffer();
    if (!active()) co_return false;
    switch (answer) {
        case LimitOfferAnswer::notNow:
            unlockClock().stamp();
            log(QStringLiteral("поиск: «Лимит» — «Не сейчас»"));
            co_return false;
        case LimitOfferAnswer::checkNet:
            unlockClock().stamp();
            log(QStringLiteral("поиск: «Лимит» — «Проверить сеть»"));
            if (HomeUiHost* host = context()) host->openNetCheck();
            co_return false;
        case LimitOfferAnswer::topUp:
            unlockClock().stamp();
            log(QStringLiteral("поиск: «Лимит» — квота пуста, «Докупить и включить» — открываю докупку"));
            if (HomeUiHost* host = context()) host->openTopUpSheet(true);
            co_return false;
        case LimitOfferAnswer::enable:
            break;
    }
    const bool seen = home_->parts().prefs && home_->parts().prefs->read(prefkeys::vnMeteredInfoSeen).valueOr(false);
    if (!active()) co_return false;
    if (seen) co_return true;
    if (HomeUiHost* host = context()) {
        const std::optional<bool> shown = co_await host->showMeteredInfoSheet(true);
        if (!active()) co_return false;
        if (shown == true) co_return true;
        if (!home_->state().meteredMode) {
            unlockClock().stamp();
            log(QStringLiteral("поиск: «Лимит» — «Не сейчас» в «Что это?»"));
        }
    }
    co_return false;
}

}  // namespace vornak
