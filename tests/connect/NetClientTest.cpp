// The connection's checks through the tunnel: the stand-in helper core's ping inbound (with its
// users) relays through a loopback node to loopback fakes of the IP-information service and the
// latency address. The app clock is fake and stands still while a request is under way, so the
// retry waits cost no real time and the limits never stand in for a slow machine.
#include "connect/NetClient.h"

#include "backend/AppBuildConfig.h"
#include "connect/ConnectTestSupport.h"
#include "support/LoopbackNode.h"
#include "support/ProxyTraffic.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

const QString kCore = QStringLiteral(VORNAK_BIN_DIR "/bin/VornakCore");
const PingAuth kAuth = [] {
    PingAuth a;
    a.user = QStringLiteral("pinguser-Xq2");
    a.pass = QStringLiteral("pingpass-Vb7");
    return a;
}();

class NetClientTest : public ::testing::Test {
protected:
    NetClientTest() {
        setDeviceInfo(&device);
        AppBuildConfig config = appBuildConfig();
        config.ipInfoUrl = ipService.url(QStringLiteral("/me"));
        installAppBuildConfig(config);

        test::StandInCoreConfig core;
        core.pingPort = test::freeLoopbackPort();
        core.user = *kAuth.user;
        core.pass = *kAuth.pass;
        core.outbounds = {{QStringLiteral("proxy"), node.port()}};
        pingPort = QString::number(core.pingPort);
        QFile file(dir.filePath(QStringLiteral("xray.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(core.text().toUtf8());
        file.close();
        process.start(kCore, {QStringLiteral("run"), QStringLiteral("-config"), file.fileName()});
        EXPECT_TRUE(process.waitForStarted(5000));
        EXPECT_TRUE(test::waitForListener(core.pingPort));
    }
    ~NetClientTest() override {
        process.kill();
        process.waitForFinished(5000);
        resetAppBuildConfig();
        setDeviceInfo(nullptr);
    }

    template <typename T>
    T driven(QCoro::Task<T> task) {
        EXPECT_TRUE(test::driveOnFakeClock(task, fake.clock, [this] { return client.requestsInFlight() > 0; }));
        return test::resultOf(task);
    }
    std::optional<IpInfo> ipInfo(std::optional<PingAuth> auth = kAuth) { return driven(client.ipInfo(pingPort, auth)); }
    std::optional<qint64> latency(const QString& url) { return driven(client.latency(pingPort, url, kAuth)); }

    test::FakeClockFixture fake;
    test::PackageOnlyDeviceInfo device;
    test::LoopbackNode node;
    test::LoopbackHttpServer ipService;
    test::LoopbackHttpServer pingTarget;
    QTemporaryDir dir;
    QProcess process;
    QString pingPort;
    NetClient client;
};

}  // namespace

TEST_F(NetClientTest, TheIpInformationComesThroughTheTunnel) {
    ipService.setAnswer({200, 0, R"({"ip_address": "203.0.113.50", "ip_version": "IPv4", "country": "DE",
                                    "region": "Berlin", "city": "Berlin"})"});
    const auto info = ipInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ipAddress, QStringLiteral("203.0.113.50"));
    EXPECT_EQ(info->country, QStringLiteral("DE"));
    EXPECT_EQ(ipService.requests(), 1);
    EXPECT_GE(node.connections(), 1) << "through the core's node, not straight";
    EXPECT_FALSE(ipService.lastRequestHead().contains("Proxy-Authorization"));
}

TEST_F(NetClientTest, AnAnswerThatIsNotAUsableObjectIsAFailedTry) {
    struct Case {
        const char* what;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"status 204", 204, R"({"ip_address": "203.0.113.50"})"},
        {"a list", 200, "[1, 2]"},
        {"no ip_address", 200, R"({"country": "DE"})"},
        {"a server error", 503, R"({"ip_address": "203.0.113.50"})"},
        {"a usable object past the body cap", 200,
         R"({"ip_address": "203.0.113.50", "pad": ")" + QByteArray(1100 * 1024, 'x') + R"("})"},
    };
    for (const Case& c : cases) {
        ipService.setAnswer({c.status, 0, c.body});
        const int before = ipService.requests();
        const qint64 started = fake.clock.monotonicMs();
        EXPECT_EQ(ipInfo(), std::nullopt) << c.what;
        EXPECT_EQ(ipService.requests() - before, 3) << c.what;
        EXPECT_EQ(fake.clock.monotonicMs() - started, 2 * kNetCheckRetryWaitMs) << c.what;
    }
}

TEST_F(NetClientTest, TheTunnelsProxyGetsTheRunsCredentialsOnlyWhenTheyAreComplete) {
    ipService.setAnswer({200, 0, R"({"ip_address": "203.0.113.50"})"});
    PingAuth userOnly;
    userOnly.user = kAuth.user;
    EXPECT_EQ(ipInfo(userOnly), std::nullopt);
    EXPECT_EQ(ipInfo(std::nullopt), std::nullopt);
    EXPECT_EQ(ipService.requests(), 0) << "the core refused every try";
    EXPECT_TRUE(ipInfo()) << "the complete credentials of the run are taken";

    const QNetworkProxy ping(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 10811);
    struct Case {
        const char* what;
        QNetworkProxy asking;
        std::optional<PingAuth> auth;
        bool answered;
    };
    const Case cases[] = {
        {"the ping inbound", ping, kAuth, true},
        {"another port", QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 8080), kAuth, false},
        {"another host", QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("10.0.0.2"), 10811), kAuth, false},
        {"a SOCKS proxy", QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 10811), kAuth, false},
        {"an incomplete login", ping, userOnly, false},
        {"no login", ping, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pingProxyCredentials(c.asking, QStringLiteral("10811"), c.auth).has_value(), c.answered) << c.what;
}

TEST_F(NetClientTest, LatencyFollowsRedirectsAndCountsOnly2xx) {
    test::LoopbackHttpServer finalTarget;
    pingTarget.setAnswer(
        {302, 0, {}, "Location: " + finalTarget.url(QStringLiteral("/generate_204")).toUtf8() + "\r\n"});
    EXPECT_TRUE(latency(pingTarget.url()));
    EXPECT_EQ(finalTarget.requests(), 1) << "measured up to the final answer";

    finalTarget.setAnswer({500, 0, {}});
    EXPECT_EQ(latency(pingTarget.url()), std::nullopt);
    EXPECT_EQ(finalTarget.requests(), 1 + 3);
    EXPECT_EQ(latency(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(pingTarget.requests(), 1 + 3) << "an empty address asks nothing";
}

TEST_F(NetClientTest, TheLocalClientSendsTheAppsUserAgent) {
    test::LoopbackHttpServer metrics({200, 0, R"({"stats": {}})"});
    const auto answer = driven(client.getJson(metrics.url(QStringLiteral("/debug/vars"))));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("stats"));
    EXPECT_TRUE(metrics.lastRequestHead().contains("User-Agent: Vornak/1.4.2 (VORNAK; build:142; windows)\r\n"))
        << metrics.lastRequestHead().constData();
    EXPECT_EQ(node.connections(), 0) << "no proxy on the local client";

    metrics.setAnswer({404, 0, R"({"a": 1})"});
    EXPECT_EQ(driven(client.getJson(metrics.url())), std::nullopt);
    metrics.setAnswer({200, 0, "[]"});
    EXPECT_EQ(driven(client.getJson(metrics.url())), std::nullopt);

    device.package.reset();
    client.applyUserAgent();
    EXPECT_EQ(client.userAgent(), QStringLiteral("Vornak (windows)"));
}
