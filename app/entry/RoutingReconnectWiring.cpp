#include "entry/RoutingReconnectWiring.h"

#include "backend/ApiEndpointManager.h"
#include "common/AppLifecycle.h"
#include "common/ToastService.h"
#include "connect/AppStateStore.h"
#include "desktop/VpnService.h"
#include "log/AppLog.h"
#include "routing/GeoPacks.h"
#include "routing/GeoReconnect.h"
#include "routing/GeoRouting.h"

namespace vornak {

QCoro::Task<> startGeoReconnect() {
    GeoReconnectHooks hooks;
    hooks.runningKey = [] { return GeoPacks::instance().runningKey(); };
    hooks.currentKey = []() -> QCoro::Task<QString> {
        auto key = GeoPacks::instance().currentConfigKey();
        co_return co_await key;
    };
    hooks.endpointSearchRunning = [] { return ApiEndpointManager::instance().searchRunning(); };
    hooks.packsBuilding = [] { return GeoPacks::instance().download().has_value(); };
    hooks.lastConfigId = [] { return VpnService::instance().lastConfigId(); };
    hooks.restart = [](QString reason) -> QCoro::Task<bool> {
        auto restarting = VpnService::instance().restart(std::move(reason));
        const VpnCommandResult result = co_await restarting;
        co_return result.state == NativeVpnCommandState::success;
    };
    hooks.startEntry = [](qint64 id, QString reason) -> QCoro::Task<bool> {
        auto starting = VpnService::instance().startEntry(id, true, std::move(reason), true);
        const VpnCommandResult result = co_await starting;
        co_return result.state == NativeVpnCommandState::success;
    };
    hooks.toast = [](const QString& text) { ToastService::instance().show(text); };
    hooks.log = [](const QString& line) { appLog(line); };

    GeoReconnect::Sources sources;
    sources.loadRunningKey = []() -> QCoro::Task<> {
        auto loading = GeoPacks::instance().ensureLoaded();
        co_await loading;
        GeoPacks::instance().loadRunningConfigKey();
    };
    sources.routing = &GeoRouting::instance();
    sources.listenPacks = [](std::function<void()> fn) {
        return GeoPacks::instance().packsChanged().subscribe([fn = std::move(fn)](int) { fn(); });
    };
    sources.listenForeground = [](std::function<void()> fn) {
        return AppLifecycle::instance().subscribe([fn = std::move(fn)](const AppLifecycleChange& change) {
            if (change.shown()) fn();
        });
    };
    auto starting = GeoReconnect::instance().start(AppStateStore::instance(), std::move(hooks), std::move(sources));
    co_await starting;
}

}  // namespace vornak
