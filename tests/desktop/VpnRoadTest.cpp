// The whole VPN road on Linux: the service, the real preparation and guards over the emulated
// Windows side (registry values and route table), the helper core's controller with the stand-in
// core (copied into a program folder of the test's own, so no other test's core is touched),
// traffic through the ping inbound to a loopback server, and the emulated side given back exactly
// after every end of a run. The app clock is fake; the core and the traffic run in real time.
#include "DesktopTestSupport.h"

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

using namespace vornak;

namespace {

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

bool processEnded(std::uint32_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] == 'Z';
}

class VpnRoadTest : public ::testing::Test {
protected:
    VpnRoadTest() {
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
        builder = std::make_unique<CoreRuntimeBuilder>(
            CoreRuntimeBuilder::Parts{&prefs, db.get(), &adapters, chooser.get(), &SystemNetworkGuards::instance()},
            neighbours);
        service =
            std::make_unique<VpnService>(VpnService::Environment{host.get(), &SystemNetworkGuards::instance(),
                                                                 builder.get(), &state, &prefs, db.get(), &commandLog},
                                         neighbours);
        stateSub = state.subscribeVpnActionState([this](VpnActionState s) {
            if (s != lastState) states << memberName(s);
            lastState = s;
        });
        run(service->initialize());
    }
    ~VpnRoadTest() override {
        if (controller->pid()) run(controller->stopTunCore());
        service->shutdown();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        service.reset();
        controller.reset();
        qunsetenv("VORNAK_STANDIN_CORE");
        setSystemToolFolder(QString());
        resetAppLogFileForTests();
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
    bool connected() const { return state.vpnActionState() == VpnActionState::connected; }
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
    VpnCommandLog commandLog;
    std::unique_ptr<VpnService> service;
    QStringList states;
    VpnActionState lastState = VpnActionState::idle;
    Subscription stateSub;

    test::LoopbackNode node;
    test::LoopbackHttpServer target;
};

}  // namespace

