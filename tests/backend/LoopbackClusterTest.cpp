// A fresh client against a cluster of fake endpoints on loopback: one refuses, one hangs, one
// shows a key that is not pinned, one is good.
#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "BackendTestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;
using fake::FakeBackend;
using fake::FakeBehaviour;
using fake::FakeRequest;
using fake::FakeResponse;

class LoopbackClusterTest : public ::testing::Test {
protected:
    LoopbackClusterTest()
        : refusing(test::sharedPki()), hanging(test::sharedPki()), wrongPin(test::sharedPki()), good(test::sharedPki()) {
        for (FakeBackend* b : {&refusing, &hanging, &wrongPin, &good}) EXPECT_TRUE(b->start());
        refusing.setBehaviour(FakeBehaviour::refuse);
        hanging.setBehaviour(FakeBehaviour::hang);
        wrongPin.setBehaviour(FakeBehaviour::wrongPin);
        good.routeApi("POST", QStringLiteral("/session"), [](const FakeRequest&) { return FakeResponse::json(200, Json{{"revision", 7}}); });
        // Only the good server's key is pinned; every server's chain is valid.
        installAppBuildConfig(test::BackendEnv::settings(
            refusing.hostPort(QStringLiteral("127.0.0.1")),
            {hanging.hostPort(QStringLiteral("127.0.0.1")), wrongPin.hostPort(QStringLiteral("127.0.0.1")),
             good.hostPort(QStringLiteral("127.0.0.1"))},
            {good.pin()}));
        manager = std::make_unique<ApiEndpointManager>(env.store);
        manager->setLogSink(env.logSink());
        api = std::make_unique<ApiClient>(*manager, env.store);
        api->setTokenSource(&tokens);
    }
    ~LoopbackClusterTest() override {
        api.reset();
        manager.reset();
    }

    test::FakeClockFixture clock;
    test::BackendEnv env;
    FakeBackend refusing, hanging, wrongPin, good;
    test::FakeTokens tokens;
    std::unique_ptr<ApiEndpointManager> manager;
    std::unique_ptr<ApiClient> api;
};

TEST_F(LoopbackClusterTest, FreshClientFindsTheGoodEndpointAndSendsThere) {
    const qint64 t0 = clock.clock.monotonicMs();
    auto call = api->post(QStringLiteral("/session"), Json::object());
    ASSERT_TRUE(test::pumpWithClock(call, clock.clock));
    EXPECT_EQ(test::resultOf(call), (ApiResult{200, Json{{"revision", 7}}}));

    // The built-in API host was probed first; the candidates followed 0.3 s apart.
    EXPECT_EQ(refusing.tcpConnections(), 0);
    ASSERT_EQ(hanging.connectionTimes().size(), 1);
    ASSERT_EQ(wrongPin.connectionTimes().size(), 1);
    ASSERT_GE(good.connectionTimes().size(), 1);
    // (the server sees an accept a few pump steps late on a busy machine; the exact stagger is
    // checked with scripted probes)
    const qint64 hangAt = hanging.connectionTimes()[0];
    EXPECT_NEAR(wrongPin.connectionTimes()[0] - hangAt, 300, 150);
    EXPECT_NEAR(good.connectionTimes()[0] - hangAt, 600, 150);
    EXPECT_LT(hangAt - t0, 300);

    // The wrong-pin server never saw a request byte; the good one saw the probe, then the call.
    EXPECT_EQ(wrongPin.applicationBytesReceived(), 0);
    EXPECT_TRUE(wrongPin.requests().isEmpty());
    ASSERT_EQ(good.requests().size(), 2);
    EXPECT_EQ(good.requests()[0].path, QStringLiteral("/api/v1/health"));
    EXPECT_EQ(good.requests()[1].path, QStringLiteral("/api/v1/session"));
    EXPECT_EQ(good.requests()[1].header("Authorization"), QByteArray("Bearer access-1"));

    const QString goodUrl = good.origin();
    EXPECT_EQ(manager->currentEndpoint().url, goodUrl);
    const auto reports = manager->drainReports();
    ASSERT_GE(reports.size(), 3);
    EXPECT_EQ(dumpJson(reports.front(), -1),
              R"({"endpoint":")" + toStd(refusing.origin()) + R"(","kind":"direct","ok":false,"error":"probe_failed"})");
    EXPECT_EQ(dumpJson(reports.back(), -1), R"({"endpoint":")" + toStd(goodUrl) + R"(","kind":"mirror","ok":true,"switch":true})");
    EXPECT_EQ(env.logs.first(), QStringLiteral("endpoints: перебор — повод выбор устарел, VPN не отслеживается"));
    EXPECT_EQ(env.logs.last(), QStringLiteral("endpoints: выбран mirror:") + goodUrl + QStringLiteral(" (смена адреса)"));
    EXPECT_EQ(env.store.readText(QStringLiteral("vnApiEndpointLastGood"))->value(), goodUrl);

    // The hanging probe ends at its own 4 s deadline, unobserved.
    ASSERT_TRUE(test::pumpWithClock(api->get(QStringLiteral("/health")), clock.clock));
    clock.clock.advance(5000);
}

TEST_F(LoopbackClusterTest, WrongPinThroughTheCurrentEndpointFailsWithoutAnAnswer) {
    env.store.writeText(QStringLiteral("vnApiEndpointLastGood"), wrongPin.origin());
    env.store.writeInt(QStringLiteral("vnApiEndpointChosenAt"), clock.clock.epochMs());
    manager->setProber([](const ApiEndpoint&) -> QCoro::Task<bool> { co_return false; });

    auto call = api->post(QStringLiteral("/session"), Json::object());
    ASSERT_TRUE(test::pumpWithClock(call, clock.clock));
    EXPECT_EQ(test::resultOf(call), (ApiResult{0, std::nullopt}));
    EXPECT_EQ(wrongPin.tcpConnections(), 1);
    EXPECT_EQ(wrongPin.applicationBytesReceived(), 0);

    const auto reports = manager->drainReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(dumpJson(reports.front(), -1), R"({"endpoint":")" + toStd(wrongPin.origin()) +
                                                 R"(","kind":"mirror","ok":false,"error":"VORNAK: SPKI-пин 127.0.0.1 не совпал — соединение разорвано"})");
    // A rejected certificate with the VPN down is a hard failure: the search starts at once.
    EXPECT_EQ(env.logs.first(), QStringLiteral("endpoints: перебор — повод badCertificate, VPN не отслеживается"));
}
