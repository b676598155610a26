// The watchdog on the fake clock, over a real database and real memories; the checks, the load
// probe, the VPN service, the toasts and the backend are scripted.
#include "connect/AppStateStore.h"
#include "connect/BackendProbeReporter.h"
#include "connect/NetworkContext.h"
#include "connect/NetworkModeDetector.h"
#include "health/watch/ProbeReports.h"
#include "health/watch/TunnelWatchdog.h"
#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"
#include "servers/LatencyTestSupport.h"
#include "support/StoredOutbound.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString label(const char* place, const char* country, bool limit = false, bool reserve = false) {
    const QChar sep(kLabelSeparator);
    QStringList f{QStringLiteral("🇳🇱"),
                  limit ? QStringLiteral("VLESS · Лимит") : QStringLiteral("VLESS"),
                  QString::fromUtf8(place),
                  reserve ? QStringLiteral("R") : QString(),
                  QString(),
                  QString(),
                  QString(),
                  QStringLiteral("CC:") + QString::fromUtf8(country)};
    return f.join(sep);
}

class TunnelWatchdogTest : public ::testing::Test {
protected:
    TunnelWatchdogTest() {
        EXPECT_TRUE(L.prefs.write(prefkeys::vnSessionSubId, qint64{1}));
        current = L.add(test::outboundEntry(QStringLiteral("Amsterdam 1"), test::vlessOutbound("t-cur", "1.1.1.1", 443),
                                            1, 100, label("Amsterdam", "NL")));
        other = L.add(test::outboundEntry(QStringLiteral("Berlin 1"), test::vlessOutbound("t-ber", "2.2.2.2", 443), 1,
                                          300, label("Berlin", "DE")));
        near = L.add(test::outboundEntry(QStringLiteral("Amsterdam 2"), test::vlessOutbound("t-ams", "3.3.3.3", 443), 1,
                                         500, label("Amsterdam", "NL")));
        switchWatch = watchdog.events().subscribe([this](const WatchdogSwitchEvent& e) { switches << e; });
    }

