#include "entry/VpnServiceWiring.h"

#include "backend/ApiEndpointManager.h"
#include "backend/NotificationService.h"
#include "common/Async.h"
#include "common/ToastService.h"
#include "connect/AppStateStore.h"
#include "connect/ConnectivityServices.h"
#include "connect/CoreMemoryMonitor.h"
#include "connect/EntryRanking.h"
#include "connect/UpdateGate.h"
#include "connect/NetworkContext.h"
#include "desktop/CoreLogFiles.h"
#include "desktop/VpnService.h"
#include "entry/NotificationWiring.h"
#include "entry/TrayService.h"
#include "log/AppLog.h"
#include "routing/GeoPacks.h"
#include "routing/GeoRouting.h"
#include "routing/GeoStartRouting.h"
#include "servers/HandshakeBudget.h"
#include "servers/RouteHealthMemory.h"
#include "servers/RouteKeys.h"
#include "servers/ThrottledEntriesStore.h"

namespace vornak {

VpnActionState StoreVpnAppState::vpnActionState() const { return store_.state().vpnActionState; }
qint64 StoreVpnAppState::runningConfigId() const { return store_.state().runningConfigId; }
void StoreVpnAppState::setVpnActionState(VpnActionState state) { store_.setVpnActionState(state); }
void StoreVpnAppState::setVpnError(const QString& text) { store_.setVpnError(text); }
void StoreVpnAppState::setTargetConfigId(qint64 id) { store_.setTargetConfigId(id); }
void StoreVpnAppState::setRunningConfigId(qint64 id) { store_.setRunningConfigId(id); }
void StoreVpnAppState::setPermission(PlatformPermissionKind kind, PlatformPermissionState state) {
    store_.setPermission(kind, state);
}
Subscription StoreVpnAppState::subscribeVpnActionState(std::function<void(VpnActionState)> listener) {
    return store_.subscribe(
        [listener = std::move(listener)](const AppState& state) { listener(state.vpnActionState); });
}

namespace {

QCoro::Task<bool> waitForDeviceNetwork(qint64 timeoutMs) {
    auto up = NetworkContext::instance().deviceNetworkUp.waitFor([](bool usable) { return usable; }, timeoutMs);
    co_return (co_await up).has_value();
}

// A menu that cannot be built (no tray on this desktop) leaves the old one.
QCoro::Task<> rebuildTrayMenu() {
    try {
        auto build = TrayService::instance().buildMenu();
        co_await build;
    } catch (...) {
    }
}

}  // namespace

void installVpnService() {
    static bool installed = false;
    if (installed) return;
    installed = true;

    static StoreVpnAppState state(AppStateStore::instance());
    VpnService::instance().setAppState(state);

    VpnNeighbours n;
    n.pickBestEntry = [](const QList<CoreConfigRow>& rows, const QSet<QString>& throttledTags) -> qint64 {
        const NetworkContext& network = NetworkContext::instance();
        const auto best = pickBestEntry(rows, RouteHealthMemory::instance().forCurrentNetwork(), network.mode,
                                        throttledTags, network.kind);
        return best ? best->id : 0;
    };
    n.throttledTags = [] { return ThrottledEntriesStore::instance().activeTags(); };
    n.recordHandshake = [](const CoreConfigRow& row) {
        HandshakeBudget::instance().recordHandshakeIfKeyed(routeKeyOfRow(row));
    };
    n.routingInput = [](QStringList hosts) {
        return prepareGeoRoutingTimed(
            std::move(hosts), [](QStringList h) { return GeoPacks::instance().prepareForStart(std::move(h)); },
            systemTcpConnector(), appLog);
    };
    n.processRules = [] { return programsDirectForConfig(GeoRouting::instance(), appLog); };
    n.blockQuic = [] { return geoBlockQuicSetting(GeoRouting::instance(), appLog); };
    n.clearRunningKey = [] { GeoPacks::instance().clearRunningKey(); };
    n.showToast = [](const QString& text) { ToastService::instance().show(text); };
    n.showNotification = serviceNoticeSink(NotificationService::instance());
    n.rebuildTrayMenu = [] { detach(rebuildTrayMenu()); };
    n.startConnectivity = [] { ConnectivityServices::instance().start(); };
    n.resetConnectivity = [] { ConnectivityServices::instance().reset(); };
    n.startCoreLogTrimmer = [] { CoreLogTrimmer::instance().start(); };
    n.stopCoreLogTrimmer = [] { CoreLogTrimmer::instance().stop(); };
    n.coreMemory = [] { return CoreMemoryMonitor::instance().sample(); };
    n.deviceNetworkUp = [] { return NetworkContext::instance().deviceNetworkUp.value(); };
    n.waitForDeviceNetwork = waitForDeviceNetwork;
    n.networkKindName = [] { return networkKindKeyName(NetworkContext::instance().kind); };
    n.updateBlockActive = [] { return updateBlockActive(); };
    n.installVpnHooks = [](VpnHooks hooks) { ApiEndpointManager::instance().installVpnHooks(std::move(hooks)); };
    installVpnNeighbours(n);
}

}  // namespace vornak
