// A person's start of a stored entry up to "connected", on the stand-in helper core and the
// stand-in Windows tools (each tool call a process of its own, as on Windows), on the TUN road and
// on the proxy road, with the routing policy's plan of the built-in rule pack as the program makes
// it. The counters split each start into its preparation (run files, ports, host routes and DNS
// policy, "xray.json"), the core's start (which holds the fixed 1 s alive check of the helper core)
// and the rest (queue, entry row, preferences, start request, status handling); the preparation's
// own stretches follow in their order (prep_*). The figure that counts is beyond_alive_check_ms,
// the median start less the fixed second. The tunnel is stopped again between the iterations,
// outside the timing.
//
//   ./build/bin/bench_VpnStartBench
#include "QtBenchMain.h"
#include "bridge/BridgeAppApi.h"
#include "common/AppPaths.h"
#include "common/Text.h"
#include "core/bridge/LibXrayBridge.h"
#include "desktop/AppHostApi.h"
#include "desktop/CoreRuntimeBuilder.h"
#include "desktop/DesktopCoreController.h"
#include "desktop/LocalCorePorts.h"
#include "desktop/PhysicalAdapterChoice.h"
#include "desktop/SystemTools.h"
#include "desktop/VpnService.h"
#include "routing/GeoPacks.h"
#include "routing/GeoStartRouting.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

using namespace vornak;

namespace {

// The direct-DNS probe of the routing plan reaches its resolver at once (the benchmark has no
// network of its own).
class ReachableResolver final : public TcpConnector {
public:
    QCoro::Task<bool> open(QString, quint16, qint64) override { co_return true; }
};


// Adds up the time spent inside the wrapped preparation.
class TimedPreparation final : public CoreRuntimePreparation {
public:
    TimedPreparation(CoreRuntimePreparation& real, CoreRunMode mode) : real_(real), mode_(mode) {}
    qint64 spentNs = 0;
    QCoro::Task<PreparedCoreRun> buildRuntimeConfig(CoreConfigRow row) override {
        QElapsedTimer timer;
        timer.start();
        PreparedCoreRun run = co_await real_.buildRuntimeConfig(std::move(row));
        run.mode = mode_;
        spentNs += timer.nsecsElapsed();
        co_return run;
    }

private:
    CoreRuntimePreparation& real_;
    CoreRunMode mode_;
};

// Adds up the time spent starting the core.
class TimedHost final : public VpnHost {
public:
    explicit TimedHost(VpnHost& real) : real_(real) {}
    qint64 spentNs = 0;
    EventStream<VpnStatus>& statusStream() override { return real_.statusStream(); }
    QCoro::Task<VpnCommandResult> readVpnStatus() override { return real_.readVpnStatus(); }
    QCoro::Task<VpnCommandResult> startVpn() override {
        QElapsedTimer timer;
        timer.start();
        const VpnCommandResult result = co_await real_.startVpn();
        spentNs += timer.nsecsElapsed();
        co_return result;
    }
    QCoro::Task<VpnCommandResult> stopVpn() override { return real_.stopVpn(); }
    QCoro::Task<QString> runXray(QString text) override {
        QElapsedTimer timer;
        timer.start();
        const QString result = co_await real_.runXray(std::move(text));
        spentNs += timer.nsecsElapsed();
        co_return result;
    }
    QCoro::Task<QString> stopProxyCore() override { return real_.stopProxyCore(); }
    QCoro::Task<bool> isProxyCoreAlive() override { return real_.isProxyCoreAlive(); }
    QCoro::Task<bool> cleanupStaleDesktopCore() override { return real_.cleanupStaleDesktopCore(); }
    QCoro::Task<VpnPermissionInfo> queryPlatformPermission() override { return real_.queryPlatformPermission(); }
    QCoro::Task<VpnPermissionInfo> requestPlatformPermission() override { return real_.requestPlatformPermission(); }

private:
    VpnHost& real_;
};

const NetworkAdapter kEthernet{4, "Ethernet", true, false, 6, "Intel(R) Ethernet", "192.168.1.20", "192.168.1.1", 25};

struct Road {
    explicit Road(CoreRunMode mode)
        : prefs(store),
          db(dir.filePath(QStringLiteral("db.sqlite"))),
          adapters(NetworkAdapterSource{[] { return std::vector<NetworkAdapter>{kEthernet}; },
                                        [] { return std::optional<std::uint32_t>(4); }}),
          ports(prefs, LocalPortSteps::system()),
          packs(&prefs, [](const QString&) {}),
          builder(CoreRuntimeBuilder::Parts{&prefs, &db, &adapters, &ports, &SystemNetworkGuards::instance(), true,
                                            [this](const char* stretch, qint64 ns) { stretchNs[stretch] += ns; }},
                  routingNeighbours()),
          timedPreparation(builder, mode),
          tools(makeSystemCoreTools(systemPlatformOps(), DesktopCoreController::defaultCoreExecutable())),
          controller(DesktopCoreController::Environment{&systemPlatformOps(), tools.get(), &bridge,
                                                        DesktopCoreController::defaultCoreExecutable(),
                                                        [] { return std::optional<QString>(); }}),
          api(controller, libXrayBridge()),
          host(api, bridge),
          timedHost(host),
          service(VpnService::Environment{&timedHost, &SystemNetworkGuards::instance(), &timedPreparation, &state,
                                          &prefs, &db, &VpnCommandLog::instance()}) {
        AppPaths::setSupportDir(dir.path());
        const QString toolsFolder = dir.filePath(QStringLiteral("tools"));
        QProcess::execute(QCoreApplication::applicationDirPath() + QStringLiteral("/vornak-windows-tools"),
                          {QStringLiteral("install"), toolsFolder});
        setSystemToolFolder(toolsFolder);

        // A node on a public address, so the start routes it past the tunnel.
        const Json outbound{{"protocol", "vless"},
                            {"tag", "fi-1"},
                            {"settings", {{"address", "203.0.113.5"}, {"port", 443}, {"id", "u-1"}}},
                            {"streamSettings", {{"network", "raw"}}}};
        ServerEntry e;
        e.name = QStringLiteral("Finland");
        e.type = QStringLiteral("outbound");
        e.tags = QString();
        e.data = std::optional<QString>{
            QString::fromLatin1(encodeBase64(dumpJsonBytes(Json{{"outbounds", Json::array({outbound})}})))};
        e.delay = 100;
        e.subId = 0;
        auto inserting = [](AppDatabase& d, ServerEntry entry) -> QCoro::Task<qint64> {
            co_return (co_await d.coreConfigDao().insert(std::move(entry))).valueOr(0);
        };
        entryId = QCoro::waitFor(inserting(db, e));
        QCoro::waitFor(service.initialize());
    }
    ~Road() {
        service.shutdown();
        setSystemToolFolder(QString());
    }