    // A connected state with the given proxy counters.
    static void feedOn(TunnelWatchdog& w, qint64 entryId, qint64 sent, qint64 received) {
        TrafficStats stats;
        stats.available = true;
        stats.proxyUplink = sent;
        stats.proxyDownlink = received;
        w.onStats(VpnActionState::connected, stats, entryId);
    }
    void feed(qint64 entryId, qint64 sent, qint64 received) { feedOn(watchdog, entryId, sent, received); }
    // Arms on the entry, waits out the hold, then sends into silence until a check starts.
    void suspectOn(TunnelWatchdog& w, qint64 entryId) {
        store.setRunningConfigId(entryId);
        feedOn(w, entryId, 0, 0);
        L.time.clock.advance(StallDetector::kHoldMs);
        sent += 1;
        feedOn(w, entryId, sent, 0);
        L.time.clock.advance(15'000);
        sent += 5000;
        feedOn(w, entryId, sent, 0);
    }
    void suspect(qint64 entryId) { suspectOn(watchdog, entryId); }
    // Lets the database and the timers run for `ms` of app time.
    void pass(qint64 ms) {
        const qint64 until = L.time.clock.monotonicMs() + ms;
        while (L.time.clock.monotonicMs() < until) {
            test::spinUntil([this] { return L.db.statementsInFlight() == 0; }, 2000);
            QCoreApplication::processEvents();
            L.time.clock.advance(std::min<qint64>(100, until - L.time.clock.monotonicMs()));
        }
        test::spinUntil([this] { return L.db.statementsInFlight() == 0; }, 2000);
        QCoreApplication::processEvents();
    }
    // Runs the app clock for `ms` like pass(); `atStatement` is told of each batch of database
    // statements the watchdog starts meanwhile (1, 2, ...) while it is still in flight.
    void passCounting(qint64 ms, const std::function<void(int)>& atStatement) {
        int seen = 0;
        const qint64 until = L.time.clock.monotonicMs() + ms;
        while (L.time.clock.monotonicMs() < until) {
            for (int round = 0; round < 20; ++round) {
                QCoreApplication::processEvents();
                if (L.db.statementsInFlight() == 0) break;
                atStatement(++seen);
                test::spinUntil([this] { return L.db.statementsInFlight() == 0; }, 2000);
            }
            L.time.clock.advance(std::min<qint64>(100, until - L.time.clock.monotonicMs()));
        }
        QCoreApplication::processEvents();
    }
    qint64 delayOf(qint64 id) { return L.row(id)->delay; }
    QStringList watchdogLines() const {
        QStringList out;
        for (const QString& line : logs)
            if (line.startsWith(QStringLiteral("сторож: "))) out << line;
        return out;
    }
    QStringList reportEvents() const {
        QStringList out;
        for (const Json& body : posted) {
            const Json& r = body["results"][0];
            out << fromStd(r["event"].get<std::string>()) + QStringLiteral(":") +
                       fromStd(r.value("err", r.value("reason", std::string())));
        }
        return out;
    }

    test::LatencyFixture L;
    AppStateStore store{&L.prefs, [](const QString&) {}};
    NetworkContext context;
    NetworkModeDetector detector{{.store = &store,
                                  .context = &context,
                                  .prefs = &L.prefs,
                                  .database = &L.db,
                                  .budget = &L.budget,
                                  .throttled = &L.throttled,
                                  .signedIn = [] { return false; },
                                  .log = [](const QString&) {}}};
    QList<Json> posted;
    BackendProbeReporter reporter{{.context = &context,
                                   .interfaceNames = [] { return QStringList{QStringLiteral("eth0")}; },
                                   .post = [this](Json body) -> QCoro::Task<> {
                                       posted << body;
                                       co_return;
                                   },
                                   .signedIn = [] { return true; }}};
    ProbeReports reports{{.database = &L.db, .reporter = &reporter}};

    QList<bool> checks;      // answers of the next connectivity checks (then: false)
    QList<LoadProbe> loads;  // results of the next load probes (then: an ok probe)
    int checksRun = 0;
    int loadsRun = 0;
    QList<qint64> loadAt;
    std::optional<AsyncEvent*> checkGate;
    QStringList toasts;
    QStringList logs;
    QStringList vpnCalls;
    VpnCommandResult restartResult = VpnCommandResult::success();
    int command = 7;
    bool upOrStarting = false;
    int person = 0;  // the VPN service's count of a person's commands
    QList<WatchdogSwitchEvent> switches;
    bool quotaSpent = false;
    qint64 sent = 0;
    qint64 current = 0, other = 0, near = 0;

    TunnelWatchdog::Parts parts() {
        return {
            .store = &store,
            .database = &L.db,
            .prefs = &L.prefs,
            .checkConnectivity = [this]() -> QCoro::Task<bool> {
                ++checksRun;
                if (checkGate) co_await (*checkGate)->wait();
                co_return checks.isEmpty() ? false : checks.takeFirst();
            },
            .loadProbe = [this](qint64 bytes) -> QCoro::Task<LoadProbe> {
                EXPECT_EQ(bytes, 1048576);
                ++loadsRun;
                loadAt << L.time.clock.monotonicMs();
                LoadProbe ok;
                ok.ok = true;
                ok.bytes = bytes;
                ok.elapsedMs = 1000;
                co_return loads.isEmpty() ? ok : loads.takeFirst();
            },
            .reports = &reports,
            .ping = &L.service,
            .throttled = &L.throttled,
            .routeHealth = &L.health,
            .locked = &L.locked,
            .detector = &detector,
            .context = &context,
            .quotaExhausted = [this] { return quotaSpent; },
            .toast = [this](const QString& t) { toasts << t; },
            .vpn =
                {
                    .restart = [this](QString reason, std::function<void(int)> onCommand) -> WatchdogVpn::Result {
                        vpnCalls << QStringLiteral("restart: ") + reason;
                        onCommand(command);
                        co_return restartResult;
                    },
                    .startEntry = [this](qint64 id, bool automation, QString reason,
                                         bool retry) -> WatchdogVpn::Result {
                        vpnCalls << QStringLiteral("start %1 %2 %3 %4").arg(id).arg(automation).arg(reason).arg(retry);
                        co_return VpnCommandResult::success();
                    },
                    .runGuarded = [this](std::function<WatchdogVpn::Result()> op) -> WatchdogVpn::Result {
                        vpnCalls << QStringLiteral("guarded");
                        auto running = op();
                        co_return co_await running;
                    },
                    .currentCommand = [this] { return command; },
                    .isUpOrStarting = [this] { return upOrStarting; },
                    .personCommands = [this] { return person; },
                },
            .log = [this](const QString& line) { logs << line; },

        };
    }
    TunnelWatchdog watchdog{parts()};
    Subscription switchWatch;
};

LoadProbe deadProbe() {
    LoadProbe p;
    p.bytes = 204800;
    p.elapsedMs = 5000;
    p.lastByteMs = 2000;
    p.broken = true;
    return p;
}

}  // namespace

