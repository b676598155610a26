#include "entry/HomeChoiceWiring.h"

#include "connect/HomeController.h"
#include "entry/HomeControllerAdapters.h"
#include "health/choice/HeldMove.h"
#include "health/choice/MeteredMode.h"
#include "health/repair/HomeRepair.h"

#include <QPointer>
#include <memory>

namespace vornak {

namespace {

class HomeAutoChoiceHost final : public AutoChoiceHost {
public:
    explicit HomeAutoChoiceHost(HomeController& controller) : controller_(&controller) {}

    bool autoPick() const override { return controller_ && controller_->state().autoPick; }
    bool pickCancelled() const override { return !controller_ || controller_->pickCancelled(); }
    bool meteredMode() const override { return controller_ && controller_->state().meteredMode; }
    bool meteredByAuto() const override { return controller_ && controller_->state().meteredByAuto; }
    // Only the search's metered fallback is trusted without a check; the repair keeps its time
    // while the mode it switched on stays on.
    bool meteredByAutoHeal() const override { return fallbackAtMs().has_value(); }
    std::optional<qint64> meteredEnteredAtMs() const override { return fallbackAtMs(); }
    void publishAutoChoiceRunning(bool running) override {
        if (controller_) controller_->publish({.autoChoiceRunning = running});
    }
    QCoro::Task<QList<CoreConfigRow>> handshakeCheck(QList<qint64> ids, qint64 limitMs, CancelTest cancel) override {
        if (!controller_) co_return QList<CoreConfigRow>{};
        auto checking = controller_->handshakeCheck(std::move(ids), limitMs, std::move(cancel));
        co_return co_await checking;
    }
    QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode() override {
        if (!controller_) co_return std::nullopt;
        auto entering = controller_->hooks().enterMeteredMode(*controller_, MeteredEnableSource::automatic);
        co_return co_await entering;
    }
    QCoro::Task<std::optional<CoreConfigRow>> leaveMeteredMode() override {
        if (!controller_) co_return std::nullopt;
        auto leaving = controller_->hooks().leaveMeteredMode(*controller_, MeteredDisableSource::automatic);
        co_return co_await leaving;
    }

private:
    std::optional<qint64> fallbackAtMs() const {
        const HomeRepair* repair = controller_ ? HomeRepair::of(*controller_) : nullptr;
        return repair ? repair->meteredFallbackAtMs : std::nullopt;
    }

    QPointer<HomeController> controller_;
};

}  // namespace

// The entry choice's view of one controller, kept in its health slots.
class ControllerChoice {
public:
    explicit ControllerChoice(HomeController& home) : host(home), autoHost(home) {}
    HomeChoiceHost host;
    HomeAutoChoiceHost autoHost;
};

namespace {

std::shared_ptr<ControllerChoice> choiceOf(HomeController& home) {
    std::shared_ptr<ControllerChoice>& slot = home.healthSlots().entryChoice;
    if (!slot) slot = std::make_shared<ControllerChoice>(home);
    return slot;
}

// The view stays alive for the whole run, even when the controller is disposed meanwhile.
QCoro::Task<bool> runAutoChoice(std::shared_ptr<ControllerChoice> choice, AutoChoiceParts parts) {
    auto choosing = autoChooseEntry(choice->host, choice->autoHost, std::move(parts));
    co_return co_await choosing;
}

QCoro::Task<bool> runFastPick(std::shared_ptr<ControllerChoice> choice, FastPickParts parts) {
    auto picking = fastPick(choice->host, std::move(parts));
    co_await picking;
    co_return false;
}

}  // namespace

void addEntryChoiceHooks(HomeHooks& hooks, EntryChoiceServices services) {
    addMeteredModeHooks(hooks, services.meteredMode);
    auto shared = std::make_shared<EntryChoiceServices>(std::move(services));
    hooks.makeHealthSlots = [previous = hooks.makeHealthSlots](HomeController& home) {
        // Made with the controller, so link changes before the first start count.
        HomeHealthSlots health = previous ? previous(home) : HomeHealthSlots{};
        if (!health.entryChoice) health.entryChoice = std::make_shared<ControllerChoice>(home);
        return health;
    };
    hooks.autoChoice = [shared](HomeController& home) {
        AutoChoiceParts parts = shared->autoChoice(home);
        if (!parts.skipReason) {
            QPointer<HomeController> self(&home);
            parts.skipReason = [self] {
                return autoPingSkipReason(self ? self->vpnActionState() : VpnActionState::idle);
            };
        }
        return runAutoChoice(choiceOf(home), std::move(parts));
    };
    hooks.fastPick = [shared](HomeController& home) { return runFastPick(choiceOf(home), shared->fastPick(home)); };
    addHeldMoveHooks(hooks);
}

}  // namespace vornak
