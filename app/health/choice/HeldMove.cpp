#include "health/choice/HeldMove.h"

#include "common/Clock.h"
#include "connect/HomeController.h"
#include "log/AppLog.h"

#include <QPointer>

namespace vornak {

namespace {

constexpr int kRunningIdChecks = 10;
constexpr qint64 kRunningIdStepMs = 200;

void log(HomeController& home, const QString& line) {
    if (home.parts().log)
        home.parts().log(line);
    else
        appLog(line);
}

}  // namespace

QCoro::Task<> runMove(HomeController& home, MeteredMoveRequest move) {
    const std::shared_ptr<DeferredHint> slot = home.healthSlots().heldMove;
    std::optional<MeteredMoveRequest> now = move;
    if (slot) now = slot->holdOrPass(move, home.isBusy());
    if (!now) {
        log(home, heldMoveLogText(move.reason));
        co_return;
    }
    auto starting = home.startConnection(now->reason, false, now->byAutomation);
    (void)co_await starting;
}

QCoro::Task<> moveMeteredAfterConnect(HomeController& home) {
    QPointer<HomeController> self(&home);
    try {
        const std::shared_ptr<DeferredHint> slot = home.healthSlots().heldMove;
        if (!home.active() || !slot || !slot->holds()) co_return;
        const std::optional<MeteredMoveRequest> move = slot->takeIfConnected(home.isBusy(), home.vpnActionState());
        if (!move) co_return;
        qint64 running = home.runningConfigId();
        for (int i = 0; i < kRunningIdChecks && running < 1; ++i) {
            co_await sleepFor(kRunningIdStepMs);
            if (!self) co_return;
            running = home.runningConfigId();
        }
        if (running < 1) co_return;
        auto checking = home.isLimitEntryById(running);
        const bool onLimit = co_await checking;
        if (!self || !home.active() || home.vpnActionState() != VpnActionState::connected) co_return;
        // The tunnel already stands where the mode wants it.
        if (onLimit == home.state().meteredMode) co_return;
        log(home, releasedMoveLogText(move->reason));
        auto moving = runMove(home, *move);
        co_await moving;
    } catch (...) {
        // A move that cannot be made leaves the tunnel as it is.
    }
}

namespace {

// What was installed before runs first, so a check that another part joined is not lost.
QCoro::Task<> checkHeldMove(HomeHooks::Action previous, QPointer<HomeController> home) {
    if (!home) co_return;
    auto before = previous(*home);
    co_await before;
    if (!home) co_return;
    auto moving = moveMeteredAfterConnect(*home);
    co_await moving;
}

}  // namespace

void addHeldMoveHooks(HomeHooks& hooks) {
    hooks.makeHealthSlots = [previous = hooks.makeHealthSlots](HomeController& home) {
        HomeHealthSlots health = previous ? previous(home) : HomeHealthSlots{};
        if (!health.heldMove) health.heldMove = std::make_shared<DeferredHint>();
        return health;
    };
    hooks.heldMoveCheck = [previous = hooks.heldMoveCheck](HomeController& home) {
        return checkHeldMove(previous, QPointer<HomeController>(&home));
    };
    hooks.clearHeldMove = [previous = hooks.clearHeldMove](HomeController& home) {
        if (previous) previous(home);
        if (const auto& held = home.healthSlots().heldMove) held->clear();
    };
    hooks.moveHeld = [previous = hooks.moveHeld](HomeController& home) {
        const auto& held = home.healthSlots().heldMove;
        return (previous && previous(home)) || (held && held->holds());
    };
}

}  // namespace vornak
