// Tunnel health rounds and the "Не грузит?" check on a scripted controller and the fake clock: the
// probe runs are scripted whole, so each case says what the round saw and the test reads the verdict,
// the verify state and the log.
#include "health/repair/HealthRig.h"
#include "i18n/UiStrings.h"
#include "servers/LockedServers.h"
#include "support/StoredOutbound.h"

#include <gtest/gtest.h>

#include <deque>

namespace vornak::test {
namespace {

TEST(TunnelHealthRoundTest, VerdictsOfOneRound) {
    struct Case {
        const char* what;
        HealthCheckFlags flags;
        OverlapProbeResult run;
        std::function<void(HealthRig&)> setup;
        TunnelVerifyState verify;
        QString line;
    } cases[] = {
        {"passes",
         {},
         passed(2, 3'400),
         {},
         TunnelVerifyState::verified,
         QStringLiteral("туннель: заработал через 3 с (2 проб)")},
        {"was up before the app opened",
         {.resumed = true},
         passed(1, 2'100),
         {},
         TunnelVerifyState::verified,
         QStringLiteral("туннель: работал до открытия — проход подтверждён за 2 с (1 проб)")},
        {"fails while counted traffic came through",
         {},
         failed(45, 96'000),
         [](HealthRig& r) {
             r.sampler->add(0, 0, true);
             r.sampler->add(10'000, 70'000, true);
             r.sampler->add(50'000, 70'000, true);
         },
         TunnelVerifyState::verified,
         QStringLiteral("туннель: generate_204 не прошёл за 96 с (45 проб), но трафик шёл через туннель (68 КБ за 10 "
                        "с) — не лечу")},
        {"fails with the device offline",
         {},
         failed(45, 96'000),
         [](HealthRig& r) { r.duringRun = [&r](int) { r.networkUp = false; }; },
         TunnelVerifyState::failed,
         QStringLiteral(
             "туннель: не заработал за 96 с, но у устройства нет сети — вход не виноват, не лечу; проверю, когда "
             "сеть вернётся")},
        {"fails under another app's VPN",
         {},
         failed(45, 96'000),
         [](HealthRig& r) { r.repairParts.foreignVpnUp = [] { return true; }; },
         TunnelVerifyState::failed,
         QStringLiteral(
             "туннель: не заработал за 96 с — поднят VPN другого приложения (?), вход не штрафуем и не ищем")},
        {"fails: repaired",
         {},
         failed(45, 96'000),
         {},
         TunnelVerifyState::failed,
         QStringLiteral("туннель: не заработал за 96 с (45 проб) — лечим")},
        {"a void round whose tunnel went down",
         {},
         {false, 3, 5'000, true, false},
         [](HealthRig& r) { r.duringRun = [&r](int) { r.setVpn(VpnActionState::idle, 0); }; },
         TunnelVerifyState::idle,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthRig rig;
        if (c.setup) c.setup(rig);
        TunnelHealth& health = rig.make();
        rig.runs = {c.run};
        auto checking = health.checkTunnelHealth(c.flags);
        rig.drive(checking);
        EXPECT_EQ(rig.verify(), c.verify);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(rig.lines.contains(c.line)) << rig.lines.join(u'\n').toStdString();
        }
        EXPECT_FALSE(health.repair().healthCheckRunning);
        rig.settleAll();
    }
}

// A tunnel that passes nothing refuses every attempt at once. The attempts still keep to their 2 s
// steps, the log gets one line for the round instead of one per attempt, and the view shows the
// failed verification as soon as the round's limit is reached.
TEST(TunnelHealthRoundTest, ADeadTunnelGivesOneLinePerRoundAndAFailedVerdictAtTheLimit) {
    HealthRig rig;
    rig.realOverlap = true;
    int attempts = 0;
    rig.check = [&](qint64, std::function<bool()> quiet) -> QCoro::Task<ConnectivityCheckResult> {
        ++attempts;
        const QString failures = QStringLiteral("a.example: Connection refused; b.example: Connection refused");
        if (!quiet || !quiet()) rig.lines << QStringLiteral("туннель: generate_204 не прошёл (%1)").arg(failures);
        co_return ConnectivityCheckResult{.failures = failures};
    };
    // The repair that follows finds no network to search on and ends at once.
    rig.repairParts.detectMode = []() -> QCoro::Task<NetworkMode> { co_return NetworkMode::offline; };
    TunnelHealth& health = rig.make();
    detach(health.checkTunnelHealth());
    const auto generate204Lines = [&rig] { return rig.lines.filter(QStringLiteral("generate_204")).size(); };
    qsizetype afterOneMinute = 0;
    for (int tenth = 1; tenth <= 1200; ++tenth) {
        rig.time.clock.advance(100);
        QCoreApplication::processEvents();
        if (tenth == 600) {
            afterOneMinute = generate204Lines();
            EXPECT_EQ(rig.verify(), TunnelVerifyState::verifying) << "the round is still within its limit";
        }
        if (tenth == 900) EXPECT_EQ(rig.verify(), TunnelVerifyState::failed) << "the budget counts from the start";
    }
    EXPECT_EQ(afterOneMinute, 0) << "no line per attempt";
    EXPECT_EQ(attempts, 44) << "one attempt every 2 s from 3 s, the last with no room for another step";
    const QStringList round = rig.lines.filter(QStringLiteral("generate_204"));
    ASSERT_EQ(round.size(), 1) << rig.lines.join(u'\n').toStdString();
    EXPECT_EQ(round.first(), QStringLiteral("туннель: generate_204 не прошёл ни разу за круг — 44 проб за 89 с "
                                            "(последняя: a.example: Connection refused; b.example: Connection "
                                            "refused)"));
    EXPECT_TRUE(rig.lines.contains(QStringLiteral("туннель: не заработал за 89 с (44 проб) — лечим")));
    rig.settleAll();
}

// The entry's access key may not have reached its node yet: the round waits out the rest of the
// unlock grace and checks again instead of repairing.
TEST(TunnelHealthRoundTest, AFreshlyUnlockedEntryGetsTheRestOfItsGrace) {
    HealthRig rig;
    LockedServers locked(&rig.prefs, [](const QString&) {});
    LockedServer server;
    server.tag = QStringLiteral("t-1");
    locked.list().set({server});
    locked.markRecentlyUnlocked({});
    rig.repairParts.locked = &locked;
    TunnelHealth& health = rig.make();
    CoreConfigRow row = plainRow(1);
    row.data = test::storedOutboundData(test::vlessOutbound("t-1", "1.2.3.4", 443));
    rig.entries.put(row);
    rig.time.clock.advance(20'000);
    rig.runs = {failed(2, 0), passed(1, 3'000)};
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    EXPECT_TRUE(rig.lines.contains(
        QStringLiteral("туннель: вход разблокирован только что — ждём ключ на узле 25 с и проверяем снова")));
    EXPECT_EQ(rig.settings.size(), 2);
    EXPECT_EQ(rig.verify(), TunnelVerifyState::verified);
    rig.settleAll();
    EXPECT_TRUE(rig.reports.isEmpty()) << "no repair";
}

TEST(TunnelHealthRoundTest, AnotherAppsVpnIsNamedInTheNotice) {
    HealthRig rig;
    rig.repairParts.foreignVpnUp = [] { return true; };
    TunnelHealth& health = rig.make();
    rig.runs = {failed(45, 96'000)};
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    rig.settleAll();
    EXPECT_EQ(rig.ui.toasts, QStringList{currentStrings()->foreignVpnBlocksTraffic(QString())});
    EXPECT_TRUE(rig.reports.isEmpty()) << "no penalty, no search";
}

// The tunnel came up again while a check ran (a repair raised it): one more check, in the background.
TEST(TunnelHealthRoundTest, ATunnelRaisedDuringACheckIsCheckedOnceMore) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.duringRun = [&rig, &health](int run) {
        if (run == 1) {
            health.repair().healthRecheckRequested = true;
            detach(health.checkTunnelHealth());
        }
    };
    rig.runs = {{false, 3, 5'000, true, false}, passed(1, 3'000)};
    rig.setVpn(VpnActionState::connected, 1);
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    rig.settleAll();
    EXPECT_TRUE(rig.lines.contains(QStringLiteral("туннель: поднят во время проверки — проверяю заново")));
    EXPECT_EQ(rig.settings.size(), 2);
}

TEST(TunnelHealthRoundTest, RoundSettingsAndTheRepairOfAFailedRound) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.runs = {failed(45, 96'000)};
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    ASSERT_EQ(rig.settings.size(), 1);
    EXPECT_EQ(rig.settings[0].initialDelayMs, 3'000);
    EXPECT_EQ(rig.settings[0].stepMs, 2'000);
    EXPECT_EQ(rig.settings[0].budgetMs, 90'000);
    EXPECT_EQ(rig.settings[0].finalWaitMs, 6'000);
    rig.settleAll();
    // No SNI pool: the failed round goes straight to the freeze report, the dead mark and a search.
    EXPECT_TRUE(rig.reports.contains(QStringLiteral("freeze 1 0")));
    EXPECT_TRUE(rig.ui.toasts.contains(currentStrings()->repairSearchingElsewhere()));

    HealthRig slow;
    slow.xdrive = true;
    TunnelHealth& xdrive = slow.make();
    slow.runs = {passed(1, 1'000)};
    auto resumed = xdrive.checkTunnelHealth({.resumed = true});
    slow.drive(resumed);
    EXPECT_EQ(slow.settings.value(0).initialDelayMs, 2'000);
    EXPECT_EQ(slow.settings.value(0).budgetMs, 100'000);
    EXPECT_EQ(slow.settings.value(0).finalWaitMs, 9'000);
    slow.settleAll();
}

TEST(TunnelHealthRoundTest, EntrySearchedLatelyEndsARunningRepairInsteadOfSearchingAgain) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    health.repair().lastSearch.failedIds = {1};
    health.repair().lastSearch.endedAtMs = rig.time.clock.epochMs();
    rig.runs = {failed(45, 96'000)};
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    rig.settleAll();
    EXPECT_TRUE(rig.reports.isEmpty());
    EXPECT_EQ(rig.verify(), TunnelVerifyState::failed);
}

TEST(TunnelHealthRoundTest, ThreeIdleGenerationShiftsRecheckTenSecondsLater) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    // Each of the first three rounds sees a new tunnel generation come up.
    rig.duringRun = [&rig](int run) {
        if (run <= 3) ++rig.vpn.operation;
    };
    rig.runs = {{false, 2, 4'000, true, false},
                {false, 2, 4'000, true, false},
                {false, 2, 4'000, true, false},
                passed(1, 3'000)};
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    EXPECT_EQ(rig.settings.size(), 3);
    EXPECT_TRUE(rig.lines.contains(
        QStringLiteral("туннель: три холостых сдвига поколения подряд — проверку повторю через 10 с")));
    EXPECT_TRUE(health.recheckArmed());
    // Armed again: it fires once, 10 s after the second arming.
    rig.time.clock.advance(4'000);
    health.scheduleTunnelRecheck();
    rig.time.clock.advance(9'999);
    EXPECT_EQ(rig.settings.size(), 3);
    rig.time.clock.advance(1);
    rig.settleAll();
    EXPECT_EQ(rig.settings.size(), 4);
    EXPECT_EQ(rig.verify(), TunnelVerifyState::verified);
}

TEST(TunnelHealthRoundTest, WaitsForChecksInFlightAtMostThreeMinutes) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    health.repair().checksInFlight = 1;
    const qint64 start = rig.time.clock.monotonicMs();
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    // After 180 s the tunnel is still connected and unverified: the round runs.
    EXPECT_GE(rig.time.clock.monotonicMs() - start, 180'000);
    EXPECT_EQ(rig.settings.size(), 1);

    // Verified meanwhile: no round at all.
    rig.home->publish({.tunnelVerifyState = TunnelVerifyState::verified});
    auto again = health.checkTunnelHealth();
    rig.drive(again);
    EXPECT_EQ(rig.settings.size(), 1);
    health.repair().checksInFlight = 0;
}

TEST(TunnelHealthRoundTest, NetworkGoneAtTheStart) {
    struct Case {
        const char* what;
        bool comesBack;
        bool newTunnel;
        int runs;
        TunnelVerifyState verify;
    } cases[] = {
        {"back within 30 s, same tunnel: the round probes", true, false, 1, TunnelVerifyState::verified},
        {"back, another tunnel meanwhile: another round", true, true, 1, TunnelVerifyState::verified},
        {"not back: failed without blame", false, false, 0, TunnelVerifyState::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthRig rig;
        TunnelHealth& health = rig.make();
        rig.networkUp = false;
        rig.waitNetwork = [&rig, c]() -> QCoro::Task<bool> {
            co_await sleepFor(c.comesBack ? 10'000 : 30'000);
            rig.networkUp = c.comesBack;
            if (c.newTunnel) ++rig.vpn.operation;
            co_return c.comesBack;
        };
        rig.runs = {passed(1, 3'000)};
        auto checking = health.checkTunnelHealth();
        rig.drive(checking);
        EXPECT_EQ(rig.settings.size(), c.runs);
        EXPECT_EQ(rig.verify(), c.verify);
        rig.settleAll();
    }
}

TEST(TunnelHealthRoundTest, ClockJumpDefersARecheck) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.runs = {{false, 3, 40'000, false, true}, passed(1, 3'000)};
    auto checking = health.checkTunnelHealth();
    rig.drive(checking);
    EXPECT_TRUE(rig.lines.contains(
        QStringLiteral("туннель: проверка захватила заморозку (скачок часов) — вердикт не в счёт, повторю на экране")));
    EXPECT_TRUE(
        rig.lines.contains(QStringLiteral("туннель: проверка не в счёт — VPN не трогаю, проверю на экране заново")));
    EXPECT_EQ(rig.verify(), TunnelVerifyState::verifying);
    rig.settleAll();
    EXPECT_TRUE(rig.lines.contains(QStringLiteral("туннель: приложение на экране — повторяю отложенную проверку")));
    EXPECT_EQ(rig.settings.size(), 2);
    EXPECT_EQ(rig.verify(), TunnelVerifyState::verified);

    // A deferred check whose tunnel changed during the pause is dropped without a line.
    rig.lines.clear();
    health.deferTunnelCheck(HealKind::dead, rig.vpn.operation, 1);
    ++rig.vpn.operation;
    rig.settleAll();
    EXPECT_EQ(rig.lines, QStringList{QStringLiteral(
                             "туннель: не отвечает, приложение не на экране — VPN не опускаю, проверю на экране")});
}

// The counters confirmed traffic before the network changed; a re-check after the change must not
// lean on that old traffic.
TEST(TunnelHealthRoundTest, RecheckAfterANetworkChangeCountsOnlyNewTraffic) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.sampler->add(0, 0, true);
    rig.sampler->add(5'000, 100'000, true);
    ASSERT_TRUE(rig.sampler->confirmed());
    rig.home->publish({.tunnelVerifyState = TunnelVerifyState::failed});
    rig.runs = {failed(45, 96'000)};
    auto checking = health.recheckAfterNetworkChange();
    rig.drive(checking);
    EXPECT_EQ(rig.verify(), TunnelVerifyState::failed);
    EXPECT_FALSE(rig.linesWith(QStringLiteral("— не лечу")).size() > 0);
    EXPECT_FALSE(rig.linesWith(QStringLiteral("— лечим")).isEmpty());
    rig.settleAll();
}

// Each time the tunnel comes up it is checked, and its counters start again.
TEST(TunnelHealthRoundTest, EveryConnectStartsACheckAndANewCount) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.setVpn(VpnActionState::idle, 0);
    health.watch();
    rig.sampler->add(0, 0, true);
    rig.sampler->add(1'000, 100'000, true);
    rig.runs = {passed(1, 3'000)};
    rig.setVpn(VpnActionState::connected, 1);
    EXPECT_FALSE(rig.sampler->confirmed());
    rig.settleAll();
    EXPECT_EQ(rig.settings.size(), 1);
    EXPECT_EQ(rig.verify(), TunnelVerifyState::verified);
    // A later app-state change while connected starts nothing new.
    rig.store.setRefreshing(true);
    rig.settleAll();
    EXPECT_EQ(rig.settings.size(), 1);
}

// --- The re-probe of a failed verification ---

// A verified state is told to the hooks; a failed one is probed again every 60 s on its own, until it
// passes, the state changes or the controller goes.
struct ReprobeRig : HealthRig {
    QList<qint64> limits;  // of each re-probe's check
    bool passes = false;
    int verifiedTold = 0;
    RouteHealthMemory routes{&prefs};

    TunnelHealth& begin() {
        check = [this](qint64 limitMs, std::function<bool()>) -> QCoro::Task<ConnectivityCheckResult> {
            limits << limitMs;
            co_return ConnectivityCheckResult{passes, passes ? 140 : 0};
        };
        hooks.tunnelVerified = [this](HomeController&) { ++verifiedTold; };
        // As the composition root does at the controller's end.
        hooks.disposeHealth = [](HomeController& h) { TunnelHealth::detachFrom(h); };
        repairParts.routeHealth = &routes;
        TunnelHealth& h = make();
        CoreConfigRow row = plainRow(1);
        row.data = test::storedOutboundData(test::vlessOutbound("t-1", "1.2.3.4", 443));
        entries.put(row);
        h.watch();
        return h;
    }
    // Only the timers due by then: settling would run the re-probe's own later minutes too.
    void minutes(double n) {
        time.clock.advance(qint64(n * 60'000));
        QCoreApplication::processEvents();
    }
};

TEST(VerifyReprobeTest, AFailedVerificationIsProbedEveryMinuteUntilItPasses) {
    ReprobeRig rig;
    TunnelHealth& health = rig.begin();
    rig.home->publish({.tunnelVerifyState = TunnelVerifyState::failed});
    EXPECT_TRUE(health.verifyRetryArmed());
    rig.minutes(0.9);
    EXPECT_TRUE(rig.limits.isEmpty());
    rig.minutes(0.1);
    EXPECT_EQ(rig.limits, QList<qint64>{4'000}) << "4 s for an ordinary entry";
    EXPECT_EQ(rig.verify(), TunnelVerifyState::failed);
    EXPECT_TRUE(health.verifyRetryArmed()) << "a failure re-arms";

    rig.passes = true;
    rig.minutes(1);
    EXPECT_EQ(rig.limits.size(), 2);
    EXPECT_EQ(rig.verify(), TunnelVerifyState::verified);
    EXPECT_TRUE(rig.lines.contains(
        QStringLiteral("туннель: повторная проба при «не подтверждено» прошла (140 мс) — подтверждён")));
    EXPECT_EQ(rig.routes.forCurrentNetwork().value(QStringLiteral("t-1")).status(vornak::clock().epochMs()),
              RouteStatus::alive);
    EXPECT_EQ(rig.verifiedTold, 1) << "the verified state reaches the hooks";
    EXPECT_FALSE(health.verifyRetryArmed());
    rig.minutes(3);
    EXPECT_EQ(rig.limits.size(), 2);
}

TEST(VerifyReprobeTest, WithoutTheDeviceNetworkTheProbeWaitsAMinuteMore) {
    ReprobeRig rig;
    TunnelHealth& health = rig.begin();
    rig.networkUp = false;
    rig.home->publish({.tunnelVerifyState = TunnelVerifyState::failed});
    rig.minutes(1);
    EXPECT_TRUE(rig.limits.isEmpty()) << "nothing probed";
    EXPECT_TRUE(health.verifyRetryArmed());
    rig.networkUp = true;
    rig.minutes(1);
    EXPECT_EQ(rig.limits.size(), 1);
}

TEST(VerifyReprobeTest, XdriveEntriesGetEightSeconds) {
    ReprobeRig rig;
    rig.xdrive = true;
    rig.begin();
    rig.home->publish({.tunnelVerifyState = TunnelVerifyState::failed});
    rig.minutes(1);
    EXPECT_EQ(rig.limits, QList<qint64>{8'000});
}

TEST(VerifyReprobeTest, AStateChangeOrTheControllersEndCancelsIt) {
    for (const bool disposed : {false, true}) {
        SCOPED_TRACE(disposed ? "disposed" : "state changed");
        ReprobeRig rig;
        TunnelHealth& health = rig.begin();
        rig.home->publish({.tunnelVerifyState = TunnelVerifyState::failed});
        if (disposed)
            rig.home->dispose();
        else
            rig.home->publish({.tunnelVerifyState = TunnelVerifyState::verifying});
        EXPECT_FALSE(health.verifyRetryArmed());
        rig.minutes(2);
        EXPECT_TRUE(rig.limits.isEmpty());
    }
}

// --- "Не грузит?" ---

QStringList stages(const QList<std::optional<FixProgress>>& published) {
    QStringList out;
    for (const auto& p : published) out << (p ? p->toString() : QStringLiteral("none"));
    return out;
}

TEST(NotLoadingRepairTest, PressWhileDisconnectedOnlyLogs) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.setVpn(VpnActionState::idle, 0);
    auto pressing = health.startNotLoadingRepair();
    rig.drive(pressing);
    EXPECT_EQ(rig.lines, QStringList{QStringLiteral("«Не грузит?»: подключение не поднято — сценарий не запускаю")});
    EXPECT_FALSE(health.repair().progress());
}

// A press while a health round runs joins it; the round's outcome decides what follows.
TEST(NotLoadingRepairTest, APressDuringAHealthRoundJoinsIt) {
    struct Case {
        const char* what;
        HealthCheckFlags flags;
        FixResult result;
        bool ownCheck;
    } cases[] = {
        {"a round after a connect passes: works", {}, FixResult::works, false},
        {"a background round passes: the flow measures the load itself", {.background = true}, FixResult::works, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthRig rig;
        TunnelHealth& health = rig.make();
        rig.repairHooks.repairCheck = [&health](HomeRepair&) { return health.repairCheck(); };
        rig.runs = {passed(3, 6'000), passed(1, 300)};
        rig.loads = {loadWorks()};
        auto checking = health.checkTunnelHealth(c.flags);
        rig.time.clock.advance(1'000);
        auto pressing = health.startNotLoadingRepair();
        rig.drive(pressing);
        EXPECT_TRUE(rig.lines.contains(
            QStringLiteral("«Не грузит?»: лечение уже идёт — второй заход не начинаю, жду его итог")));
        rig.drive(checking);
        rig.settleAll();
        ASSERT_TRUE(health.repair().progress());
        EXPECT_EQ(health.repair().progress()->result, c.result);
        EXPECT_EQ(rig.lines.contains(
                      QStringLiteral("«Не грузит?»: фоновая проверка кончилась без замера нагрузки — начинаю свою")),
                  c.ownCheck);
        EXPECT_EQ(rig.settings.size(), c.ownCheck ? 2 : 1);
    }
}

TEST(NotLoadingRepairTest, PathsOfTheCheck) {
    const auto s = currentStrings();
    struct Case {
        const char* what;
        std::deque<OverlapProbeResult> runs;
        std::deque<LoadProbe> loads;
        std::function<void(HealthRig&)> setup;
        QStringList progress;
        QString line;
        TunnelVerifyState verify;
    } cases[] = {
        {"first attempt passes, load works",
         {passed(1, 300)},
         {loadWorks()},
         {},
         {QStringLiteral("FixProgress(checking)"), QStringLiteral("FixProgress(result → works)")},
         QStringLiteral("«Не грузит?»: итог works"),
         TunnelVerifyState::verified},
        {"passes, the load test gets nothing twice",
         {passed(1, 300)},
         {loadNothing(), loadNothing()},
         {},
         {QStringLiteral("FixProgress(checking)"), QStringLiteral("FixProgress(result → works)")},
         QStringLiteral("«Не грузит?»: итог works"),
         TunnelVerifyState::verified},
        {"no device network in the first check",
         {{false, 1, 2'000, true, false}},
         {},
         [](HealthRig& r) { r.duringRun = [&r](int) { r.networkUp = false; }; },
         {QStringLiteral("FixProgress(checking)"), QStringLiteral("FixProgress(result → noNetwork)")},
         QStringLiteral("проверка: проба не прошла, у устройства нет сети — туннель не трогаю"),
         TunnelVerifyState::failed},
        {"recreated and then passing",
         {failed(4, 8'400), passed(1, 1'500)},
         {loadWorks()},
         {},
         {QStringLiteral("FixProgress(checking)"), QStringLiteral("FixProgress(reconnecting)"),
          QStringLiteral("FixProgress(result → reconnected)")},
         QStringLiteral("проверка: 4 проб внахлёст за 8,4 с не прошли — пересоздаю"),
         TunnelVerifyState::verified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthRig rig;
        TunnelHealth& health = rig.make();
        if (c.setup) c.setup(rig);
        rig.runs = c.runs;
        rig.loads = c.loads;
        QList<std::optional<FixProgress>> published;
        Subscription sub =
            health.repair().subscribeProgress([&](const std::optional<FixProgress>& p) { published << p; });
        auto pressing = health.startNotLoadingRepair();
        rig.drive(pressing);
        rig.settleAll();
        EXPECT_EQ(stages(published), c.progress);
        EXPECT_TRUE(rig.lines.contains(c.line)) << rig.lines.join(u'\n').toStdString();
        EXPECT_EQ(rig.verify(), c.verify);
        EXPECT_EQ(health.repair().checksInFlight, 0);
        EXPECT_EQ(health.repair().repairRuns, 0);
        EXPECT_FALSE(rig.store.state().refreshing);
    }
}

TEST(NotLoadingRepairTest, ADeadLoadGoesToTheLoadRepair) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.runs = {passed(1, 300)};
    rig.loads = {loadDead()};
    auto pressing = health.startNotLoadingRepair();
    rig.drive(pressing);
    rig.settleAll();
    EXPECT_TRUE(rig.reports.contains(QStringLiteral("load 1")));
    // The load repair's notice, then its throttle mark and searches (no SNI pool here).
    EXPECT_TRUE(rig.ui.toasts.contains(currentStrings()->repairSearchingElsewhere()));
    EXPECT_EQ(health.repair().checksInFlight, 0);
}

TEST(NotLoadingRepairTest, RecreationThatDoesNotComeUpMarksDeadAndSearches) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.runs = {failed(4, 8'000)};
    rig.vpn.hold = true;
    auto pressing = health.startNotLoadingRepair();
    for (int i = 0; i < 200 && !rig.vpn.pending(); ++i) {
        QCoreApplication::processEvents();
        rig.time.clock.advanceToNextTimer();
    }
    ASSERT_TRUE(rig.vpn.pending());
    EXPECT_EQ(rig.vpn.pending()->reason, QStringLiteral("кнопка «Не грузит?»: проба не прошла"));
    rig.setVpn(VpnActionState::failed, 0);
    rig.vpn.hold = false;
    rig.vpn.answer(VpnCommandResult::failed(QStringLiteral("no")));
    rig.drive(pressing);
    rig.settleAll();
    EXPECT_TRUE(rig.lines.contains(QStringLiteral("проверка: пересоздание не поднялось — ищу рабочий вход")));
    EXPECT_EQ(health.repair().repairRuns, 0);
}

TEST(NotLoadingRepairTest, AnErrorEndsInAllDeadAndRestoresTheCounters) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.runs = {passed(1, 300)};
    rig.loadThrows = true;
    auto pressing = health.startNotLoadingRepair();
    rig.drive(pressing);
    rig.settleAll();
    EXPECT_EQ(health.repair().progress()->result, FixResult::allDead);
    EXPECT_TRUE(rig.ui.toasts.contains(currentStrings()->repairFailed()));
    EXPECT_EQ(health.repair().checksInFlight, 0);
    EXPECT_FALSE(rig.store.state().refreshing);
    // The tunnel answered before the error: the state it reached stays.
    EXPECT_EQ(rig.verify(), TunnelVerifyState::verified);
}

TEST(NotLoadingRepairTest, RefreshingFlagIsClearedWhenTheControllerGoesAway) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.runs = {passed(1, 5'000)};
    auto pressing = health.startNotLoadingRepair();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.store.state().refreshing);
    rig.home->dispose();
    rig.drive(pressing);
    rig.settleAll();
    EXPECT_FALSE(rig.store.state().refreshing);
}

TEST(NotLoadingRepairTest, CancelDuringTheCheck) {
    HealthRig rig;
    TunnelHealth& health = rig.make();
    rig.runs = {passed(1, 5'000)};
    auto pressing = health.startNotLoadingRepair();
    QCoreApplication::processEvents();
    health.cancelRepair();
    EXPECT_TRUE(rig.lines.contains(QStringLiteral("«Не грузит?»: отменено (этап checking) — VPN не трогаю")));
    EXPECT_EQ(health.repair().progress()->result, FixResult::cancelled);
    health.cancelRepair();  // a second press does nothing
    EXPECT_EQ(rig.linesWith(QStringLiteral("отменено")).size(), 1);
    rig.drive(pressing);
    rig.settleAll();
    EXPECT_EQ(health.repair().progress()->result, FixResult::cancelled);
    EXPECT_EQ(rig.vpn.calls.size(), 0u);
    EXPECT_EQ(rig.verify(), TunnelVerifyState::idle);
}

}  // namespace
}  // namespace vornak::test
