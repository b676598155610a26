// The stop command, the handling of the host's statuses, the classification of a stop the app did
// not order, the automatic raise and its budget, and the one-time initialisation.
#include "VpnServiceFixture.h"

#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

const QString kLost =
    QStringLiteral("VPN: туннель пропал без команды — причина не записана (процесс ядра убит системой или упал)");
// Used in two ways: whole, when the stop gave no reason, and as the start of a line that ends with
// the reason in brackets.
const QString kSystemStop = QStringLiteral("VPN: системный стоп по простою/блокировке — поднимаю подключение обратно");
const QString kBudgetSpent =
    QStringLiteral("VPN: системный стоп повторяется — авто-подъём остановлен, ждём «Подключить»");

class VpnStatusTest : public test::VpnServiceFixture {
protected:
    // The tunnel went down without a command of the app.
    void drop() {
        // The report comes with no stop command before it, which is what makes the service look
        // for a cause and decide on a raise.
        host.report(VpnStatus::disconnected);
        settle();
    }
    // Looks at the whole trail, and connecting also leaves a startVpn there. A test has to clear
    // the trail after its connect() for this to mean a new start.
    bool startedAgain() { return trail.contains(QStringLiteral("startVpn")); }
};

}  // namespace

TEST_F(VpnStatusTest, AStopWithAReasonGivesTheNetworkBackOnceTheStopIsConfirmed) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(id);
    trail.clear();
    states.clear();

    ASSERT_EQ(run(vpn.requestStop(QStringLiteral("тумблер"))), VpnCommandResult::success());
    const int command = vpn.operationId();
    EXPECT_EQ(states, (QStringList{"disconnecting", "idle"}));
    ASSERT_GE(trail.size(), 3);
    // Only the first three are compared, since more may follow. What matters is that routes and
    // DNS are given back after the stop and in this order.
    EXPECT_EQ(trail.mid(0, 3), (QStringList{"stopVpn", "routes -", "dns -"}));
    EXPECT_EQ(state.runningConfigId(), 0);
    // The fallback of -1 tells a written 0 from a key that is not there: the stop must write the
    // 0.
    EXPECT_EQ(prefs.read(prefkeys::runningConfigId).valueOr(-1), 0);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("run/start.json"))));
    EXPECT_EQ(commandLog.last(), command);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("VPN: стоп — тумблер (команда %1)").arg(command)));
    EXPECT_TRUE(lines.contains(QStringLiteral("VPN: остановлен — своя команда %1").arg(command)));
    // A raise waits 3 s, so 10 s leave ample room for one that should not come.
    pass(10'000);
    EXPECT_FALSE(startedAgain()) << "an own stop is never raised again";
}

TEST_F(VpnStatusTest, AnUnconfirmedStopKeepsTheGuardsUntilTheTunnelReallyStops) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(id);
    trail.clear();
    // The host takes the stop but does not get past "disconnecting", so no confirmation arrives.
    host.stopBehaviour = test::FakeVpnHost::Stop::staysDisconnecting;

    const qint64 before = fake.clock.monotonicMs();
    const QString text = appLocalizationsNoContext().vpnStopFailed();
    EXPECT_EQ(run(vpn.requestStop(QStringLiteral("тумблер"))), VpnCommandResult::failed(text));
    EXPECT_GE(fake.clock.monotonicMs() - before, 7'000) << "5 s, a refresh, and 2 s more";
    // The trail ends with the status refresh. Routes and DNS stay as they are while the core may
    // still run, and so the entry stays the running one.
    EXPECT_EQ(trail, (QStringList{"stopVpn", "readVpnStatus"}));
    EXPECT_EQ(state.vpnActionState(), VpnActionState::connected);
    EXPECT_EQ(state.fields().vpnError, text);
    EXPECT_EQ(state.runningConfigId(), id);

    drop();
    // The first two items are the stop and the refresh from before. The late "disconnected" then
    // does what the confirmed stop would have done.
    EXPECT_EQ(trail.mid(2), (QStringList{"routes -", "dns -"}));
    EXPECT_EQ(state.vpnActionState(), VpnActionState::idle);
}

TEST_F(VpnStatusTest, AStopTheHostRefusesLeavesTheTunnelUp) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(id);
    trail.clear();
    host.stopBehaviour = test::FakeVpnHost::Stop::refuses;

    EXPECT_EQ(run(vpn.requestStop(QStringLiteral("тумблер"))).message, QStringLiteral("core did not stop"));
    EXPECT_EQ(state.vpnActionState(), VpnActionState::connected);
    // The host's own words are kept as the error. The refusal settles the matter, so the tunnel
    // counts as up and its network is left alone.
    EXPECT_EQ(state.fields().vpnError, QStringLiteral("core did not stop"));
    EXPECT_EQ(state.runningConfigId(), id);
    EXPECT_FALSE(trail.contains(QStringLiteral("routes -")));
}

