#pragma once
// The whole VPN road on Linux: the service, the real preparation and guards over the emulated
// Windows side (registry values and route table), the helper core's controller with the stand-in
// core (copied into a program folder of the test's own, so no other test's core is touched),
// traffic through the ping inbound to a loopback server, and the emulated side given back exactly
// after every end of a run. The app clock is fake; the core and the traffic run in real time.
#include "desktop/DesktopTestSupport.h"

#include "core/bridge/LibXrayBridge.h"
#include "desktop/AppHostApi.h"
#include "desktop/CoreRuntimeBuilder.h"
#include "desktop/DnsPolicyGuard.h"
#include "desktop/LocalCorePorts.h"
#include "desktop/PhysicalAdapterChoice.h"
#include "desktop/StartRequest.h"
#include "desktop/SystemTools.h"
#include "desktop/VpnService.h"
#include "i18n/AppLocalizations.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/CorePortSteps.h"
#include "support/LoopbackNode.h"
#include "support/ProxyTraffic.h"
#include "support/ScopedSessionDir.h"
#include "support/ScriptedProcessRunner.h"
#include "support/StoredOutbound.h"
#include "support/WindowsChanges.h"
#include "windows-tools/WindowsSide.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <csignal>

namespace vornak::test {

const NetworkAdapter kEthernet{4, "Ethernet", true, false, 6, "Intel(R) Ethernet", "192.168.1.20", "192.168.1.1", 25};

// The desktop host with a hand on its statuses: a test can keep "connected" from reaching the
// service (a core that never comes up) or hold a stop (a core that does not go down).
class RoadHost final : public VpnHost {
public:
    RoadHost(AppHostApi& api, BridgeAppApiHandler& bridge) : real_(api, bridge) {
        forward_ = bridge.vpnStatusStream().subscribe([this](VpnStatus s) {
            if (!(dropConnected && s == VpnStatus::connected)) stream_.publish(s);
        });
    }
    bool dropConnected = false;
    bool holdStop = false;

    EventStream<VpnStatus>& statusStream() override { return stream_; }
    QCoro::Task<VpnCommandResult> readVpnStatus() override {
        if (holdStop) {
            stream_.publish(VpnStatus::disconnecting);
            co_return VpnCommandResult::success();
        }
        co_return co_await real_.readVpnStatus();
    }
    QCoro::Task<VpnCommandResult> startVpn() override { return real_.startVpn(); }
    QCoro::Task<VpnCommandResult> stopVpn() override {
        if (holdStop) {
            stream_.publish(VpnStatus::disconnecting);
            co_return VpnCommandResult::success();
        }
        co_return co_await real_.stopVpn();
    }
    QCoro::Task<QString> runXray(QString text) override { return real_.runXray(std::move(text)); }
    QCoro::Task<QString> stopProxyCore() override { return real_.stopProxyCore(); }
    QCoro::Task<bool> isProxyCoreAlive() override { return real_.isProxyCoreAlive(); }
    QCoro::Task<bool> cleanupStaleDesktopCore() override { return real_.cleanupStaleDesktopCore(); }
    QCoro::Task<VpnPermissionInfo> queryPlatformPermission() override { return real_.queryPlatformPermission(); }
    QCoro::Task<VpnPermissionInfo> requestPlatformPermission() override { return real_.requestPlatformPermission(); }

private:
    DesktopVpnHost real_;
    EventStream<VpnStatus> stream_;
    Subscription forward_;
};

inline bool processEnded(std::uint32_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] == 'Z';
}

class VpnRoadFixture : public ::testing::Test {
protected:
    // `startNow` false: the caller completes the neighbours (or brings its own app state) and then
    // calls startService.
    explicit VpnRoadFixture(bool startNow = true) {
        resetAppLogFileForTests();
        setSystemToolFolder(QStringLiteral("C:\\Windows\\System32"));
        runner.setAsyncFallback([this](ProcessRequest request) { return windows.run(std::move(request)); });
        windows.state.parallel = 0;  // as a fresh Windows has it
        before = changes();

        corePath = test::copyStandInCore(programDir.path());
        tools = makeSystemCoreTools(systemPlatformOps(), corePath);
        controller = std::make_unique<DesktopCoreController>(DesktopCoreController::Environment{
            &systemPlatformOps(), tools.get(), &bridge, corePath, [this]() -> std::optional<QString> {
                ++guardStarts;
                return std::nullopt;
            }});
        api = std::make_unique<AppHostApi>(*controller, libXrayBridge());
        host = std::make_unique<RoadHost>(*api, bridge);

        db = std::make_unique<AppDatabase>(dir.file(QStringLiteral("db.sqlite")));
        chooser = std::make_unique<LocalCorePortChooser>(prefs, test::corePortStepsOutsideEphemeralRange());
        neighbours.showToast = [this](const QString& text) { toasts << text; };
        neighbours.deviceNetworkUp = [this] { return deviceNetwork.value(); };
        neighbours.waitForDeviceNetwork = [this](qint64 ms) -> QCoro::Task<bool> {
            auto up = deviceNetwork.waitFor([](bool v) { return v; }, ms);
            co_return (co_await up).has_value();
        };
        if (startNow) startService();
    }
    void startService(VpnAppState* appState = nullptr) {
        if (appState) vpnState = appState;
        builder = std::make_unique<CoreRuntimeBuilder>(
            CoreRuntimeBuilder::Parts{&prefs, db.get(), &adapters, chooser.get(), &SystemNetworkGuards::instance()},
            neighbours);
        service = std::make_unique<VpnService>(
            VpnService::Environment{host.get(), &SystemNetworkGuards::instance(), builder.get(), vpnState, &prefs,
                                    db.get(), &commandLog},
            neighbours);
        stateSub = vpnState->subscribeVpnActionState([this](VpnActionState s) {
            if (s != lastState) states << memberName(s);
            lastState = s;
        });
        run(service->initialize());
    }
    ~VpnRoadFixture() override {
        stopService();
        controller.reset();
        qunsetenv("VORNAK_STANDIN_CORE");
        setSystemToolFolder(QString());
        resetAppLogFileForTests();
    }

