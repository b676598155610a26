// The health rounds after every connect and the controller's glue around them: the watch of the
// app state, deferred checks, the recheck timer and the waits for other checks.
#include "health/repair/TunnelHealth.h"

#include "connect/AppStateStore.h"
#include "connect/HomeController.h"
#include "connect/NetworkContext.h"
#include "health/repair/TrafficConfirmation.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"

namespace vornak {

namespace {

// Whole seconds, truncated.
QString seconds(qint64 ms) { return QString::number(ms / 1000); }

// Picks the log line for a check put off for later. The recheck kind leaves the switch and shares
// the final return, which also gives the function a value on every path.
QString deferLine(HealKind kind) {
    switch (kind) {
        case HealKind::load:
            return QStringLiteral(
                "туннель: нагрузка не держит, приложение не на экране — VPN не трогаю, перемеряю на экране");
        case HealKind::dead:
            return QStringLiteral("туннель: не отвечает, приложение не на экране — VPN не опускаю, проверю на экране");
        case HealKind::recheck:
            break;
    }
    return QStringLiteral("туннель: проверка не в счёт — VPN не трогаю, проверю на экране заново");
}

constexpr qint64 kRecheckAfterMs = 10'000;
constexpr qint64 kDeferredPauseMs = 2'000;
constexpr qint64 kDrainPollMs = 250;
// Together with the 250 ms poll this bounds waitChecksDrained at roughly 720 polls, so a check
// that hangs elsewhere can hold a health round back for three minutes at most.
constexpr qint64 kDrainLimitMs = 180'000;
// Bounds the loop in checkTunnelHealth: a tunnel that keeps changing its generation under the
// probes gets three rounds in a row, then the recheck timer takes over.
constexpr int kMostRounds = 3;
constexpr qint64 kNetworkWaitMs = 30'000;
constexpr qint64 kVerifyRetryMs = 60'000;
constexpr qint64 kVerifyRetryLimitMs = 4'000;

}  // namespace

TunnelHealth::TunnelHealth(HomeController& home, Parts parts) : home_(&home), parts_(std::move(parts)) {
    // sampler() dereferences the pointer without a test, so one has to exist from construction on.
    if (!parts_.sampler) parts_.sampler = std::make_shared<TrafficSampler>();
    // May still be null here. repair() then looks it up in the controller's health slots on first
    // use, so the repair object need not exist before this one.
    repair_ = parts_.repair;
}

TunnelHealth* TunnelHealth::of(HomeController& home) { return home.healthSlots().tunnelHealth.get(); }
void TunnelHealth::attach(HomeController& home, std::shared_ptr<TunnelHealth> health) {
    home.healthSlots().tunnelHealth = std::move(health);
}
// The slot is emptied first, so of() already returns null while the rest is torn down, and the
// local reference keeps the object alive through it. The timers and both subscriptions go here, so
// none of them can start new work afterwards.
void TunnelHealth::detachFrom(HomeController& home) {
    // Work still running holds its own reference and ends at its next check of the controller.
    if (auto health = std::exchange(home.healthSlots().tunnelHealth, nullptr)) {
        health->recheckTimer_.stop();
        health->verifyRetryTimer_.stop();
        health->deferred_.reset();
        health->appStateSub_.reset();
        health->viewSub_.reset();
    }
}

// Has to be called on an object already owned by a shared_ptr: otherwise weak_from_this() is empty
// and every callback below does nothing. The callbacks hold weak references because this object
// owns the confirmation and both subscriptions; a strong one would form a cycle and keep it alive
// for good.
void TunnelHealth::watch() {
    if (!home_ || !home_->parts().store) return;
    std::weak_ptr<TunnelHealth> weak = weak_from_this();
    confirmation_ = std::make_unique<TrafficConfirmation>(TrafficConfirmation::Parts{
        .sampler = parts_.sampler,
        .isActive =
            [weak] {
                auto self = weak.lock();
                return self && self->isActive();
            },
        .verifyState =
            [weak] {
                auto self = weak.lock();
                return self ? self->verifyState() : TunnelVerifyState::idle;
            },
        .setVerified =
            [weak] {
                if (auto self = weak.lock()) self->setVerifyState(TunnelVerifyState::verified);
            },
        .recordAlive =
            [weak] {
                if (auto self = weak.lock())
                    detach(self->repair().recordRouteHealth(self->currentConfigId(), RouteStatus::alive));
            },
        .log =
            [weak](const QString& line) {
                if (auto self = weak.lock()) self->log(line);
            }});
    // Seeded before the subscription, so a tunnel that is already up does not count as having just
    // come up. Such a tunnel gets its first check from a direct call of checkConnectedTunnel.
    lastState_ = home_->parts().store->state().vpnActionState;
    confirmation_->onAppState(home_->parts().store->state());
    appStateSub_ = home_->parts().store->subscribe([weak](const AppState& app) {
        auto self = weak.lock();
        if (!self) return;
        self->confirmation_->onAppState(app);
        // True on the edge into connected, not on the level. The store also reports changes of
        // other fields, and a second update that still says connected must not start another
        // check.
        const bool cameUp = app.vpnActionState == VpnActionState::connected && self->lastState_ != app.vpnActionState;
        self->lastState_ = app.vpnActionState;
        if (cameUp) self->checkConnectedTunnel();
    });
    lastVerifyState_ = verifyState();
    viewSub_ = home_->subscribe([weak](const HomeViewState& view) {
        auto self = weak.lock();
        // The view changes for many reasons. Without this test each unrelated change during a
        // failed state would stop and restart the 60 s retry timer in onVerifyStateChanged, and
        // frequent updates could keep the retry from ever firing.
        if (!self || view.tunnelVerifyState == self->lastVerifyState_) return;
        self->lastVerifyState_ = view.tunnelVerifyState;
        self->onVerifyStateChanged(view.tunnelVerifyState);
    });
}

// The two marks are read at this moment and travel with the check as flags, so a later change of
// them does not alter a check under way. A callback that was not supplied counts as false.
void TunnelHealth::checkConnectedTunnel() {
    if (!isActive()) return;
    detach(checkTunnelHealth({.resumed = parts_.connectedOutsideApp && parts_.connectedOutsideApp(),
                              .afterSystemStop = parts_.raisedAfterSystemStop && parts_.raisedAfterSystemStop()}));
}

// The first call needs a living controller unless a repair was passed in the parts, because the
// result is dereferenced without a test. The member is mutable so that this const getter can keep
// what it found.
HomeRepair& TunnelHealth::repair() const {
    // Held once found: work that resumes after the controller went away still finds it.
    if (!repair_ && home_) repair_ = HomeRepair::of(*home_)->shared_from_this();
    return *repair_;
}
TrafficSampler& TunnelHealth::sampler() const { return *parts_.sampler; }

void TunnelHealth::log(const QString& line) {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

bool TunnelHealth::isActive() const { return home_ && home_->active(); }
// A controller that is gone makes every attempt stale, so a coroutine that wakes up after disposal
// stops at this one test.
bool TunnelHealth::isAttemptStale(int attempt) const { return !home_ || home_->isAttemptStale(attempt); }
TunnelVerifyState TunnelHealth::verifyState() const {
    return home_ ? home_->state().tunnelVerifyState : TunnelVerifyState::idle;
}
// The state is kept in the controller's view, not here. A published change comes back through the
// view subscription to onVerifyStateChanged, so setting failed also arms the retry timer and
// setting verified runs the hook. With an inactive controller the call does nothing.
void TunnelHealth::setVerifyState(TunnelVerifyState state) {
    if (isActive()) home_->publish({.tunnelVerifyState = state});
}

VpnActionState TunnelHealth::actionState() const {
    return home_ ? home_->parts().store->state().vpnActionState : VpnActionState::idle;
}
qint64 TunnelHealth::runningEntryId() const { return home_ ? home_->parts().store->state().runningConfigId : 0; }
qint64 TunnelHealth::selectedEntryId() const { return home_ ? home_->state().selectedEntryId : 0; }
int TunnelHealth::operationId() const { return home_ && home_->parts().vpn ? home_->parts().vpn->operationId() : 0; }
bool TunnelHealth::automationBlocked() const {
    return home_ && home_->parts().vpn && home_->parts().vpn->automationBlocked();
}
bool TunnelHealth::deviceNetworkUp() const {
    return parts_.deviceNetworkUp ? parts_.deviceNetworkUp() : NetworkContext::instance().deviceNetworkUp.value();
}

// The entry the tunnel really runs wins over the one selected on screen, and 0 means none is
// running. With 5 running and 7 selected the result is 5; with 0 running it is 7.
qint64 TunnelHealth::currentConfigId() const {
    const qint64 running = runningEntryId();
    return running != 0 ? running : selectedEntryId();
}

// --- Controller glue ---

void TunnelHealth::deferTunnelCheck(HealKind kind, int attempt, qint64 entryId) {
    // There is one slot, so a newer deferral replaces an older one. It is filled before
    // runDeferredTunnelCheck starts, which takes its work from here.
    deferred_ = DeferredTunnelCheck{attempt, entryId, kind};
    log(deferLine(kind));
    if (!requireBinding()) return;
    detach(runDeferredTunnelCheck());
}

QCoro::Task<> TunnelHealth::runDeferredTunnelCheck() {
    auto self = shared_from_this();
    if (!deferred_ || !isActive()) co_return;
    const DeferredTunnelCheck check = *deferred_;
    // Emptied before the pause: a second call during those two seconds finds nothing to repeat,
    // and a check deferred meanwhile keeps its place in the slot.
    deferred_.reset();
    co_await sleepFor(kDeferredPauseMs);
    // The pause gives the tunnel time to be restarted or stopped. The deferred verdict belonged to
    // the old attempt, so it is dropped with it.
    if (isAttemptStale(check.attempt)) co_return;
    log(QStringLiteral("туннель: приложение на экране — повторяю отложенную проверку"));
    if (check.kind == HealKind::load) {
        auto loading = repair().checkLoadAfterConnect(check.attempt, check.entryId);
        co_await loading;
    } else {
        auto checking = checkTunnelHealth({.background = true});
        co_await checking;
    }
}

void TunnelHealth::scheduleTunnelRecheck() {
    std::weak_ptr<TunnelHealth> weak = weak_from_this();
    // The conditions are tested when the timer fires, not when it is armed, because ten seconds
    // can change all of them. A check already running makes this one unnecessary, and it is
    // dropped instead of being left as a recheck request.
    recheckTimer_.start(kRecheckAfterMs, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (!self->isActive() || self->repair().healthCheckRunning) return;
        if (self->actionState() != VpnActionState::connected || self->verifyState() == TunnelVerifyState::verified)
            return;
        detach(self->checkTunnelHealth({.background = true}));
    });
}

// Sets failed without a repair or a penalty for the entry. The change to failed arms the minute
// retry, which probes again once the network is there.
void TunnelHealth::markCheckNoNetwork() {
    log(QStringLiteral("проверка: проба не прошла, у устройства нет сети — туннель не трогаю"));
    setVerifyState(TunnelVerifyState::failed);
}

// The result says whether a health check is still worth running, not whether the count reached
// zero. When the 180 s run out with checks still in flight, it is true as long as the tunnel is
// connected and unverified.
QCoro::Task<bool> TunnelHealth::waitChecksDrained() {
    auto self = shared_from_this();
    const qint64 until = clock().monotonicMs() + kDrainLimitMs;
    while (repair().checksInFlight > 0 && clock().monotonicMs() < until) co_await sleepFor(kDrainPollMs);
    co_return isActive() && actionState() == VpnActionState::connected&& verifyState() != TunnelVerifyState::verified;
}

// --- Health rounds ---

QCoro::Task<OverlapProbeResult> TunnelHealth::overlap(ProbeSettings settings, int attempt,
                                                      std::function<bool()> cancelled, std::shared_ptr<int> started,
                                                      std::shared_ptr<QString> lastFailure) {
    // Shared with the attempts because some may still be running when the probe returns its
    // result. Once it is set, those stragglers report themselves quiet and do not log failures for
    // a round that is already decided.
    auto finished = std::make_shared<bool>(false);
    auto checkFn = parts_.check;
    std::weak_ptr<TunnelHealth> weak = weak_from_this();
    auto one = [checkFn, weak, finished, started, attempt, lastFailure,
                limit = settings.attemptLimitMs]() -> QCoro::Task<bool> {
        ++*started;
        // A run that reports its failures itself keeps every attempt quiet and only notes the last.
        auto quiet = [weak, finished, attempt, lastFailure] {
            if (lastFailure) return true;
            auto self = weak.lock();
            return *finished || !self || self->repair().isRepairCancelledOrStale(attempt);
        };
        ConnectivityCheckResult result;
        if (checkFn) {
            auto checking = checkFn(limit, quiet);
            result = co_await checking;
        } else {
            auto checking = ConnectivityChecker::instance().check(limit, quiet);
            result = co_await checking;
        }
        // Attempts overlap, so this keeps the text of the failure that finished last, not of the
        // attempt that started last. A failure without text leaves the earlier one in place.
        if (lastFailure && !result.ok && !result.failures.isEmpty()) *lastFailure = result.failures;
        co_return result.ok;
    };
    OverlapProbeResult result;
    if (parts_.overlap) {
        auto running = parts_.overlap(settings.run, cancelled, one);
        result = co_await running;
    } else {
        OverlapProbe probe(settings.run);
        auto running = probe.run(cancelled, one);
        result = co_await running;
    }
    *finished = true;
    co_return result;
}

QCoro::Task<bool> TunnelHealth::xdrive(qint64 entryId) {
    if (parts_.isXdrive) {
        auto asking = parts_.isXdrive(entryId);
        co_return co_await asking;
    }
    auto asking = ConnectivityChecker::instance().isXdriveEntry(entryId);
    co_return co_await asking;
}

QCoro::Task<LoadProbe> TunnelHealth::loadProbe() {
    if (parts_.loadProbe) {
        auto probing = parts_.loadProbe();
        co_return co_await probing;
    }
    auto probing = ConnectivityChecker::instance().runLoadProbe();
    co_return co_await probing;
}

// Lets one check run at a time and repeats the round while checkTunnelHealthOnce returns true,
// which means the result belongs to an outdated tunnel or the entry needs another try. A false
// ends the loop, whatever the verdict was.
QCoro::Task<> TunnelHealth::checkTunnelHealth(HealthCheckFlags flags) {
    auto self = shared_from_this();
    HomeRepair& r = repair();
    if (!isActive()) co_return;
    // The caller's flags are not kept. The request is one bit, however many calls arrive, and the
    // running check answers it at its end with a single background check.
    if (r.healthCheckRunning) {
        r.healthRecheckRequested = true;
        co_return;
    }
    r.healthCheckRunning = true;
    // Holds the exception until the running flag is cleared and the repair object is told.
    // Rethrowing at once would leave healthCheckRunning set, and every later check would return
    // early.
    std::exception_ptr failure;
    try {
        int rounds = 0;
        // Stays true when the loop ends by using up its three rounds, each of which asked for
        // another. Both breaks clear it, so it tells exhaustion from a settled result.
        bool idleShifts = true;
        while (rounds < kMostRounds) {
            if (r.checksInFlight > 0) {
                auto draining = waitChecksDrained();
                if (!co_await draining) {
                    idleShifts = false;
                    break;
                }
            }
            auto round = checkTunnelHealthOnce(flags.resumed, flags.background, flags.afterSystemStop);
            ++rounds;
            if (!co_await round) {
                idleShifts = false;
                break;
            }
        }
        // After three void rounds nothing else would move the state on from verifying, so the
        // timer tries again. A loop whose last round ended with the unlock wait has left the state
        // at failed and relies on the retry timer instead.
        if (idleShifts && isActive() && verifyState() == TunnelVerifyState::verifying) {
            log(QStringLiteral("туннель: три холостых сдвига поколения подряд — проверку повторю через 10 с"));
            scheduleTunnelRecheck();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to come before the follow-up below. QCoro tasks start running at the call, so with the
    // flag still set the new check would merely file another request and return.
    r.healthCheckRunning = false;
    if (r.healthRecheckRequested) {
        r.healthRecheckRequested = false;
        if (isActive() && actionState() == VpnActionState::connected && verifyState() != TunnelVerifyState::verified) {
            log(QStringLiteral("туннель: поднят во время проверки — проверяю заново"));
            detach(checkTunnelHealth({.background = true}));
        }
    }
    r.onBackgroundCheckDone(flags.background || flags.resumed);
    if (failure) std::rethrow_exception(failure);
}

// Runs one probe round and acts on it. True asks the caller for another round; false means the
// matter is settled, deferred or handed to a repair. The attempt number and entry are taken at the
// start, and after each long wait the attempt is compared again, so a verdict on an old tunnel is
// not charged to a new one.
QCoro::Task<bool> TunnelHealth::checkTunnelHealthOnce(bool resumed, bool background, bool afterSystemStop) {
    auto self = shared_from_this();
    HomeRepair& r = repair();
    const int attempt = operationId();
    const qint64 entry = currentConfigId();
    try {
        // A tunnel that was up before the app is shown as verified in advance and the probes then
        // test that. A background round leaves the state as it found it, so the screen does not
        // fall back to verifying.
        if (resumed)
            setVerifyState(TunnelVerifyState::verified);
        else if (!background)
            setVerifyState(TunnelVerifyState::verifying);

        if (!deviceNetworkUp()) {
            log(QStringLiteral("туннель: у устройства нет сети — проверку жду до её возврата, не дольше 30 с"));
            bool back = false;
            if (parts_.waitForDeviceNetwork) {
                auto waiting = parts_.waitForDeviceNetwork();
                back = co_await waiting;
            } else {
                const qint64 until = clock().monotonicMs() + kNetworkWaitMs;
                while (!deviceNetworkUp() && clock().monotonicMs() < until) co_await sleepFor(kDrainPollMs);
                back = deviceNetworkUp();
            }
            if (!isActive()) co_return false;
            // The tunnel was replaced during the wait, so attempt and entry are out of date. If
            // the new one is connected, a fresh round reads both again; otherwise there is nothing
            // to check.
            if (operationId() != attempt) co_return actionState() == VpnActionState::connected;
            if (actionState() != VpnActionState::connected) co_return false;
            if (!back) {
                log(
                    QStringLiteral("туннель: сеть не вернулась за 30 с — вход не виноват, не лечу; проверю, когда сеть "
                                   "вернётся"));
                if (!background) setVerifyState(TunnelVerifyState::failed);
                co_return false;
            }
        }

        auto asking = xdrive(entry);
        const bool slowTransport = co_await asking;
        // A slow transport gets more room: a budget of 100 s instead of 90, a final wait of 9 s
        // instead of 6, and a stretched attempt limit. The 2 s step is shorter than the 3 s base
        // limit, so a slow attempt does not hold up the next one.
        ProbeSettings settings{{.budgetMs = slowTransport ? 100'000 : 90'000,
                                .stepMs = 2'000,
                                .initialDelayMs = resumed ? 2'000 : 3'000,
                                .finalWaitMs = slowTransport ? 9'000 : 6'000},
                               stretchProbeTimeout(3'000, slowTransport)};
        auto started = std::make_shared<int>(0);
        auto lastFailure = std::make_shared<QString>();
        std::weak_ptr<TunnelHealth> weak = weak_from_this();
        auto probing = overlap(
            settings, attempt,
            [weak, attempt] {
                auto s = weak.lock();
                return !s || s->isAttemptStale(attempt);
            },
            started, lastFailure);
        const OverlapProbeResult run = co_await probing;
        const QString s = seconds(run.elapsedMs);

        if (!run.cancelled && !isAttemptStale(attempt)) {
            // A tunnel that passes nothing fails every attempt of the round: one line tells it all.
            if (!run.ok)
                log(QStringLiteral("туннель: generate_204 не прошёл ни разу за круг — %1 проб за %2 с (последняя: %3)")
                        .arg(run.attempts)
                        .arg(s, lastFailure->isEmpty() ? QStringLiteral("нет ответа") : *lastFailure));
            if (run.ok) {
                log(resumed ? QStringLiteral("туннель: работал до открытия — проход подтверждён за %1 с (%2 проб)")
                                  .arg(s)
                                  .arg(run.attempts)
                            : QStringLiteral("туннель: заработал через %1 с (%2 проб)").arg(s).arg(run.attempts));
                setVerifyState(TunnelVerifyState::verified);
                detach(r.recordRouteHealth(entry, RouteStatus::alive));
                r.noteForeignVpn();
                // A fresh round that passes goes on to the load check, also after a system stop.
                // It is detached, so the health check can finish and clear its running flag
                // without waiting for it.
                if (!resumed && !background) detach(r.checkLoadAfterConnect(attempt, entry));
                co_return false;
            }
            // From here on the probes have failed, and the order matters: each branch looks for a
            // reason not to blame the entry, and the repair comes last. Real traffic is asked
            // first because it proves the tunnel works even when the probe address does not
            // answer.
            const TrafficSampler& traffic = sampler();
            if (traffic.flowsNow() || traffic.confirmed()) {
                log(QStringLiteral(
                        "туннель: generate_204 не прошёл за %1 с (%2 проб), но трафик %3 через туннель (%4) — не лечу")
                        .arg(s)
                        .arg(run.attempts)
                        .arg(traffic.flowsNow() ? QStringLiteral("идёт") : QStringLiteral("шёл"))
                        .arg(TrafficConfirmation::figures(traffic)));
                if (verifyState() != TunnelVerifyState::verified) setVerifyState(TunnelVerifyState::verified);
                co_return false;
            }
            // A jump of the clock means the process was probably frozen during the round, so the
            // missing answers prove nothing. The state stays as it is until the deferred check
            // gives a verdict.
            if (run.clockJump) {
                log(QStringLiteral(
                    "туннель: проверка захватила заморозку (скачок часов) — вердикт не в счёт, повторю на экране"));
                deferTunnelCheck(HealKind::recheck, attempt, entry);
                co_return false;
            }
            // Asked again although the network was up at the start: it may have gone during a
            // round that can last a minute and a half.
            if (!deviceNetworkUp()) {
                log(QStringLiteral(
                        "туннель: не заработал за %1 с, но у устройства нет сети — вход не виноват, не лечу; "
                        "проверю, когда сеть вернётся")
                        .arg(s));
                setVerifyState(TunnelVerifyState::failed);
                co_return false;
            }
            if (r.isForeignVpnUp()) {
                const QString name = NetworkContext::instance().foreignVpnName.value_or(QString());
                log(QStringLiteral("туннель: не заработал за %1 с — поднят VPN другого приложения (%2), вход не "
                                   "штрафуем и не ищем")
                        .arg(s, name.isEmpty() ? QStringLiteral("?") : name));
                setVerifyState(TunnelVerifyState::failed);
                if (home_) home_->showNotice(currentStrings()->foreignVpnBlocksTraffic(name));
                co_return false;
            }
            // A tunnel the user did not just start here goes to its own handler before the state
            // is set to failed, so a resumed one still reads verified when the handler begins.
            if (resumed || afterSystemStop) {
                auto raising = r.onFirstRaiseAfterSystemStop(attempt, entry, run.elapsedMs, afterSystemStop);
                co_await raising;
                co_return false;
            }
            log(QStringLiteral("туннель: не заработал за %1 с (%2 проб) — лечим").arg(s).arg(run.attempts));
            setVerifyState(TunnelVerifyState::failed);
            // A search for this entry has just been made, so another would repeat it. A repair
            // still shown as running is closed with allDead instead.
            if (r.wasSearchedRecently(entry)) {
                r.finishRepairIfRunning(FixResult::allDead);
                co_return false;
            }
            auto waitingLeft = r.unlockWaitLeft(entry);
            const qint64 wait = co_await waitingLeft;
            if (wait <= 0) {
                auto repairing = repairFailedTunnel(attempt, entry);
                co_await repairing;
                co_return false;
            }
            // With 4500 ms left the line says 4 s, the sleep takes the full 4500 ms, and true then
            // asks for a new round. That round counts towards the three, and a restart during the
            // sleep ends the check here.
            log(QStringLiteral("туннель: вход разблокирован только что — ждём ключ на узле %1 с и проверяем снова")
                    .arg(wait / 1000));
            co_await sleepFor(wait);
            co_return !isAttemptStale(attempt);
        }

        // Void or cancelled.
        if (isActive() && actionState() == VpnActionState::connected && operationId() != attempt) co_return true;
        // The tunnel went away during the round. Without this the view would stay at verifying
        // with no check left to end it.
        if (isActive() && actionState() != VpnActionState::connected && verifyState() == TunnelVerifyState::verifying)
            setVerifyState(TunnelVerifyState::idle);
        co_return false;
    } catch (...) {
        // An error counts as a failed verification, which arms the retry, but it must not mark a
        // tunnel that has replaced the one under test.
        if (isActive() && !isAttemptStale(attempt)) setVerifyState(TunnelVerifyState::failed);
        co_return false;
    }
}

QCoro::Task<> TunnelHealth::recheckAfterNetworkChange() {
    sampler().reset();
    auto checking = checkTunnelHealth({.background = true});
    co_await checking;
}

// --- The verification state's reactions ---

void TunnelHealth::onVerifyStateChanged(TunnelVerifyState state) {
    // Stopped on every change, so leaving failed for any state cancels the pending probe. Failed
    // arms it anew for a full 60 s.
    verifyRetryTimer_.stop();
    if (state == TunnelVerifyState::failed) {
        armVerifyRetry();
    } else if (state == TunnelVerifyState::verified && isActive()) {
        home_->hooks().tunnelVerified(*home_);
    }
}

void TunnelHealth::armVerifyRetry() {
    std::weak_ptr<TunnelHealth> weak = weak_from_this();
    verifyRetryTimer_.start(kVerifyRetryMs, [weak] {
        if (auto self = weak.lock()) detach(self->retryFailedVerification());
    });
}

// A verification that failed may pass later without anyone touching the tunnel (a node that was
// slow to open, a network that settled): probing it once a minute lets the screen say so.
QCoro::Task<> TunnelHealth::retryFailedVerification() {
    auto self = shared_from_this();
    if (!isActive() || verifyState() != TunnelVerifyState::failed) co_return;
    const HomeRepair& r = repair();
    // Another check or search is at work, or the tunnel or network is down: a probe now would
    // compete with it or prove nothing, so it waits another minute.
    if (actionState() != VpnActionState::connected || r.healthCheckRunning || r.searchRunning || !deviceNetworkUp()) {
        armVerifyRetry();
        co_return;
    }
    const int attempt = operationId();
    const qint64 entry = currentConfigId();
    auto asking = xdrive(entry);
    const qint64 limit = stretchProbeTimeout(kVerifyRetryLimitMs, co_await asking);
    ConnectivityCheckResult result;
    if (parts_.check) {
        auto checking = parts_.check(limit, {});
        result = co_await checking;
    } else {
        auto checking = ConnectivityChecker::instance().check(limit);
        result = co_await checking;
    }
    // The probe took time, and its success must not verify a tunnel raised since, nor overwrite a
    // state someone else has set.
    if (!isActive() || isAttemptStale(attempt) || verifyState() != TunnelVerifyState::failed) co_return;
    if (!result.ok) {
        // The state remains failed, so no change event comes to arm the timer. The retry has to do
        // it here, or the probing would end after one miss.
        armVerifyRetry();
        co_return;
    }
    log(QStringLiteral("туннель: повторная проба при «не подтверждено» прошла (%1 мс) — подтверждён").arg(result.ms));
    setVerifyState(TunnelVerifyState::verified);
    detach(repair().recordRouteHealth(entry, RouteStatus::alive));
}

}  // namespace vornak