TEST_F(VpnStatusTest, ALostTunnelIsRaisedOnceTheDeviceNetworkIsBackAndThreeSecondsMore) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(id);
    trail.clear();
    // Taken away before the drop, so that the raise finds no network and has to wait for it.
    deviceNetwork.set(false);

    drop();
    EXPECT_EQ(trail, (QStringList{"routes -", "dns -"}));
    EXPECT_EQ(state.vpnActionState(), VpnActionState::idle);
    EXPECT_EQ(state.runningConfigId(), 0);
    QStringList lines = logLines();
    // No stop record was written, so the log can only say that the reason is unknown. It still
    // counts as a system stop and leads to a raise.
    EXPECT_TRUE(lines.contains(kLost));
    EXPECT_TRUE(lines.contains(kSystemStop));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("VPN: авто-подъём ждёт сеть устройства (путь ОС негоден), не дольше 30 с")));

    pass(10'000);
    deviceNetwork.set(true);
    // The network came back after 10 s, and 3 s more must pass. At 2.9 s the start may not have
    // happened; the 13 s in the log line below are the two added up.
    pass(2'900);
    EXPECT_FALSE(startedAgain());
    ASSERT_TRUE(passUntil([&] { return state.vpnActionState() == VpnActionState::connected; }));
    EXPECT_TRUE(vpn.startedByAutoRaise());
    EXPECT_EQ(state.runningConfigId(), id);
    EXPECT_TRUE(logged(
        QStringLiteral("VPN: старт — авто-подъём после системного стопа: сеть есть, ждали 13 с: «Alpha» (команда %1)")
            .arg(vpn.operationId())));

    // The network never comes back: after 30 s the tunnel is raised as it is.
    trail.clear();
    deviceNetwork.set(false);
    drop();
    // The wait for the network ends after 30 s and the usual 3 s follow, which makes the 33 s of
    // the log line. The extra 100 ms carry the clock just past that point.
    pass(33'100);
    ASSERT_TRUE(passUntil([&] { return state.vpnActionState() == VpnActionState::connected; }));
    EXPECT_TRUE(logged(QStringLiteral("VPN: старт — авто-подъём после системного стопа: сеть не вернулась за 33 с — "
                                      "поднимаю как есть: «Alpha» (команда %1)")
                           .arg(vpn.operationId())));
}

TEST_F(VpnStatusTest, TheFourthSystemStopInTenMinutesBlocksAutomationUntilAPersonStarts) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(id);
    // Each turn waits until the raise has really connected, so the three raises of the budget are
    // spent one after the other, well inside ten minutes.
    for (int raise = 1; raise <= 3; ++raise) {
        SCOPED_TRACE(raise);
        drop();
        ASSERT_TRUE(passUntil([&] { return state.vpnActionState() == VpnActionState::connected; }));
    }
    trail.clear();
    // Taken before the fourth drop: the block must move the number on, so that work queued under
    // an older number finds itself overtaken.
    const int before = vpn.operationId();
    drop();
    EXPECT_TRUE(logged(kBudgetSpent));
    EXPECT_TRUE(vpn.automationBlockedSince());
    EXPECT_GT(vpn.operationId(), before) << "every queued operation is superseded";
    pass(10'000);
    EXPECT_FALSE(startedAgain());

    // The second argument marks this start as automation, so the block turns it down with the
    // general failure text and the host sees nothing of it.
    EXPECT_EQ(run(vpn.startEntry(id, true, QStringLiteral("сторож"))),
              VpnCommandResult::failed(appLocalizationsNoContext().vpnCommandFailed()));
    EXPECT_TRUE(logged(QStringLiteral("автоматика: старт пропущен — туннель остановлен извне")));
    EXPECT_FALSE(startedAgain());

    // The same entry with the flag off is a person's start: it goes through and lifts the block.
    EXPECT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_FALSE(vpn.automationBlockedSince());
}

TEST_F(VpnStatusTest, RaisesOlderThanTenMinutesLeaveTheBudget) {
    struct Case {
        qint64 fourthStopAtS;
        // The raises fall at 0, 100 and 200 s. At 500 s all three are younger than 600 s, so the
        // budget is spent and the stop blocks. At 700 s the one from 0 s is too old, at most two
        // still count, and a raise is allowed.
        bool blocked;
    } cases[] = {{500, true}, {700, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourthStopAtS);
        VpnService& vpn = make();
        neighbours.updateBlockActive = [] { return true; };  // the raises themselves go nowhere
        // The service was built with the neighbours as they were before, so the change has to be
        // handed over.
        vpn.setNeighbours(neighbours);
        const qint64 start = fake.clock.monotonicMs();
        for (qint64 at : {0, 100, 200}) {
            // Advances by the difference to the planned moment, so time that passed in earlier
            // steps does not shift the later ones.
            fake.clock.advance(start + at * 1000 - fake.clock.monotonicMs());
            EXPECT_FALSE(vpn.autoRestartDecision(std::nullopt));
        }
        fake.clock.advance(start + c.fourthStopAtS * 1000 - fake.clock.monotonicMs());
        EXPECT_EQ(vpn.autoRestartDecision(std::nullopt), c.blocked);
        EXPECT_EQ(vpn.automationBlockedSince().has_value(), c.blocked);
        service->shutdown();
        settle();
        // Put back before the next turn, so that the next service is again built without the
        // update block.
        neighbours.updateBlockActive = [] { return false; };
    }
}

TEST_F(VpnStatusTest, TheStopReasonDecidesBetweenARaiseAndABlock) {
    // `endsRestarts` is both the expected answer of the decision and whether automation is blocked
    // afterwards; the two must agree.
    struct Case {
        std::optional<QString> reason;
        bool endsRestarts;
        QString line;
        bool toast;
    };
    // Reasons that name a person, another VPN, a spent restart limit or a needed update end the
    // raises. An unknown reason such as "idle timeout", or none at all, counts as a system stop
    // and allows one.
    const Case cases[] = {
        {QStringLiteral("Auto-Restart Limit reached"), true,
         QStringLiteral("VPN: служба исчерпала авто-подъёмы (Auto-Restart Limit reached) — ждём «Подключить»"), false},
        {QStringLiteral("reason=UserInitiated"), true,
         QStringLiteral("VPN: выключен человеком (reason=UserInitiated) — ждём «Подключить»"), false},
        {QStringLiteral("Stopped by user"), true,
         QStringLiteral("VPN: выключен человеком (Stopped by user) — ждём «Подключить»"), false},
        {QStringLiteral("Superceded"), true,
         QStringLiteral(
             "VPN: место занял VPN другого приложения — автоматика VORNAK его не отбирает, ждём «Подключить»"),
         true},
        {QStringLiteral("app update required"), true,
         QStringLiteral("VPN: нужна новая версия приложения — туннель не поднимаем"), false},
        {QStringLiteral("idle timeout"), false, kSystemStop + QStringLiteral(" (idle timeout)"), false},
        {std::nullopt, false, kSystemStop, false},
    };
    neighbours.updateBlockActive = [] { return true; };  // the raises themselves go nowhere
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // A fresh service for each reason, since a block set by one case would still stand in the
        // next.
        VpnService& vpn = make();
        EXPECT_EQ(vpn.autoRestartDecision(c.reason), c.endsRestarts);
        EXPECT_EQ(vpn.automationBlockedSince().has_value(), c.endsRestarts);
        EXPECT_TRUE(logged(c.line));
        // Only a takeover by another VPN is told to the person; the other reasons go to the log
        // alone.
        EXPECT_EQ(trail.contains(QStringLiteral("toast ") + currentStrings()->foreignVpnTookOver()), c.toast);
        service->shutdown();
        settle();
    }
}

TEST_F(VpnStatusTest, AUserInitiatedRecordBlocksWithoutARaise) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(id);
    trail.clear();

    // Written before the drop, because the record is read while the "disconnected" is handled.
    writeStopRecord(QStringLiteral("UserInitiated"));
    drop();
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("VPN: туннель остановлен нативом — UserInitiated")));
    EXPECT_TRUE(lines.contains(QStringLiteral("VPN: выключен человеком (UserInitiated) — ждём «Подключить»")));
    // The record is used up by this stop. Left in place, it would give its reason to a later stop
    // that it has nothing to do with.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("run/vpn.last_stop"))));
    pass(10'000);
    EXPECT_FALSE(startedAgain());
    EXPECT_TRUE(vpn.automationBlockedSince());
}