    // Ends the core and the service; a fixture whose neighbours or app state live in a derived
    // class calls it from its own destructor, while they still exist.
    void stopService() {
        if (!service) return;
        if (controller->pid()) run(controller->stopTunCore());
        service->shutdown();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        stateSub = {};
        service.reset();
    }

    test::WindowsChanges changes() const { return test::changesOf(windows.state); }
    bool guardRecordsLeft() const {
        return QFile::exists(dir.file(QStringLiteral("run/host-routes.json"))) ||
               QFile::exists(dir.file(QStringLiteral("run/dns-guard.json")));
    }
    // The state of a run: the DNS policy set and the tunnel DNS address routed past the tunnel.
    bool networkChanged() const {
        return windows.state.smart == 1 && windows.state.parallel == 1 && !windows.state.routes.empty();
    }

    // Lets clock time pass until `done` holds; the core and the sockets get real time in between.
    bool passUntil(const std::function<bool()>& done, qint64 maxMs = 120'000) {
        return test::passClockUntil(clock, done, maxMs);
    }
    void pass(qint64 ms) {
        passUntil([] { return false; }, ms);
    }
    template <typename T>
    T run(QCoro::Task<T> task) {
        EXPECT_TRUE(passUntil([&] { return task.isReady(); }, 3'600'000));
        return test::resultOf(task);
    }
    void run(QCoro::Task<> task) {
        EXPECT_TRUE(passUntil([&] { return task.isReady(); }, 3'600'000));
    }

    qint64 addEntry(const QString& name, quint16 nodePort) {
        const auto id = test::awaitValue(
            db->coreConfigDao().insert(test::outboundEntry(name, test::vlessOutbound("node", "127.0.0.1", nodePort))));
        EXPECT_TRUE(id);
        return id ? *id : 0;
    }

    VpnCommandResult startByPerson(qint64 id) { return run(service->startEntry(id, false, QStringLiteral("тумблер"))); }
    bool connected() const { return vpnState->vpnActionState() == VpnActionState::connected; }
    std::uint32_t corePid() const { return controller->pid().value_or(0); }

    // A request through the running core's ping inbound to the loopback server.
    test::ProxiedAnswer throughTunnel() {
        const auto request = readStartRequest();
        if (!request || !request->pingPort || !request->pingAuth) return {};
        const quint16 port = request->pingPort->toUShort();
        if (!test::waitForListener(port)) return {};
        return test::requestThroughProxy(port, target.hostPort(),
                                         test::BasicAuth{*request->pingAuth->user, *request->pingAuth->pass});
    }
    // Ends the core the hard way and lets the liveness tick see it.
    void killCore() {
        const std::uint32_t pid = corePid();
        ASSERT_NE(pid, 0u);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ASSERT_TRUE(test::spinUntil([pid] { return processEnded(pid); }));
        pass(1'100);
    }
    bool logged(const QString& text) const { return test::appLogTexts().contains(text); }

    test::TempAppDir dir;
    test::ScopedSessionDir session;
    FakeClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    FakeClock::Scope clockScope{clock};
    standin::WindowsSideEmulator windows;
    test::ScriptedProcessRunner runner;
    test::ScriptedProcessRunner::Scope runnerScope{runner};
    test::WindowsChanges before;

    QTemporaryDir programDir;
    QString corePath;
    std::unique_ptr<CoreTools> tools;
    BridgeAppApiHandler bridge;
    int guardStarts = 0;
    std::unique_ptr<DesktopCoreController> controller;
    std::unique_ptr<AppHostApi> api;
    std::unique_ptr<RoadHost> host;

    KeyValueStore store{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{store};
    std::unique_ptr<AppDatabase> db;
    OutboundAdapterBinding adapters{NetworkAdapterSource{[] { return std::vector<NetworkAdapter>{kEthernet}; },
                                                         [] { return std::optional<std::uint32_t>(4); }}};
    std::unique_ptr<LocalCorePortChooser> chooser;
    VpnNeighbours neighbours;
    ObservableValue<bool> deviceNetwork{true};
    QStringList toasts;
    std::unique_ptr<CoreRuntimeBuilder> builder;
    LocalVpnAppState state;
    VpnAppState* vpnState = &state;
    VpnCommandLog commandLog;
    std::unique_ptr<VpnService> service;
    QStringList states;
    VpnActionState lastState = VpnActionState::idle;
    Subscription stateSub;

    test::LoopbackNode node;
    test::LoopbackHttpServer target;
};

}  // namespace vornak::test
