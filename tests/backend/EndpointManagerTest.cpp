#include "backend/ApiEndpointManager.h"
#include "BackendTestSupport.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

using namespace vornak;
using test::BackendEnv;

namespace {

// Probes that answer after a scripted delay of clock time; records when each started.
struct ScriptedProber {
    FakeClock* clock = nullptr;
    qint64 t0 = 0;
    QHash<QString, std::pair<qint64, bool>> script;  // url → (delay, answers)
    std::pair<qint64, bool> fallback{100, false};
    QList<std::pair<QString, qint64>> calls;

    ApiEndpointManager::Prober fn() {
        return [this](const ApiEndpoint& e) { return run(this, e.url); };
    }
    static QCoro::Task<bool> run(ScriptedProber* self, QString url) {
        self->calls.append({url, self->clock->monotonicMs() - self->t0});
        const auto [delay, ok] = self->script.value(url, self->fallback);
        co_await sleepFor(delay);
        co_return ok;
    }
};

struct Keypair {
    QString publicKey;
    EVP_PKEY* key = nullptr;
    Keypair() {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), 32).toBase64());
    }
    ~Keypair() { EVP_PKEY_free(key); }
    QString sign(const QString& doc) const {
        const QByteArray msg = doc.toUtf8();
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(msg.constData()), static_cast<size_t>(msg.size()));
        EVP_MD_CTX_free(ctx);
        return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(sig), 64).toBase64());
    }
};

QString key(const Json& e, const char* k) { return e.contains(k) ? fromStd(e[k].dump()) : QString(); }

}  // namespace

class EndpointManagerTest : public ::testing::Test {
protected:
    EndpointManagerTest() {
        installAppBuildConfig(test::fourteenEndpointSettings());
        manager = std::make_unique<ApiEndpointManager>(env.store);
        manager->setLogSink(env.logSink());
        prober.clock = &clock.clock;
        prober.t0 = clock.clock.monotonicMs();
        manager->setProber(prober.fn());
    }
    // Runs a task on the fake clock until it ends.
    template <typename T>
    void finish(QCoro::Task<T>& task, qint64 maxMs = 60'000) {
        for (qint64 t = 0; t < maxMs && !task.isReady(); t += 10) clock.clock.advance(10);
        ASSERT_TRUE(task.isReady());
    }
    QList<QString> urlsProbed() const {
        QList<QString> out;
        for (const auto& c : prober.calls) out << c.first;
        return out;
    }

    test::FakeClockFixture clock;
    BackendEnv env;
    ScriptedProber prober;
    std::unique_ptr<ApiEndpointManager> manager;
};