TEST_F(VpnStatusTest, AStopWithinTwentySecondsOfAnOwnStopCommandIsNeverRaised) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    struct Case {
        // One second on either side of the 20 s limit: at 19 s the drop still counts as the result
        // of the own stop, at 21 s it is a system stop.
        qint64 afterMs;
        bool raised;
    } cases[] = {{19'000, false}, {21'000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterMs);
        VpnService& vpn = make();
        connect(id);
        // The host refuses the stop; the tunnel stays up and drops later.
        host.stopBehaviour = test::FakeVpnHost::Stop::refuses;
        // Measured before the command, so the distance to the drop is exact however long the
        // refused stop took.
        const qint64 stopAt = fake.clock.monotonicMs();
        run(vpn.requestStop(QStringLiteral("тумблер")));
        fake.clock.advance(stopAt + c.afterMs - fake.clock.monotonicMs());
        trail.clear();
        drop();
        EXPECT_EQ(logged(kSystemStop), c.raised);
        // 5 s cover the 3 s before a raise, so both outcomes are decided by then.
        EXPECT_EQ(passUntil([&] { return startedAgain(); }, 5'000), c.raised);
        // The host obeys again, so the tunnel can be taken down and the next case starts from a
        // stopped one.
        host.stopBehaviour = test::FakeVpnHost::Stop::stops;
        run(vpn.requestStop(QStringLiteral("тумблер")));
        service->shutdown();
        settle();
    }
}

TEST_F(VpnStatusTest, ATunnelThatComesUpOutsideTheAppLiftsTheBlock) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    // A tunnel raised from outside does not say which entry it runs. The entry used last is what
    // the service takes for it.
    ASSERT_TRUE(prefs.write(prefkeys::lastConfigId, id));
    neighbours.updateBlockActive = [] { return false; };
    VpnService& vpn = make();
    // Sets the block directly, without a tunnel that has to drop first.
    vpn.autoRestartDecision(QStringLiteral("UserInitiated"));
    ASSERT_TRUE(vpn.automationBlockedSince());

    // No start was ordered, so this "connected" can only come from outside the app. It counts as a
    // wish to have the tunnel up and allows automation again.
    host.report(VpnStatus::connected);
    settle();
    EXPECT_TRUE(vpn.connectedOutsideApp());
    EXPECT_FALSE(vpn.automationBlockedSince());
    EXPECT_EQ(state.vpnActionState(), VpnActionState::connected);
    EXPECT_EQ(state.runningConfigId(), id);
    EXPECT_TRUE(logged(QStringLiteral("VPN: туннель включён вне приложения — автоматика снова разрешена")));
}

