#include "connect/NetworkModeDetector.h"

#include "ConnectTestSupport.h"
#include "ProbeListeners.h"
#include "connect/AppStateStore.h"
#include "connect/NetworkContext.h"
#include "servers/HandshakeBudget.h"
#include "servers/ThrottledEntriesStore.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;
using L = test::ProbeListeners;

namespace {

QString host(const char* address) { return QString::fromLatin1(address); }

class NetworkModeDetectorTest : public ::testing::Test {
protected:
    NetworkModeDetectorTest() {
        EXPECT_TRUE(listeners.ready);
        context.kind = NetworkKind::wifi;
    }
    ~NetworkModeDetectorTest() override { settle(); }

    // The parts every detector of these tests works with.
    NetworkModeDetector::Parts parts() {
        return {.store = &store,
                .context = &context,
                .prefs = &prefs,
                .database = db.get(),
                .budget = &budget,
                .throttled = &throttled,
                .adapters =
                    NetworkAdapterSource{[this] { return adapters; }, [] { return std::optional<std::uint32_t>{}; }},
                .interfaceNames = [] { return QStringList{QStringLiteral("Wi-Fi")}; },
                .signedIn = [this] { return signedIn; },
                .sendReport = [this](Json body) -> QCoro::Task<bool> {
                    reports << body;
                    co_return acceptReports;
                },
                .log = [this](const QString& line) { lines << line; },
                .probePort = listeners.port};
    }
    NetworkModeDetector& make(QStringList open, QList<ProbeTarget> whitelisted = {}, qint64 ttlSec = 600) {
        detector = std::make_unique<NetworkModeDetector>(parts());
        NetCheckHosts hosts;
        hosts.open = std::move(open);
        hosts.whitelisted = std::move(whitelisted);
        hosts.ttlSec = ttlSec;
        detector->setHosts(hosts);
        return *detector;
    }

    // Real socket work gets real time; the app's limits and pauses move on the fake clock.
    template <typename T>
    T drive(QCoro::Task<T>& task, int realMs = 150) {
        for (int i = 0; i < 100 && !task.isReady(); ++i) {
            test::spinUntil([&] { return task.isReady(); }, realMs);
            if (!task.isReady()) fake.clock.advanceToNextTimer();
        }
        EXPECT_TRUE(task.isReady());
        return test::resultOf(task);
    }
    NetworkMode detect(bool force = false) {
        auto task = detector->detect(force);
        return drive(task);
    }
    // Runs what was started in the background (detections after a network change) to its end.
    void settle() {
        for (int i = 0; i < 100; ++i) {
            test::spinUntil([] { return false; }, 50);
            if (!fake.clock.advanceToNextTimer()) break;
        }
    }
    // A background detection's probes take real time, longer on a busy machine: wait for what it
    // ends in rather than for a fixed pause.
    bool settleUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            test::spinUntil(done, 150);
            if (!done()) fake.clock.advanceToNextTimer();
        }
        return done();
    }

    test::FakeClockFixture fake;
    test::TempAppDir dir;
    KeyValueStore kv{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{kv};
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(dir.file(QStringLiteral("db.sqlite")));
    AppStateStore store{&prefs, [](const QString&) {}};
    NetworkContext context;
    HandshakeBudget budget;
    ThrottledEntriesStore throttled{&prefs};
    L listeners;
    std::vector<NetworkAdapter> adapters;
    QStringList lines;
    QList<Json> reports;
    bool signedIn = true;
    bool acceptReports = true;
    std::unique_ptr<NetworkModeDetector> detector;
};

// Blocks every probe of the name for a minute, so its outcome is failed.
void exhaustBudget(HandshakeBudget& budget, const char* name) {
    for (int i = 0; i < HandshakeBudget::kWindowLimit; ++i) budget.recordHandshake(QString::fromLatin1(name));
}

}  // namespace