TEST_F(TunnelWatchdogTest, NothingLeadsToACheckInTheFirst45Seconds) {
    feed(current, 0, 0);
    for (int s = 1; s < 45; ++s) {
        L.time.clock.advance(1000);
        feed(current, s * 100000, 0);
    }
    pass(100);
    EXPECT_EQ(checksRun, 0);
    EXPECT_TRUE(watchdog.armed());
}

TEST_F(TunnelWatchdogTest, FirstDeadVerdictRecreatesThenTheSecondPenalisesAndSwitches) {
    suspect(current);
    pass(5000);
    EXPECT_EQ(checksRun, 2) << "a second check 4 s after the first";
    EXPECT_EQ(vpnCalls, QStringList({"guarded", "restart: сторож: туннель мёртв"}));
    EXPECT_EQ(toasts, QStringList{currentStrings()->notOpeningReconnecting()});
    EXPECT_EQ(reportEvents(), QStringList{"freeze:stall"});
    EXPECT_EQ(delayOf(current), 100) << "no penalty for the first dead verdict";
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_TRUE(watchdog.recreatedOnce());

    // The recreation passes through connecting; the same entry comes up again.
    watchdog.onStats(VpnActionState::connecting, {}, 0);
    EXPECT_FALSE(watchdog.armed());
    vpnCalls.clear();
    toasts.clear();
    suspect(current);
    pass(5000);
    EXPECT_EQ(delayOf(current), 10000);
    EXPECT_TRUE(L.throttled.activeTags().contains(QStringLiteral("t-cur")));
    EXPECT_EQ(context.mode, NetworkMode::hostile);
    ASSERT_EQ(switches.size(), 1);
    EXPECT_EQ(switches[0], (WatchdogSwitchEvent{other, QStringLiteral("Berlin 1")}));
    EXPECT_EQ(toasts, QStringList{currentStrings()->repairWasNotOpeningNow(QStringLiteral("Berlin"))});
    EXPECT_EQ(vpnCalls, QStringList{QStringLiteral("start %1 1 сторож: мёртв → следующий вход 1").arg(other)});
    EXPECT_EQ(reportEvents(), QStringList({"freeze:stall", "freeze:stall_after_restart", "switch:watchdog"}));
    EXPECT_EQ(posted.last()["results"][0]["from"], "t-cur");
    EXPECT_TRUE(watchdogLines().contains(QStringLiteral("сторож: Amsterdam 1 → Berlin 1")));
}

TEST_F(TunnelWatchdogTest, ASpentLimitEntryIsNeverReplaced) {
    const qint64 limit =
        L.add(test::outboundEntry(QStringLiteral("Limit 1"), test::vlessOutbound("t-lim", "4.4.4.4", 443), 1, 100,
                                  label("Amsterdam", "NL", true)));
    L.add(test::outboundEntry(QStringLiteral("Limit 2"), test::vlessOutbound("t-lim2", "5.5.5.5", 443), 1, 100,
                              label("Berlin", "DE", true)));
    quotaSpent = true;
    suspect(limit);
    pass(5000);
    watchdog.onStats(VpnActionState::connecting, {}, 0);
    toasts.clear();
    suspect(limit);
    pass(5000);
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_EQ(toasts, QStringList{watchdogToastText()});
}

