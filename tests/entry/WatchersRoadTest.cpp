// The watchers of a connected session on the real road: the VPN service with the stand-in helper
// core over the emulated Windows side, its neighbours filled the way the composition root fills
// them. A connect brings the IP information and the latency through the core's ping inbound, the
// balancer's active outbound, the core's memory, the TUN-DIAG samples and the hourly log cut; a lost
// core leaves the probes idle, the cut stopped and its memory in the stop line.
#include "desktop/VpnRoadFixture.h"

#include "backend/AppBuildConfig.h"
#include "connect/AppStateStore.h"
#include "connect/ConnectivityServices.h"
#include "connect/CoreMemoryMonitor.h"
#include "connect/CoreMonitor.h"
#include "connect/NetClient.h"
#include "connect/RoutingDiagHooks.h"
#include "connect/TunDiagnostics.h"
#include "desktop/CoreLogFiles.h"
#include "desktop/HostRouteGuard.h"
#include "desktop/RunFolder.h"
#include "entry/ConnectedWatchersWiring.h"
#include "entry/VpnServiceWiring.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

constexpr qint64 kMiB = 1'048'576;

class WatchersRoadTest : public test::VpnRoadFixture {
protected:
    WatchersRoadTest() : VpnRoadFixture(false) {
        AppBuildConfig config = appBuildConfig();
        config.ipInfoUrl = ipService.url(QStringLiteral("/me"));
        config.pingUrls = {pingTarget.url(QStringLiteral("/generate_204")),
                           pingTarget.url(QStringLiteral("/generate_204"))};
        installAppBuildConfig(config);
        routing.statusLine = [] { return QStringLiteral("geo=off(mode-all)"); };

        connectivity.setProbes(tunnelIpCheck(client), tunnelLatencyProbe(client, prefs));
        neighbours.startConnectivity = [this] { connectivity.start(); };
        neighbours.resetConnectivity = [this] { connectivity.reset(); };
        neighbours.startCoreLogTrimmer = [this] { trimmer.start(); };
        neighbours.stopCoreLogTrimmer = [this] { trimmer.stop(); };
        neighbours.coreMemory = [this] { return memory.sample(); };
        watchConnectsForDiagnostics(
            store, [this] { detach(diagnostics.run()); }, &owner);
        startService(&vpnState);
    }
    ~WatchersRoadTest() override {
        stopService();
        resetAppBuildConfig();
    }

