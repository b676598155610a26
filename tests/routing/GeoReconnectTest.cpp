#include "common/FakeClock.h"
#include "connect/AppStateStore.h"
#include "routing/GeoReconnect.h"
#include "routing/RoutingConnectionRelay.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

const QString kOldKey = QStringLiteral(
    "mode=ruDirect;dir=;svc=;ads=false;dns=cloudflare;dnsCn=alidns;doh=x;packs=;"
    "profile=standard;fakeDns=true");
const QString kNewKey = QStringLiteral(
    "mode=ruDirect;dir=;svc=;ads=true;dns=cloudflare;dnsCn=alidns;doh=x;packs=;"
    "profile=standard;fakeDns=true");

// A scripted VPN side: a successful start stores the current key as the running one.
struct Fixture {
    Fixture() {
        connect(VpnActionState::connected);
        runner = std::make_unique<GeoReconnectRunner>(store, hooks());
    }

    GeoReconnectHooks hooks() {
        GeoReconnectHooks h;
        h.runningKey = [this] { return running; };
        h.currentKey = [this]() -> QCoro::Task<QString> {
            ++evaluations;
            co_return QString(current);  // QCoro moves from an lvalue given to co_return
        };
        h.lastConfigId = [] { return qint64(7); };
        h.restart = [this](QString reason) -> QCoro::Task<bool> {
            calls << QStringLiteral("restart(%1)").arg(reason);
            co_await sleepFor(500);
            if (restartWorks) running = current;
            co_return restartWorks;
        };
        h.startEntry = [this](qint64 id, QString reason) -> QCoro::Task<bool> {
            calls << QStringLiteral("startEntry(%1, %2)").arg(id).arg(reason);
            co_await sleepFor(500);
            co_return false;
        };
        h.toast = [this](const QString& text) { toasts << text; };
        h.log = [this](const QString& line) { log << line; };
        return h;
    }
    void connect(VpnActionState state) {
        AppStateChange c;
        c.vpnActionState = state;
        c.runningConfigId = state == VpnActionState::connected ? 42 : 0;
        store.update(store.state().copyWith(c));
    }
    void set(AppStateChange c) { store.update(store.state().copyWith(c)); }
    void advance(qint64 ms) { fake.clock.advance(ms); }

    test::FakeClockFixture fake;
    test::TempAppDir dir;
    KeyValueStore kv{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{kv};
    AppStateStore store{&prefs, [](const QString&) {}};
    std::optional<QString> running = kOldKey;
    QString current = kOldKey;
    bool restartWorks = true;
    int evaluations = 0;
    QStringList calls;
    QStringList toasts;
    QStringList log;
    std::unique_ptr<GeoReconnectRunner> runner;
};

}  // namespace

TEST(GeoReconnectTest, TwoChangesWithinTheDebounceGiveOneRestart) {
    Fixture f;
    f.current = kNewKey;
    f.runner->settingsChanged();
    f.advance(1000);
    f.runner->settingsChanged();
    f.advance(1499);
    EXPECT_EQ(f.evaluations, 0);
    f.advance(1);
    EXPECT_TRUE(f.runner->reconnecting().value());
    f.advance(500);
    EXPECT_FALSE(f.runner->reconnecting().value());
    EXPECT_EQ(f.evaluations, 1);
    EXPECT_EQ(f.calls, QStringList{u("restart(гео: правила изменились)")});
    EXPECT_EQ(f.toasts.size(), 1);
    EXPECT_EQ(f.log,
              QStringList{u("гео: правила изменились (реклама вкл; повод — настройки) — переподключаю туннель")});
    EXPECT_EQ(f.runner->restartCount(), 1);
}