TEST_F(NetworkModeDetectorTest, VerdictsAndTheirLifetimes) {
    struct Case {
        const char* what;
        QStringList open;
        QList<ProbeTarget> whitelisted;
        const char* exhausted;  // a name whose probes the budget refuses
        NetworkMode mode;
        qint64 ttlMs;
    };
    const ProbeTarget wlReached{host(L::tls), QStringLiteral("wl.example")};
    const ProbeTarget wlSilent{host(L::silent), QStringLiteral("wl.example")};
    const ProbeTarget wlFailed{host(L::tls), QStringLiteral("blocked.example")};
    const Case cases[] = {
        {"open host reached", {host(L::refused), host(L::tls)}, {}, nullptr, NetworkMode::open, 120'000},
        {"open hosts unresolved, no targets",
         {QStringLiteral("a.invalid"), QStringLiteral("b.invalid")},
         {},
         nullptr,
         NetworkMode::offline,
         30'000},
        {"open host silent, whitelist reached",
         {host(L::silent)},
         {wlReached},
         nullptr,
         NetworkMode::whitelist,
         120'000},
        {"open refused, whitelist silent", {host(L::refused)}, {wlSilent}, nullptr, NetworkMode::offline, 30'000},
        {"open dropped, no targets", {host(L::drop)}, {}, nullptr, NetworkMode::unknown, 120'000},
        {"open silent, no targets", {host(L::silent)}, {}, nullptr, NetworkMode::unknown, 120'000},
        {"open failed, no targets", {host(L::tls)}, {}, L::tls, NetworkMode::unknown, 120'000},
        {"open and whitelist failed", {host(L::tls)}, {wlFailed}, L::tls, NetworkMode::unknown, 30'000},
        {"open failed, whitelist dropped",
         {host(L::tls)},
         {{host(L::drop), QStringLiteral("d.example")}},
         L::tls,
         NetworkMode::offline,
         30'000},
    };
    for (const Case& c : cases) {
        budget = HandshakeBudget();
        if (c.exhausted) {
            exhaustBudget(budget, c.exhausted);
            exhaustBudget(budget, "blocked.example");
        }
        make(c.open, c.whitelisted, 120);
        EXPECT_EQ(detect(), c.mode) << c.what;
        EXPECT_EQ(context.mode, c.mode) << c.what;
        EXPECT_EQ(detector->verdictTtlMs(), c.ttlMs) << c.what;
        EXPECT_TRUE(detector->isCachedVerdictValid()) << c.what;
        fake.clock.advance(c.ttlMs);
        EXPECT_FALSE(detector->isCachedVerdictValid()) << c.what;
        settle();
    }
}

TEST_F(NetworkModeDetectorTest, ProbesStopAtTheFirstReachedHostAndPauseBetween) {
    make({host(L::drop), host(L::tls), host(L::silent)});
    auto task = detector->detect();
    EXPECT_EQ(drive(task), NetworkMode::open);
    EXPECT_EQ(listeners.dropServer->accepted(), 1);
    EXPECT_EQ(listeners.tlsServer->accepted(), 1);
    EXPECT_EQ(listeners.silentServer->accepted(), 0);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(dumpJson(reports[0], -1),
              R"({"net_type":"wifi","net_mode":"open","results":[)"
              R"({"tag":"net:open:127.0.0.3","event":"probe","method":"TLS","ok":false,"err":"reset"},)"
              R"({"tag":"net:open:127.0.0.1","event":"probe","method":"TLS","ok":true}]})");
}

TEST_F(NetworkModeDetectorTest, OnePassAtATimeAndCachedVerdictsAreReused) {
    make({host(L::tls)});
    auto first = detector->detect();
    auto second = detector->detect(true);
    EXPECT_EQ(drive(first), NetworkMode::open);
    EXPECT_EQ(drive(second), NetworkMode::open);
    EXPECT_EQ(listeners.tlsServer->accepted(), 1) << "the forced call shared the running pass";
    EXPECT_EQ(detect(), NetworkMode::open);
    EXPECT_EQ(listeners.tlsServer->accepted(), 1) << "the cached verdict answered";
}

TEST_F(NetworkModeDetectorTest, KindChangeAndTunnelPeriodVoidTheVerdictButNotAHostileOne) {
    make({host(L::tls)});
    EXPECT_EQ(detect(), NetworkMode::open);
    context.kind = NetworkKind::cellular;
    EXPECT_FALSE(detector->isCachedVerdictValid()) << "a wifi verdict is not reused on cellular";
    context.kind = NetworkKind::wifi;
    EXPECT_TRUE(detector->isCachedVerdictValid());

    detector->onTunnelState(VpnActionState::connecting);
    detector->onTunnelState(VpnActionState::connected);
    detector->onTunnelState(VpnActionState::idle);
    EXPECT_EQ(detector->tunnelEpoch(), 1u);
    EXPECT_FALSE(detector->isCachedVerdictValid()) << "the end of a tunnel period voids an open verdict";

    detector->recordVerdict(NetworkMode::hostile, {}, 180'000);
    detector->onTunnelState(VpnActionState::connected);
    detector->onTunnelState(VpnActionState::failed);
    EXPECT_EQ(detector->tunnelEpoch(), 2u);
    EXPECT_TRUE(detector->isCachedVerdictValid()) << "a hostile verdict outlives the period";
    EXPECT_EQ(detect(), NetworkMode::hostile);
    EXPECT_TRUE(reports.size() == 1) << "a verdict without results is not reported";
}

TEST_F(NetworkModeDetectorTest, NoPassWhileATunnelOrAnotherVpnIsUp) {
    make({host(L::tls)});
    store.setVpnActionState(VpnActionState::connected);
    EXPECT_EQ(detect(true), NetworkMode::unknown);
    store.setVpnActionState(VpnActionState::idle);
    NetworkAdapter other;
    other.ifIndex = 4;
    other.friendlyName = "Work VPN";
    other.operUp = true;
    other.description = "WireGuard Tunnel";
    other.ipv4 = "10.8.0.2";
    adapters = {other};
    EXPECT_EQ(detect(true), NetworkMode::unknown) << "the pass finds the other VPN first";
    EXPECT_TRUE(context.foreignVpn);
    EXPECT_EQ(listeners.tlsServer->accepted(), 0);
}

TEST_F(NetworkModeDetectorTest, WhitelistTargetsComeFromTheSessionsWhitelistAndLimitEntries) {
    auto subId = test::awaitValue(db->subscriptionDao().insert(
        SubscriptionValues::forInsert(QStringLiteral("s"), QStringLiteral("https://s"), fake.clock.nowUtc(), 0)));
    ASSERT_TRUE(subId);
    ASSERT_TRUE(prefs.write(prefkeys::vnSessionSubId, *subId));
    const QString wl = test::labelWith({{labelfield::whitelist, QStringLiteral(" WL ")}});
    const QString limit = QStringLiteral("🇳🇱") + QChar(kLabelSeparator) + QStringLiteral("VLESS ") + limitMarker();
    const test::EntrySpec specs[] = {
        {.tag = QStringLiteral("plain"),
         .address = QStringLiteral("10.0.0.1"),
         .serverName = QStringLiteral("p.example")},
        {.tag = QStringLiteral("wl"),
         .address = QStringLiteral(" 10.0.0.2 "),
         .serverName = QStringLiteral("wl.example"),
         .tags = wl},
        {.tag = QStringLiteral("twin"),
         .address = QStringLiteral("10.0.0.3"),
         .serverName = QStringLiteral("WL.example"),
         .tags = limit},
        {.tag = QStringLiteral("bare"), .address = QStringLiteral("10.0.0.4"), .tags = limit},
        {.tag = QStringLiteral("late"),
         .address = QStringLiteral("10.0.0.5"),
         .serverName = QStringLiteral("l.example"),
         .tags = wl},
    };
    for (const test::EntrySpec& s : specs)
        ASSERT_TRUE(test::awaitValue(db->coreConfigDao().insert(test::serverEntryOf(test::entryRow(s), *subId))));
    make({host(L::tls)});
    auto reading = detector->whitelistTargets();
    EXPECT_EQ(test::resultOf(reading), (QList<ProbeTarget>{{QStringLiteral("10.0.0.2"), QStringLiteral("wl.example")},
                                                           {QStringLiteral("10.0.0.4"), QStringLiteral("10.0.0.4")}}))
        << "the twin server name is skipped, an entry without TLS uses its address, two at most";

    make({host(L::tls)}, {{QStringLiteral("a"), QStringLiteral("a")},
                          {QStringLiteral("b"), QStringLiteral("b")},
                          {QStringLiteral("c"), QStringLiteral("c")}});
    auto configured = detector->whitelistTargets();
    EXPECT_EQ(test::resultOf(configured).size(), 2) << "configured targets win, two at most";

    ASSERT_TRUE(prefs.write(prefkeys::vnSessionSubId, 0));
    make({host(L::tls)});
    auto none = detector->whitelistTargets();
    EXPECT_TRUE(test::resultOf(none).isEmpty());
}

TEST_F(NetworkModeDetectorTest, ReportsGoOutOnChangeOrAfterTenMinutesWhenSignedIn) {
    make({host(L::tls)});
    EXPECT_EQ(detect(true), NetworkMode::open);
    EXPECT_EQ(reports.size(), 1);
    fake.clock.advance(60'000);
    EXPECT_EQ(detect(true), NetworkMode::open);
    EXPECT_EQ(reports.size(), 1) << "same mode within 600 s";
    fake.clock.advance(540'000);
    EXPECT_EQ(detect(true), NetworkMode::open);
    EXPECT_EQ(reports.size(), 2) << "600 s later the same mode goes again";

    detector->setHosts(NetCheckHosts::fromJson(Json::parse(R"({"open":["127.0.0.3"]})")));
    acceptReports = false;
    fake.clock.advance(60'000);
    EXPECT_EQ(detect(true), NetworkMode::unknown);
    EXPECT_EQ(reports.size(), 3) << "a changed mode goes at once";
    fake.clock.advance(60'000);
    acceptReports = true;
    EXPECT_EQ(detect(true), NetworkMode::unknown);
    EXPECT_EQ(reports.size(), 4) << "a refused report is not remembered";

    signedIn = false;
    detector->setHosts(NetCheckHosts::fromJson(Json::parse(R"({"open":["127.0.0.1"]})")));
    fake.clock.advance(60'000);
    EXPECT_EQ(detect(true), NetworkMode::open);
    EXPECT_EQ(reports.size(), 4) << "nothing without an account";
}

TEST_F(NetworkModeDetectorTest, OfflineForPingAsksTheDeviceFlagThenAVerdictWithinThreeSeconds) {
    make({QStringLiteral("x.invalid")});
    context.deviceNetworkUp.set(false);
    auto noPath = detector->isOfflineForPing();
    EXPECT_TRUE(drive(noPath));
    context.deviceNetworkUp.set(true);
    auto offline = detector->isOfflineForPing();
    EXPECT_TRUE(drive(offline, 2000));

    make({host(L::silent)});
    auto slow = detector->isOfflineForPing();
    EXPECT_FALSE(drive(slow)) << "no verdict within 3 s counts as not offline";
}

// ---- network kind changes ----

TEST_F(NetworkModeDetectorTest, SameKindTwiceWithinHalfAMinuteLogsOnceAndDetectsTwice) {
    make({host(L::tls)});
    detector->onNetworkKind(NetworkKind::wifi);
    settle();
    fake.clock.advance(20'000);
    detector->onNetworkKind(NetworkKind::wifi);
    settle();
    EXPECT_EQ(lines.count(QStringLiteral("сеть: тот же тип (wifi), сменилась сеть или адрес")), 1);
    EXPECT_EQ(listeners.tlsServer->accepted(), 2) << "each report forgets the verdict and detects again";
    fake.clock.advance(31'000);
    detector->onNetworkKind(NetworkKind::wifi);
    settle();
    EXPECT_EQ(lines.count(QStringLiteral("сеть: тот же тип (wifi), сменилась сеть или адрес")), 2);
}

TEST_F(NetworkModeDetectorTest, ThrottleMarksGoOnlyWhenOneKnownKindFollowsAnother) {
    context.kind = NetworkKind::unknown;
    make({host(L::tls)});
    const auto marked = [&] {
        throttled.markThrottled(QStringLiteral("t1"));
        return !throttled.load().isEmpty();
    };
    const QString resetLine = QStringLiteral("пометки «душат» сброшены — сеть сменилась");
    struct Step {
        NetworkKind kind;
        bool marksReset;
    };
    const Step steps[] = {
        {NetworkKind::wifi, false},     // unknown → wifi
        {NetworkKind::cellular, true},  // wifi → cellular
        {NetworkKind::unknown, false},  // cellular → unknown
        {NetworkKind::wifi, true},      // the last known kind was cellular
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(marked());
        lines.clear();
        detector->onNetworkKind(s.kind);
        EXPECT_EQ(throttled.load().isEmpty(), s.marksReset) << memberName(s.kind).toStdString();
        EXPECT_EQ(lines.contains(resetLine), s.marksReset) << memberName(s.kind).toStdString();
        settle();
        fake.clock.advance(61'000);
    }
    EXPECT_EQ(detector->lastKnownKind(), NetworkKind::wifi);
}

TEST_F(NetworkModeDetectorTest, ChangeUnderTheTunnelIsDetectedAfterItGoesDown) {
    make({host(L::tls)});
    store.setVpnActionState(VpnActionState::connected);
    detector->onTunnelState(VpnActionState::connected);
    detector->onNetworkKind(NetworkKind::cellular);
    settle();
    EXPECT_EQ(lines, QStringList{QStringLiteral("сеть: wifi → cellular (под туннелем)")});
    EXPECT_EQ(listeners.tlsServer->accepted(), 0);
    EXPECT_TRUE(detector->detectAfterTunnel());

    store.setVpnActionState(VpnActionState::idle);
    detector->onTunnelState(VpnActionState::idle);
    ASSERT_TRUE(settleUntil([&] { return detector->mode() == NetworkMode::open; }));
    EXPECT_EQ(listeners.tlsServer->accepted(), 1);
    EXPECT_FALSE(detector->detectAfterTunnel());
}

TEST_F(NetworkModeDetectorTest, WatchingFollowsSavedHostsHostEventsAndTheConnectionState) {
    ASSERT_TRUE(prefs.write(prefkeys::vnNetProbe, QStringLiteral(R"({"open":["127.0.0.1"],"ttl_sec":90})")));
    context.kind = NetworkKind::unknown;
    EventStream<NetworkType> hostEvents;
    NetworkModeDetector::Parts watching = parts();
    watching.interfaceNames = [] { return QStringList{QStringLiteral("Ethernet")}; };
    watching.hostNetworkTypes = &hostEvents;
    detector = std::make_unique<NetworkModeDetector>(watching);
    detector->startWatching();
    detector->startWatching();
    settle();
    EXPECT_EQ(context.kind, NetworkKind::wired);
    EXPECT_EQ(detector->hosts().ttlSec, 90);
    EXPECT_EQ(detector->mode(), NetworkMode::open);
    EXPECT_EQ(listeners.tlsServer->accepted(), 1);

    hostEvents.publish(NetworkType::wifi);
    settle();
    EXPECT_TRUE(lines.contains(QStringLiteral("сеть: wired → wifi")));

    store.setVpnActionState(VpnActionState::connecting);
    store.setVpnActionState(VpnActionState::connected);
    store.setVpnActionState(VpnActionState::idle);
    EXPECT_EQ(detector->tunnelEpoch(), 1u);
}