TEST_F(EndpointManagerTest, FreshInstallProbesTheFirstBuiltInAndSelectsItWithoutASwitch) {
    prober.script[QStringLiteral("https://api.vn.test")] = {50, true};
    auto task = manager->current();
    finish(task);
    EXPECT_EQ(QCoro::waitFor(task).url, QStringLiteral("https://api.vn.test"));
    EXPECT_EQ(urlsProbed(), QList<QString>{QStringLiteral("https://api.vn.test")});
    const auto reports = manager->drainReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(dumpJson(reports[0], -1), R"({"endpoint":"https://api.vn.test","kind":"direct","ok":true})");
    EXPECT_EQ(env.logs, (QStringList{QStringLiteral("endpoints: перебор — повод выбор устарел, VPN не отслеживается"),
                                     QStringLiteral("endpoints: проба direct:https://api.vn.test — ок"),
                                     QStringLiteral("endpoints: выбран direct:https://api.vn.test")}));
    EXPECT_EQ(env.store.readText(QStringLiteral("vnApiEndpointLastGood"))->value(), QStringLiteral("https://api.vn.test"));
    EXPECT_EQ(env.store.readInt(QStringLiteral("vnApiEndpointChosenAt"))->value(), clock.clock.epochMs());

    // The choice is fresh now: the next call neither probes nor searches.
    auto again = manager->current();
    ASSERT_TRUE(again.isReady());
    EXPECT_EQ(prober.calls.size(), 1);
}

TEST_F(EndpointManagerTest, CandidatesAreProbedStaggeredAndTheFirstAnswerWins) {
    const auto sorted = manager->sortedEndpoints();
    ASSERT_EQ(sorted.size(), 14);
    prober.script[sorted[1].url] = {2000, true};  // answers, but too late
    prober.script[sorted[2].url] = {2000, false};
    prober.script[sorted[3].url] = {50, true};    // third candidate, first to answer
    auto task = manager->current();
    finish(task);
    EXPECT_EQ(QCoro::waitFor(task).url, sorted[3].url);

    ASSERT_EQ(prober.calls.size(), 4);
    const qint64 firstEnd = 100;
    EXPECT_EQ(prober.calls[0], std::make_pair(sorted[0].url, qint64{0}));
    EXPECT_EQ(prober.calls[1], std::make_pair(sorted[1].url, firstEnd));
    EXPECT_EQ(prober.calls[2], std::make_pair(sorted[2].url, firstEnd + 300));
    EXPECT_EQ(prober.calls[3], std::make_pair(sorted[3].url, firstEnd + 600));

    const auto reports = manager->drainReports();
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(dumpJson(reports[0], -1), R"({"endpoint":"https://api.vn.test","kind":"direct","ok":false,"error":"probe_failed"})");
    EXPECT_EQ(dumpJson(reports[1], -1), R"({"endpoint":"https://m3.two.test","kind":"mirror","ok":true})");
    EXPECT_EQ(dumpJson(reports[2], -1), R"({"endpoint":"https://m3.two.test","kind":"mirror","ok":true,"switch":true})");
    EXPECT_TRUE(env.logs.contains(QStringLiteral("endpoints: кандидаты — ответили 1 из 1, ещё 12 не понадобились")));
    EXPECT_EQ(env.logs.last(), QStringLiteral("endpoints: выбран mirror:https://m3.two.test (смена адреса)"));

    // Probes still running when the outcome fell are neither queued nor counted.
    clock.clock.advance(5000);
    EXPECT_TRUE(manager->drainReports().isEmpty());
    EXPECT_EQ(manager->currentEndpoint().url, sorted[3].url);
}

TEST_F(EndpointManagerTest, EmptySearchesPauseWithGrowingWindowsAndANewPathLiftsThePause) {
    QString pathKey = QStringLiteral("0|wifi");
    VpnHooks hooks;
    hooks.networkPathKey = [&pathKey] { return pathKey; };
    manager->installVpnHooks(hooks);
    prober.fallback = {10, false};

    QList<qint64> pauses;
    for (int round = 0; round < 6; ++round) {
        const int probesBefore = static_cast<int>(prober.calls.size());
        auto search = manager->search(QStringLiteral("тест"));
        finish(search);
        EXPECT_EQ(static_cast<int>(prober.calls.size()) - probesBefore, 14);
        const QString last = env.logs.last();
        ASSERT_TRUE(last.startsWith(QStringLiteral("endpoints: никто не ответил — следующий перебор не раньше чем через ")));
        pauses << last.section(QLatin1Char(' '), -2, -2).toLongLong();

        // Inside the window a search does nothing.
        const qint64 pause = pauses.last() * 1000;
        auto quiet = manager->search(QStringLiteral("тест"));
        EXPECT_TRUE(quiet.isReady());
        EXPECT_EQ(static_cast<int>(prober.calls.size()) - probesBefore, 14);
        if (round < 5) clock.clock.advance(pause);
    }
    EXPECT_EQ(pauses, (QList<qint64>{60, 120, 240, 480, 900, 900}));
    EXPECT_EQ(manager->currentEndpoint().url, QStringLiteral("https://api.vn.test"));

    // Still inside the last window: a change of the network path ends it early and starts
    // counting anew.
    pathKey = QStringLiteral("1|wifi");
    auto search = manager->search(QStringLiteral("сеть"));
    EXPECT_TRUE(env.logs.contains(QStringLiteral("endpoints: путь к панели сменился (VPN или сеть) — тихое окно снято")));
    finish(search);
    EXPECT_TRUE(env.logs.last().endsWith(QStringLiteral("через 60 с")));

    // No pause while the VPN switches.
    clock.clock.advance(60'000);
    hooks.isVpnSwitching = [] { return true; };
    manager->installVpnHooks(hooks);
    auto switching = manager->search(QStringLiteral("x"));
    finish(switching);
    EXPECT_EQ(env.logs.last(), QStringLiteral("endpoints: никто не ответил, но VPN переключался — паузу не ставлю"));
    EXPECT_FALSE(manager->isPaused());
}

TEST_F(EndpointManagerTest, FailuresStartASearchAtOnceOutsideTheTunnelAndOnTheThirdInside) {
    prober.fallback = {10, true};
    manager->select(manager->currentEndpoint());
    const ApiEndpoint current = manager->currentEndpoint();
    env.logs.clear();
    manager->drainReports();

    // VPN down: one hard failure searches.
    auto t = manager->onError(current, HttpFailure{TransportErrorKind::connectionError, QStringLiteral("refused"), {}});
    finish(t);
    EXPECT_EQ(env.logs.first(), QStringLiteral("endpoints: перебор — повод connectionError, VPN не отслеживается"));
    // A receive timeout is not hard: it takes three.
    env.logs.clear();
    for (int i = 0; i < 2; ++i) {
        auto r = manager->onError(current, HttpFailure{TransportErrorKind::receiveTimeout, QStringLiteral("slow"), {}});
        finish(r);
    }
    EXPECT_TRUE(env.logs.isEmpty());
    EXPECT_EQ(manager->errorsInRow(), 2);
    auto third = manager->onError(current, HttpFailure{TransportErrorKind::receiveTimeout, QStringLiteral("slow"), {}});
    finish(third);
    EXPECT_EQ(env.logs.first(), QStringLiteral("endpoints: перебор — повод receiveTimeout ×3, VPN не отслеживается"));

    // Through the tunnel even connection time-outs need three in a row.
    VpnHooks hooks;
    hooks.isVpnUp = [] { return true; };
    manager->installVpnHooks(hooks);
    env.logs.clear();
    for (int i = 0; i < 2; ++i) {
        auto r = manager->onError(current, HttpFailure{TransportErrorKind::connectionTimeout, QStringLiteral("t"), {}});
        finish(r);
    }
    EXPECT_TRUE(env.logs.isEmpty());
    auto tunnelThird = manager->onError(current, HttpFailure{TransportErrorKind::connectionTimeout, QStringLiteral("t"), {}});
    finish(tunnelThird);
    EXPECT_EQ(env.logs.first(), QStringLiteral("endpoints: перебор — повод connectionTimeout ×3, VPN поднят"));

    // Failures through another endpoint are ignored; during a switch they are logged once.
    env.logs.clear();
    auto other = manager->onError(manager->sortedEndpoints()[5], HttpFailure{TransportErrorKind::connectionError, {}, {}});
    finish(other);
    EXPECT_EQ(manager->errorsInRow(), 0);
    hooks.isVpnSwitching = [] { return true; };
    manager->installVpnHooks(hooks);
    manager->drainReports();
    for (int i = 0; i < 3; ++i) {
        auto s = manager->onError(current, HttpFailure{TransportErrorKind::connectionError, {}, {}});
        finish(s);
    }
    EXPECT_EQ(env.logs, QStringList{QStringLiteral("endpoints: обрыв во время переключения VPN — адрес не переоцениваю")});
    EXPECT_EQ(manager->errorsInRow(), 0);
    EXPECT_TRUE(manager->drainReports().isEmpty());
}

TEST_F(EndpointManagerTest, EventQueueKeepsTheLast200AndCutsLongFailureTexts) {
    for (int i = 0; i < 201; ++i) manager->reportProbe(ApiEndpoint{QStringLiteral("https://e%1.test").arg(i), 1, QStringLiteral("direct"), {}, {}}, true);
    auto reports = manager->drainReports();
    ASSERT_EQ(reports.size(), 200);
    EXPECT_EQ(key(reports.first(), "endpoint"), QStringLiteral("\"https://e1.test\""));
    EXPECT_TRUE(manager->drainReports().isEmpty());

    VpnHooks hooks;
    hooks.isVpnUp = [] { return true; };  // keep the failure from starting a search
    manager->installVpnHooks(hooks);
    const ApiEndpoint current = manager->currentEndpoint();
    for (const int length : {120, 121}) {
        auto t = manager->onError(current, HttpFailure{TransportErrorKind::receiveTimeout, QString(length, QLatin1Char('x')), {}});
        finish(t);
    }
    reports = manager->drainReports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(qstr(reports[0]["error"]), QString(120, QLatin1Char('x')));
    EXPECT_EQ(qstr(reports[1]["error"]), QString(117, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_EQ(reports[1]["ok"], false);
}

TEST_F(EndpointManagerTest, RestoresASignedListAndAChoiceOf23HoursAgo) {
    Keypair keys;
    AppBuildConfig settings = test::fourteenEndpointSettings();
    settings.endpointListKey = keys.publicKey;
    installAppBuildConfig(settings);

    const QString doc = QStringLiteral(R"({"v":3,"endpoints":[{"url":"https://10.9.8.7","kind":"ip","host":"api.vn.test","priority":15},)"
                                       R"({"url":"http://bad.test"}]})");
    Json container = Json::object();
    container["doc"] = toStd(doc);
    container["sig"] = toStd(keys.sign(doc));
    env.store.writeText(QStringLiteral("vnApiEndpoints"), fromStd(dumpJson(container, -1)));
    env.store.writeText(QStringLiteral("vnApiEndpointLastGood"), QStringLiteral("https://10.9.8.7"));
    env.store.writeInt(QStringLiteral("vnApiEndpointChosenAt"), clock.clock.epochMs() - 23LL * 3600 * 1000);

    ApiEndpointManager restored(env.store);
    restored.setProber(prober.fn());
    restored.setLogSink(env.logSink());
    auto task = restored.current();
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(QCoro::waitFor(task).kind, QStringLiteral("ip"));
    EXPECT_TRUE(prober.calls.isEmpty());
    EXPECT_EQ(restored.endpoints().size(), 15);
    EXPECT_EQ(restored.endpointPosition(restored.currentEndpoint()), 2);

    // A day and an hour later the choice is stale and the next call searches.
    clock.clock.advance(2LL * 3600 * 1000);
    prober.fallback = {10, true};
    auto stale = restored.current();
    finish(stale);
    EXPECT_EQ(prober.calls.size(), 1);
    EXPECT_EQ(env.logs.first(), QStringLiteral("endpoints: перебор — повод выбор устарел, VPN не отслеживается"));

    // A tampered document is ignored: the built-in list stays, and the stored URL is unknown.
    container["doc"] = toStd(doc + QLatin1Char(' '));
    env.store.writeText(QStringLiteral("vnApiEndpoints"), fromStd(dumpJson(container, -1)));
    env.store.writeText(QStringLiteral("vnApiEndpointLastGood"), QStringLiteral("https://10.9.8.7"));
    ApiEndpointManager tampered(env.store);
    tampered.restore();
    EXPECT_EQ(tampered.endpoints().size(), 14);
    EXPECT_EQ(tampered.currentEndpoint().url, QStringLiteral("https://api.vn.test"));
}

TEST(SignedListTest, VerifiesEd25519OverTheExactText) {
    Keypair keys;
    const QString doc = QStringLiteral(R"({"v":1,"endpoints":[]})");
    const QString sig = keys.sign(doc);
    EXPECT_TRUE(ApiEndpointManager::verifyList(doc, sig, keys.publicKey));
    EXPECT_FALSE(ApiEndpointManager::verifyList(doc + QLatin1Char('\n'), sig, keys.publicKey));
    EXPECT_FALSE(ApiEndpointManager::verifyList(doc, QString(), keys.publicKey));
    EXPECT_FALSE(ApiEndpointManager::verifyList(doc, sig.left(40), keys.publicKey));
    EXPECT_FALSE(ApiEndpointManager::verifyList(doc, sig, QStringLiteral("AAAA")));
    EXPECT_FALSE(ApiEndpointManager::verifyList(doc, QStringLiteral("not base64!"), keys.publicKey));
}

TEST_F(EndpointManagerTest, AnswersAndUserRequests) {
    // An answer through another endpoint makes it current.
    const ApiEndpoint mirror = manager->sortedEndpoints()[4];
    manager->onResponse(mirror);
    EXPECT_EQ(manager->currentEndpoint().url, mirror.url);
    EXPECT_EQ(env.store.readText(QStringLiteral("vnApiEndpointLastGood"))->value(), mirror.url);

    // After an empty search, an answer through the stale current endpoint confirms it for a day.
    clock.clock.advance(25LL * 3600 * 1000);
    prober.fallback = {10, false};
    auto search = manager->search(QStringLiteral("x"));
    finish(search);
    EXPECT_EQ(manager->emptySearches(), 1);
    manager->onResponse(mirror);
    EXPECT_EQ(env.logs.last(), QStringLiteral("endpoints: перебор никого не нашёл, текущий адрес отвечает — выбор подтверждён на сутки"));
    EXPECT_FALSE(manager->isPaused());
    auto fresh = manager->current();
    EXPECT_TRUE(fresh.isReady());

    std::vector<std::optional<EndpointSearchStats>> seen;
    auto sub = manager->searchStats().subscribe([&](const auto& v) { seen.push_back(v); });
    manager->noteAttempt();  // nothing published: no user request
    manager->beginUserRequest();
    manager->noteAttempt();
    manager->noteAttempt();
    manager->endUserRequest();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (EndpointSearchStats{1, 15}));
    EXPECT_EQ(seen[2], (EndpointSearchStats{3, 15}));
    EXPECT_FALSE(seen[3]);
}
