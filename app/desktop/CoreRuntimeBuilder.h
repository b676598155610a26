#pragma once
// Prepares every start: the run folder, the TUN settings and the physical adapter, the entries to
// run (one, or the members of its country group) and their snapshot, the routing input, the
// configuration draft, the local ports, the host routes and the DNS policy, "xray.json", fresh core
// logs, and the core invocation text for the start request. What it changed on the network stays
// set; the caller restores it when the start fails.
#include "desktop/PreparedCoreRun.h"
#include "desktop/VpnNeighbours.h"
#include "desktop/VpnNetworkGuards.h"

#include <functional>

namespace vornak {

class AppDatabase;
class LocalCorePortChooser;
class OutboundAdapterBinding;
class Preferences;

class CoreRuntimeBuilder final : public CoreRuntimePreparation {
public:
    struct Parts {
        Preferences* prefs = nullptr;
        AppDatabase* db = nullptr;
        OutboundAdapterBinding* adapters = nullptr;
        LocalCorePortChooser* ports = nullptr;
        VpnNetworkGuards* guards = nullptr;
        // Off: everything is prepared as for a start, but the run folder is left as it is (no
        // "xray.json", "members.json" or emptied core logs), so a running core keeps its files.
        bool writeRunFiles = true;
        // Told how long each stretch of the preparation took, in its order (for the start
        // benchmark): "run folder", "entries", "routing", "draft", "ports", "configuration",
        // "host routes", "DNS policy", "configuration" again, "files" and "request".
        std::function<void(const char* stretch, qint64 ns)> timed;
    };

    // The process-wide builder on the process-wide preferences, database, adapters, ports and guards.
    static CoreRuntimeBuilder& instance();
    explicit CoreRuntimeBuilder(Parts parts, VpnNeighbours neighbours = {});

    void setNeighbours(VpnNeighbours neighbours) { neighbours_ = std::move(neighbours); }

    QCoro::Task<PreparedCoreRun> buildRuntimeConfig(CoreConfigRow row) override;

private:
    Parts parts_;
    VpnNeighbours neighbours_;
};

}  // namespace vornak
