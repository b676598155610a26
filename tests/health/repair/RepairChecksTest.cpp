#include "health/choice/ChoiceTestRows.h"
#include "health/repair/RepairRig.h"
#include "i18n/UiStrings.h"
#include "servers/LockedServers.h"
#include "servers/RouteHealthMemory.h"
#include "servers/ThrottledEntriesStore.h"

#include <gtest/gtest.h>

#include <deque>

namespace vornak::test {
namespace {

LoadProbe probeOf(bool ok, qint64 bytes, qint64 elapsedMs, bool silent = false) {
    LoadProbe p;
    p.ok = ok;
    p.bytes = bytes;
    p.elapsedMs = elapsedMs;
    p.lastByteMs = elapsedMs;
    p.silent = silent;
    return p;
}

class RepairChecksTest : public ::testing::Test {
protected:
    FakeClockFixture time;
    RepairRig rig;
    LockedServers locked{&rig.prefs, [](const QString&) {}};
    ThrottledEntriesStore throttled{&rig.prefs};
    RouteHealthMemory health{&rig.prefs};
    std::deque<LoadProbe> probes;
    int probesRun = 0;
    QList<qint64> reports;
    QList<qint64> tunnelChecks;
    std::function<void()> onProbe;
    HomeRepair* repair = nullptr;
    static constexpr int kAttempt = 5;

