#pragma once
// The VPN service on the real road for scenario tests: the stand-in helper core (copied into a
// program folder of the test's own) over the emulated Windows side, joined to an app state store.
// The test runs the service's initialisation once its own set-up is in place.
// The app clock is fake and held while emulated tools or database statements are at work; the core
// and the sockets run in real time.
#include "desktop/DesktopTestSupport.h"

#include "connect/AppStateStore.h"
#include "core/bridge/LibXrayBridge.h"
#include "desktop/AppHostApi.h"
#include "desktop/CoreRuntimeBuilder.h"
#include "desktop/LocalCorePorts.h"
#include "desktop/PhysicalAdapterChoice.h"
#include "desktop/SystemTools.h"
#include "desktop/VpnService.h"
#include "entry/VpnServiceWiring.h"
#include "log/AppLog.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"
#include "support/CorePortSteps.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TestSupport.h"
#include "windows-tools/WindowsSide.h"

#include <QTemporaryDir>

namespace vornak::test {

inline const NetworkAdapter kRoadEthernet{4,      "Ethernet", true, false, 6, "Intel(R) Ethernet", "192.168.1.20",
                                          "192.168.1.1", 25};

class StandInVpnRoad {
public:
    StandInVpnRoad(Preferences& prefs, AppDatabase& db) : db_(db) {
        setSystemToolFolder(QStringLiteral("C:\\Windows\\System32"));
        runner.setAsyncFallback([this](ProcessRequest request) { return runOnWindowsSide(std::move(request)); });
        corePath = copyStandInCore(programDir.path());
        tools = makeSystemCoreTools(systemPlatformOps(), corePath);
        controller = std::make_unique<DesktopCoreController>(DesktopCoreController::Environment{
            &systemPlatformOps(), tools.get(), &bridge, corePath, []() -> std::optional<QString> { return {}; }});
        hostApi = std::make_unique<AppHostApi>(*controller, libXrayBridge());
        host = std::make_unique<DesktopVpnHost>(*hostApi, bridge);
        chooser = std::make_unique<LocalCorePortChooser>(prefs, corePortStepsOutsideEphemeralRange());
        builder = std::make_unique<CoreRuntimeBuilder>(
            CoreRuntimeBuilder::Parts{&prefs, &db, &adapters, chooser.get(), &SystemNetworkGuards::instance()},
            VpnNeighbours{});
        store = std::make_unique<AppStateStore>(&prefs, [](const QString& line) { appLog(line); });
        vpnState = std::make_unique<StoreVpnAppState>(*store);
        service = std::make_unique<VpnService>(VpnService::Environment{
            host.get(), &SystemNetworkGuards::instance(), builder.get(), vpnState.get(), &prefs, &db, &commandLog});
    }
    ~StandInVpnRoad() {
        if (controller->pid()) run(controller->stopTunCore());
        service->shutdown();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        service.reset();
        controller.reset();
        setSystemToolFolder(QString());
    }

    bool passUntil(const std::function<bool()>& done, qint64 maxMs = 120'000) {
        return passClockUntil(clock, done, maxMs, [this] { return windowsSideRuns > 0 || db_.statementsInFlight() > 0; });
    }
    template <typename T>
    T run(QCoro::Task<T> task) {
        EXPECT_TRUE(passUntil([&] { return task.isReady(); }, 3'600'000));
        return resultOf(task);
    }
    void run(QCoro::Task<> task) { EXPECT_TRUE(passUntil([&] { return task.isReady(); }, 3'600'000)); }

    bool connected() const { return store->state().vpnActionState == VpnActionState::connected; }

    // Real "now": endpoint choices and tokens stored by the fixtures are fresh at that time.
    FakeClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    FakeClock::Scope clockScope{clock};
    standin::WindowsSideEmulator windows;
    ScriptedProcessRunner runner;
    ScriptedProcessRunner::Scope runnerScope{runner};
    QTemporaryDir programDir;
    QString corePath;
    std::unique_ptr<CoreTools> tools;
    BridgeAppApiHandler bridge;
    std::unique_ptr<DesktopCoreController> controller;
    std::unique_ptr<AppHostApi> hostApi;
    std::unique_ptr<DesktopVpnHost> host;
    OutboundAdapterBinding adapters{NetworkAdapterSource{[] { return std::vector<NetworkAdapter>{kRoadEthernet}; },
                                                         [] { return std::optional<std::uint32_t>(4); }}};
    std::unique_ptr<LocalCorePortChooser> chooser;
    std::unique_ptr<CoreRuntimeBuilder> builder;
    std::unique_ptr<AppStateStore> store;
    std::unique_ptr<StoreVpnAppState> vpnState;
    VpnCommandLog commandLog;
    std::unique_ptr<VpnService> service;

private:
    QCoro::Task<ProcessResult> runOnWindowsSide(ProcessRequest request) {
        ++windowsSideRuns;
        auto running = windows.run(std::move(request));
        ProcessResult result = co_await running;
        --windowsSideRuns;
        co_return result;
    }

    AppDatabase& db_;
    int windowsSideRuns = 0;
};

}  // namespace vornak::test