    // The routing policy's part of the start, as the program wires it.
    VpnNeighbours routingNeighbours() {
        VpnNeighbours n;
        n.routingInput = [this](QStringList hosts) {
            return prepareGeoRoutingTimed(
                std::move(hosts), [this](QStringList h) { return packs.prepareForStart(std::move(h)); }, resolver,
                [](const QString&) {});
        };
        return n;
    }

    QTemporaryDir dir;
    KeyValueStore store{dir.filePath(QStringLiteral("prefs.json"))};
    Preferences prefs;
    AppDatabase db;
    OutboundAdapterBinding adapters;
    LocalCorePortChooser ports;
    ReachableResolver resolver;
    GeoPacks packs;
    std::map<std::string, qint64> stretchNs;
    CoreRuntimeBuilder builder;
    TimedPreparation timedPreparation;
    std::unique_ptr<CoreTools> tools;
    BridgeAppApiHandler bridge;
    DesktopCoreController controller;
    AppHostApi api;
    DesktopVpnHost host;
    TimedHost timedHost;
    LocalVpnAppState state;
    VpnService service;
    qint64 entryId = 0;
};

void startToConnected(benchmark::State& benchState, CoreRunMode mode) {
    Road road(mode);
    if (road.entryId == 0) {
        benchState.SkipWithError("no entry");
        return;
    }
    std::vector<double> totals;
    std::map<std::string, std::vector<double>> parts;
    std::map<std::string, std::vector<double>> stretches;
    for (auto _ : benchState) {
        road.timedPreparation.spentNs = 0;
        road.timedHost.spentNs = 0;
        road.stretchNs.clear();
        QElapsedTimer timer;
        timer.start();
        const VpnCommandResult result =
            QCoro::waitFor(road.service.startEntry(road.entryId, false, QStringLiteral("тумблер")));
        const qint64 total = timer.nsecsElapsed();
        if (result.state != NativeVpnCommandState::success) {
            benchState.SkipWithError("the start failed");
            return;
        }
        totals.push_back(double(total) / 1e6);
        parts["prepare_ms"].push_back(double(road.timedPreparation.spentNs) / 1e6);
        parts["core_start_ms"].push_back(double(road.timedHost.spentNs) / 1e6);
        parts["rest_ms"].push_back(double(total - road.timedPreparation.spentNs - road.timedHost.spentNs) / 1e6);
        for (const auto& [stretch, ns] : road.stretchNs) stretches[stretch].push_back(double(ns) / 1e6);
        benchState.PauseTiming();
        QCoro::waitFor(road.service.requestStop(QStringLiteral("тумблер")));
        benchState.ResumeTiming();
    }
    for (auto& [name, values] : parts) benchState.counters[name] = bench::median(values);
    for (auto& [stretch, values] : stretches) {
        std::string name = "prep_" + stretch + "_ms";
        std::replace(name.begin(), name.end(), ' ', '_');
        benchState.counters[name] = bench::median(values);
    }
    benchState.counters["beyond_alive_check_ms"] = bench::median(totals) - 1000.0;
}

void BM_PersonsStartTunRoad(benchmark::State& state) { startToConnected(state, CoreRunMode::tun); }
void BM_PersonsStartProxyRoad(benchmark::State& state) { startToConnected(state, CoreRunMode::proxy); }

BENCHMARK(BM_PersonsStartTunRoad)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_PersonsStartProxyRoad)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

VORNAK_QT_BENCHMARK_MAIN()