    void SetUp() override {
        rig.repairParts.locked = &locked;
        rig.repairParts.throttled = &throttled;
        rig.repairParts.routeHealth = &health;
        rig.repairParts.loadProbe = [this](qint64) -> QCoro::Task<LoadProbe> {
            ++probesRun;
            if (onProbe) onProbe();
            LoadProbe p = probes.empty() ? probeOf(true, 1 << 20, 900) : probes.front();
            if (!probes.empty()) probes.pop_front();
            co_return p;
        };
        rig.repairParts.loadReport = [this](qint64 id, LoadProbe) { reports << id; };
        rig.repairHooks.runTunnelCheck = [this](HomeRepair&, int, qint64 entry, std::optional<qint64>,
                                                bool) -> QCoro::Task<> {
            tunnelChecks << entry;
            co_return;
        };
        repair = &rig.build();
        rig.entries.put(choiceRow(spec(1, QStringLiteral("nl-1"))));
        rig.vpn.operation = kAttempt;
        rig.setVpn(VpnActionState::connected, 1);
    }
    void drive(const QCoro::Task<>& task) { ASSERT_TRUE(driveOnFakeClock(task, time.clock)); }
    RouteStatus routeOf(const QString& tag) {
        const auto records = health.forCurrentNetwork();
        return records.contains(tag) ? records.value(tag).status(time.clock.epochMs()) : RouteStatus::unknown;
    }
    // The panel of a press that waits for this check.
    void openPanel() {
        repair->requestRepair();
        rig.home->publish({.tunnelVerifyState = TunnelVerifyState::verifying});
    }
};

TEST_F(RepairChecksTest, LoadCheckAfterConnectActsOnItsVerdict) {
    struct Case {
        const char* name;
        std::vector<LoadProbe> probes;
        RouteStatus route;
        std::optional<FixResult> result;  // of the open panel
        bool repairs;
    };
    const Case cases[] = {
        {"works", {probeOf(true, 1 << 20, 900)}, RouteStatus::holds, FixResult::works, false},
        {"slow", {probeOf(false, 200'000, 5000)}, RouteStatus::alive, FixResult::worksSlow, false},
        {"byProbe", {probeOf(false, 0, 8000), probeOf(false, 0, 8000)}, RouteStatus::alive, FixResult::works, false},
        {"dead", {probeOf(false, 1000, 400), probeOf(false, 1000, 400)}, RouteStatus::dead, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probes.assign(c.probes.begin(), c.probes.end());
        probesRun = 0;
        tunnelChecks.clear();
        health.update(QStringLiteral("nl-1"),
                      [](const std::optional<RouteHealthRecord>&) { return RouteHealthRecord{}; });
        throttled.markThrottled(QStringLiteral("nl-1"));
        openPanel();
        drive(repair->checkLoadAfterConnect(kAttempt, 1));
        EXPECT_EQ(probesRun, int(c.probes.size()));
        EXPECT_EQ(routeOf(QStringLiteral("nl-1")), c.route);
        EXPECT_EQ(tunnelChecks, c.repairs ? QList<qint64>{1} : QList<qint64>{});
        // Only a load that held clears the throttle mark.
        EXPECT_EQ(throttled.activeTags().isEmpty(), c.route == RouteStatus::holds);
        if (c.result)
            EXPECT_EQ(repair->progress()->result, *c.result);
        else
            EXPECT_EQ(rig.home->state().tunnelVerifyState, TunnelVerifyState::failed);
        EXPECT_FALSE(repair->loadCheckRunning);
        repair->finishRepair(FixResult::cancelled);
        throttled.resetAll();
    }
    EXPECT_EQ(rig.linesWith(QStringLiteral("перемеряю")).size(), 1);
}

TEST_F(RepairChecksTest, LimitEntryGetsNoProbeButEndsTheWaitingPanel) {
    rig.entries.put(choiceRow(spec(2, QStringLiteral("lim")).withLabel(labelOf(QStringLiteral("NL"), false, true))));
    rig.setVpn(VpnActionState::connected, 2);
    openPanel();
    rig.home->publish({.tunnelVerifyState = TunnelVerifyState::verified});
    drive(repair->checkLoadAfterConnect(kAttempt, 2));
    EXPECT_EQ(probesRun, 0);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(repair->progress()->result, FixResult::works);
}

TEST_F(RepairChecksTest, StaleAttemptAfterARetryEndsWithoutReportOrLine) {
    probes = {probeOf(false, 0, 8000), probeOf(true, 1 << 20, 900)};
    auto task = repair->checkLoadAfterConnect(kAttempt, 1);
    // A newer command while the retry waits its 2 s.
    rig.vpn.operation = kAttempt + 1;
    drive(task);
    EXPECT_EQ(probesRun, 1);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(rig.linesWith(QStringLiteral("нагрузка после подключения")).isEmpty());
    EXPECT_FALSE(repair->loadCheckRunning);
}

TEST_F(RepairChecksTest, DeadLoadInsideTheUnlockGraceIsNotRepaired) {
    LockedServer server;
    server.tag = QStringLiteral("nl-1");
    locked.markRecentlyUnlocked({server});
    locked.markRecentlyUnlocked({});
    time.clock.advance(20'000);
    probes = {probeOf(false, 1000, 400), probeOf(false, 1000, 400)};
    drive(repair->checkLoadAfterConnect(kAttempt, 1));
    EXPECT_EQ(rig.linesWith(QStringLiteral("не лечим")),
              QStringList{QStringLiteral("туннель: вход разблокирован только что — не лечим")});
    EXPECT_TRUE(tunnelChecks.isEmpty());
    EXPECT_EQ(routeOf(QStringLiteral("nl-1")), RouteStatus::unknown);
    EXPECT_EQ(rig.home->state().tunnelVerifyState, TunnelVerifyState::failed);
}

TEST_F(RepairChecksTest, SecondLoadCheckMeanwhileDoesNothing) {
    onProbe = [this] {
        onProbe = nullptr;
        auto second = repair->checkLoadAfterConnect(kAttempt, 1);
        EXPECT_TRUE(second.isReady());
    };
    drive(repair->checkLoadAfterConnect(kAttempt, 1));
    EXPECT_EQ(probesRun, 1);
}

class RaiseAfterRepairTest : public RepairChecksTest {
protected:
    QDateTime repairStart;
    SelectionAtRepair selection{.entryId = 1, .name = QStringLiteral("Entry"), .pickedByAutomation = true};

    void SetUp() override {
        RepairChecksTest::SetUp();
        repairStart = time.clock.nowUtc();
        time.clock.advance(5000);
        rig.setVpn(VpnActionState::idle, 0);
    }
    QStringList starts() const {
        QStringList out;
        for (const auto& c : rig.vpn.calls)
            if (c->what == QLatin1String("start")) out << QStringLiteral("%1 %2").arg(c->entryId).arg(c->reason);
        return out;
    }
};

TEST_F(RaiseAfterRepairTest, RaisesThePreviousConnectionWithItsSelection) {
    rig.home->publish({.selectedEntryId = 9, .pickedByAutomation = false});
    drive(repair->raiseAfterRepair(1, repairStart, selection));
    EXPECT_EQ(starts(), QStringList{QStringLiteral("1 автоматика: подъём обратно после лечения")});
    EXPECT_EQ(rig.home->state().selectedEntryId, 1);
    EXPECT_TRUE(rig.home->state().pickedByAutomation);
    EXPECT_EQ(rig.linesWith(QStringLiteral("поднимаю обратно")).size(), 1);
}

TEST_F(RaiseAfterRepairTest, SameSelectionOnlyGetsItsAutomationFlagBack) {
    // The person's exact choice of entry 1 stays as it is; only the flag the search changed returns.
    rig.home->publish({.selectedEntryId = 1, .exactEntry = true, .pickedByAutomation = false});
    repair->healthCheckRunning = true;
    drive(repair->raiseAfterRepair(1, repairStart, selection));
    EXPECT_EQ(starts().size(), 1);
    EXPECT_TRUE(rig.home->state().exactEntry);
    EXPECT_TRUE(rig.home->state().pickedByAutomation);
    EXPECT_EQ(rig.prefs.read(prefkeys::vnPickedByAutomation).valueOr(false), true);
    // The running health check must look again at the raised tunnel.
    EXPECT_TRUE(repair->healthRecheckRequested);
}

TEST_F(RaiseAfterRepairTest, PersonsStopAfterTheRepairBeganKeepsTheVpnOff) {
    rig.setVpn(VpnActionState::connected, 1);
    runTask(rig.home->stopByKnob());
    rig.setVpn(VpnActionState::idle, 0);
    const auto before = rig.vpn.calls.size();
    drive(repair->raiseAfterRepair(1, repairStart, selection));
    EXPECT_EQ(rig.vpn.calls.size(), before);
}

TEST_F(RaiseAfterRepairTest, APersonsCommandAtAnyWaitOfTheRaiseKeepsTheVpnAsTheyLeftIt) {
    // The tray's stop (or start) counts as much as the knob's, and it wins also while the raise
    // reads the entry or restores the selection.
    enum class When { sinceTheRepairBegan, atTheRowRead, atTheSelection };
    for (const When when : {When::sinceTheRepairBegan, When::atTheRowRead, When::atTheSelection}) {
        SCOPED_TRACE(int(when));
        rig.vpn.calls.clear();
        rig.home->publish({.selectedEntryId = 9});
        selection.personCommands = rig.vpn.person;
        if (when == When::sinceTheRepairBegan) rig.vpn.notePersonCommand();
        rig.entries.onRead = [&](qint64 id) {
            if (when == When::atTheRowRead && id == 1) rig.vpn.notePersonCommand();
        };
        Subscription watching = rig.home->subscribe([&](const HomeViewState& v) {
            if (when == When::atTheSelection && v.selectedEntryId == 1) rig.vpn.notePersonCommand();
        });
        drive(repair->raiseAfterRepair(1, repairStart, selection));
        EXPECT_TRUE(starts().isEmpty());
        rig.entries.onRead = nullptr;
    }
}

TEST_F(RaiseAfterRepairTest, WaitsFifteenSecondsForADisconnectThenGivesUp) {
    rig.setVpn(VpnActionState::disconnecting, 0);
    const qint64 began = time.clock.monotonicMs();
    drive(repair->raiseAfterRepair(1, repairStart, selection));
    EXPECT_GE(time.clock.monotonicMs() - began, 15'000);
    EXPECT_LE(time.clock.monotonicMs() - began, 15'250);
    EXPECT_TRUE(starts().isEmpty());
}

TEST_F(RaiseAfterRepairTest, AFailedRaiseIsTriedOnceMoreUnlessSomethingHappenedMeanwhile) {
    const QString reason = QStringLiteral("1 автоматика: подъём обратно после лечения");
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        QStringList starts;
    };
    const Case cases[] = {
        {"nothing", [] {}, {reason, reason + QStringLiteral(", повтор")}},
        {"the person's command", [this] { ++rig.vpn.operation; }, {reason}},
        {"the tunnel came up", [this] { rig.setVpn(VpnActionState::connected, 3); }, {reason}},
        {"stopped from outside", [this] { rig.vpn.blocked = true; }, {reason}},
    };
    rig.vpn.next = VpnCommandResult::failed(QStringLiteral("нет"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.vpn.calls.clear();
        rig.vpn.blocked = false;
        rig.setVpn(VpnActionState::idle, 0);
        rig.lines.clear();
        auto raising = repair->raiseAfterRepair(1, repairStart, selection);
        // The first start failed at once; the retry waits 3 s.
        time.clock.schedule(1000, c.meanwhile);
        drive(raising);
        EXPECT_EQ(starts(), c.starts);
        EXPECT_EQ(rig.linesWith(QStringLiteral("прежнее подключение не поднялось")).size(), 1);
    }
}

TEST_F(RepairChecksTest, ForeignVpnNoticeAtMostOnceInTenMinutes) {
    rig.repairParts.foreignVpnUp = [] { return true; };
    rig.repairParts.foreignVpnName = [] { return QStringLiteral("OtherVPN"); };
    repair = &rig.build();
    const QString notice = currentStrings()->foreignVpnAlsoOnWarning(QStringLiteral("OtherVPN"));
    repair->noteForeignVpn();
    time.clock.advance(599'000);
    repair->noteForeignVpn();
    EXPECT_EQ(rig.ui.toasts, QStringList{notice});
    time.clock.advance(2000);
    repair->noteForeignVpn();
    EXPECT_EQ(rig.ui.toasts, (QStringList{notice, notice}));
}

TEST_F(RepairChecksTest, RaiseThatPassesNothingRecreatesTheSameConnectionWithoutBlame) {
    QList<qint64> penalised;
    rig.repairParts.penalise = [&](qint64 id) -> QCoro::Task<> {
        penalised << id;
        co_return;
    };
    repair = &rig.build();
    rig.setVpn(VpnActionState::connected, 1);
    drive(repair->onFirstRaiseAfterSystemStop(kAttempt, 1, 12'900, true));
    EXPECT_EQ(rig.vpn.summary(), QStringList{QStringLiteral("restart")});
    EXPECT_EQ(rig.linesWith(QStringLiteral("пересоздаю")),
              QStringList{QStringLiteral("туннель: первый подъём после системного стопа не заработал за 12 с — "
                                         "пересоздаю то же подключение, без штрафа")});
    EXPECT_EQ(rig.home->state().tunnelVerifyState, TunnelVerifyState::failed);
    EXPECT_TRUE(penalised.isEmpty());
    EXPECT_FALSE(repair->searchRunning);
    // A newer command already replaced the tunnel: nothing to recreate.
    rig.vpn.operation = kAttempt + 7;
    drive(repair->onFirstRaiseAfterSystemStop(kAttempt, 1, 4000, false));
    EXPECT_EQ(rig.vpn.calls.size(), 1u);
}

}  // namespace
}  // namespace vornak::test