TEST_F(TunnelWatchdogTest, OneCheckAtATime) {
    AsyncEvent gate;
    checkGate = &gate;
    suspect(current);
    L.time.clock.advance(1000);
    sent += 1;
    feed(current, sent, 0);
    L.time.clock.advance(15'000);
    sent += 5000;
    feed(current, sent, 0);
    pass(100);
    EXPECT_TRUE(watchdog.checkRunning());
    EXPECT_EQ(checksRun, 1);
    checks = {true};
    gate.set();
    pass(100);
    EXPECT_FALSE(watchdog.checkRunning());
}

TEST_F(TunnelWatchdogTest, AFailedLoadProbeIsRemeasuredThenReplacedAsThrottled) {
    checks = {true};
    loads = {deadProbe(), deadProbe()};
    suspect(current);
    const qint64 start = L.time.clock.monotonicMs();
    pass(4000);
    ASSERT_EQ(loadsRun, 2);
    EXPECT_EQ(loadAt[1] - loadAt[0], 3000);
    EXPECT_LT(loadAt[0] - start, 200);
    EXPECT_EQ(delayOf(current), 10000);
    ASSERT_EQ(switches.size(), 1);
    EXPECT_EQ(vpnCalls, QStringList{QStringLiteral("start %1 1 сторож: душат → чистый вход 1").arg(other)});
    EXPECT_EQ(reportEvents(), QStringList({"load:cut", "switch:watchdog_throttled"}));
    EXPECT_TRUE(watchdogLines().contains(QStringLiteral("сторож: generate_204 проходит, нагрузка — нет: душат")));

    // Inside 300 s a passing check is a false alarm without a probe.
    watchdog.onStats(VpnActionState::connecting, {}, 0);
    checks = {true};
    suspect(other);
    pass(100);
    EXPECT_EQ(loadsRun, 2);
    EXPECT_EQ(watchdogLines().last(), QStringLiteral("сторож: туннель отвечает — тревога ложная"));
}

TEST_F(TunnelWatchdogTest, AFreshlyUnlockedEntryIsNeitherMarkedNorReplaced) {
    AsyncEvent gate;
    checkGate = &gate;
    checks = {true};
    loads = {deadProbe(), deadProbe()};
    suspect(current);
    LockedServer unlocked;
    unlocked.tag = QStringLiteral("t-cur");
    L.locked.markRecentlyUnlocked({unlocked});
    L.locked.markRecentlyUnlocked({});
    ASSERT_TRUE(L.locked.inUnlockGrace(QStringLiteral("t-cur")));
    gate.set();
    pass(4000);
    EXPECT_EQ(loadsRun, 2);
    EXPECT_EQ(delayOf(current), 100);
    EXPECT_FALSE(L.throttled.activeTags().contains(QStringLiteral("t-cur")));
    EXPECT_TRUE(switches.isEmpty());
}

TEST_F(TunnelWatchdogTest, AFailedRecreationIsRetriedOnlyUnderTheSameCommand) {
    restartResult = VpnCommandResult::failed(QStringLiteral("no"));
    suspect(current);
    pass(4100);
    EXPECT_EQ(vpnCalls, QStringList({"guarded", "restart: сторож: туннель мёртв"}));
    pass(3000);
    EXPECT_EQ(vpnCalls.last(), QStringLiteral("start %1 1 сторож: повтор после пересоздания 0").arg(current));

    // Another command came in between: no retry.
    watchdog.onStats(VpnActionState::connecting, {}, 0);
    watchdog.onStats(VpnActionState::connected, {}, other);
    vpnCalls.clear();
    suspect(other);
    pass(4100);
    ASSERT_EQ(vpnCalls.size(), 2);
    ++command;
    pass(3000);
    EXPECT_EQ(vpnCalls.size(), 2);
}

TEST_F(TunnelWatchdogTest, SteadyTrafficMarksTheEntryHoldingAtMostEvery300Seconds) {
    feed(current, 0, 0);
    L.time.clock.advance(StallDetector::kHoldMs);
    qint64 received = 0;
    int marks = 0;
    std::optional<qint64> lastHolds;
    for (int s = 0; s < 400; ++s) {
        received += 10000;
        feed(current, 0, received);
        pass(1000);
        const auto rec = L.health.forCurrentNetwork().value(QStringLiteral("t-cur"));
        if (rec.holdsAt && rec.holdsAt != lastHolds) {
            ++marks;
            lastHolds = rec.holdsAt;
        }
    }
    EXPECT_EQ(marks, 2);
}

TEST_F(TunnelWatchdogTest, ReplacementsOfTheSameCountryComeFirstWhenBalancing) {
    const CoreConfigRow cur = *L.row(current);
    auto plain = watchdog.replacementCandidates(cur);
    ASSERT_TRUE(test::driveOnFakeClock(plain, L.time.clock, [this] { return L.db.statementsInFlight() > 0; }));
    QList<qint64> ids;
    for (const auto& r : test::resultOf(plain)) ids << r.id;
    EXPECT_EQ(ids, QList<qint64>({other, near}));

    ASSERT_TRUE(L.prefs.write(prefkeys::vnBalanceByCountry, true));
    auto balanced = watchdog.replacementCandidates(cur);
    ASSERT_TRUE(test::driveOnFakeClock(balanced, L.time.clock, [this] { return L.db.statementsInFlight() > 0; }));
    ids.clear();
    for (const auto& r : test::resultOf(balanced)) ids << r.id;
    EXPECT_EQ(ids, QList<qint64>({near, other}));
}

TEST_F(TunnelWatchdogTest, AMissingRowStillMarksTheNetworkHostileButNothingElse) {
    const qint64 gone = 9999;
    suspect(gone);
    pass(5000);
    watchdog.onStats(VpnActionState::connecting, {}, 0);
    toasts.clear();
    suspect(gone);
    pass(5000);
    EXPECT_EQ(context.mode, NetworkMode::hostile);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_TRUE(posted.isEmpty()) << "a report needs the row's outbound tag";
    EXPECT_TRUE(
        watchdogLines().contains(QStringLiteral("сторож: мёртв и после пересоздания — штраф и следующий вход")));
}

// A person's stop given while a replacement waits on the database: the reaction was decided for a
// connection the person has ended, so nothing is started and the choice does not move. The stop
// comes at each wait in turn, the last run without one shows the road does reach its start.
TEST_F(TunnelWatchdogTest, APersonsStopAtAnyWaitOfAReplacementStartsNothing) {
    enum class Road { deadAfterRecreation, throttled };
    for (const Road road : {Road::deadAfterRecreation, Road::throttled}) {
        for (int stopAt = 1;; ++stopAt) {
            SCOPED_TRACE(testing::Message()
                         << (road == Road::throttled ? "throttled" : "dead") << ", stop at wait " << stopAt);
            TunnelWatchdog w(parts());
            QList<WatchdogSwitchEvent> seen;
            Subscription watching = w.events().subscribe([&](const WatchdogSwitchEvent& e) { seen << e; });
            vpnCalls.clear();
            checks.clear();
            loads.clear();
            if (road == Road::deadAfterRecreation) {
                suspectOn(w, current);
                passCounting(5000, [](int) {});  // the first dead verdict recreates
                w.onStats(VpnActionState::connecting, {}, 0);
                ASSERT_TRUE(w.recreatedOnce());
            } else {
                checks = {true};
                loads = {deadProbe(), deadProbe()};
            }
            vpnCalls.clear();
            bool stopped = false;
            suspectOn(w, current);
            passCounting(8000, [&](int n) {
                if (n != stopAt) return;
                ++person;
                stopped = true;
            });
            const bool started = vpnCalls.filter(QStringLiteral("start")).size() > 0;
            if (!stopped) {
                EXPECT_TRUE(started) << "the road without a stop ends in a start";
                EXPECT_EQ(seen.size(), 1);
                break;
            }
            EXPECT_FALSE(started) << vpnCalls.join(" | ").toStdString();
            EXPECT_TRUE(seen.isEmpty()) << "no selection change";
            ASSERT_LT(stopAt, 40) << "the road never ended";
        }
    }
}