TEST(GeoReconnectTest, NothingWhileNotConnectedOrWithoutARunningKey) {
    Fixture f;
    f.current = kNewKey;
    f.connect(VpnActionState::idle);
    f.runner->settingsChanged();
    f.advance(60'000);
    EXPECT_EQ(f.evaluations, 1);
    EXPECT_TRUE(f.calls.isEmpty());

    f.connect(VpnActionState::connected);
    f.running.reset();  // a failed start that kept the old core cleared it
    f.runner->run(QStringLiteral("экран"));
    f.advance(60'000);
    EXPECT_TRUE(f.calls.isEmpty());
    EXPECT_EQ(f.fake.clock.pendingTimers(), 0);
}

TEST(GeoReconnectTest, APingSweepIsWaitedOutEveryTwoSecondsForAMinute) {
    Fixture f;
    f.current = kNewKey;
    AppStateChange pinging;
    pinging.pinging = true;
    f.set(pinging);
    f.runner->run(QStringLiteral("набор"));
    f.advance(120'000);
    // At 0 s and every 2 s after; the one at 62 s finds the minute over and drops the change.
    EXPECT_EQ(f.evaluations, 32);
    EXPECT_EQ(f.fake.clock.pendingTimers(), 0);
    EXPECT_TRUE(f.calls.isEmpty());

    // The next trigger starts a new series; once the sweep is over it restarts.
    f.runner->run(QStringLiteral("экран"));
    f.advance(4000);
    EXPECT_TRUE(f.calls.isEmpty());
    pinging.pinging = false;
    f.set(pinging);
    f.advance(2000);
    EXPECT_EQ(f.calls, QStringList{u("restart(гео: правила изменились)")});
}

TEST(GeoReconnectTest, ASecondChangeWithinTenSecondsOfARestartWaits) {
    Fixture f;
    f.current = kNewKey;
    f.runner->run(QStringLiteral("набор"));
    f.advance(500);
    ASSERT_EQ(f.calls.size(), 1);
    const qint64 firstRestart = f.fake.clock.monotonicMs() - 500;

    f.current = kOldKey;
    f.runner->settingsChanged();
    qint64 secondRestart = 0;
    for (int i = 0; i < 200 && f.calls.size() < 2; ++i) {
        f.advance(100);
        if (f.calls.size() == 2) secondRestart = f.fake.clock.monotonicMs();
    }
    ASSERT_EQ(f.calls.size(), 2);
    EXPECT_GE(secondRestart - firstRestart, 10'000);
    EXPECT_LE(secondRestart - firstRestart, 12'000);
}

TEST(GeoReconnectTest, ARestartAndItsRepeatFailingRememberTheKey) {
    Fixture f;
    f.current = kNewKey;
    f.restartWorks = false;
    f.runner->run(QStringLiteral("набор"));
    f.advance(2000);
    EXPECT_EQ(f.calls, (QStringList{u("restart(гео: правила изменились)"),
                                    u("startEntry(42, гео: правила изменились, повтор)")}));
    EXPECT_EQ(f.runner->failedKey(), kNewKey);
    EXPECT_EQ(f.log.mid(1), (QStringList{u("гео: переподключение не удалось — повторяю старт"),
                                         u("гео: переподключение не удалось и повтором — правила вступят при следующем "
                                           "подключении")}));
    EXPECT_FALSE(f.runner->reconnecting().value());

    // The same key is not tried again by the reconnect; another one is.
    f.runner->run(QStringLiteral("экран"));
    f.advance(20'000);
    EXPECT_EQ(f.calls.size(), 2);
    f.current = kNewKey + QStringLiteral(";quic=0");
    f.restartWorks = true;
    f.runner->run(QStringLiteral("экран"));
    f.advance(1000);
    EXPECT_EQ(f.calls.size(), 3);
}

TEST(GeoReconnectTest, ChangeTexts) {
    struct Case {
        QString oldKey;
        QString newKey;
        QString text;
    };
    const QString base = QStringLiteral("mode=ruDirect;dir=;svc=;ads=false;dns=cloudflare;dnsCn=alidns");
    const Case cases[] = {
        {base, base, {}},
        {base, QStringLiteral("geo=off:mode-all;fakeDns=true"),
         u("правила выключены; режим ruDirect → —; направления категорий; сервисы 0 → 0; реклама выкл; DNS прямого "
           "трафика; FakeDNS")},
        {QStringLiteral("geo=off:no-pack"), base + QStringLiteral(";quic=0"),
         u("правила включены; режим — → ruDirect; направления категорий; сервисы 0 → 0; реклама выкл; DNS прямого "
           "трафика; QUIC выкл")},
        {QStringLiteral("geo=off:no-pack;quic=0"), QStringLiteral("geo=off:mode-all"),
         u("причина отключения; QUIC вкл")},
        {QStringLiteral("mode=servicesOnly;svc=a,b;dir=x:proxy;user=domain:a>direct"),
         QStringLiteral("mode=servicesOnly;svc=a;dir=;user=domain:a>direct,domain:b>proxy,full:c>direct"),
         u("направления категорий; сервисы 2 → 1; своих правил 1 → 3")},
        {QStringLiteral("proc=a.exe;packs=ru:x;profile=standard;doh=1"),
         QStringLiteral("proc=a.exe,b.exe,c.exe;packs=ru:y;profile=whitelist;doh=2"),
         u("DNS прямого трафика; приложений 1 → 3; наборы; профиль сети")},
        {QStringLiteral("ads=false;=x"), QStringLiteral("ads=true;=y"), u("реклама вкл")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routingSettingsDiffText(c.oldKey, c.newKey), c.text) << c.newKey.toStdString();
}

TEST(GeoReconnectTest, TriggersOfTheStartedService) {
    Fixture f;
    f.connect(VpnActionState::idle);
    f.current = kNewKey;
    EventStream<bool> packs;
    bool keyLoaded = false;
    GeoReconnect reconnect;
    GeoReconnect::Sources sources;
    sources.loadRunningKey = [&keyLoaded]() -> QCoro::Task<> {
        keyLoaded = true;
        co_return;
    };
    sources.listenPacks = [&packs](std::function<void()> fn) { return packs.subscribe([fn](bool) { fn(); }); };
    test::runTask(reconnect.start(f.store, f.hooks(), sources));
    ASSERT_TRUE(keyLoaded);

    // Connected: evaluated at once with its reason.
    f.connect(VpnActionState::connected);
    f.advance(500);
    ASSERT_EQ(f.log.size(), 1);
    EXPECT_TRUE(f.log[0].contains(u("повод — подключение"))) << f.log[0].toStdString();

    // A pack change while a ping runs waits; leaving the connected state drops the wait.
    f.current = kOldKey;
    AppStateChange pinging;
    pinging.pinging = true;
    f.set(pinging);
    packs.publish(true);
    f.advance(100);
    EXPECT_GT(f.fake.clock.pendingTimers(), 0);
    f.connect(VpnActionState::disconnecting);
    EXPECT_EQ(f.fake.clock.pendingTimers(), 0);
    EXPECT_EQ(f.log.size(), 1);

    // A second start does nothing.
    test::runTask(reconnect.start(f.store, f.hooks(), sources));
}

TEST(GeoReconnectTest, TheRoutingPageHearsConnectionFlipsAndRestartsAlsoBeforeTheStartStep) {
    Fixture f;
    f.connect(VpnActionState::idle);
    GeoReconnect reconnect;
    RoutingConnectionRelay relay(f.store, reconnect.restarting());
    int notes = 0;
    const Subscription listening = relay.listen([&notes] { ++notes; });
    EXPECT_FALSE(relay.connected());

    // Only a flip of the connected flag counts, not every new state.
    for (VpnActionState state : {VpnActionState::preparing, VpnActionState::connecting, VpnActionState::connected,
                                 VpnActionState::connected, VpnActionState::disconnecting})
        f.connect(state);
    EXPECT_EQ(notes, 2);
    f.connect(VpnActionState::connected);
    EXPECT_TRUE(relay.connected());
    EXPECT_EQ(notes, 3);

    // The start step makes the runner after the page listened: its restart still reaches the page.
    auto starting = reconnect.start(f.store, f.hooks(), {});
    ASSERT_TRUE(test::drain(starting));
    f.current = kNewKey;
    reconnect.runner()->settingsChanged();
    f.advance(1500);
    EXPECT_TRUE(relay.restarting());
    EXPECT_EQ(notes, 4);
    f.advance(500);
    EXPECT_FALSE(relay.restarting());
    EXPECT_EQ(notes, 5);
}
