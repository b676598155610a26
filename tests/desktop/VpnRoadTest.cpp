// The whole VPN road on Linux (see VpnRoadFixture.h): connects, switches, raises after a killed
// core, refusals and the network given back after every end of a run.
#include "VpnRoadFixture.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {
// Runs whole connections through the VPN service against a loopback node and checks what each step
// leaves on the device. A test adds an entry, starts it, then ends or disturbs the run by a
// command, a killed core or a start that fails. The proof is usually the same: changes() must
// equal the snapshot in before, and no guard records may be left. Two clocks are involved: pass()
// and passUntil() move the app's clock, while spinUntil() waits in real time for processes.
class VpnRoadTest : public VpnRoadFixture {};
}  // namespace

TEST_F(VpnRoadTest, AnEntryConnectsCarriesTrafficAndAStopGivesTheNetworkBack) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    // The whole list is compared, so an extra, missing or repeated state fails the test as well.
    EXPECT_EQ(states, (QStringList{"preparing", "connecting", "connected"}));
    EXPECT_TRUE(networkChanged());
    EXPECT_EQ(windows.state.routes.front().gateway, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(guardStarts, 1);

    // The 200 is the local proxy's answer and the 204 comes from the target behind it. The node's
    // count of one shows that the request went by way of the node and not directly.
    const auto answer = throughTunnel();
    EXPECT_EQ(answer.proxyStatus, 200);
    EXPECT_TRUE(answer.targetAnswer.startsWith("HTTP/1.1 204"));
    EXPECT_EQ(node.connections(), 1);

    // The pid is taken while the core runs, because after the stop there is no process left to ask
    // for it.
    const std::uint32_t pid = corePid();
    ASSERT_EQ(run(service->requestStop(QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_TRUE(logged(QStringLiteral("VPN: стоп — тумблер (команда %1)").arg(service->operationId())));
    EXPECT_TRUE(test::spinUntil([pid] { return processEnded(pid); }));
    EXPECT_EQ(changes(), before);
    EXPECT_FALSE(guardRecordsLeft());
    EXPECT_EQ(state.vpnActionState(), VpnActionState::idle);
}

TEST_F(VpnRoadTest, ASwitchStopsTheOldCoreAndConnectsTheOtherEntry) {
    test::LoopbackNode other;
    const qint64 a = addEntry(QStringLiteral("Alpha"), node.port());
    const qint64 b = addEntry(QStringLiteral("Beta"), other.port());
    ASSERT_EQ(startByPerson(a), VpnCommandResult::success());
    const std::uint32_t first = corePid();
    // Dropping the first connection's states leaves only those of the switch for the comparison
    // below.
    states.clear();

    ASSERT_EQ(startByPerson(b), VpnCommandResult::success());
    // The switch announces preparing before the old tunnel goes down. The old run then passes
    // through disconnecting to idle, and only after that does the new entry's own preparing begin.
    EXPECT_EQ(states, (QStringList{"preparing", "disconnecting", "idle", "preparing", "connecting", "connected"}));
    EXPECT_TRUE(processEnded(first));
    EXPECT_EQ(state.runningConfigId(), b);
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
    EXPECT_EQ(other.connections(), 1);
    // Traffic is sent only after the switch, so a single connection here would mean that it still
    // went to the old node.
    EXPECT_EQ(node.connections(), 0);
    EXPECT_TRUE(networkChanged());
}

TEST_F(VpnRoadTest, AKilledCoreIsRaisedAgainUntilTheFourthStopInTenMinutes) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());

    // The first loss waits for the device network, then 3 s more.
    deviceNetwork.set(false);
    killCore();
    EXPECT_TRUE(passUntil([this] { return changes() == before; }, 10'000)) << "a lost tunnel gives the network back";
    EXPECT_TRUE(logged(
        QStringLiteral("VPN: туннель пропал без команды — причина не записана (процесс ядра убит системой или упал)")));
    // Five seconds exceed the 3 s pause, so staying disconnected shows that the raise waits for
    // the device network and not just for a timer.
    pass(5'000);
    EXPECT_FALSE(connected());
    deviceNetwork.set(true);
    // The pause is measured from the network's return, not from the loss of the tunnel.
    const qint64 back = clock.monotonicMs();
    ASSERT_TRUE(passUntil([this] { return connected(); }));
    EXPECT_GE(clock.monotonicMs() - back, 3'000);
    EXPECT_TRUE(service->startedByAutoRaise());
    EXPECT_TRUE(networkChanged());

    // The loss above used up the first raise, so the count goes on at 2. Raises 2 and 3 are the
    // last ones allowed, and the kill after the loop is the fourth stop.
    for (int raise = 2; raise <= 3; ++raise) {
        SCOPED_TRACE(raise);
        killCore();
        ASSERT_TRUE(passUntil([this] { return connected(); }));
    }
    killCore();
    EXPECT_TRUE(logged(QStringLiteral("VPN: системный стоп повторяется — авто-подъём остановлен, ждём «Подключить»")));
    // Ten seconds leave ample room for a raise after the usual 3 s, so no connection now means
    // that none was planned.
    pass(10'000);
    EXPECT_FALSE(connected());
    EXPECT_EQ(changes(), before);
    // A start marked as automatic is refused while the block holds. Only the person's start below
    // lifts it, after which automationBlockedSince() is empty again.
    EXPECT_EQ(run(service->startEntry(id, true, QStringLiteral("сторож"))).state, NativeVpnCommandState::failed);

    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    EXPECT_FALSE(service->automationBlockedSince());
    EXPECT_EQ(throughTunnel().proxyStatus, 200);
}

TEST_F(VpnRoadTest, AUserInitiatedStopRecordBlocksWithoutARaise) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    // The variable must be set before the start that launches the core, and it is removed right
    // afterwards so that no later core gets it.
    qputenv("VORNAK_STANDIN_CORE", "exit-after:1,last-stop:UserInitiated");
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    qunsetenv("VORNAK_STANDIN_CORE");
    const std::uint32_t pid = corePid();
    // The process exits in real time while the app clock stands still. Waiting for its end first
    // ensures that the liveness check below meets a core that is already gone.
    ASSERT_TRUE(test::spinUntil([pid] { return processEnded(pid); }, 10'000));
    pass(1'100);
    // The liveness tick has found the core gone; the stop's handling restores the network through
    // the emulated tools, which need real time on a busy machine (the app clock stands still).
    const QString stopped = QStringLiteral("VPN: туннель остановлен нативом — UserInitiated");
    const QString blocked = QStringLiteral("VPN: выключен человеком (UserInitiated) — ждём «Подключить»");
    EXPECT_TRUE(test::spinUntil([&] { return logged(stopped) && logged(blocked); }, 10'000));
    // This outlasts the 3 s pause of a raise: after a UserInitiated record the loss of the tunnel
    // must not bring it back.
    pass(10'000);
    EXPECT_FALSE(connected());
    EXPECT_EQ(changes(), before);
}

TEST_F(VpnRoadTest, NoConnectedWithinFifteenSecondsAbortsTheStart) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    host->dropConnected = true;
    // Taken before the start, because startByPerson() returns only when the attempt is over and
    // the app clock has then already moved through the limit.
    const qint64 started = clock.monotonicMs();
    const QString text = appLocalizationsNoContext().vpnStartTimedOut();
    EXPECT_EQ(startByPerson(id), VpnCommandResult::failed(text));
    EXPECT_GE(clock.monotonicMs() - started, 15'000);
    EXPECT_EQ(state.vpnActionState(), VpnActionState::failed);
    EXPECT_FALSE(controller->pid()) << "the launched core was stopped again";
    // An aborted start has to undo its routes and DNS policy just as a normal stop does.
    EXPECT_EQ(changes(), before);
    EXPECT_FALSE(guardRecordsLeft());
}

TEST_F(VpnRoadTest, AFailedStartWithRetryRunsOnceMoreAfterThreeSeconds) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    // "xray.json" cannot be written while a folder has its name: the first attempt fails after its
    // guards were set.
    QDir().mkpath(dir.file(QStringLiteral("run/xray.json/kept")));
    // The task is kept and not run to its end, because the folder has to be removed in the pause
    // between the two attempts. The last argument asks for the retry.
    auto starting = service->startEntry(id, true, QStringLiteral("сторож"), true);
    ASSERT_TRUE(
        passUntil([this] { return logged(QStringLiteral("VPN: старт (сторож) не удался — повтор через 3 с")); }));
    EXPECT_EQ(changes(), before) << "a failed preparation leaves nothing behind";
    EXPECT_FALSE(guardRecordsLeft());
    // The folder holds another one, so it has to be removed with its contents. It must be gone
    // before the 3 s are over, or the second attempt fails in the same way.
    QDir(dir.file(QStringLiteral("run/xray.json"))).removeRecursively();

    // The caller sees one task for both attempts, and its result is that of the second.
    EXPECT_EQ(run(std::move(starting)), VpnCommandResult::success());
    EXPECT_TRUE(
        logged(QStringLiteral("VPN: старт — сторож, повтор: «Alpha» (команда %1)").arg(service->operationId())));
    EXPECT_TRUE(connected());
}

TEST_F(VpnRoadTest, AnUnconfirmedStopKeepsTheGuardsUntilTheTunnelStops) {
    const qint64 id = addEntry(QStringLiteral("Alpha"), node.port());
    ASSERT_EQ(startByPerson(id), VpnCommandResult::success());
    // With the stop held back the command ends as failed, and the service must go on treating the
    // tunnel as connected.
    host->holdStop = true;
    EXPECT_EQ(run(service->requestStop(QStringLiteral("тумблер"))).state, NativeVpnCommandState::failed);
    EXPECT_TRUE(connected());
    EXPECT_TRUE(networkChanged()) << "the core may still run: its routes and DNS policy stay";
    EXPECT_EQ(throughTunnel().proxyStatus, 200);

    host->holdStop = false;
    killCore();
    // The restore runs the emulated Windows tools in real time; on a busy machine that outlasts the
    // second of app time killCore() lets pass.
    EXPECT_TRUE(passUntil([this] { return changes() == before; }, 10'000));
    EXPECT_FALSE(guardRecordsLeft());
}