TEST_F(VpnStatusTest, ARaiseIsDroppedWhenAnotherCommandCameOrTheTunnelIsUpAgain) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(id);

    drop();
    // The stop falls into the 3 s before the raise. When these are over, the raise sees that
    // another command came and gives up.
    auto stopping = vpn.requestStop(QStringLiteral("тумблер"));
    pass(3'500);
    run(std::move(stopping));
    EXPECT_TRUE(logged(QStringLiteral("VPN: авто-подъём отменён — тем временем была другая команда")));

    connect(id);
    // Cleared after connect(), whose own startVpn would otherwise pass for a raise.
    trail.clear();
    drop();
    host.report(VpnStatus::connected);  // up again on its own
    pass(3'500);
    // The wait is over with the tunnel already up, so the raise must leave it alone instead of
    // launching a second time.
    EXPECT_FALSE(startedAgain());
}

TEST_F(VpnStatusTest, InitialisationUndoesWhatAnEarlierRunLeft) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    // What a run that ended without a stop leaves: a running id, and below it the files in run/.
    // The files stay empty, since only their removal is checked.
    ASSERT_TRUE(prefs.write(prefkeys::runningConfigId, id));
    ASSERT_TRUE(prefs.write(prefkeys::lastConfigId, id));
    QDir().mkpath(dir.file(QStringLiteral("run")));
    for (const char* name : {"start.json", "members.json"}) {
        QFile f(dir.file(QStringLiteral("run/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    host.core = VpnStatus::disconnected;
    // Built by hand instead of through make(), so that the trail shows the initialisation itself
    // from its first step.
    VpnService vpn({&host, &guards, &preparation, &state, &prefs, db.get(), &commandLog}, neighbours);
    run(vpn.initialize());

    // The refreshed "disconnected" gives the network back once more, as every "disconnected" does.
    EXPECT_EQ(trail,
              (QStringList{"cleanupStaleDesktopCore", "routes -", "dns -", "readVpnStatus", "routes -", "dns -"}));
    EXPECT_EQ(prefs.read(prefkeys::runningConfigId).valueOr(-1), 0);
    EXPECT_EQ(state.runningConfigId(), 0);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("run/start.json"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("run/members.json"))));
    // The last id survives the clean-up, so the next start still knows its entry; only the running
    // id is set to 0.
    EXPECT_EQ(vpn.lastConfigId(), id);
    EXPECT_EQ(vpn.operationId(), 1) << "the status refresh ran as the first operation";
    run(vpn.initialize());
    EXPECT_EQ(trail.count(QStringLiteral("cleanupStaleDesktopCore")), 1) << "once only";
    // The service is a local here and works on the fixture's members, so it is shut down by the
    // test itself before it goes out of scope.
    vpn.shutdown();
}
