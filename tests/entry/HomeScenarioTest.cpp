// The home controller on the real road: the VPN service joined to the app state store, the stand-in
// helper core over the emulated Windows side, the session holder against the fake backend, and
// traffic through the running core to a loopback server. The app clock is fake; the core, the
// backend and the traffic run in real time. In the bad-day cases everything that waits (probe
// limits, the generator's pace, the backend's streams) waits on the app clock, so a node that never
// answers costs no real seconds.
#include "backend/AccountFixture.h"
#include "backend/AppBuildConfig.h"
#include "connect/HomeTestKit.h"
#include "desktop/DesktopTestSupport.h"
#include "entry/StandInVpnRoad.h"

#include "common/RandomSource.h"
#include "connect/BackendProbeReporter.h"
#include "connect/CoreMonitor.h"
#include "connect/HomeServicePorts.h"
#include "connect/NetworkContext.h"
#include "connect/NetworkModeDetector.h"
#include "core/bridge/LibXrayBridge.h"
#include "core/bridge/LibXrayCalls.h"
#include "desktop/AppHostApi.h"
#include "desktop/CoreRuntimeBuilder.h"
#include "desktop/DnsPolicyGuard.h"
#include "desktop/LocalCorePorts.h"
#include "desktop/PhysicalAdapterChoice.h"
#include "desktop/RunFolder.h"
#include "desktop/StartRequest.h"
#include "desktop/SystemTools.h"
#include "desktop/VpnService.h"
#include "entry/HomeChoiceWiring.h"
#include "entry/TunnelHealthWiring.h"
#include "entry/VpnServiceWiring.h"
#include "health/choice/HeldMove.h"
#include "health/choice/MeteredMode.h"
#include "health/choice/ProbeConnector.h"
#include "health/choice/ProtocolBans.h"
#include "health/repair/HomeRepair.h"
#include "health/repair/TunnelHealth.h"
#include "health/repair/UnlockClock.h"
#include "health/watch/ConnectivityChecker.h"
#include "health/watch/ProbeHttpClient.h"
#include "health/watch/ProbeReports.h"
#include "health/watch/TunnelWatchdog.h"
#include "i18n/UiStrings.h"
#include "servers/ConnectionStateHooks.h"
#include "servers/EntryLabels.h"
#include "servers/HandshakeBudget.h"
#include "servers/LockedServers.h"
#include "servers/PingService.h"
#include "servers/RouteHealthMemory.h"
#include "servers/SniPools.h"
#include "servers/ThrottledEntriesStore.h"
#include "servers/TrafficQuota.h"
#include "support/CorePortSteps.h"
#include "support/LoopbackNode.h"
#include "support/ProxyTraffic.h"
#include "support/ScriptedProcessRunner.h"
#include "support/StoredOutbound.h"
#include "support/TrafficGenerator.h"
#include "windows-tools/WindowsSide.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ostream>

#include <gtest/gtest.h>

using namespace vornak;
using fake::FakeAccount;

namespace {

const QString kCancelLine = QStringLiteral("VPN: тумблер — подбор входа перед стартом отменён");

// The stored entries with a hand on the controller's row reads, to hold a re-find half way.
class GatedEntries : public HomeEntryStore {
public:
    explicit GatedEntries(HomeEntryStore& inner) : inner_(inner) {}
    test::Gate gate;
    int waiting = 0;

    QCoro::Task<Expected<std::optional<CoreConfigRow>>> row(qint64 id) override {
        ++waiting;
        auto passing = gate.pass();
        co_await passing;
        --waiting;
        auto reading = inner_.row(id);
        co_return co_await reading;
    }
    QCoro::Task<Expected<QList<CoreConfigRow>>> sessionRows() override { return inner_.sessionRows(); }

private:
    HomeEntryStore& inner_;
};

// The tunnel's health as the composition root joins it: the core's counters read into the app state
// and the watchdog judging them, its switches reaching the home controller, its checks and load
// probes going through the running core to the build's check and load addresses. Only the backend
// reports are scripted.
struct HealthRig {
    HealthRig(AppStateStore& store, AppDatabase& db, Preferences& prefs, VpnService& service)
        : throttled{&prefs},
          routeHealth{&prefs},
          locked{&prefs, [](const QString& line) { appLog(line); }},
          detector{{.store = &store,
                    .context = &context,
                    .prefs = &prefs,
                    .database = &db,
                    .budget = &budget,
                    .throttled = &throttled,
                    .signedIn = [] { return false; },
                    .log = [](const QString&) {}}},
          checker{{.policyTemplate = [] { return std::optional<QString>{}; }, .store = &store, .database = &db}},
          reports{{.database = &db, .reporter = &reporter}},
          ping{PingService::Parts{
              &prefs, &db, &budget, &throttled, &routeHealth, &locked, {}, [](const QString& line) { appLog(line); }}},
          monitor{{.store = &store}},
          watchdog{{
              .store = &store,
              .database = &db,
              .prefs = &prefs,
              .checkConnectivity = [this] { return checker.checkTunnelConnectivity(); },
              .loadProbe = [this](qint64 bytes) { return checker.runLoadProbe(bytes); },
              .reports = &reports,
              .ping = &ping,
              .throttled = &throttled,
              .routeHealth = &routeHealth,
              .locked = &locked,
              .detector = &detector,
              .context = &context,
              .quotaExhausted = [] { return false; },
              .toast = [this](const QString& t) { toasts << t; },
              .vpn =
                  {
                      .restart =
                          [&service](QString reason, std::function<void(int)> onCommand) {
                              return service.restart(std::move(reason), std::move(onCommand));
                          },
                      .startEntry =
                          [&service](qint64 id, bool automation, QString reason, bool retry) {
                              return service.startEntry(id, automation, std::move(reason), retry);
                          },
                      .runGuarded =
                          [&service](std::function<WatchdogVpn::Result()> op) {
                              return service.runGuarded(std::move(op));
                          },
                      .currentCommand = [&service] { return service.operationId(); },
                      .isUpOrStarting = [&service] { return service.isUpOrStarting(); },
                  },
          }} {
        // The core's counters follow every run: a recreated or switched tunnel gets new ports.
        runWatch = store.subscribe([this](const AppState& s) {
            const bool up = s.vpnActionState == VpnActionState::connected;
            if (up == monitorOn) return;
            monitorOn = up;
            if (!up) {
                monitor.stop();
                return;
            }
            const auto request = readStartRequest();
            monitor.start(request ? request->metricsPort : std::nullopt);
        });
        // The probes take the core's HTTP inbound, as on every start without a Windows TUN.
        installProbeRoute([&service]() -> std::optional<QNetworkProxy> {
            const auto request = readStartRequest();
            return request ? probeProxyFor(*request, service.runMode(), false) : std::nullopt;
        });
        watchdog.start();
    }
    ~HealthRig() { installProbeRoute({}); }

    void joinTo(HomeHooks& hooks) {
        hooks.watchdogSwitches = [this](HomeHooks::SwitchListener listener) {
            return watchdog.events().subscribe(
                [listener](const WatchdogSwitchEvent& e) { listener(e.entryId, e.name); });
        };
    }

    NetworkContext context;
    HandshakeBudget budget;
    ThrottledEntriesStore throttled;
    RouteHealthMemory routeHealth;
    LockedServers locked;
    NetworkModeDetector detector;
    ConnectivityChecker checker;
    QList<Json> posted;
    BackendProbeReporter reporter{{.context = &context,
                                   .interfaceNames = [] { return QStringList{QStringLiteral("eth0")}; },
                                   .post = [this](Json body) -> QCoro::Task<> {
                                       posted << body;
                                       co_return;
                                   },
                                   .signedIn = [] { return true; }}};
    ProbeReports reports;
    PingService ping;
    CoreMonitor monitor;
    bool monitorOn = false;
    QStringList toasts;
    TunnelWatchdog watchdog;
    Subscription runWatch;
};

class HomeScenarioTest : public test::AccountFixture {
protected:
    ConnectionStateHooks* earlierConnectionHooks;

