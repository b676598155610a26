// A tunnel that survives a change of the device's network may no longer carry traffic: the
// reactions to the network path coming back, to a change of the network kind and to the app coming
// back on screen, each of which checks the tunnel again after a short settling wait. A change from
// a mobile network to a fixed one may also end the mobile network mode that automation had chosen.
#include "connect/AppStateStore.h"
#include "connect/HomeController.h"
#include "health/repair/TunnelHealth.h"

namespace vornak {

namespace {
constexpr qint64 kPathLostMinMs = 2000;
constexpr qint64 kSettleMs = 3000;
constexpr qint64 kShownRecheckMs = 2000;
constexpr qint64 kHoldMeteredMs = 600 * 1000;
}  // namespace

bool TunnelHealth::busy() const {
    if (!repair_ && !home_) return false;
    const HomeRepair& r = repair();
    const auto& progress = r.progress();
    return r.searchRunning || r.healthCheckRunning || r.loadCheckRunning || r.checksInFlight > 0 ||
           (progress && !progress->result);
}

QCoro::Task<> TunnelHealth::appShown() {
    auto self = shared_from_this();
    if (deferred_) {
        auto running = runDeferredTunnelCheck();
        co_await running;
    } else {
        auto rechecking = recheckWhenShown();
        co_await rechecking;
    }
}

QCoro::Task<> TunnelHealth::recheckWhenShown() {
    auto self = shared_from_this();
    co_await sleepFor(kShownRecheckMs);
    if (!isActive() || actionState() != VpnActionState::connected) co_return;
    const TunnelVerifyState verify = verifyState();
    if (verify != TunnelVerifyState::failed && verify != TunnelVerifyState::idle) co_return;
    if (repair().healthCheckRunning || repair().searchRunning) co_return;
    log(QStringLiteral("туннель: приложение на экране, проверка не подтверждена — проверяю заново"));
    auto checking = checkTunnelHealth({});
    co_await checking;
}

void TunnelHealth::onNetworkPathChanged(bool usable) {
    if (!home_) return;
    const qint64 now = clock().epochMs();
    if (!usable) {
        if (!home_->networkLostAtMs()) home_->setNetworkLostAtMs(now);
        return;
    }
    const std::optional<qint64> lost = home_->networkLostAtMs();
    home_->setNetworkLostAtMs(std::nullopt);
    if (lost && now - *lost >= kPathLostMinMs) detach(onNetworkBack());
}

QCoro::Task<> TunnelHealth::onNetworkBack() {
    auto self = shared_from_this();
    if (!isActive() || actionState() != VpnActionState::connected) co_return;
    const int attempt = operationId();
    co_await sleepFor(kSettleMs);
    if (isAttemptStale(attempt) || !deviceNetworkUp() || repair().healthCheckRunning) co_return;
    log(QStringLiteral("сеть вернулась под туннелем — проверяю проход трафика"));
    auto checking = recheckAfterNetworkChange();
    co_await checking;
}

QCoro::Task<> TunnelHealth::onNetworkKindChanged(NetworkKind kind, NetworkKind previous) {
    auto self = shared_from_this();
    if (!home_ || kind == NetworkKind::unknown) co_return;
    const HomeViewState& view = home_->state();
    const VpnActionState action = actionState();
    const bool tunnelOnTheWay = action == VpnActionState::connected || action == VpnActionState::connecting ||
                                action == VpnActionState::preparing;
    const auto leaves = [&](bool hold) {
        return previous != NetworkKind::unknown && view.autoPick && view.meteredMode && previous != kind &&
               (kind == NetworkKind::wifi || kind == NetworkKind::wired) && (tunnelOnTheWay || view.meteredByAuto) &&
               !hold;
    };
    // Ordinary entries that failed on this very network a short while ago will fail again.
    const auto& automation = home_->meteredAutomation();
    const bool hold = view.meteredByAuto && automation.kindAtEntry == kind && automation.enteredAtMs &&
                      clock().epochMs() - *automation.enteredAtMs < kHoldMeteredMs;
    if (hold && leaves(false))
        log(QStringLiteral("авто: сеть снова ") + memberName(kind) +
            QStringLiteral(", но здесь обычные входы не держали меньше 10 мин назад — остаюсь на режиме для мобильной "
                           "сети"));
    if (leaves(hold)) {
        const int before = operationId();
        auto leaving = leaveMeteredOnFixedNetwork(kind);
        co_await leaving;
        if (!isActive() || operationId() != before) co_return;
    }
    if (actionState() == VpnActionState::connected) {
        auto checking = checkAfterKindChange(kind);
        co_await checking;
    } else if (previous != NetworkKind::unknown && isActive()) {
        auto hinting = home_->maybeShowPingHint(PingHintTrigger::networkChanged);
        co_await hinting;
    }
}

QCoro::Task<> TunnelHealth::checkAfterKindChange(NetworkKind kind) {
    auto self = shared_from_this();
    if (!isActive() || actionState() != VpnActionState::connected) co_return;
    const int attempt = operationId();
    co_await sleepFor(kSettleMs);
    if (!isActive() || isAttemptStale(attempt) || actionState() != VpnActionState::connected) co_return;
    log(QStringLiteral("сеть сменилась (") + memberName(kind) +
        QStringLiteral(") под туннелем — проверяю проход трафика"));
    auto checking = recheckAfterNetworkChange();
    co_await checking;
}

QCoro::Task<> TunnelHealth::leaveMeteredOnFixedNetwork(NetworkKind kind) {
    auto self = shared_from_this();
    if (!home_) co_return;
    log(QStringLiteral("авто: сеть стала ") + memberName(kind) + QStringLiteral(" — снимаю режим для мобильной сети"));
    auto leaving = home_->hooks().leaveMeteredMode(*home_, MeteredDisableSource::automatic);
    const std::optional<CoreConfigRow> chosen = co_await leaving;
    if (!isActive()) co_return;
    if (chosen) log(QStringLiteral("авто: на безлимит — вход «") + chosen->name + QStringLiteral("»"));
    auto waiting = repair().waitForStartSettled();
    co_await waiting;
}

}  // namespace vornak
