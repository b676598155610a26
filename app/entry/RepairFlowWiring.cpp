#include "entry/RepairFlowWiring.h"

#include "connect/HomeController.h"
#include "desktop/VpnService.h"
#include "health/repair/HomeRepair.h"
#include "health/repair/TunnelHealth.h"

namespace vornak {

namespace {
TunnelHealth* healthOf(HomeRepair& repair) { return repair.home() ? TunnelHealth::of(*repair.home()) : nullptr; }
}  // namespace

void installRepairFlow() {
    HomeHooks hooks = homeHooks();
    hooks.makeHealthSlots = [previous = hooks.makeHealthSlots](HomeController& home) {
        HomeHealthSlots health = previous ? previous(home) : HomeHealthSlots{};
        if (!health.trafficSampler) health.trafficSampler = std::make_shared<TrafficSampler>();
        auto tunnel = std::make_shared<TunnelHealth>(
            home, TunnelHealth::Parts{
                      .connectedOutsideApp = [] { return VpnService::instance().connectedOutsideApp(); },
                      .raisedAfterSystemStop = [] { return VpnService::instance().startedByAutoRaise(); },
                      .sampler = health.trafficSampler,
                      .repair = std::dynamic_pointer_cast<HomeRepair>(health.repairProgress),
                  });
        health.tunnelHealth = std::move(tunnel);
        return health;
    };
    hooks.startWatches = [previous = hooks.startWatches](HomeController& home) {
        previous(home);
        if (auto* tunnel = TunnelHealth::of(home)) tunnel->watch();
    };
    hooks.resumeConnectedRun = [previous = hooks.resumeConnectedRun](HomeController& home) {
        previous(home);
        if (auto* tunnel = TunnelHealth::of(home)) tunnel->checkConnectedTunnel();
    };
    // The reactions to the network and to the app's return live beside the health rounds.
    hooks.appShownChecks = [](HomeController& home) -> QCoro::Task<> {
        auto* tunnel = TunnelHealth::of(home);
        return tunnel ? tunnel->appShown() : HomeHooks::nothing(home);
    };
    hooks.networkPathChanged = [](HomeController& home, bool usable) {
        if (auto* tunnel = TunnelHealth::of(home)) tunnel->onNetworkPathChanged(usable);
    };
    hooks.networkKindChanged = [](HomeController& home, NetworkKind kind, NetworkKind previous) -> QCoro::Task<> {
        auto* tunnel = TunnelHealth::of(home);
        return tunnel ? tunnel->onNetworkKindChanged(kind, previous) : HomeHooks::nothing(home);
    };
    hooks.healthBusy = [](const HomeController& home) {
        const auto& tunnel = home.healthSlots().tunnelHealth;
        return tunnel && tunnel->busy();
    };
    hooks.searchRunning = [](const HomeController& home) {
        const auto* repair = dynamic_cast<const HomeRepair*>(home.healthSlots().repairProgress.get());
        return repair && repair->searchRunning;
    };
    hooks.pickSniByPing = [](HomeController& home) -> QCoro::Task<> {
        auto* tunnel = TunnelHealth::of(home);
        return tunnel ? tunnel->pickSniByPing() : HomeHooks::nothing(home);
    };
    hooks.disposeHealth = [previous = hooks.disposeHealth](HomeController& home) {
        previous(home);
        TunnelHealth::detachFrom(home);
    };
    installHomeHooks(std::move(hooks));

    // Plain lambdas handing back the member's task: coroutine lambdas with by-value parameters
    // are miscompiled by the toolchain.
    RepairHooks repair = repairHooks();
    repair.runTunnelCheck = [](HomeRepair& r, int attempt, qint64 entryId, std::optional<qint64> evidence,
                               bool skipRecent) -> QCoro::Task<> {
        auto* tunnel = healthOf(r);
        return tunnel ? tunnel->runTunnelCheck(attempt, entryId, evidence, skipRecent) : RepairHooks::nothing(r);
    };
    repair.repairCheck = [](HomeRepair& r) -> QCoro::Task<> {
        auto* tunnel = healthOf(r);
        return tunnel ? tunnel->repairCheck() : RepairHooks::nothing(r);
    };
    repair.startNotLoadingRepair = [](HomeRepair& r) -> QCoro::Task<> {
        auto* tunnel = healthOf(r);
        return tunnel ? tunnel->startNotLoadingRepair() : RepairHooks::nothing(r);
    };
    installRepairHooks(std::move(repair));
}

}  // namespace vornak