    HomeScenarioTest() : earlierConnectionHooks(&connectionStateHooks()) {
        // An earlier test in this process may have wired the app's own link (app state, network
        // context) into the latency code; these scenarios run on their own stores.
        installConnectionStateHooks(nullptr);
        resetAppLogFileForTests();
        run(service->initialize());
        vpn = std::make_unique<VpnServiceControl>(*service);

        // The entries part stops a tunnel whose access was withdrawn through these, as the composition
        // root wires them.
        SessionSyncHooks hooks;
        hooks.vpnUpOrStarting = [this] { return service->isUpOrStarting(); };
        hooks.stopVpn = [this](QString reason) -> QCoro::Task<> {
            auto stopping = service->requestStop(reason);
            (void)co_await stopping;
        };
        hooks.runningConfigId = [this] { return store.state().runningConfigId; };
        hooks.targetConfigId = [this] { return store.state().targetConfigId; };
        sync->setHooks(std::move(hooks));
        home.hooks.autoChoice = [this](HomeController&) -> QCoro::Task<bool> {
            auto passing = autoChoiceGate.pass();
            co_await passing;
            co_return false;
        };
    }
    ~HomeScenarioTest() override {
        if (controllerOfHome) controllerOfHome->dispose();
        traffic.reset();
        health.reset();
        autoChoiceGate.open();
        // A session load still under way ends before the store it writes to goes away.
        run(sync->sync(false));
        controllerOfHome.reset();
        resetAppLogFileForTests();
        installConnectionStateHooks(earlierConnectionHooks);
    }

    // Signs in and loads a session whose servers lead to the loopback node; gives the rows' ids.
    QList<qint64> signInWithServers(const QStringList& tags, const std::function<void(Json&)>& edit = {}) {
        account.session = sessionOf(tags);
        if (edit) edit(account.session);
        EXPECT_TRUE(signIn());
        EXPECT_EQ(run(sync->sync(true)).status, SessionSyncStatus::success);
        QList<qint64> ids;
        for (const CoreConfigRow& row : sessionRows()) ids << row.id;
        return ids;
    }
    Json sessionOf(const QStringList& tags) {
        Json session = FakeAccount::sessionWithServers(tags);
        Json outbounds = Json::array();
        for (const QString& tag : tags)
            outbounds.push_back(test::vlessOutbound(tag.toUtf8().constData(), "127.0.0.1", node.port()));
        session["xray"]["config"]["outbounds"] = outbounds;
        return session;
    }

    // A controller of the stored choice `selected`, its start order run to the end unless not asked.
    HomeController& makeHome(qint64 selected, bool runInit = true) {
        (void)prefs.write(prefkeys::lastConfigId, selected);
        controllerOfHome = std::make_unique<HomeController>(HomeController::Parts{
            .store = &store,
            .prefs = &prefs,
            .vpn = vpn.get(),
            .ui = &ui,
            .entries = &entries,
            .session = &session,
            .toasts = &toasts,
            .quotaExhausted = [this] { return quotaOut; },
            .log = [](const QString& line) { appLog(line); },
            .hooks = &home.hooks,
            .startInit = false,
            .ping = homePing,
            .sweep = sweep,
        });
        if (runInit) run(controllerOfHome->init());
        return *controllerOfHome;
    }

