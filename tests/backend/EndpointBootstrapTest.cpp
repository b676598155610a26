#include "BackendTestSupport.h"
#include "backend/ApiEndpointManager.h"
#include "backend/DohClient.h"
#include "backend/EndpointBootstrap.h"
#include "fake-backend/FakeResolver.h"
#include "fake-backend/FakeSigner.h"
#include "support/Ed25519Forgery.h"

#include <gtest/gtest.h>

using namespace vornak;
using fake::FakeSigner;
using fake::FakeStream;

namespace {

QString docText(const Json& container) { return qstr(container["doc"]); }
QString sigText(const Json& container) { return qstr(container["sig"]); }

}  // namespace

class SignedListAcceptanceTest : public ::testing::Test {
protected:
    SignedListAcceptanceTest() {
        AppBuildConfig settings = test::fourteenEndpointSettings();
        settings.endpointListKey = signer.publicKey();
        installAppBuildConfig(settings);
        manager = std::make_unique<ApiEndpointManager>(env.store);
        manager->setLogSink(env.logSink());
        manager->setProber([](const ApiEndpoint&) -> QCoro::Task<bool> { co_return false; });
    }
    bool accept(const Json& doc, const QString& label = QStringLiteral("app-config")) {
        const Json c = signer.signedDocument(doc);
        return manager->acceptSignedList(docText(c), sigText(c), label);
    }
    qint64 storedVersion() { return env.store.readInt(QStringLiteral("vnApiEndpointsVersion"))->value_or(0); }

    test::FakeClockFixture clock;
    test::BackendEnv env;
    FakeSigner signer;
    std::unique_ptr<ApiEndpointManager> manager;
};

