#include "entry/ConnectedWatchersWiring.h"

#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "connect/ConnectivityServices.h"
#include "connect/HomeController.h"
#include "connect/HomeHooks.h"
#include "connect/NetClient.h"
#include "connect/RoutingDiagHooks.h"
#include "connect/TunDiagnostics.h"
#include "core/config/StoredConfigRecords.h"
#include "desktop/StartRequest.h"
#include "log/AppLog.h"
#include "routing/GeoPacks.h"
#include "routing/GeoPlan.h"
#include "routing/GeoRouting.h"
#include "routing/GeoStatus.h"
#include "servers/PingService.h"
#include "storage/Preferences.h"

#include <QObject>

namespace vornak {

namespace {

const QString kWatchName = QStringLiteral("tun-diagnostics-watch");

class ConnectWatch final : public QObject {
public:
    ConnectWatch(AppStateStore& store, std::function<void()> onConnected, QObject* parent)
        : QObject(parent), last_(store.state().vpnActionState) {
        setObjectName(kWatchName);
        sub_ = store.subscribe([this, onConnected = std::move(onConnected)](const AppState& state) {
            const bool becameConnected =
                state.vpnActionState == VpnActionState::connected && last_ != VpnActionState::connected;
            last_ = state.vpnActionState;
            if (becameConnected) onConnected();
        });
    }

private:
    VpnActionState last_;
    Subscription sub_;
};

}  // namespace

RoutingDiagHooks appRoutingDiagHooks() {
    RoutingDiagHooks r;
    r.statusLine = [] { return GeoPacks::instance().statusLine(); };
    r.reachabilityHost = [] {
        const GeoPacks& packs = GeoPacks::instance();
        return pickReachabilityHost(packs.currentPlan(), packs.currentInput());
    };
    r.pauseForDeadDirectPath = [](int failures) {
        GeoRouting& routing = GeoRouting::instance();
        if (routing.pauseReason() == GeoPauseReason::windowsDirectDead) return;
        routing.pause(GeoPauseReason::windowsDirectDead);
        appLog(directDeadHintText(failures));
    };
    r.startConnectionMemory = [](qint64 nowMs) {
        const GeoPacks& packs = GeoPacks::instance();
        GeoStatus& status = GeoStatus::instance();
        status.input = packs.currentInput();
        status.counts = packs.currentCounts();
        if (const auto& plan = packs.currentPlan()) {
            status.mode = plan->mode;
            status.profile = plan->profile;
        }
        status.startConnection(nowMs);
    };
    r.recordConnectionHeap = [](qint64 heap, qint64 nowMs) { GeoStatus::instance().recordHeap(heap, nowMs); };
    r.endConnectionMemory = [] {
        GeoStatus& status = GeoStatus::instance();
        const auto line = status.connectionMemoryLine();
        status.endConnection();
        return line;
    };
    return r;
}

namespace {

// The run's ping inbound: its port and credentials, none without a readable start request.
std::optional<DesktopStartRequest> pingInbound() {
    auto request = readStartRequest();
    if (!request || !request->pingPort || request->pingPort->isEmpty()) return std::nullopt;
    return std::move(*request);
}

QCoro::Task<std::optional<IpInfo>> checkIpThroughTunnel(NetClient* client) {
    const auto inbound = pingInbound();
    if (!inbound) co_return std::nullopt;
    auto asking = client->ipInfo(*inbound->pingPort, inbound->pingAuth);
    co_return co_await asking;
}

QCoro::Task<std::optional<qint64>> measureLatencyThroughTunnel(NetClient* client, Preferences* prefs) {
    const auto inbound = pingInbound();
    if (!inbound) co_return std::nullopt;
    PingOptions options;
    (void)options.load(*prefs);
    auto measuring = client->latency(*inbound->pingPort, pingUrlAddress(options.url), inbound->pingAuth);
    co_return co_await measuring;
}

void runDiagnostics() { detach(TunDiagnostics::instance().run()); }

}  // namespace

ConnectivityServices::IpCheck tunnelIpCheck(NetClient& client) {
    return [&client] { return checkIpThroughTunnel(&client); };
}

ConnectivityServices::LatencyProbe tunnelLatencyProbe(NetClient& client, Preferences& prefs) {
    return [&client, &prefs] { return measureLatencyThroughTunnel(&client, &prefs); };
}

QObject* watchConnectsForDiagnostics(AppStateStore& store, std::function<void()> onConnected, QObject* parent) {
    return new ConnectWatch(store, std::move(onConnected), parent);
}

void installConnectedWatchers() {
    static bool installed = false;
    if (installed) return;
    installed = true;

    installRoutingDiagHooks(appRoutingDiagHooks());
    ConnectivityServices::instance().setProbes(tunnelIpCheck(NetClient::instance()),
                                               tunnelLatencyProbe(NetClient::instance(), Preferences::instance()));

    HomeHooks hooks = homeHooks();
    hooks.startWatches = [previous = hooks.startWatches](HomeController& home) {
        previous(home);
        if (home.parts().store) watchConnectsForDiagnostics(*home.parts().store, runDiagnostics, &home);
    };
    hooks.resumeConnectedRun = [previous = hooks.resumeConnectedRun](HomeController& home) {
        previous(home);
        runDiagnostics();
    };
    hooks.disposeHealth = [previous = hooks.disposeHealth](HomeController& home) {
        previous(home);
        delete home.findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly);
    };
    installHomeHooks(std::move(hooks));
}

}  // namespace vornak