    bool passUntil(const std::function<bool()>& done, qint64 maxMs = 120'000) { return road.passUntil(done, maxMs); }
    template <typename T>
    T run(QCoro::Task<T> task) {
        return road.run(std::move(task));
    }

    // Before the home controller is made: it subscribes to the watchdog's switches in its start.
    // The build's check and load addresses move to the fake backend, behind the tunnel's nodes.
    HealthRig& startHealth() {
        AppBuildConfig build = appBuildConfig();
        const QString origin = QStringLiteral("https://") + backend.hostPort(QStringLiteral("127.0.0.1"));
        build.generate204Urls = {origin + QStringLiteral("/a/generate_204"),
                                 origin + QStringLiteral("/b/generate_204")};
        build.loadProbeTargets = {origin + QStringLiteral("/load.bin")};
        installAppBuildConfig(build);
        backend.serveGenerate204(fake::FakeBackend::Generate204::noContent, QStringLiteral("/a/generate_204"));
        backend.serveGenerate204(fake::FakeBackend::Generate204::noContent, QStringLiteral("/b/generate_204"));
        backend.routeStream("GET", QStringLiteral("/load.bin"), [](const fake::FakeRequest&) {
            fake::FakeStream s;
            s.body = fake::FakeStream::filler(4 * LoadProbe::kOneMiB);
            s.bytesPerSecond = 4 * LoadProbe::kOneMiB;
            // Small records, as download servers send at first: a throttled burst then still
            // decrypts to body bytes.
            s.pieceBytes = 4 * 1024;
            return s;
        });
        health = std::make_unique<HealthRig>(store, *db, prefs, *service);
        health->joinTo(home.hooks);
        return *health;
    }
    // Before the home controller is made: the repair measures the session's rows with the rig's
    // ping and works on the rig's health state. The caller gives the check and the load probe, which
    // say what road the repair's own requests take.
    void prepareRepair(HealthRig& rig, HomeRepairParts& parts) {
        parts.ping = &rig.ping;
        parts.throttled = &rig.throttled;
        parts.locked = &rig.locked;
        parts.routeHealth = &rig.routeHealth;
        parts.pingIds = [this, &rig](QList<qint64> ids, RepairPing pass) -> QCoro::Task<> {
            QList<CoreConfigRow> rows;
            for (const CoreConfigRow& row : sessionRows())
                if (ids.contains(row.id)) rows << row;
            auto measuring = rig.ping.measureRows(rows, *db,
                                                  {.fastSweep = pass.fast,
                                                   .skipOfflineCheck = true,
                                                   .shouldStop = pass.shouldStop,
                                                   .onProgress = pass.onProgress});
            (void)co_await measuring;
        };
        parts.detectMode = []() -> QCoro::Task<NetworkMode> { co_return NetworkMode::open; };
        parts.loadReport = [](qint64, LoadProbe) {};
        parts.switchReport = [](qint64, qint64, QString) {};
        home.hooks.makeHealthSlots = [&parts](HomeController& c) {
            HomeHealthSlots slots_;
            slots_.unlockClock = std::make_shared<UnlockClock>();
            slots_.repairProgress = std::make_shared<HomeRepair>(c, parts);
            return slots_;
        };
    }
    // Applications on the running tunnel from now on; see TrafficGenerator.
    test::TrafficGenerator& startTraffic() {
        traffic = std::make_unique<test::TrafficGenerator>(
            []() -> std::optional<test::TrafficGenerator::Proxy> {
                const auto request = readStartRequest();
                if (!request || !request->pingPort || !request->pingAuth || !request->pingAuth->isComplete())
                    return std::nullopt;
                return test::TrafficGenerator::Proxy{request->pingPort->toUShort(), *request->pingAuth->user,
                                                     *request->pingAuth->pass};
            },
            stream.hostPort());
        traffic->start();
        return *traffic;
    }
    // The tunnel in use: one request a second through it.
    void useTunnelFor(int seconds) {
        for (int s = 0; s < seconds; ++s) {
            EXPECT_EQ(throughTunnel().proxyStatus, 200);
            passUntil([] { return false; }, 1000);
        }
    }
    // Applications keep sending through the tunnel while nothing comes back, a few requests every
    // second of app time, until `done`.
    bool sendIntoSilenceUntil(const std::function<bool()>& done, int maxSeconds = 400) {
        for (int s = 0; s < maxSeconds && !done(); ++s) {
            if (vpnNow() == VpnActionState::connected)
                for (int i = 0; i < 4; ++i) (void)throughTunnel();
            passUntil(done, 1000);
        }
        return done();
    }
    // Two servers, the second on a node of its own that keeps relaying when the first one fails.
    QList<qint64> signInWithSpare() {
        return signInWithServers({"de-1", "nl-1"}, [this](Json& session) {
            session["xray"]["config"]["outbounds"][1] = test::vlessOutbound("nl-1", "127.0.0.1", spare.port());
        });
    }
    // A bad day: the first entry connected with applications using it past the watchdog's hold, then
    // its node turns to `script`. Gives the app-clock time of the change.
    qint64 breakNodeInUse(HomeController& h, qint64 entry, test::LoopbackNode::Script script) {
        run(h.pressKnob());
        EXPECT_TRUE(runningOn(entry));
        startTraffic();
        passUntil([] { return false; }, 50'000);
        EXPECT_TRUE(traffic->firstSteadyDownloadSince(0)) << "the tunnel carried the applications' download";
        node.setScript(script);
        return clock.monotonicMs();
    }
    // App-clock milliseconds from `changedAt` to the applications' first 64 KiB on a connection
    // opened since; the whole time of a scenario when it never comes.
    qint64 timeToSteadyTraffic(qint64 changedAt) {
        EXPECT_TRUE(passUntil([&] { return traffic->firstSteadyDownloadSince(changedAt).has_value(); }, 30'000));
        return traffic->firstSteadyDownloadSince(changedAt).value_or(clock.monotonicMs()) - changedAt;
    }
    static void recordFigures(const char* name, qint64 appClockMs, qint64 wallMs) {
        RecordProperty("appClockMs", std::to_string(appClockMs));
        RecordProperty("wallMs", std::to_string(wallMs));
        std::printf("%s: %lld ms on the app clock, %lld ms wall\n", name, static_cast<long long>(appClockMs),
                    static_cast<long long>(wallMs));
    }
    int loggedCount(const QString& text) const { return static_cast<int>(test::appLogTexts().count(text)); }
    QString loggedStartingWith(const QString& prefix) const {
        for (const QString& line : test::appLogTexts())
            if (line.startsWith(prefix)) return line;
        return {};
    }
    bool runningOn(qint64 id) const {
        return vpnNow() == VpnActionState::connected && store.state().runningConfigId == id;
    }

    VpnActionState vpnNow() const { return store.state().vpnActionState; }
    bool logged(const QString& text) const { return test::appLogTexts().contains(text); }
    test::ProxiedAnswer throughTunnel() {
        const auto request = readStartRequest();
        if (!request || !request->pingPort || !request->pingAuth) return {};
        const quint16 port = request->pingPort->toUShort();
        if (!test::waitForListener(port)) return {};
        return test::requestThroughProxy(port, target.hostPort(),
                                         test::BasicAuth{*request->pingAuth->user, *request->pingAuth->pass});
    }

    test::StandInVpnRoad road{prefs, *db};
    FakeClock& clock = road.clock;
    standin::WindowsSideEmulator& windows = road.windows;
    std::unique_ptr<DesktopCoreController>& controller = road.controller;
    AppStateStore& store = *road.store;
    std::unique_ptr<VpnService>& service = road.service;

    std::unique_ptr<VpnServiceControl> vpn;
    DatabaseEntryStore stored{*db, prefs};
    GatedEntries entries{stored};
    SessionSyncPort session{*sync};
    test::FakeUi ui;
    ToastService toasts;
    struct {
        HomeHooks hooks;
    } home;
    test::Gate autoChoiceGate;
    bool quotaOut = false;
    std::unique_ptr<HomeController> controllerOfHome;
    std::unique_ptr<HealthRig> health;
    PingService* homePing = nullptr;
    std::optional<HomeController::Parts::Sweep> sweep;

    test::LoopbackNode node;
    test::LoopbackNode spare;
    test::LoopbackHttpServer target;
    test::LoopbackStreamServer stream;
    std::unique_ptr<test::TrafficGenerator> traffic;
};

}  // namespace

TEST_F(HomeScenarioTest, TheKnobConnectsCarriesTrafficAndDisconnects) {
    const QList<qint64> ids = signInWithServers({"de-1"});
    ASSERT_EQ(ids.size(), 1);
    HomeController& h = makeHome(ids[0]);

    run(h.pressKnob());
    EXPECT_EQ(vpnNow(), VpnActionState::connected);
    EXPECT_EQ(h.state().pendingCommand, VpnPendingCommand::none);
    EXPECT_FALSE(h.state().startPending);
    EXPECT_EQ(h.state().runningEntryId, ids[0]);
    const auto answer = throughTunnel();
    EXPECT_EQ(answer.proxyStatus, 200);
    EXPECT_EQ(node.connections(), 1);

    run(h.pressKnob());
    EXPECT_EQ(vpnNow(), VpnActionState::idle);
    EXPECT_FALSE(h.state().startPending);
    EXPECT_TRUE(ui.toasts.isEmpty());
}

TEST_F(HomeScenarioTest, ASecondPressDuringTheAutomaticChoiceSendsNoStart) {
    const QList<qint64> ids = signInWithServers({"de-1"});
    (void)prefs.write(prefkeys::vnAutoPick, true);
    HomeController& h = makeHome(ids[0]);
    autoChoiceGate.close();
    const int before = service->operationId();

    auto first = h.pressKnob();
    passUntil([&] { return h.picking(); }, 1000);
    run(h.pressKnob());
    EXPECT_EQ(h.state().pendingCommand, VpnPendingCommand::stop);
    autoChoiceGate.open();
    run(std::move(first));

    EXPECT_EQ(service->operationId(), before) << "no command reached the service";
    EXPECT_EQ(vpnNow(), VpnActionState::idle);
    EXPECT_TRUE(logged(kCancelLine));
    EXPECT_TRUE(logged(QStringLiteral("VPN: старт (тумблер) отменён тумблером до команды")));
    EXPECT_EQ(h.state().pendingCommand, VpnPendingCommand::none);
}

TEST_F(HomeScenarioTest, ChoosingWhileConnectedSwitchesOrRecreates) {
    const QList<qint64> ids = signInWithServers({"de-1", "nl-1"});
    ASSERT_EQ(ids.size(), 2);
    HomeController& h = makeHome(ids[0]);
    run(h.pressKnob());
    ASSERT_EQ(vpnNow(), VpnActionState::connected);

    run(h.selectEntry(ids[1], {.exactEntry = true, .name = QStringLiteral("nl")}));
    EXPECT_EQ(store.state().runningConfigId, ids[1]);
    EXPECT_EQ(vpnNow(), VpnActionState::connected);

    const int before = service->operationId();
    run(h.selectEntry(ids[1], {.exactEntry = false, .byCountry = true}));
    EXPECT_TRUE(logged(QStringLiteral("режим: сервер → страна на работающем входе — пересоздаю туннель")));
    EXPECT_TRUE(logged(QStringLiteral("VPN: пересоздание — смена режима страна/сервер (команда %1)").arg(before + 1)));
    EXPECT_EQ(vpnNow(), VpnActionState::connected);
    EXPECT_EQ(store.state().runningConfigId, ids[1]);
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
}

TEST_F(HomeScenarioTest, AForcedSyncThatWithdrawsAccessStopsTheTunnelAndShowsTheNoticeAgain) {
    const QList<qint64> ids = signInWithServers({"de-1"});
    HomeController& h = makeHome(ids[0]);
    run(h.pressKnob());
    ASSERT_EQ(vpnNow(), VpnActionState::connected);
    h.publish({.accessNoticeDismissed = true});

    account.revision = 2;
    account.session["access"] = Json{{"vpn_enabled", false}, {"reason", "subscription expired"}};
    run(h.syncSession());
    EXPECT_EQ(vpnNow(), VpnActionState::idle);
    EXPECT_FALSE(h.state().access.vpnEnabled);
    EXPECT_FALSE(h.state().accessNoticeDismissed);

    h.publish({.accessNoticeDismissed = true});
    const int before = service->operationId();
    EXPECT_FALSE(run(h.startConnection(HomeController::kKnobReason)));
    EXPECT_EQ(service->operationId(), before);
    EXPECT_FALSE(h.state().accessNoticeDismissed);
}

TEST_F(HomeScenarioTest, SpentQuotaOnALimitEntryWithoutOrdinaryEntriesSendsNothingAndTellsOnce) {
    const QList<qint64> ids = signInWithServers({"de-1"});
    auto rows = sessionRows();
    ASSERT_EQ(rows.size(), 1);
    CoreConfigRow limit = rows[0];
    limit.tags += QChar(kLabelSeparator) + limitMarker();
    ASSERT_TRUE(test::finish(db->coreConfigDao().upsert(limit)));
    quotaOut = true;
    HomeController& h = makeHome(ids[0]);
    const int before = service->operationId();

    run(h.pressKnob());
    EXPECT_EQ(service->operationId(), before);
    EXPECT_EQ(ui.toasts.size(), 1);
    EXPECT_TRUE(
        logged(QStringLiteral("режим для мобильной сети: лимит закончился, обычных входов нет — старт отменён")));
    EXPECT_FALSE(h.state().startPending);
}

TEST_F(HomeScenarioTest, AfterARewriteTheChoiceFollowsTheOutboundTagAndAPersonsChoiceMeanwhileStays) {
    const QList<qint64> ids = signInWithServers({"de-1", "nl-1"});
    HomeController& h = makeHome(ids[0]);
    ASSERT_EQ(h.state().selectedEntryId, ids[0]);

    // The backend changes the server behind "de-1": its row is written anew under another id.
    account.session = sessionOf({"de-1", "nl-1"});
    account.revision = 2;
    account.session["xray"]["config"]["outbounds"][0]["settings"]["id"] = "u-2";
    run(h.syncSession());
    qint64 newDe = 0;
    for (const CoreConfigRow& row : sessionRows())
        if (firstOutboundTag(row.data) == QStringLiteral("de-1")) newDe = row.id;
    ASSERT_NE(newDe, 0);
    ASSERT_NE(newDe, ids[0]);
    EXPECT_EQ(h.state().selectedEntryId, newDe);

    // A person picks "nl-1" while the next re-find waits for its row.
    account.revision = 3;
    account.session["xray"]["config"]["outbounds"][0]["settings"]["id"] = "u-3";
    entries.gate.close();
    auto syncing = h.syncSession();
    ASSERT_TRUE(passUntil([&] { return entries.waiting > 0; }));
    qint64 nl = 0;
    for (const CoreConfigRow& row : sessionRows())
        if (firstOutboundTag(row.data) == QStringLiteral("nl-1")) nl = row.id;
    auto nlRow = test::finish(db->coreConfigDao().byId(nl));
    ASSERT_TRUE(nlRow && *nlRow);
    run(h.pickEntryByPerson(**nlRow, false, true));
    entries.gate.open();
    run(std::move(syncing));
    EXPECT_EQ(h.state().selectedEntryId, nl);
    EXPECT_EQ(prefs.read(prefkeys::lastConfigId).valueOr(0), nl);
}

// After a fresh sign-in the entry the session sync chose counts as picked by automation (the place
// card must not say the person picked it); a person's pick then does.
TEST_F(HomeScenarioTest, TheSyncsChoiceAfterAFreshSignInIsNotThePersons) {
    const QList<qint64> ids = signInWithServers({"de-1", "nl-1"});
    const qint64 chosen = prefs.read(prefkeys::lastConfigId).valueOr(0);
    ASSERT_EQ(chosen, ids[0]);
    HomeController& h = makeHome(chosen);
    EXPECT_TRUE(h.state().pickedByAutomation);

    auto nlRow = test::finish(db->coreConfigDao().byId(ids[1]));
    ASSERT_TRUE(nlRow && *nlRow);
    run(h.pickEntryByPerson(**nlRow, false, true));
    EXPECT_EQ(h.state().selectedEntryId, ids[1]);
    EXPECT_FALSE(h.state().pickedByAutomation);
    EXPECT_FALSE(prefs.read(prefkeys::vnPickedByAutomation).valueOr(true));
}

TEST_F(HomeScenarioTest, DisposeDuringInitOrDuringAStartPublishesNothing) {
    const QList<qint64> ids = signInWithServers({"de-1"});
    {
        makeHome(ids[0], false);
        auto initing = controllerOfHome->init();  // waits for the stored entry's row
        ASSERT_FALSE(initing.isReady());
        int published = 0;
        Subscription counting = controllerOfHome->subscribe([&](const HomeViewState&) { ++published; });
        controllerOfHome->dispose();
        run(std::move(initing));
        passUntil([] { return false; }, 500);
        EXPECT_EQ(published, 0);
        EXPECT_TRUE(controllerOfHome->state().selectedEntryName.isEmpty()) << "the row's name came too late";
    }

    HomeController& h = makeHome(ids[0]);
    auto pressing = h.pressKnob();
    passUntil([&] { return vpnNow() == VpnActionState::connecting || pressing.isReady(); });
    int published = 0;
    Subscription counting = h.subscribe([&](const HomeViewState&) { ++published; });
    h.dispose();
    run(std::move(pressing));
    EXPECT_EQ(vpnNow(), VpnActionState::connected) << "the service finishes the start";
    EXPECT_EQ(published, 0);
    EXPECT_EQ(h.state().pendingCommand, VpnPendingCommand::start);
}

// The bad days. Each records its figures: the app-clock time from the node's change to the
// applications' first 64 KiB through the replacement, and the case's wall time.
struct NodeFailure {
    const char* name;
    test::LoopbackNode::Script script;
    // Suspicion, two checks, the recreation, its hold and judgement, two checks and one start.
    qint64 goalMs;
};

// Names the case in test listings.
void PrintTo(const NodeFailure& failure, std::ostream* out) { *out << failure.name; }

class DeadTunnelTest : public HomeScenarioTest, public ::testing::WithParamInterface<NodeFailure> {};

TEST_P(DeadTunnelTest, IsRecreatedOnceThenReplaced) {
    const NodeFailure& c = GetParam();
    const QString recreating = QStringLiteral("сторож: туннель мёртв — пересоздаю подключение");
    const QString penalising = QStringLiteral("сторож: мёртв и после пересоздания — штраф и следующий вход");
    QElapsedTimer wall;
    wall.start();
    const QList<qint64> ids = signInWithSpare();
    startHealth();
    HomeController& h = makeHome(ids[0]);
    const qint64 changedAt = breakNodeInUse(h, ids[0], c.script);
    const int before = service->operationId();

    ASSERT_TRUE(passUntil([&] { return logged(recreating); }, 60'000));
    ASSERT_TRUE(passUntil([&] { return runningOn(ids[0]) && service->operationId() != before; }));
    EXPECT_EQ(h.state().selectedEntryId, ids[0]) << "a recreation keeps the choice";
    EXPECT_FALSE(logged(penalising));

    ASSERT_TRUE(passUntil([&] { return runningOn(ids[1]); }, 120'000));
    EXPECT_TRUE(logged(penalising));
    EXPECT_EQ(loggedCount(recreating), 1);
    EXPECT_EQ(h.state().selectedEntryId, ids[1]);
    EXPECT_TRUE(h.state().pickedByAutomation);
    EXPECT_FALSE(h.state().exactEntry);
    EXPECT_TRUE(prefs.read(prefkeys::vnPickedByAutomation).valueOr(false));
    EXPECT_EQ(prefs.read(prefkeys::lastConfigId).valueOr(0), ids[1]);
    if (c.script.kind == test::LoopbackNode::Script::Kind::stall) {
        const QString failedCheck = loggedStartingWith(QStringLiteral("туннель: generate_204 не прошёл"));
        EXPECT_TRUE(failedCheck.contains(QStringLiteral("timed out after 6000 ms"))) << failedCheck.toStdString();
    }

    const qint64 tookMs = timeToSteadyTraffic(changedAt);
    recordFigures(c.name, tookMs, wall.elapsed());
    EXPECT_LE(tookMs, c.goalMs);
}

INSTANTIATE_TEST_SUITE_P(BadDay, DeadTunnelTest,
                         ::testing::Values(NodeFailure{"NodeRefuses", test::LoopbackNode::Script::closed(), 100'000},
                                           // Every check waits out its limits here.
                                           NodeFailure{"NodeStalls", test::LoopbackNode::Script::stall(), 125'000}),
                         [](const ::testing::TestParamInfo<NodeFailure>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HomeScenarioTest, AThrottledTunnelIsReplacedAtOnceWithoutARecreation) {
    QElapsedTimer wall;
    wall.start();
    const QList<qint64> ids = signInWithSpare();
    startHealth();
    HomeController& h = makeHome(ids[0]);

    // Open relays go silent, new ones carry 16 KiB: the small check passes, the load does not.
    const qint64 changedAt = breakNodeInUse(h, ids[0], test::LoopbackNode::Script::throttle(16 * 1024));
    ASSERT_TRUE(passUntil([&] { return runningOn(ids[1]); }, 60'000)) << test::appLogTexts().join("\n").toStdString();
    const qint64 tookMs = timeToSteadyTraffic(changedAt);
    recordFigures("NodeThrottles", tookMs, wall.elapsed());
    // Suspicion, a passing check, two load probes ending on 3 s of silence with 3 s between, a start.
    EXPECT_LE(tookMs, 40'000);
    EXPECT_EQ(loggedCount(QStringLiteral("сторож: приложения шлют, назад тишина — проверяю туннель")), 1);
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("сторож: нагрузка — всплеск и тишина")).size() > 0);
    EXPECT_TRUE(logged(QStringLiteral("сторож: generate_204 проходит, нагрузка — нет: душат")));
    EXPECT_FALSE(logged(QStringLiteral("сторож: туннель мёртв — пересоздаю подключение")));
    EXPECT_EQ(h.state().selectedEntryId, ids[1]);
    EXPECT_TRUE(h.state().pickedByAutomation);
}

// The repair's search for a working server on the real road: the failing entry's node is gone, the
// candidates are measured outside the tunnel through the core library, and the first one that
// answers with the failing entry's place becomes the tunnel. The generate_204 check and the load
// probe are the app's requests through the running core to the loopback target.
TEST_F(HomeScenarioTest, ASearchReplacesAnEntryWhoseNodeDied) {
    const QList<qint64> ids = signInWithServers({"de-1", "de-2", "de-3", "de-4", "de-5"}, [this](Json& session) {
        auto& outbounds = session["xray"]["config"]["outbounds"];
        // Two candidates lead nowhere, two to a node that keeps relaying; de-3 shares de-1's place.
        outbounds[1] = test::vlessOutbound("de-2", "127.0.0.1", 9);
        outbounds[2] = test::vlessOutbound("de-3", "127.0.0.1", spare.port());
        outbounds[3] = test::vlessOutbound("de-4", "127.0.0.1", 9);
        outbounds[4] = test::vlessOutbound("de-5", "127.0.0.1", spare.port());
        session["servers"][0]["title"] = "Frankfurt";
        session["servers"][2]["title"] = "Frankfurt";
    });
    ASSERT_EQ(ids.size(), 5);
    HealthRig& rig = startHealth();
    const auto tunnelCarries = [this] { return throughTunnel().proxyStatus == 200; };
    HomeRepairParts parts;
    prepareRepair(rig, parts);
    parts.check = [tunnelCarries](qint64, std::function<bool()>) -> QCoro::Task<ConnectivityCheckResult> {
        co_return ConnectivityCheckResult{tunnelCarries(), 50};
    };
    parts.loadProbe = [tunnelCarries](qint64 bytes) -> QCoro::Task<LoadProbe> {
        LoadProbe p;
        p.ok = tunnelCarries();
        p.bytes = p.ok ? bytes : 0;
        p.elapsedMs = 1000;
        co_return p;
    };
    (void)prefs.write(prefkeys::vnAutoPick, true);
    HomeController& h = makeHome(ids[0]);
    h.publish({.autoPick = true});
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));
    useTunnelFor(3);

    node.setScript(test::LoopbackNode::Script::closed());
    HomeRepair& repair = *HomeRepair::of(h);
    const qint64 startedAt = clock.monotonicMs();
    const int stopsBefore = service->operationId();
    run(repair.runRepair([&repair, failing = ids[0]]() { return repair.searchWorkingServer(failing); }));
    const qint64 tookMs = clock.monotonicMs() - startedAt;

    int answered = 0;
    int unavailable = 0;
    for (const CoreConfigRow& row : sessionRows()) {
        if (row.id == ids[0]) continue;
        if (row.delay >= 1 && row.delay <= 8999) ++answered;
        if (row.delay >= 10000) ++unavailable;
    }
    EXPECT_EQ(answered, 2) << "measured outside the tunnel";
    EXPECT_EQ(unavailable, 2);
    EXPECT_TRUE(logged(QStringLiteral("поиск: пробуем ") + sessionRows().value(2).name));
    EXPECT_EQ(service->operationId(), stopsBefore + 2) << "one stop to measure, one start";
    ASSERT_TRUE(runningOn(ids[2]));
    ASSERT_TRUE(repair.progress().has_value());
    EXPECT_EQ(repair.progress()->result, FixResult::reconnected);
    EXPECT_EQ(h.state().tunnelVerifyState, TunnelVerifyState::verified);
    EXPECT_EQ(repair.lastSearch.failedIds, QSet<qint64>{ids[0]});
    startTraffic();
    EXPECT_TRUE(passUntil([&] { return traffic->firstSteadyDownloadSince(startedAt).has_value(); }, 30'000))
        << "the applications' download runs again through the new tunnel";
    // The measuring phase, one start, the candidate test's first attempt and the load.
    RecordProperty("appClockMs", std::to_string(tookMs));
    EXPECT_LE(tookMs, 35'000);
}

namespace {

// The entry choice on the real road: direct connects to the nodes, the core's ping through the
// stand-in library with its probe address on loopback (so a node that accepts but does not relay
// fails it), and the VPN service starting what was chosen.
struct ChoiceRig {
    ChoiceRig(Preferences& prefs, AppDatabase& db, quint16 probePort)
        : throttled{&prefs},
          routeHealth{&prefs},
          locked{&prefs, [](const QString& line) { appLog(line); }},
          bans{&prefs},
          ping{PingService::Parts{&prefs, &db, &budget, &throttled, &routeHealth, &locked,
                                  [probePort](PingBatchRequest request) {
                                      request.url = QStringLiteral("http://127.0.0.1:%1/").arg(probePort);
                                      return sendPingBatch(libXrayBridge(), std::move(request));
                                  },
                                  [](const QString& line) { appLog(line); }}} {}

    void joinTo(HomeHooks& hooks, Preferences& prefs, AppDatabase& db) {
        EntryChoiceServices services;
        const auto shared = [this, &prefs, &db](ChoiceServices& s) {
            s.prefs = &prefs;
            s.database = &db;
            s.ping = &ping;
            s.throttled = &throttled;
            s.routeHealth = &routeHealth;
            s.networkMode = [] { return NetworkMode::unknown; };
            s.networkKind = [] { return NetworkKind::unknown; };
        };
        services.autoChoice = [this, shared](HomeController&) {
            AutoChoiceParts p;
            shared(p);
            p.bans = &bans;
            p.connector = &connector;
            p.meteredTabShown = [] { return false; };
            p.quotaExhausted = [] { return false; };
            return p;
        };
        services.fastPick = [shared](HomeController&) {
            FastPickParts p;
            shared(p);
            p.deviceNetworkUp = [] { return true; };
            return p;
        };
        addEntryChoiceHooks(hooks, std::move(services));
    }

    HandshakeBudget budget;
    ThrottledEntriesStore throttled;
    RouteHealthMemory routeHealth;
    LockedServers locked;
    ProtocolBans bans;
    PingService ping;
    SystemProbeConnector connector;
};

// Ten session entries: four whose node refuses, three that relay, three that accept and stall. The
// first refusing and the first relaying one share a place.
class ChoiceScenarioTest : public HomeScenarioTest {
protected:
    ChoiceScenarioTest() {
        rig = std::make_unique<ChoiceRig>(prefs, *db, target.port());
        rig->joinTo(home.hooks, prefs, *db);
        homePing = &rig->ping;
        for (int i = 0; i < 3; ++i) {
            alive.push_back(std::make_unique<test::LoopbackNode>());
            stalling.push_back(std::make_unique<test::LoopbackNode>(test::LoopbackNode::Script::stall()));
        }
    }

    QList<qint64> signInWithTen() {
        const QStringList tags{"r-1", "r-2", "r-3", "r-4", "a-1", "a-2", "a-3", "s-1", "s-2", "s-3"};
        return signInWithServers(tags, [this, tags](Json& session) {
            for (int i = 0; i < tags.size(); ++i) {
                const quint16 port =
                    i < 4 ? test::LoopbackNode::deadPort() : (i < 7 ? alive[i - 4]->port() : stalling[i - 7]->port());
                session["xray"]["config"]["outbounds"][i] =
                    test::vlessOutbound(tags[i].toUtf8().constData(), "127.0.0.1", port);
                session["servers"][i]["country"] = i == 0 || i == 4 ? "Германия" : tags[i].toStdString();
            }
        });
    }
    bool loggedStartingWith(const QString& prefix) const {
        for (const QString& line : test::appLogTexts())
            if (line.startsWith(prefix)) return true;
        return false;
    }

    ScriptedRandom random;
    ScriptedRandom::Scope randomScope{random};
    std::unique_ptr<ChoiceRig> rig;
    std::vector<std::unique_ptr<test::LoopbackNode>> alive;
    std::vector<std::unique_ptr<test::LoopbackNode>> stalling;
};

}  // namespace

TEST_F(ChoiceScenarioTest, TheAutomaticChoiceConnectsToANodeThatRelays) {
    const QList<qint64> ids = signInWithTen();
    ASSERT_EQ(ids.size(), 10);
    (void)prefs.write(prefkeys::vnAutoPick, true);
    HomeController& h = makeHome(ids[0]);
    ASSERT_TRUE(h.state().autoPick);

    run(h.pressKnob());
    const QList<qint64> relaying = ids.mid(4, 3);
    EXPECT_TRUE(relaying.contains(h.state().selectedEntryId));
    EXPECT_TRUE(runningOn(h.state().selectedEntryId));
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
    // The stalling nodes accept connects: only the refusing ones are out after the direct round.
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("авто: пинг 10 входов за ")));
    const QStringList lines = test::appLogTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("авто: пинг 10 входов за ")) &&
               line.contains(QStringLiteral(" — ответили 6; "));
    }));
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("авто: самый быстрый — «")) ||
                loggedStartingWith(QStringLiteral("авто: вход «")));
    EXPECT_FALSE(h.state().autoChoiceRunning);
}

TEST_F(ChoiceScenarioTest, WithoutTheAutomaticChoiceTheFastPickMovesToASiblingThatAnswers) {
    const QList<qint64> ids = signInWithTen();
    ASSERT_EQ(ids.size(), 10);
    HomeController& h = makeHome(ids[0]);
    ASSERT_FALSE(h.state().autoPick);
    ASSERT_FALSE(h.state().exactEntry);

    run(h.pressKnob());
    EXPECT_EQ(h.state().selectedEntryId, ids[4]) << test::appLogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(runningOn(ids[4]));
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
    EXPECT_TRUE(logged(QStringLiteral("быстрый подбор: Server r-1 не отвечает → Server a-1")));
}

// The repair flow on the real road: the app's checks go through the running core (a small request,
// and 64 KiB from a server whose answer a throttle cuts off); SNI names are measured by the stand-in
// library's batch ping outside the tunnel.
class RepairScenarioTest : public HomeScenarioTest {
protected:
    test::ProxiedAnswer through(const QString& to) {
        const auto request = readStartRequest();
        if (!request || !request->pingPort || !request->pingAuth) return {};
        const quint16 port = request->pingPort->toUShort();
        if (!test::waitForListener(port)) return {};
        return test::requestThroughProxy(port, to, test::BasicAuth{*request->pingAuth->user, *request->pingAuth->pass},
                                         true, 1500);
    }
    bool answers() { return through(target.hostPort()).proxyStatus == 200; }
    bool loads() { return through(bulk.hostPort()).targetAnswer.contains(QByteArray(64 * 1024, 'x')); }
    LoadProbe probe(qint64 bytes) {
        LoadProbe p;
        p.ok = loads();
        p.bytes = p.ok ? bytes : 16 * 1024;
        p.elapsedMs = 1000;
        return p;
    }

    // One REALITY entry presenting "own.example", with "a.example" and "b.example" in its SNI pool.
    QList<qint64> signInWithPooledEntry() {
        const QList<qint64> ids = signInWithServers({"de-1"}, [this](Json& session) {
            Json outbound = test::vlessOutbound("de-1", "127.0.0.1", node.port());
            outbound["streamSettings"] = Json{{"network", "raw"},
                                              {"security", "reality"},
                                              {"realitySettings", {{"serverName", "own.example"}, {"publicKey", "K"}}}};
            session["xray"]["config"]["outbounds"][0] = outbound;
        });
        EXPECT_EQ(ids.size(), 1);
        SessionServer pooled;
        pooled.tag = QStringLiteral("de-1");
        pooled.sniPool = {QStringLiteral("a.example"), QStringLiteral("b.example")};
        SniPools::instance().updateFromSession({pooled});
        return ids;
    }

    // Before the controller is made; the repair's checks take the core's ping port.
    void prepareRepair(HealthRig& rig) {
        HomeScenarioTest::prepareRepair(rig, parts);
        parts.check = [this](qint64, std::function<bool()>) -> QCoro::Task<ConnectivityCheckResult> {
            co_return ConnectivityCheckResult{answers(), 50};
        };
        parts.loadProbe = [this](qint64 bytes) -> QCoro::Task<LoadProbe> { co_return probe(bytes); };
    }
    TunnelHealth& attachHealth(HealthRig& rig, HomeController& h) {
        TunnelHealth::Parts p;
        p.check = parts.check;
        p.loadProbe = [this]() -> QCoro::Task<LoadProbe> { co_return probe(LoadProbe::kDefaultBytes); };
        p.isXdrive = [](qint64) -> QCoro::Task<bool> { co_return false; };
        p.networkOffline = []() -> QCoro::Task<bool> { co_return false; };
        p.detectForeignVpn = []() -> QCoro::Task<bool> { co_return false; };
        p.balanceByCountry = [] { return false; };
        p.deviceNetworkUp = [] { return true; };
        p.prober = [&rig] {
            return SniProber({.probeBatch =
                                  [&rig](QList<PingSource> sources, QString url, qint64 sec) {
                                      return probeSniBatch(std::move(sources), std::move(url), sec, &rig.ping);
                                  },
                              .budget = &rig.budget});
        };
        p.loadUrl = [this] { return bulk.url(QStringLiteral("/64k")); };
        p.freezeReport = [](qint64, bool) {};
        p.loadReport = [](qint64, LoadProbe) {};
        p.switchReport = [](qint64, qint64, QString) {};
        tunnel = std::make_shared<TunnelHealth>(h, p);
        TunnelHealth::attach(h, tunnel);
        return *tunnel;
    }
    ~RepairScenarioTest() override {
        if (controllerOfHome) TunnelHealth::detachFrom(*controllerOfHome);
        SniPools::instance().clear();
        DeadSniNames::instance().clear();
    }

    test::LoopbackHttpServer bulk{{200, 0, QByteArray(64 * 1024, 'x')}};
    HomeRepairParts parts;
    std::shared_ptr<TunnelHealth> tunnel;
};

// The node throttles the server name the entry presents; five seconds later the person presses
// "Не грузит?". The check passes, the load does not, and the load repair measures the other names of
// the entry's pool outside the tunnel and reconnects on a clean one.
TEST_F(RepairScenarioTest, AThrottledServerNameIsLeftForACleanNameOfItsPool) {
    const QList<qint64> ids = signInWithPooledEntry();
    ASSERT_EQ(ids.size(), 1);
    DeadSniNames::instance().clear();
    HealthRig& rig = startHealth();
    prepareRepair(rig);
    HomeController& h = makeHome(ids[0]);
    TunnelHealth& health = attachHealth(rig, h);

    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));
    ASSERT_TRUE(loads());
    useTunnelFor(3);

    node.setScriptForName(QStringLiteral("own.example"), test::LoopbackNode::Script::throttle(16 * 1024));
    const qint64 changedAt = clock.monotonicMs();
    EXPECT_FALSE(loads());
    passUntil([] { return false; }, 5'000);
    run(health.startNotLoadingRepair());
    ASSERT_TRUE(runningOn(ids[0]));
    EXPECT_TRUE(loads()) << "a new connection carries the load";
    const qint64 tookMs = clock.monotonicMs() - changedAt;

    EXPECT_EQ(SniPools::instance().pickedFor(QStringLiteral("de-1")), QStringLiteral("a.example"));
    EXPECT_GE(node.requestsForName(QStringLiteral("a.example")), 2) << "measured, then used";
    HomeRepair& repair = *HomeRepair::of(h);
    ASSERT_TRUE(repair.progress().has_value());
    EXPECT_EQ(repair.progress()->result, FixResult::reconnected);
    EXPECT_EQ(h.state().tunnelVerifyState, TunnelVerifyState::verified);
    EXPECT_TRUE(logged(QStringLiteral("SNI: ") + sessionRows().value(0).name +
                       QStringLiteral(" — заработал на имени 1, держимся его")));
    // Five seconds, the first check, a load probe, the tunnel lowered, one batch, one start, the
    // candidate test and its load.
    RecordProperty("appClockMs", std::to_string(tookMs));
    EXPECT_LE(tookMs, 40'000);
}

// The node dies while applications only try a download every 5 s, too little for the watchdog to
// suspect it; the person presses "Не грузит?" 5 s later. Both checks fail, the entry is marked dead
// and the search switches to the other entry, whose node is alive.
TEST_F(RepairScenarioTest, ADeadNodeFoundByTheRepairCheckIsReplacedBySearch) {
    const QList<qint64> ids = signInWithSpare();
    HealthRig& rig = startHealth();
    prepareRepair(rig);
    HomeController& h = makeHome(ids[0]);
    TunnelHealth& health = attachHealth(rig, h);
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));
    useTunnelFor(3);

    node.setScript(test::LoopbackNode::Script::closed());
    const qint64 changedAt = clock.monotonicMs();
    (void)answers();
    passUntil([] { return false; }, 5'000);
    auto pressing = health.startNotLoadingRepair();
    // The generator keeps trying every 5 s while the repair runs.
    while (!pressing.isReady() && clock.monotonicMs() - changedAt < 300'000) {
        if (vpnNow() == VpnActionState::connected) (void)answers();
        passUntil([&] { return pressing.isReady(); }, 5'000);
    }
    ASSERT_TRUE(pressing.isReady());
    ASSERT_TRUE(runningOn(ids[1])) << test::appLogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(loads());
    const qint64 tookMs = clock.monotonicMs() - changedAt;

    EXPECT_FALSE(test::appLogTexts().filter(QStringLiteral("не прошли — пересоздаю")).isEmpty());
    HomeRepair& repair = *HomeRepair::of(h);
    ASSERT_TRUE(repair.progress().has_value());
    EXPECT_EQ(repair.progress()->result, FixResult::switched);
    EXPECT_TRUE(repair.lastSearch.failedIds.contains(ids[0]));
    // Five seconds, the first check's 8 s budget, the recreation, the second check's 1 s + 60 s, the
    // search's measuring, one start and the candidate test.
    RecordProperty("appClockMs", std::to_string(tookMs));
    EXPECT_LE(tookMs, 100'000);
}

// A single entry whose node starts refusing the server name it presents: the watchdog finds the
// silence and recreates the tunnel, the new tunnel's health round fails for its whole budget while
// applications only try now and then, and the repair moves the entry to a clean name of its pool.
TEST_F(RepairScenarioTest, ANameTheNodeRefusesIsLeftAfterTheWatchdogsRecreationAndAFailedRound) {
    const QList<qint64> ids = signInWithPooledEntry();
    ASSERT_EQ(ids.size(), 1);
    HealthRig& rig = startHealth();
    prepareRepair(rig);
    HomeController& h = makeHome(ids[0]);
    TunnelHealth& health = attachHealth(rig, h);
    health.watch();
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));
    ASSERT_TRUE(passUntil([&] { return h.state().tunnelVerifyState == TunnelVerifyState::verified; }));
    useTunnelFor(50);

    node.setScriptForName(QStringLiteral("own.example"), test::LoopbackNode::Script::closed());
    const qint64 changedAt = clock.monotonicMs();
    ASSERT_TRUE(
        sendIntoSilenceUntil([&] { return logged(QStringLiteral("сторож: туннель мёртв — пересоздаю подключение")); }));
    const qint64 recreatedMs = clock.monotonicMs() - changedAt;
    EXPECT_LE(recreatedMs, 27'000);

    const auto movedToCleanName = [&] {
        return SniPools::instance().pickedFor(QStringLiteral("de-1")) == QStringLiteral("a.example") &&
               runningOn(ids[0]) && h.state().tunnelVerifyState == TunnelVerifyState::verified;
    };
    // After the recreation the applications give up but for a try every 5 s.
    for (int i = 0; i < 60 && !movedToCleanName(); ++i) {
        if (vpnNow() == VpnActionState::connected) (void)answers();
        passUntil(movedToCleanName, 5'000);
    }
    ASSERT_TRUE(movedToCleanName()) << test::appLogTexts().filter(QStringLiteral("туннель:")).join(u'\n').toStdString();
    EXPECT_TRUE(loads()) << "a new connection carries the load";
    const qint64 tookMs = clock.monotonicMs() - changedAt;
    EXPECT_TRUE(logged(QStringLiteral("SNI: ") + sessionRows().value(0).name +
                       QStringLiteral(" — имя не работает, быстрый подбор по 2 из пула 2")));
    EXPECT_FALSE(test::appLogTexts().filter(QStringLiteral("— лечим")).isEmpty());
    // The watchdog's detection and recreation, the new round's 3 s, 90 s budget and 6 s final wait,
    // then the failover.
    RecordProperty("appClockMs", std::to_string(tookMs));
    EXPECT_LE(tookMs, 150'000);
}

// --- The mobile network mode on the real service ---

class MeteredScenarioTest : public HomeScenarioTest {
protected:
    TrafficQuota quota{[](qint64) -> QCoro::Task<Expected<bool>> { co_return false; }};

    MeteredScenarioTest() {
        addMeteredModeHooks(home.hooks, [this](HomeController&) {
            return MeteredModeParts{.quota = &quota, .pingIds = [](QList<qint64>) -> QCoro::Task<> { co_return; }};
        });
        addHeldMoveHooks(home.hooks);
        (void)prefs.write(prefkeys::vnMeteredInfoSeen, true);
    }
    // An ordinary server "de-1" and "ru-1" of the metered pool.
    void signInWithLimit() {
        signInWithServers({"de-1", "ru-1"}, [](Json& session) { session["servers"][1]["pool"] = "metered"; });
        for (const CoreConfigRow& row : sessionRows()) {
            if (firstOutboundTag(row.data) == QStringLiteral("de-1")) ordinary = row.id;
            if (firstOutboundTag(row.data) == QStringLiteral("ru-1")) limit = row.id;
        }
        ASSERT_NE(ordinary, 0);
        ASSERT_NE(limit, 0);
        ASSERT_TRUE(isLimitEntry(**test::finish(db->coreConfigDao().byId(limit))));
    }
    qint64 ordinary = 0;
    qint64 limit = 0;
};

TEST_F(MeteredScenarioTest, SwitchingOnWhileConnectedRestartsOnALimitEntryUntilTheBackendWithdrawsTheMode) {
    signInWithLimit();
    HomeController& h = makeHome(ordinary);
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ordinary));

    const std::optional<CoreConfigRow> row = run(h.hooks().enterMeteredMode(h, MeteredEnableSource::netCheck));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, limit);
    EXPECT_TRUE(passUntil([&] { return runningOn(limit); }));
    EXPECT_TRUE(h.state().meteredMode);
    EXPECT_TRUE(prefs.read(prefkeys::vnMeteredMode).valueOr(false));
    EXPECT_EQ(throughTunnel().proxyStatus, 200);

    // The next sync says the account may no longer use it: the mode goes, the tunnel stays.
    account.revision = 2;
    account.session["show_metered_tab"] = false;
    run(h.syncSession());
    EXPECT_FALSE(h.state().meteredMode);
    EXPECT_FALSE(prefs.read(prefkeys::vnMeteredMode).valueOr(true));
    EXPECT_TRUE(logged(QStringLiteral("режим для мобильной сети: панель его не даёт — режим снят")));
    EXPECT_EQ(vpnNow(), VpnActionState::connected);
}

TEST_F(MeteredScenarioTest, SwitchedOnDuringAStartTheMoveWaitsForTheTunnelThenRestartsIt) {
    signInWithLimit();
    HomeController& h = makeHome(ordinary);
    auto pressing = h.pressKnob();
    ASSERT_TRUE(passUntil([&] { return vpnNow() == VpnActionState::connecting || pressing.isReady(); }));
    ASSERT_FALSE(pressing.isReady());
    const int during = service->operationId();

    ASSERT_TRUE(run(h.hooks().enterMeteredMode(h, MeteredEnableSource::row)));
    const QString reason = QStringLiteral("режим для мобильной сети: включил человек");
    EXPECT_TRUE(logged(heldMoveLogText(reason)));
    EXPECT_EQ(service->operationId(), during) << "no command overlaps the knob's start";

    run(std::move(pressing));
    EXPECT_TRUE(passUntil([&] { return runningOn(limit); }));
    EXPECT_TRUE(logged(releasedMoveLogText(reason)));
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
}

TEST_F(MeteredScenarioTest, ASearchEndingInTheLimitOfferAnsweredEnableSwitchesTheModeOn) {
    // The ordinary server's node dies; the metered one relays through its own node.
    const QList<qint64> ids = signInWithServers({"de-1", "ru-1"}, [this](Json& session) {
        session["servers"][1]["pool"] = "metered";
        session["xray"]["config"]["outbounds"][1] = test::vlessOutbound("ru-1", "127.0.0.1", spare.port());
    });
    ASSERT_EQ(ids.size(), 2);
    for (const CoreConfigRow& row : sessionRows()) {
        if (firstOutboundTag(row.data) == QStringLiteral("de-1")) ordinary = row.id;
        if (firstOutboundTag(row.data) == QStringLiteral("ru-1")) limit = row.id;
    }
    HealthRig& rig = startHealth();
    const auto modeSlots = home.hooks.makeHealthSlots;
    HomeRepairParts parts;
    prepareRepair(rig, parts);
    home.hooks.makeHealthSlots = [repairSlots = home.hooks.makeHealthSlots, modeSlots](HomeController& c) {
        HomeHealthSlots slots_ = repairSlots(c);
        const HomeHealthSlots mode = modeSlots(c);
        slots_.meteredMode = mode.meteredMode;
        slots_.heldMove = mode.heldMove;
        return slots_;
    };
    const auto tunnelCarries = [this] { return throughTunnel().proxyStatus == 200; };
    parts.check = [tunnelCarries](qint64, std::function<bool()>) -> QCoro::Task<ConnectivityCheckResult> {
        co_return ConnectivityCheckResult{tunnelCarries(), 50};
    };
    parts.loadProbe = [tunnelCarries](qint64 bytes) -> QCoro::Task<LoadProbe> {
        LoadProbe p;
        p.ok = tunnelCarries();
        p.bytes = p.ok ? bytes : 0;
        p.elapsedMs = 1000;
        co_return p;
    };
    ui.offerAnswer = LimitOfferAnswer::enable;
    HomeController& h = makeHome(ordinary);
    h.publish({.autoPick = false});
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ordinary));

    node.setScript(test::LoopbackNode::Script::closed());
    HomeRepair& repair = *HomeRepair::of(h);
    run(repair.runRepair([&repair, failing = ordinary]() { return repair.searchWorkingServer(failing); }));

    EXPECT_TRUE(ui.opened.contains(QStringLiteral("limit offer")));
    EXPECT_TRUE(passUntil([&] { return runningOn(limit); }));
    EXPECT_TRUE(h.state().meteredMode);
    EXPECT_FALSE(h.state().meteredByAuto) << "the person said yes";
    EXPECT_TRUE(prefs.read(prefkeys::vnMeteredMode).valueOr(false));
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
}

namespace {

// The check of all countries on the real road: the latency passes through the core library's
// stand-in to the loopback nodes, the tunnel lowered and raised by the VPN service.
class CheckAllScenarioTest : public HomeScenarioTest {
protected:
    // Before the controller is made: the passes run on the rig's ping service and report to the
    // rig's reporter.
    void measureWith(HealthRig& rig) {
        homePing = &rig.ping;
        sweep = HomeController::Parts::Sweep{
            .markBusy = [&rig](bool busy) { busy ? rig.ping.beginBusy() : rig.ping.endBusy(); },
            .pingSubscription =
                [this, &rig](qint64 subId, bool followUp) {
                    passes
                        << QStringLiteral("ping %1%2").arg(subId).arg(followUp ? QStringLiteral(" +load") : QString());
                    return rig.ping.pingSubscription(subId, true, followUp);
                },
            .reportEntryProbes =
                [this, &rig](qint64 subId) {
                    passes << QStringLiteral("report %1").arg(subId);
                    return rig.reporter.reportEntryProbes(subId);
                },
        };
        home.hooks.pickSniByPing = [this](HomeController&) -> QCoro::Task<> {
            ++sniPicks;
            co_return;
        };
    }
    QStringList toastsEndingWith(const QString& end) const {
        QStringList out;
        for (const QString& t : ui.toasts)
            if (t.endsWith(end)) out << t;
        return out;
    }

    QStringList passes;
    int sniPicks = 0;
};

}  // namespace

TEST_F(CheckAllScenarioTest, WhileConnectedTheTunnelIsLoweredMeasuredAroundAndRaisedWithOneSummary) {
    HealthRig& rig = startHealth();
    measureWith(rig);
    const QList<qint64> ids =
        signInWithServers({"de-1", "nl-1"}, [](Json& session) { session["servers"][1]["country_code"] = "nl"; });
    HomeController& h = makeHome(ids[0]);
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));
    const qint64 subId = prefs.read(prefkeys::vnSessionSubId).value();
    ui.toasts.clear();

