// The prompts the home controller raises by itself: the suggestion to check all countries, the
// invite to enter a friend's code, the first-run tip's loop, the offer after the first session and
// the connect right after the first-run screens.
#include "common/AppLifecycle.h"
#include "connect/AppStateStore.h"
#include "connect/FirstRunTip.h"
#include "connect/HomeController.h"
#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"
#include "storage/Preferences.h"

namespace vornak {

namespace {
constexpr qint64 kPingHintWaitMs = 3000;
constexpr qint64 kInviteWaitMs = 1500;
// One wait of 600 ms and 40 of 1500 ms add up to 60600 ms, so the tip's loop gives up after about
// a minute.
constexpr int kHintPasses = 41;
constexpr qint64 kHintFirstWaitMs = 600;
constexpr qint64 kHintWaitMs = 1500;
constexpr qint64 kOfferAfterCloseMs = 1200;
constexpr qint64 kPrimingFreshMs = 120 * 1000;

// Clears a running flag on every way out of the coroutine that set it, unless the controller it
// belongs to is gone by then.
struct FlagReset {
    // Points into the controller, while the coroutine frame holding this struct can outlive it;
    // the destructor therefore tests watch before writing through the pointer.
    bool* flag;
    LifetimeGuard::Watch watch;
    ~FlagReset() {
        if (watch) *flag = false;
    }
};
}  // namespace

// --- The check-all suggestion ---

QCoro::Task<> HomeController::maybeShowPingHint(PingHintTrigger trigger) {
    // At most one run is under way per controller; a trigger that comes during the wait or the
    // read is dropped, not queued.
    if (pingHintRunning_ || !active()) co_return;
    pingHintRunning_ = true;
    const FlagReset reset{&pingHintRunning_, lifetime_.watch()};
    const auto watch = lifetime_.watch();
    try {
        // Compared again after the wait: a different operation id means the VPN has moved on and
        // the trigger is out of date. Without a vpn part the comparison is skipped.
        const int generation = parts_.vpn ? parts_.vpn->operationId() : 0;
        auto waiting = sleepFor(kPingHintWaitMs);
        co_await waiting;
        if (!watch || !active() || (parts_.vpn && parts_.vpn->operationId() != generation)) co_return;

        // A stored value below 1 ends the run, and an unreadable one is taken as 0 with the same
        // effect.
        if (prefs().read(prefkeys::vnSessionSubId).valueOr(0) < 1) co_return;
        auto reading = parts_.entries->sessionRows();
        const auto rows = co_await reading;
        if (!watch || !active() || !rows) co_return;
        // Limit entries are left out, so neither the decision nor the counts in the log depend on
        // their delays.
        QList<qint64> delays;
        for (const CoreConfigRow& row : *rows)
            if (!isLimitEntry(row)) delays << row.delay;

        const AppState& app = parts_.store->state();
        const bool busy =
            app.pinging || app.refreshing || hooks().healthBusy(*this) || state().startPending || parts_.foreignVpn();
        // States between idle and connected, and disconnecting too, count as active; only idle and
        // failed do not.
        const bool vpnActive =
            app.vpnActionState != VpnActionState::idle && app.vpnActionState != VpnActionState::failed;
        // A failed read looks the same as no sweep on record.
        const auto lastSweep = prefs().read(prefkeys::vnLastPingSweepAt).valueOr(std::nullopt);
        const std::optional<PingHintReason> reason = decidePingSweep(
            pingSweep_,
            {.busy = busy,
             .delays = delays,
             .lastSweepAtMs = lastSweep ? std::optional<qint64>(lastSweep->toMSecsSinceEpoch()) : std::nullopt,
             .meteredMode = state().meteredMode,
             .networkMode = parts_.networkMode(),
             .firstRunTipShown = tip().showing(),
             .trigger = trigger,
             .vpnActive = vpnActive});
        if (!reason || !active()) co_return;
        // The reason is marked before the UI is checked, so a suggestion that finds no mounted
        // screen is still recorded as made.
        pingSweep_.mark(*reason);
        log(QStringLiteral("подсказка «Проверить все страны» (") + memberName(trigger) + QStringLiteral("): ") +
            memberName(*reason) + QStringLiteral("; ") + PingCounts::of(delays).toLogText());
        if (!parts_.ui || !parts_.ui->mounted()) co_return;
        const auto strings = currentStrings();
        const QString text = *reason == PingHintReason::networkChanged ? strings->countryCheckNetworkChangedPrompt()
                                                                       : strings->countryCheckStalePrompt();
        // The toast's action may be pressed after the controller is gone. QPointer turns null when
        // its object is destroyed, and the action also checks again that no ping is running by
        // then.
        QPointer<HomeController> self(this);
        parts_.ui->showActionToast(
            text, strings->checkAllCountriesAction(),
            [self] {
                if (self && self->active() && !self->parts_.store->state().pinging) detach(self->checkAllCountries());
            },
            toastLift_);
    } catch (...) {
        // A prompt that could not be decided is simply not shown.
    }
}

// --- The invite ---

bool HomeController::isFirstSessionOfferGuarded() const {
    // True while the trial offer is pending or has been shown for the current session generation.
    // A new generation no longer matches the markers, which lifts the guard.
    if (!parts_.session) return false;
    const quint64 generation = parts_.session->sessionGeneration();
    const OfferMarkers& markers = offerMarkers();
    return markers.pendingGeneration == generation || markers.shownGeneration == generation;
}

QCoro::Task<> HomeController::maybeShowInvitePrompt() {
    if (!parts_.session || invitePromptRunning_ || !active()) co_return;
    const std::optional<SessionData> session = parts_.session->currentSession();
    if (!session || !session->referral || !session->referral->canApply || isFirstSessionOfferGuarded()) co_return;
    invitePromptRunning_ = true;
    const FlagReset reset{&invitePromptRunning_, lifetime_.watch()};
    const auto watch = lifetime_.watch();
    try {
        // Unreadable preferences fall on the quiet side: this one then counts as already shown,
        // and the onboarding one below as not passed.
        if (prefs().read(prefkeys::vnReferralPromptShown).valueOr(true)) co_return;
        auto waiting = sleepFor(kInviteWaitMs);
        co_await waiting;
        if (!watch || !active()) co_return;
        if (!prefs().read(prefkeys::vnOnboardingPassed).valueOr(false)) co_return;
        if (tip().showing()) {
            // The invite does not cover the tip; it waits until the tip is closed, however long
            // that takes.
            auto closing = tip().closed();
            co_await closing;
            if (!watch) co_return;
        }
        // The guard is checked a second time because offerAfterFirstSession may have claimed this
        // session during the waits. The preference is then written before the sheet opens, so an
        // invite that finds no UI or fails midway is not repeated once the write has succeeded.
        if (!active() || isFirstSessionOfferGuarded()) co_return;
        (void)prefs().write(prefkeys::vnReferralPromptShown, true);
        if (!parts_.ui || !parts_.ui->mounted()) co_return;
        auto showing = hooks().showReferralSheet(*this);
        (void)co_await showing;
    } catch (...) {
        // The invite is a courtesy; a failure leaves the home screen as it was.
    }
}

// --- The first-run tip ---

QCoro::Task<> HomeController::showHintsWhenReady() {
    // Both onAppShown and other callers may start the loop, so a second start while it runs, or
    // while the tip is up, ends at once.
    if (hintsRunning_ || tip().showing()) co_return;
    hintsRunning_ = true;
    const FlagReset reset{&hintsRunning_, lifetime_.watch()};
    const auto watch = lifetime_.watch();
    try {
        for (int pass = 0; pass < kHintPasses; ++pass) {
            auto waiting = sleepFor(pass == 0 ? kHintFirstWaitMs : kHintWaitMs);
            co_await waiting;
            if (!watch || !active()) co_return;
            // The facts are read afresh on each pass, since the person may leave the screen or the
            // tunnel may drop between passes. Drop ends the loop, later waits for the next pass,
            // and any other answer shows the tip.
            const HintDecision decision = decideHint({
                .onboardingPassed = prefs().read(prefkeys::vnOnboardingPassed).valueOr(false),
                .tipShown = tip().showing(),
                .tunnelVerified = state().tunnelVerifyState == TunnelVerifyState::verified,
                .appInForeground = isAppInForeground(),
                .homeVisible = tip().homeVisible().value(),
                .homeCovered = isHomeCovered(),
            });
            if (decision == HintDecision::drop) co_return;
            if (decision == HintDecision::later) continue;
            tip().markShown([this](const QString& line) { log(line); });
            // Started after markShown because offerAfterFirstSession gives up at once unless the
            // tip is showing.
            detach(offerAfterFirstSession());
            co_return;
        }
    } catch (...) {
        // The tip comes another time.
    }
}

QCoro::Task<bool> HomeController::offerAfterFirstSession() {
    if (!parts_.session || !tip().showing()) co_return false;
    const quint64 generation = parts_.session->sessionGeneration();
    OfferMarkers& markers = offerMarkers();
    if (markers.pendingGeneration == generation || markers.shownGeneration == generation) co_return false;
    // Claimed before the first wait, so a second call for the same generation returns false and
    // the invite stays guarded meanwhile.
    markers.pendingGeneration = generation;
    const auto watch = lifetime_.watch();
    HomeSession* session = parts_.session;
    Preferences* prefsStore = parts_.prefs;
    bool shown = false;
    try {
        if (!prefsStore->read(prefkeys::vnOfferAfterFirstShown).valueOr(true)) {
            auto closing = tip().closed();
            co_await closing;
            auto waiting = sleepFor(kOfferAfterCloseMs);
            co_await waiting;
            // The tip may have stayed open for long, so the controller, the UI and the session are
            // all checked again; a changed generation means the offer was prepared for another
            // session.
            if (watch && parts_.ui && parts_.ui->mounted() && session->sessionGeneration() == generation) {
                const std::optional<TrialOffer> offer =
                    trialOfferInfo(hooks().lockedServersListed(*this), clock().nowUtc(), session->currentSession());
                if (offer && isHomeOnScreen()) {
                    // Marked before the sheet is awaited, so the invite stays guarded while the
                    // sheet is open and after it closes. When home is off screen neither mark is
                    // written, which leaves the offer free for a later run.
                    markers.shownGeneration = generation;
                    (void)prefsStore->write(prefkeys::vnOfferAfterFirstShown, true);
                    log(QStringLiteral("предложение после первой сессии: показано"));
                    auto showing = parts_.ui->showTrialOfferSheet(*offer);
                    co_await showing;
                    shown = true;
                } else if (offer) {
                    log(QStringLiteral("предложение после первой сессии: не показано — Главная не на экране"));
                }
            }
        }
    } catch (...) {
        shown = false;
    }
    // Runs on failure too, and even when the controller is gone, so the markers must outlive it.
    // The comparison protects a claim that a newer session may have made during the waits.
    if (markers.pendingGeneration == generation) markers.pendingGeneration.reset();
    co_return shown;
}

// --- The connect after the first-run screens ---

bool HomeController::firstLaunchConnectAllowed() {
    const std::optional<qint64> primed = tip().takePrimingMoment();
    if (!primed) return false;
    // The limit is inclusive: 120000 ms after the moment still connects, 120001 ms logs the reason
    // and does not.
    if (clock().epochMs() - *primed <= kPrimingFreshMs) return true;
    log(QStringLiteral("первый запуск: сам не подключаю — «Понятно» было давно"));
    return false;
}

QCoro::Task<> HomeController::connectOnFirstLaunch() {
    if (firstLaunchTried_) co_return;
    // Set before the freshness check, so a stale or absent moment uses up this controller's single
    // try as well.
    firstLaunchTried_ = true;
    if (!firstLaunchConnectAllowed()) co_return;
    const auto watch = lifetime_.watch();
    try {
        // The age of the moment was checked before this wait, so time spent waiting for the app to
        // become active does not count against it.
        auto waitingActive = lifecycle().awaitActive();
        const AppLifecycleState lifecycleState = co_await waitingActive;
        if (!watch) co_return;
        auto reading = parts_.entries->sessionRows();
        const auto rows = co_await reading;
        if (!watch) co_return;
        std::optional<CoreConfigRow> picked;
        // A failed read or an empty list leaves picked empty; the skip check below gets that as a
        // fact instead of the method ending here.
        if (rows && !rows->isEmpty())
            picked = hooks().pickEntryForNetwork(*rows, state().meteredMode, parts_.networkMode(), appliedKind_);
        const AppState& app = parts_.store->state();
        const std::optional<FirstRunConnectSkip> skip = firstRunConnectSkip({
            .controllerActive = active(),
            .resumed = lifecycleState == AppLifecycleState::resumed,
            .entryPicked = picked.has_value(),
            .entrySelected = state().selectedEntryId > 0,
            .accessDenied = !state().access.vpnEnabled,
            .foreignVpn = false,  // the host of this platform never reports another application's VPN
            .busy = app.vpnBusy || state().startPending ||
                    (app.vpnActionState != VpnActionState::idle && app.vpnActionState != VpnActionState::failed),
        });
        if (skip) {
            log(QStringLiteral("первый запуск: сам не подключаю — ") + firstRunConnectSkipText(*skip));
            co_return;
        }
        // Without a pick that the skip check let through, the current selection and the balancing
        // preference stay untouched and the connection starts with them.
        if (picked) {
            auto picking = pickAuto(*picked);
            co_await picking;
            if (!watch) co_return;
            (void)prefs().write(prefkeys::vnBalanceByCountry, true);
        }
        log(QStringLiteral("первый запуск: подключаю на «Авто» после подготовки"));
        auto starting = startConnection(QStringLiteral("первый запуск: после подготовки к разрешению"));
        (void)co_await starting;
    } catch (...) {
        // The person can still connect with the knob.
    }
}

}  // namespace vornak
