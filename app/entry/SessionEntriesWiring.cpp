#include "entry/SessionEntriesWiring.h"

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"
#include "connect/AccountDataCleaner.h"
#include "connect/AppStateStore.h"
#include "connect/BackendProbeReporter.h"
#include "desktop/VpnService.h"
#include "log/AppLog.h"
#include "servers/ProfilesService.h"
#include "servers/SessionEntries.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"

namespace vornak {

void installSessionEntries() {
    static bool installed = false;
    if (installed) return;
    installed = true;

    SessionSync& sync = SessionSync::instance();
    SessionSyncHooks hooks = sync.hooks();
    hooks.clearAppData = [] { return AccountDataCleaner::instance().clearAppData(); };
    hooks.vpnUpOrStarting = [] { return VpnService::instance().isUpOrStarting(); };
    hooks.stopVpn = [](QString reason) -> QCoro::Task<> {
        auto stopping = VpnService::instance().requestStop(std::move(reason));
        (void)co_await stopping;
    };
    hooks.runningConfigId = [] { return AppStateStore::instance().state().runningConfigId; };
    hooks.targetConfigId = [] { return AppStateStore::instance().state().targetConfigId; };
    hooks.runUnderVpnGuard = [](qint64 runningId, QString runningTag, bool mobileLimitExceeded) -> QCoro::Task<> {
        VpnService& vpn = VpnService::instance();
        auto guarded =
            vpn.runGuarded([&vpn, runningId, runningTag, mobileLimitExceeded]() -> QCoro::Task<VpnCommandResult> {
                auto replacing = vpn.replaceUnavailableEntry(runningId, runningTag, mobileLimitExceeded);
                co_await replacing;
                co_return VpnCommandResult{};
            });
        (void)co_await guarded;
    };
    sync.setHooks(std::move(hooks));

    SessionEntriesParts parts;
    parts.log = [](const QString& line) { appLog(line); };
    parts.reporter = &BackendProbeReporter::instance();
    static SessionEntries entries(sync, ApiClient::instance(), AppDatabase::instance(), Preferences::instance(),
                                  std::move(parts));
    entries.install();

    ProfilesNeighbours neighbours;
    neighbours.targetConfigId = [] { return AppStateStore::instance().state().targetConfigId; };
    neighbours.setRefreshing = [](bool on) { AppStateStore::instance().setRefreshing(on); };
    neighbours.log = [](const QString& line) { appLog(line); };
    ProfilesService::setNeighbours(std::move(neighbours));
}

}  // namespace vornak