    auto checking = h.checkAllCountries();
    EXPECT_GE(rig.ping.busyCount(), 1) << "the ping service is busy for the whole check";
    ASSERT_TRUE(passUntil([&] { return checking.isReady(); }));
    EXPECT_EQ(passes, (QStringList{QStringLiteral("ping %1").arg(subId), QStringLiteral("report %1").arg(subId)}));
    EXPECT_EQ(sniPicks, 1);
    EXPECT_TRUE(logged(QStringLiteral("проверка всех стран: кнопка при поднятом VPN — опускаю его на время замера")));
    EXPECT_TRUE(logged(QStringLiteral("проверка всех стран: замер окончен — поднимаю VPN обратно")));
    EXPECT_TRUE(passUntil([&] { return runningOn(ids[0]); })) << "the tunnel came back";
    EXPECT_EQ(rig.ping.busyCount(), 0);
    const auto strings = currentStrings();
    EXPECT_EQ(toastsEndingWith(QStringLiteral(" — ") + strings->reconnectingSuffix()).size(), 1)
        << ui.toasts.join('|').toStdString();
    EXPECT_EQ(ui.toasts.first(), strings->checkPausesConnection());
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("проверка всех стран: ok")).isEmpty() &&
                 loggedStartingWith(QStringLiteral("проверка всех стран: oneDead")).isEmpty() &&
                 loggedStartingWith(QStringLiteral("проверка всех стран: someDead")).isEmpty() &&
                 loggedStartingWith(QStringLiteral("проверка всех стран: allDead")).isEmpty())
        << "the outcome is logged";
}

