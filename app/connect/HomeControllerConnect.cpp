// The knob's road: the checks before a start, the entry chosen before it, the start handed to the
// VPN service and its result told once, the cancel by a second press, and the knob's stop.
#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "connect/EntryPlace.h"
#include "connect/HomeController.h"
#include "connect/PlatformPermissionHelper.h"
#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"
#include "storage/Preferences.h"

namespace vornak {

bool HomeController::knobShowsOn() const { return isTunnelActiveState(parts_.store->state().vpnActionState); }

QCoro::Task<> HomeController::pressKnob() {
    const auto watch = lifetime_.watch();
    // A press that reaches a controller whose screen is gone commands nothing.
    if (!active()) co_return;
    if (!knobShowsOn()) {
        auto starting = startConnection(kKnobReason);
        (void)co_await starting;
        co_return;
    }
    if (state().startPending) {
        cancelPreStartPick();
        co_return;
    }
    auto stopping = stopByKnob();
    co_await stopping;
    (void)watch;
}

QCoro::Task<> HomeController::stopByKnob() {
    const auto watch = lifetime_.watch();
    manualStopAt_ = clock().nowUtc();
    parts_.vpn->notePersonCommand();
    hooks().clearHeldMove(*this);
    publish({.startPending = true, .pendingCommand = VpnPendingCommand::stop});
    const int counter = noticeCount_;
    std::exception_ptr error;
    try {
        auto stopping = parts_.vpn->requestStop(kKnobReason);
        const VpnCommandResult result = co_await stopping;
        if (!watch) co_return;
        auto handling = handleStartResult(result, counter);
        co_await handling;
    } catch (...) {
        error = std::current_exception();
    }
    if (!watch) co_return;
    if (active()) {
        auto ending = afterCommand();
        co_await ending;
    }
    if (error) std::rethrow_exception(error);
}

QCoro::Task<bool> HomeController::startConnection(QString reason, bool skipPick, bool automation) {
    const auto watch = lifetime_.watch();
    if (!active()) co_return false;
    // An automatic start gives way to a person's command given while it chose.
    const int personAtStart = personCommands();
    // 1.
    if (automation && parts_.vpn->automationBlocked()) {
        log(QStringLiteral("автоматика: старт пропущен — туннель остановлен извне"));
        co_return false;
    }
    // 2. One knob command at a time; a second press of the knob cancels a pick still running.
    if (state().startPending || parts_.store->state().vpnBusy) {
        if (!automation && reason == kKnobReason) cancelPreStartPick();
        co_return false;
    }
    // 3.
    if (!state().access.vpnEnabled) {
        publish({.accessNoticeDismissed = false});
        co_return false;
    }
    // 4.
    if (state().selectedEntryId == 0) {
        if (parts_.ui && parts_.ui->mounted()) showNotice(appLocalizationsNoContext().selectOneConfig());
        co_return false;
    }
    // 5.
    if (parts_.quotaExhausted()) {
        auto checkingLimit = isSelectedLimitEntry();
        const bool onLimit = co_await checkingLimit;
        if (!watch || !active()) co_return false;
        if (onLimit) {
            auto picking = pickEntryOfKind(false);
            const std::optional<CoreConfigRow> ordinary = co_await picking;
            if (!watch || !active()) co_return false;
            if (!ordinary) {
                log(QStringLiteral("режим для мобильной сети: лимит закончился, обычных входов нет — старт отменён"));
                showNotice(currentStrings()->mobileLimitRunOut());
                co_return false;
            }
            if (state().meteredMode) {
                publish({.meteredMode = false, .meteredByAuto = false});
                (void)prefs().write(prefkeys::vnMeteredMode, false);
                (void)prefs().write(prefkeys::vnMeteredByAuto, false);
            }
            log(QStringLiteral("режим для мобильной сети: лимит закончился — старт на «Авто» обычной группы вместо "
                               "лимитного входа (") +
                reason + QStringLiteral(")"));
            rememberEntryPlace(*ordinary);
            auto selecting = selectEntry(ordinary->id, {.exactEntry = false,
                                                        .name = ordinary->name,
                                                        .restartIfRunning = false,
                                                        .byCountry = true,
                                                        .autoPick = true});
            co_await selecting;
            if (!watch || !active()) co_return false;
        }
        // The checks above waited: a command that began meanwhile keeps the knob.
        if (state().startPending || parts_.store->state().vpnBusy) co_return false;
    }
    // 6.
    if (!automation) parts_.vpn->notePersonCommand();
    const bool cleared = !automation && tried_.clear();
    HomeViewChange pending{.startPending = true, .pendingCommand = VpnPendingCommand::start};
    if (cleared) pending.triedEntryCount = 0;
    publish(pending);
    // 7.
    pickCancelled_ = false;
    picking_ = !skipPick;

    std::exception_ptr error;
    bool started = false;
    bool cancelled = false;
    try {
        // 8.
        if (!skipPick) {
            bool chosen = false;
            if (state().autoPick) {
                auto choosing = hooks().autoChoice(*this);
                chosen = co_await choosing;
                if (!watch) co_return false;
            }
            if (!state().exactEntry && !pickCancelled_ && !chosen && active()) {
                auto fast = hooks().fastPick(*this);
                (void)co_await fast;
                if (!watch) co_return false;
            }
        }
        // 9.
        picking_ = false;
        if (pickCancelled_ || !active()) {
            cancelled = true;
            if (pickCancelled_)
                log(QStringLiteral("VPN: старт (") + reason + QStringLiteral(") отменён тумблером до команды"));
        } else {
            // 10.
            if (parts_.entries) {
                try {
                    auto reading = parts_.entries->row(state().selectedEntryId);
                    const auto read = co_await reading;
                    if (!watch) co_return false;
                    if (read && read.value()) noteTriedEntry(*read.value());
                } catch (...) {
                    // The count is for the screen only.
                }
            }
            if (active() && automation && personCommands() != personAtStart) {
                cancelled = true;
                log(QStringLiteral("автоматика: старт (") + reason +
                    QStringLiteral(") отменён — человек дал команду, пока выбирался вход"));
            } else if (active()) {
                // 11.
                const int counter = noticeCount_;
                auto starting = parts_.vpn->startEntry(state().selectedEntryId, automation, reason);
                const VpnCommandResult result = co_await starting;
                if (!watch) co_return false;
                auto handling = handleStartResult(result, counter);
                co_await handling;
                if (!watch) co_return false;
                started = true;
            } else {
                cancelled = true;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // 12, 13.
    picking_ = false;
    pickCancelled_ = false;
    if (active()) {
        auto ending = afterCommand();
        co_await ending;
    }
    if (error) std::rethrow_exception(error);
    co_return started && !cancelled;
}

void HomeController::noteTriedEntry(const CoreConfigRow& row) {
    if (tried_.add(entryDisplayName(row)) && active()) publish({.triedEntryCount = tried_.count()});
}

void HomeController::cancelPreStartPick() {
    if (!picking_ || pickCancelled_) return;
    pickCancelled_ = true;
    manualStopAt_ = clock().nowUtc();
    if (parts_.vpn) parts_.vpn->notePersonCommand();
    hooks().clearHeldMove(*this);
    log(QStringLiteral("VPN: тумблер — подбор входа перед стартом отменён"));
    publish({.pendingCommand = VpnPendingCommand::stop});
}

QCoro::Task<> HomeController::handleStartResult(VpnCommandResult result, int noticeCountBefore) {
    const auto watch = lifetime_.watch();
    if (disposed_ || !parts_.ui || !parts_.ui->mounted()) co_return;
    switch (result.state) {
        case NativeVpnCommandState::success:
            co_return;
        case NativeVpnCommandState::failed:
            if (noticeCountBefore == noticeCount_ && result.message && !result.message->isEmpty())
                showNotice(*result.message);
            co_return;
        case NativeVpnCommandState::waitingForPlatformPermission:
            break;
    }
    if (permissionHelper().handleWaiting(result.permission)) co_return;
    if (!parts_.ui->mounted() || !result.permission) co_return;
    const VpnPermissionInfo& info = *result.permission;
    if (info.kind != PlatformPermissionKind::androidVpn || info.state != PlatformPermissionState::denied) co_return;
    const QString detail = info.message.value_or(QString());
    if (detail == QLatin1String("other_always_on")) {
        parts_.ui->openAlwaysOnSheet();
    } else if (detail == QLatin1String("vpn_blocked_by_policy")) {
        showNotice(currentStrings()->vpnNotAllowedOnDevice());
    } else {
        const AppLocalizations texts = appLocalizationsNoContext();
        auto asking = parts_.ui->confirm(QString(), texts.permissionDeniedOpenSettings(), texts.openSettings());
        const bool confirmed = co_await asking;
        if (!watch || disposed_ || !confirmed) co_return;
        try {
            openAppSettings();
        } catch (...) {
            // The settings page is a convenience; the dialog already explained the refusal.
        }
    }
}

QCoro::Task<bool> HomeController::isSelectedLimitEntry() {
    const qint64 id = state().selectedEntryId;
    if (id < 1) co_return false;
    auto checking = isLimitEntryById(id);
    co_return co_await checking;
}

QCoro::Task<std::optional<CoreConfigRow>> HomeController::pickEntryOfKind(bool limit) {
    const auto watch = lifetime_.watch();
    if (!parts_.entries) co_return std::nullopt;
    try {
        auto listing = parts_.entries->sessionRows();
        const auto rows = co_await listing;
        if (!watch || !rows) co_return std::nullopt;
        co_return hooks().pickEntryForNetwork(rows.value(), limit, parts_.networkMode(), parts_.networkKind());
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> HomeController::afterCommand() {
    const auto watch = lifetime_.watch();
    publish({.startPending = false, .pendingCommand = VpnPendingCommand::none});
    auto held = hooks().heldMoveCheck(*this);
    co_await held;
    if (!watch || !active()) co_return;
    if (reconcileDeferred_ && !isBusy() && !hooks().moveHeld(*this)) {
        reconcileDeferred_ = false;
        auto reconciling = hooks().reconcileMeteredMode(*this);
        co_await reconciling;
    }
}

}  // namespace vornak