    // Lets clock time pass while the watchers' requests get the real time they need.
    bool passWatching(const std::function<bool()>& done, qint64 maxMs) {
        return test::passClockUntil(clock, done, maxMs, [this] { return client.requestsInFlight() > 0; });
    }
    test::ProxiedAnswer download() {
        const auto request = readStartRequest();
        if (!request || !request->pingPort || !request->pingAuth) return {};
        return test::requestThroughProxy(request->pingPort->toUShort(), bulk.hostPort(),
                                         test::BasicAuth{*request->pingAuth->user, *request->pingAuth->pass});
    }
    void scriptCoreMetrics(const QByteArray& json) {
        QFile f(*RunFolder::filePath(QStringLiteral("standin-metrics.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }
    bool loggedStart(const QString& head) const {
        const QStringList texts = test::appLogTexts();
        return std::any_of(texts.begin(), texts.end(), [&head](const QString& t) { return t.startsWith(head); });
    }

    AppStateStore store{&prefs, [](const QString& line) { appLog(line); }};
    StoreVpnAppState vpnState{store};
    NetClient client;
    CoreMemoryMonitor memory;
    CoreMonitor monitor{{.store = &store,
                         .fetch = [this](QString url) { return client.getJson(std::move(url)); },
                         .memory = &memory,
                         .routing = &routing}};
    ConnectivityServices connectivity{{.store = &store,
                                       .prefs = &prefs,
                                       .stopCoreMonitor = [this] { monitor.stop(true); },
                                       .startCoreMonitor =
                                           [this] {
                                               const auto request = readStartRequest();
                                               if (request) monitor.start(request->metricsPort);
                                           }}};
    CoreLogTrimmer trimmer;
    RoutingDiagHooks routing;
    TunDiagnostics diagnostics{{.corePid = [this] { return static_cast<qint64>(corePid()); },
                                .binding = [this] { return adapters.bindingDescription(); },
                                .boundSource = [] { return QStringLiteral("127.0.0.1"); },
                                .nodes = [] { return HostRouteGuard::instance().nodeEndpoints(); },
                                .routing = &routing,
                                .openResolver = QStringLiteral("127.0.0.1"),
                                .dnsResolver = QStringLiteral("127.0.0.1")}};
    QObject owner;

    test::LoopbackHttpServer ipService{{200, 0, R"({"ip_address": "203.0.113.50", "ip_version": "IPv4",
                                                    "country": "DE", "city": "Frankfurt"})"}};
    test::LoopbackHttpServer pingTarget;
    test::LoopbackHttpServer bulk{{200, 0, QByteArray(100'000, 'b')}};
};

}  // namespace

TEST_F(WatchersRoadTest, AConnectStartsEveryWatcherAndALostCoreStopsThem) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    scriptCoreMetrics(QStringLiteral(R"({"memstats": {"Sys": %1, "HeapReleased": 0, "HeapInuse": %2, "NumGC": 3},
                                        "observatory": {"proxy": {"alive": true, "delay": 42,
                                                                  "health_ping": {"all": 2, "fail": 0}}}})")
                          .arg(140 * kMiB)
                          .arg(70 * kMiB)
                          .toUtf8());
    EXPECT_TRUE(trimmer.running());

    ASSERT_TRUE(passWatching(
        [this] {
            return store.state().ipInfoProbeState == ConnectivityProbeState::success &&
                   store.state().latencyProbeState == ConnectivityProbeState::success;
        },
        30'000));
    EXPECT_EQ(store.state().ipInfo.ipAddress, QStringLiteral("203.0.113.50"));
    EXPECT_EQ(store.state().ipInfo.country, QStringLiteral("DE"));
    EXPECT_TRUE(store.state().ipInfo.delay);
    EXPECT_EQ(pingTarget.requests(), 1);

    // Two windows in a row in which the one proxy outbound carries the downloads.
    EXPECT_EQ(download().proxyStatus, 200);
    passWatching([] { return false; }, 7'000);
    EXPECT_EQ(download().proxyStatus, 200);
    ASSERT_TRUE(passWatching([this] { return store.state().activeOutboundTag.has_value(); }, 8'000));
    EXPECT_EQ(store.state().activeOutboundTag, QStringLiteral("proxy"));
    EXPECT_TRUE(loggedStart(QStringLiteral("балансировщик: активный outbound proxy, ")));
    EXPECT_TRUE(test::appLogTexts().contains(QStringLiteral("ядро: память Go 140.0 МБ (куча 70.0 МБ, GC 3)")));

    const QString pid = QString::number(corePid());
    ASSERT_TRUE(passWatching([this] { return loggedStart(QStringLiteral("TUN-DIAG: замеры завершены")); }, 60'000));
    QStringList samples;
    for (const QString& t : test::appLogTexts())
        if (t.startsWith(QStringLiteral("TUN-DIAG t+"))) samples << t;
    ASSERT_EQ(samples.size(), 6);
    EXPECT_TRUE(samples[0].startsWith(QStringLiteral("TUN-DIAG t+0s: profiles=[Ethernet=Internet/Private]")));
    EXPECT_TRUE(samples[0].contains(QStringLiteral(" core(pid=%1 ").arg(pid)));
    EXPECT_TRUE(samples[0].contains(QStringLiteral(" bind=«Ethernet»#4/route probe(open443=")));
    // The guard routes and probes public node addresses only; this loopback node is neither.
    EXPECT_TRUE(samples[0].contains(QStringLiteral(") nodes=[] geo="))) << samples[0].toStdString();
    EXPECT_TRUE(samples[0].contains(QStringLiteral(" host32=[8.8.8.8/32>192.168.1.1#4] ")))
        << "the DNS address's route";
    EXPECT_TRUE(samples[0].endsWith(QStringLiteral(" geo=off(mode-all)")));

    deviceNetwork.set(false);  // no raise after the loss
    killCore();
    EXPECT_TRUE(test::appLogTexts().contains(QStringLiteral("VPN: обрыв — CoreMem: 140.0/140.0 MB (now/peak)")));
    EXPECT_EQ(store.state().ipInfoProbeState, ConnectivityProbeState::idle);
    EXPECT_EQ(store.state().latencyProbeState, ConnectivityProbeState::idle);
    EXPECT_EQ(store.state().activeOutboundTag, std::nullopt);
    EXPECT_FALSE(trimmer.running());
    EXPECT_FALSE(monitor.running());
}