namespace {
QCoro::Task<Status> breakThenMeasure(CoreConfigDao& rows, CoreConfigRow intact,
                                     std::function<QCoro::Task<Status>(qint64, bool)> measure, qint64 subId,
                                     bool followUp) {
    intact.data = QStringLiteral("{");
    auto breaking = rows.upsert(intact);
    (void)co_await breaking;
    auto measuring = measure(subId, followUp);
    co_return co_await measuring;
}
}  // namespace

TEST_F(CheckAllScenarioTest, ARaiseThatFailsAtOnceIsStartedOnceMoreThreeSecondsLater) {
    HealthRig& rig = startHealth();
    measureWith(rig);
    const QList<qint64> ids = signInWithServers({"de-1"});
    const CoreConfigRow intact = sessionRows().first();
    // While the tunnel is down for the measurement the entry's outbound turns unreadable, so the
    // raise fails before any core starts; the entry is whole again by the time of the repeat.
    sweep->pingSubscription = [this, measure = sweep->pingSubscription, intact](qint64 subId, bool followUp) {
        return breakThenMeasure(db->coreConfigDao(), intact, measure, subId, followUp);
    };
    std::optional<qint64> failedAt;
    std::optional<qint64> repeatedAt;
    Subscription watching = store.subscribe([&](const AppState& app) {
        if (app.vpnActionState == VpnActionState::failed && !failedAt) {
            failedAt = clock.monotonicMs();
            detach(db->coreConfigDao().upsert(intact));
        }
        if (app.vpnActionState == VpnActionState::preparing && failedAt && !repeatedAt)
            repeatedAt = clock.monotonicMs();
    });
    HomeController& h = makeHome(ids[0]);
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));

    auto checking = h.checkAllCountries();
    ASSERT_TRUE(passUntil([&] { return checking.isReady(); }));
    EXPECT_TRUE(passUntil([&] { return repeatedAt && runningOn(ids[0]); }));
    ASSERT_TRUE(failedAt && repeatedAt);
    EXPECT_GE(*repeatedAt - *failedAt, 3000) << "the repeat waits 3 s";
    EXPECT_EQ(loggedCount(QStringLiteral("проверка всех стран: VPN после замера не поднялся — повторяю старт")), 1);
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
}