TEST_F(VpnRoadTest, AnEntryConnectsCarriesTrafficAndAStopGivesTheNetworkBack) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    EXPECT_EQ(states, (QStringList{"preparing", "connecting", "connected"}));
    EXPECT_TRUE(networkChanged());
    EXPECT_EQ(windows.state.routes.front().gateway, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(guardStarts, 1);

    const auto answer = throughTunnel();
    EXPECT_EQ(answer.proxyStatus, 200);
    EXPECT_TRUE(answer.targetAnswer.startsWith("HTTP/1.1 204"));
    EXPECT_EQ(node.connections(), 1);

    const std::uint32_t pid = corePid();
    ASSERT_EQ(run(service->requestStop(QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_TRUE(logged(QStringLiteral("VPN: стоп — тумблер (команда %1)").arg(service->operationId())));
    EXPECT_TRUE(test::spinUntil([pid] { return processEnded(pid); }));
    EXPECT_EQ(changes(), before);
    EXPECT_FALSE(guardRecordsLeft());
    EXPECT_EQ(state.vpnActionState(), VpnActionState::idle);
}

TEST_F(VpnRoadTest, ASwitchStopsTheOldCoreAndConnectsTheOtherEntry) {
    test::LoopbackNode other;
    const qint64 a = addEntry(QStringLiteral("Alpha"), node.port());
    const qint64 b = addEntry(QStringLiteral("Beta"), other.port());
    ASSERT_EQ(startByPerson(a), VpnCommandResult::success());
    const std::uint32_t first = corePid();
    states.clear();

    ASSERT_EQ(startByPerson(b), VpnCommandResult::success());
    EXPECT_EQ(states, (QStringList{"preparing", "disconnecting", "idle", "preparing", "connecting", "connected"}));
    EXPECT_TRUE(processEnded(first));
    EXPECT_EQ(state.runningConfigId(), b);
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
    EXPECT_EQ(other.connections(), 1);
    EXPECT_EQ(node.connections(), 0);
    EXPECT_TRUE(networkChanged());
}

TEST_F(VpnRoadTest, AKilledCoreIsRaisedAgainUntilTheFourthStopInTenMinutes) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());

    // The first loss waits for the device network, then 3 s more.
    deviceNetwork.set(false);
    killCore();
    EXPECT_TRUE(passUntil([this] { return changes() == before; }, 10'000)) << "a lost tunnel gives the network back";
    EXPECT_TRUE(logged(
        QStringLiteral("VPN: туннель пропал без команды — причина не записана (процесс ядра убит системой или упал)")));
    pass(5'000);
    EXPECT_FALSE(connected());
    deviceNetwork.set(true);
    const qint64 back = clock.monotonicMs();
    ASSERT_TRUE(passUntil([this] { return connected(); }));
    EXPECT_GE(clock.monotonicMs() - back, 3'000);
    EXPECT_TRUE(service->startedByAutoRaise());
    EXPECT_TRUE(networkChanged());

    for (int raise = 2; raise <= 3; ++raise) {
        SCOPED_TRACE(raise);
        killCore();
        ASSERT_TRUE(passUntil([this] { return connected(); }));
    }
    killCore();
    EXPECT_TRUE(logged(QStringLiteral("VPN: системный стоп повторяется — авто-подъём остановлен, ждём «Подключить»")));
    pass(10'000);
    EXPECT_FALSE(connected());
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(run(service->startEntry(id, true, QStringLiteral("сторож"))).state, NativeVpnCommandState::failed);

    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    EXPECT_FALSE(service->automationBlockedSince());
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
}

TEST_F(VpnRoadTest, AUserInitiatedStopRecordBlocksWithoutARaise) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    qputenv("VORNAK_STANDIN_CORE", "exit-after:1,last-stop:UserInitiated");
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    qunsetenv("VORNAK_STANDIN_CORE");
    const std::uint32_t pid = corePid();
    ASSERT_TRUE(test::spinUntil([pid] { return processEnded(pid); }, 10'000));
    pass(1'100);

    EXPECT_TRUE(logged(QStringLiteral("VPN: туннель остановлен нативом — UserInitiated")));
    EXPECT_TRUE(logged(QStringLiteral("VPN: выключен человеком (UserInitiated) — ждём «Подключить»")));
    pass(10'000);
    EXPECT_FALSE(connected());
    EXPECT_EQ(changes(), before);
}

TEST_F(VpnRoadTest, NoConnectedWithinFifteenSecondsAbortsTheStart) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    host->dropConnected = true;
    const qint64 started = clock.monotonicMs();
    const QString text = appLocalizationsNoContext().vpnStartTimedOut();
    EXPECT_EQ(startByPerson(id), VpnCommandResult::failed(text));
    EXPECT_GE(clock.monotonicMs() - started, 15'000);
    EXPECT_EQ(state.vpnActionState(), VpnActionState::failed);
    EXPECT_FALSE(controller->pid()) << "the launched core was stopped again";
    EXPECT_EQ(changes(), before);
    EXPECT_FALSE(guardRecordsLeft());
}

TEST_F(VpnRoadTest, AFailedStartWithRetryRunsOnceMoreAfterThreeSeconds) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    // "xray.json" cannot be written while a folder has its name: the first attempt fails after its
    // guards were set.
    QDir().mkpath(dir.file(QStringLiteral("run/xray.json/kept")));
    auto starting = service->startEntry(id, true, QStringLiteral("сторож"), true);
    ASSERT_TRUE(
        passUntil([this] { return logged(QStringLiteral("VPN: старт (сторож) не удался — повтор через 3 с")); }));
    EXPECT_EQ(changes(), before) << "a failed preparation leaves nothing behind";
    EXPECT_FALSE(guardRecordsLeft());
    QDir(dir.file(QStringLiteral("run/xray.json"))).removeRecursively();

    EXPECT_EQ(run(std::move(starting)), VpnCommandResult::success());
    EXPECT_TRUE(
        logged(QStringLiteral("VPN: старт — сторож, повтор: «Alpha» (команда %1)").arg(service->operationId())));
    EXPECT_TRUE(connected());
}

TEST_F(VpnRoadTest, AnUnconfirmedStopKeepsTheGuardsUntilTheTunnelStops) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    host->holdStop = true;
    EXPECT_EQ(run(service->requestStop(QStringLiteral("тумблер"))).state, NativeVpnCommandState::failed);
    EXPECT_TRUE(connected());
    EXPECT_TRUE(networkChanged()) << "the core may still run: its routes and DNS policy stay";
    EXPECT_EQ(throughTunnel().proxyStatus, 200);

    host->holdStop = false;
    killCore();
    // The restore runs the emulated Windows tools in real time; on a busy machine that outlasts the
    // second of app time killCore() lets pass.
    EXPECT_TRUE(passUntil([this] { return changes() == before; }, 10'000));
    EXPECT_FALSE(guardRecordsLeft());
}