TEST_F(SignedListAcceptanceTest, VersionsAndWhatIsRefused) {
    const QString a = QStringLiteral("https://a.new.test");
    EXPECT_TRUE(accept(FakeSigner::endpointDocument(3, {a}), QStringLiteral("dns:one:vornak.test")));
    EXPECT_EQ(storedVersion(), 3);
    EXPECT_EQ(manager->sortedEndpoints().first().url, a);
    EXPECT_EQ(manager->endpoints().size(), 15);  // merged with the built-in fourteen
    const auto container = Json::parse(env.store.readText(QStringLiteral("vnApiEndpoints"))->value().toStdString());
    EXPECT_TRUE(ApiEndpointManager::verifyList(qstr(container["doc"]), qstr(container["sig"])));
    const auto reports = manager->drainReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(dumpJson(reports[0], -1), R"({"endpoint":"bootstrap","kind":"dns:one:vornak.test","ok":true})");

    struct Case {
        const char* name;
        Json doc;
        bool accepted;
    };
    const Case cases[] = {
        {"the same version again", FakeSigner::endpointDocument(3, {a}), true},
        {"a lower version", FakeSigner::endpointDocument(2, {a}), false},
        {"version 0", FakeSigner::endpointDocument(0, {a}), false},
        {"no version", Json{{"endpoints", Json::array({Json{{"url", "https://x.test"}}})}}, false},
        {"no usable endpoint", Json{{"v", 4}, {"endpoints", Json::array({Json{{"url", "http://x.test"}}, 5})}}, false},
        {"a priority that is not a number",
         Json{{"v", 4}, {"endpoints", Json::array({Json{{"url", "https://x.test"}, {"priority", "1"}}})}}, false},
        {"not an object", Json::array({1}), false},
        {"a higher version", FakeSigner::endpointDocument(4, {a}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accept(c.doc), c.accepted);
    }
    EXPECT_EQ(storedVersion(), 4);

    // A bad signature, an empty document.
    const Json good = signer.signedDocument(FakeSigner::endpointDocument(5, {a}));
    EXPECT_FALSE(manager->acceptSignedList(docText(good) + QStringLiteral(" "), sigText(good)));
    EXPECT_FALSE(manager->acceptSignedList(QString(), sigText(good)));
    EXPECT_EQ(storedVersion(), 4);
}

TEST_F(SignedListAcceptanceTest, TheCurrentEndpointIsResetOnlyWhenTheNewListDropsIt) {
    const QString a = QStringLiteral("https://a.new.test");
    const QString b = QStringLiteral("https://b.new.test");
    ASSERT_TRUE(accept(FakeSigner::endpointDocument(1, {a, b})));
    manager->select(manager->endpoints()[1]);  // b
    ASSERT_EQ(manager->currentEndpoint().url, b);

    // Still listed: the choice stays, with its time.
    clock.clock.advance(1000);
    ASSERT_TRUE(accept(FakeSigner::endpointDocument(2, {b})));
    EXPECT_EQ(manager->currentEndpoint().url, b);
    EXPECT_EQ(env.store.readInt(QStringLiteral("vnApiEndpointChosenAt"))->value_or(0), clock.clock.epochMs() - 1000);

    // Dropped: the new list's first endpoint, and the next request searches first.
    clock.clock.advance(1000);
    ASSERT_TRUE(accept(FakeSigner::endpointDocument(3, {a})));
    EXPECT_EQ(manager->currentEndpoint().url, a);
    EXPECT_EQ(env.store.readText(QStringLiteral("vnApiEndpointLastGood"))->value_or(QString()), a);
    EXPECT_EQ(env.store.readInt(QStringLiteral("vnApiEndpointChosenAt"))->value_or(0), clock.clock.epochMs());
    int probes = 0;
    manager->setProber([&probes](const ApiEndpoint&) -> QCoro::Task<bool> {
        ++probes;
        co_return true;
    });
    auto current = manager->current();
    EXPECT_TRUE(current.isReady());
    EXPECT_EQ(probes, 1);
}

TEST_F(SignedListAcceptanceTest, AcceptanceLiftsTheSearchPause) {
    auto search = manager->search(QStringLiteral("тест"));
    for (int i = 0; i < 1000 && !search.isReady(); ++i) clock.clock.advance(10);
    ASSERT_TRUE(manager->isPaused());
    ASSERT_TRUE(accept(FakeSigner::endpointDocument(1, {QStringLiteral("https://a.new.test")})));
    EXPECT_FALSE(manager->isPaused());
}

TEST_F(SignedListAcceptanceTest, AListForgedForTheAllZeroKeyIsRefused) {
    // The sample build settings' key: a list pointing elsewhere, "signed" without any private key.
    const QByteArray zero(32, '\0');
    AppBuildConfig settings = test::fourteenEndpointSettings();
    settings.endpointListKey = QString::fromLatin1(zero.toBase64());
    installAppBuildConfig(settings);
    const QString elsewhere = QStringLiteral("https://elsewhere.test");
    const auto forged = test::forgeUnderSmallOrderKey(
        zero, [&](int i) { return dumpJsonBytes(FakeSigner::endpointDocument(10 + i, {elsewhere}), -1); });
    ASSERT_TRUE(forged);
    EXPECT_FALSE(manager->acceptSignedList(QString::fromUtf8(forged->first), QString::fromLatin1(forged->second.toBase64()),
                                           QStringLiteral("dns:one:vornak.test")));
    EXPECT_EQ(storedVersion(), 0);
    for (const ApiEndpoint& e : manager->endpoints()) EXPECT_NE(e.url, elsewhere);
}

// The channels against fake resolvers and endpoints on loopback.
class BootstrapChannelTest : public ::testing::Test {
protected:
    BootstrapChannelTest()
        : dns(test::sharedPki()),
          resolvers{fake::FakeResolver(dns, QStringLiteral("/r1")), fake::FakeResolver(dns, QStringLiteral("/r2")),
                    fake::FakeResolver(dns, QStringLiteral("/r3")), fake::FakeResolver(dns, QStringLiteral("/r4"))},
          site(test::sharedPki()) {
        EXPECT_TRUE(dns.start());
        EXPECT_TRUE(site.start());
        settings = test::BackendEnv::settings(site.hostPort(QStringLiteral("127.0.0.1")), {}, {site.pin()});
        settings.endpointListKey = signer.publicKey();
        settings.bootstrapDomains = {QStringLiteral("one.test"), QStringLiteral("two.test"),
                                     QStringLiteral("three.test")};
        const char* names[] = {"alpha", "beta", "gamma", "delta"};
        for (int i = 0; i < 4; ++i)
            settings.dohResolvers << DohResolver{QString::fromLatin1(names[i]), resolvers[i].address(),
                                                 i < 2 ? DohResolver::Form::json : DohResolver::Form::wire};
        installAppBuildConfig(settings);
        manager = std::make_unique<ApiEndpointManager>(env.store);
        bootstrap = std::make_unique<EndpointBootstrap>(*manager);
        container = signer.signedDocument(FakeSigner::endpointDocument(7, {QStringLiteral("https://found.test")}));
        document = SignedDocument{docText(container), sigText(container)};
    }

    test::BackendEnv env;
    FakeSigner signer;
    fake::FakeBackend dns;
    fake::FakeResolver resolvers[4];
    fake::FakeBackend site;
    AppBuildConfig settings;
    std::unique_ptr<ApiEndpointManager> manager;
    std::unique_ptr<EndpointBootstrap> bootstrap;
    Json container;
    SignedDocument document;
};

TEST_F(BootstrapChannelTest, TxtChannelsReadChunkedPacksInBothForms) {
    for (int i : {0, 2}) {
        SCOPED_TRACE(resolvers[i].address().toStdString());
        fake::FakeResolver& r = resolvers[i];
        r.publishPack(QStringLiteral("one.test"), FakeSigner::packText(container, true), 3, true, QStringLiteral("ab"));
        // Written with blanks around the pairs, as zone files often are.
        r.setTxt(QStringLiteral("_ep.one.test"), {QStringLiteral(" v = 1 ; n=3;p = ab ;f=z ")});
        EXPECT_EQ(test::finish(bootstrap->fetchTxtPack(QStringLiteral("one.test"), settings.dohResolvers[i])),
                  document);
        // The head first, then the chunks all at once.
        ASSERT_EQ(r.queried.size(), 4);
        EXPECT_EQ(r.queried.first(), QStringLiteral("_ep.one.test"));
        QStringList chunks = r.queried.mid(1);
        chunks.sort();
        EXPECT_EQ(chunks, (QStringList{QStringLiteral("ab-0.one.test"), QStringLiteral("ab-1.one.test"),
                                       QStringLiteral("ab-2.one.test")}));
        EXPECT_EQ(r.forms.first(), i == 0 ? QStringLiteral("json") : QStringLiteral("wire"));
    }

    // A head without "f" announces a pack that is not compressed.
    resolvers[1].publishPack(QStringLiteral("two.test"), FakeSigner::packText(container, false), 2, false);
    EXPECT_EQ(test::finish(bootstrap->fetchTxtPack(QStringLiteral("two.test"), settings.dohResolvers[1])), document);
    // One chunk without a record: the whole channel gives nothing.
    resolvers[3].publishPack(QStringLiteral("two.test"), FakeSigner::packText(container, true), 4, true);
    resolvers[3].setTxt(QStringLiteral("ep-2.two.test"), {});
    EXPECT_EQ(test::finish(bootstrap->fetchTxtPack(QStringLiteral("two.test"), settings.dohResolvers[3])),
              std::nullopt);
}

TEST_F(BootstrapChannelTest, ASilentChunkEndsTheChannelAfterItsTime) {
    test::FakeClockFixture clock;
    resolvers[0].publishPack(QStringLiteral("one.test"), FakeSigner::packText(container, true), 3, true);
    resolvers[0].silentNames = {QStringLiteral("ep-1.one.test")};
    auto fetching = bootstrap->fetchTxtPack(QStringLiteral("one.test"), settings.dohResolvers[0]);
    const qint64 start = clock.clock.monotonicMs();
    ASSERT_TRUE(test::pumpWithClock(fetching, clock.clock, 50));
    EXPECT_EQ(test::resultOf(fetching), std::nullopt);
    EXPECT_GE(clock.clock.monotonicMs() - start, 4000);
    EXPECT_LT(clock.clock.monotonicMs() - start, 6000);
}

TEST_F(BootstrapChannelTest, StaticFilesAreCompressedUnlessTheySayOtherwise) {
    ApiEndpoint endpoint;
    endpoint.url = site.origin();
    fake::routeStaticPack(site, FakeSigner::packText(container, true));
    EXPECT_EQ(test::finish(bootstrap->staticChannel(endpoint)), document);
    fake::routeStaticPack(site, FakeSigner::packText(container, false), QStringLiteral("none"));
    EXPECT_EQ(test::finish(bootstrap->staticChannel(endpoint)), document);
    // A cdn endpoint's file is fetched plainly, not through the envelope.
    endpoint.kind = QStringLiteral("cdn");
    EXPECT_EQ(test::finish(bootstrap->staticChannel(endpoint)), document);
    EXPECT_EQ(site.requestCount(QStringLiteral("/app/endpoints.json")), 3);
    EXPECT_EQ(EndpointBootstrap::staticLabel(endpoint), QStringLiteral("static:127.0.0.1"));
}

TEST_F(BootstrapChannelTest, TheFirstAcceptedChannelWinsAndOversizeAnswersFailTheirChannel) {
    // alpha answers with a 300 KiB body; gamma's pack inflates past 1 MiB; beta carries the document.
    const QString pack = FakeSigner::packText(container, true);
    resolvers[0].publishPack(QStringLiteral("one.test"), pack, 2, true);
    resolvers[0].padBodyTo = 300 * 1024;
    Json bomb = container;
    bomb["pad"] = std::string(1024 * 1024, 'a');
    resolvers[2].publishPack(QStringLiteral("one.test"), FakeSigner::packText(bomb, true), 2, true);
    resolvers[1].publishPack(QStringLiteral("two.test"), pack, 2, true);

    const auto label = test::finish(bootstrap->run());
    EXPECT_EQ(label, QStringLiteral("dns:beta:two.test"));
    EXPECT_EQ(env.store.readInt(QStringLiteral("vnApiEndpointsVersion"))->value_or(0), 7);
    EXPECT_FALSE(bootstrap->running());
    // The two oversize channels ended without a document.
    EXPECT_EQ(test::finish(bootstrap->fetchTxtPack(QStringLiteral("one.test"), settings.dohResolvers[0])),
              std::nullopt);
    EXPECT_EQ(test::finish(bootstrap->fetchTxtPack(QStringLiteral("one.test"), settings.dohResolvers[2])),
              std::nullopt);
    resolvers[0].padBodyTo = 0;
    EXPECT_EQ(test::finish(bootstrap->fetchTxtPack(QStringLiteral("one.test"), settings.dohResolvers[0])), document);
}

TEST_F(BootstrapChannelTest, ASecondRunWhileOneIsUnderWayGivesNothingAtOnce) {
    test::FakeClockFixture clock;
    resolvers[0].silentNames = {QStringLiteral("_ep.one.test")};
    auto first = bootstrap->run();
    EXPECT_TRUE(bootstrap->running());
    auto second = bootstrap->run();
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(test::resultOf(second), std::nullopt);
    // Nothing is published anywhere: the first run ends with nothing once its slowest channel does.
    ASSERT_TRUE(test::pumpWithClock(first, clock.clock, 50));
    EXPECT_EQ(test::resultOf(first), std::nullopt);
    EXPECT_FALSE(bootstrap->running());
}

TEST_F(BootstrapChannelTest, AHostileRecordSetCannotMakeARunAskWithoutEnd) {
    // Every domain announces 20 chunks on every resolver and serves none of them: a client per
    // query once made each of the 252 queries on a connection of its own.
    for (auto& r : resolvers)
        for (const QString& domain : settings.bootstrapDomains)
            r.setTxt(QStringLiteral("_ep.") + domain, {QStringLiteral("v=1; n=20; p=x")});
    EXPECT_EQ(test::finish(bootstrap->run()), std::nullopt);
    int queries = 0;
    for (const auto& r : resolvers) {
        EXPECT_LE(r.queried.size(), DohClient::kMaxQueries);
        // The three heads; then one domain's chunks, as the others no longer fit the budget.
        EXPECT_EQ(r.queried.size(), 3 + 20);
        queries += static_cast<int>(r.queried.size());
    }
    EXPECT_EQ(queries, 4 * 23);
    // Each resolver's queries share its client's connections.
    EXPECT_LE(dns.tcpConnections(), 4 * 6);
}

TEST_F(BootstrapChannelTest, AStaticFileStopsAtItsCapAndALimitThatFiresClosesItsConnection) {
    test::FakeClockFixture clock;
    ApiEndpoint endpoint;
    endpoint.url = site.origin();
    struct Case {
        const char* what;
        std::optional<qint64> announced;  // else the body runs to the close
        qint64 bytesPerSecond;
        qint64 limitMs;  // the caller's limit on the fetch
        qint64 closedFromMs, closedByMs;  // when the site sees the connection end
    };
    const Case cases[] = {
        // 24 MiB was once read whole, long past the channel's limit; the cap ends it at once.
        {"24 MiB announced", 24 * 1024 * 1024, 1024 * 1024, 8000, 0, 2000},
        {"24 MiB streamed", std::nullopt, 1024 * 1024, 8000, 0, 2000},
        // Under the cap and never idle for the receive limit: the caller's limit closes it.
        {"a trickle under the cap", std::nullopt, 1024, 3000, 3000, 3100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.clearRecords();
        site.routeStream("GET", QStringLiteral("/app/endpoints.json"), [&c](const auto&) {
            FakeStream s;
            s.body = FakeStream::filler(24 * 1024 * 1024);
            s.length = c.announced ? FakeStream::Length::exact : FakeStream::Length::none;
            s.pieceBytes = std::min<qint64>(c.bytesPerSecond, 64 * 1024);
            s.bytesPerSecond = c.bytesPerSecond;
            return s;
        });
        const qint64 start = clock.clock.monotonicMs();
        CancelToken stop;
        auto fetching = withTimeout(bootstrap->fetchStaticPack(endpoint, stop), c.limitMs, stop);
        ASSERT_TRUE(test::pumpWithClock(fetching, clock.clock, 10));
        const auto result = test::resultOf(fetching);
        EXPECT_FALSE(result && *result);
        const auto closedYet = [&] { return !site.disconnectionTimes().isEmpty(); };
        for (int i = 0; i < 1000 && !closedYet(); ++i) {
            test::spinUntil(closedYet, 5);
            if (!closedYet()) clock.clock.advance(10);
        }
        ASSERT_TRUE(closedYet());
        const qint64 closed = site.disconnectionTimes().first() - start;
        EXPECT_GE(closed, c.closedFromMs);
        EXPECT_LE(closed, c.closedByMs);
    }
}