TEST_F(CheckAllScenarioTest, NothingToMeasureShowsNoNoticeAndTheTunnelReturns) {
    HealthRig& rig = startHealth();
    measureWith(rig);
    const QList<qint64> ids = signInWithServers({"de-1"});
    HomeController& h = makeHome(ids[0]);
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));
    (void)prefs.write(prefkeys::vnSessionSubId, 0);
    ui.toasts.clear();

    auto checking = h.checkAllCountries();
    ASSERT_TRUE(passUntil([&] { return checking.isReady(); }));
    EXPECT_TRUE(passes.isEmpty());
    EXPECT_TRUE(passUntil([&] { return runningOn(ids[0]); }));
    EXPECT_EQ(ui.toasts, QStringList{currentStrings()->checkPausesConnection()}) << "no summary";
}

TEST_F(CheckAllScenarioTest, TheActiveTagMovesTheViewToItsMember) {
    const QList<qint64> ids = signInWithServers({"de-1", "de-2"});
    HomeController& h = makeHome(ids[0]);
    run(h.pressKnob());
    ASSERT_TRUE(runningOn(ids[0]));
    // The run folder's description of the members, as the service writes it for a balancer, with one
    // member the reader must skip.
    const std::optional<QString> path = RunFolder::filePath(QStringLiteral("members.json"));
    ASSERT_TRUE(path);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"v":1,"members":{"anchorProxy":{"id":)" + QByteArray::number(ids[0]) +
               R"(,"name":"de-1"},"p2":{"id":)" + QByteArray::number(ids[1]) +
               R"(,"name":"de-2"},"p3":{"id":"7","name":"text id"}}})");
    file.close();
    // The snapshot is read when the tunnel comes up.
    store.setVpnActionState(VpnActionState::connecting);
    store.setVpnActionState(VpnActionState::connected);
    EXPECT_EQ(h.state().balancerMemberTag, QStringLiteral("anchorProxy"));
    store.setActiveOutboundTag(QStringLiteral("p2"));
    EXPECT_EQ(h.state().balancerMemberTag, QStringLiteral("p2"));
    EXPECT_EQ(h.state().balancerMemberId, ids[1]);
    EXPECT_TRUE(logged(QStringLiteral("балансировщик: трафик через p2 (de-2), был anchorProxy (de-1)")));
    store.setActiveOutboundTag(QStringLiteral("p3"));
    EXPECT_EQ(h.state().balancerMemberTag, QStringLiteral("p2")) << "the member with a text id was skipped";
}
