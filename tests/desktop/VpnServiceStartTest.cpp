// The start road on a scripted host: connect, switch, the failure outcomes and what each leaves
// behind, the retry, the choice of the entry, and the move after a plan change.
#include "VpnServiceFixture.h"

#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

AppLocalizations texts() { return appLocalizationsNoContext(); }

class VpnStartTest : public test::VpnServiceFixture {
protected:
    QString runFile(const char* name) { return dir.file(QStringLiteral("run/") + QString::fromLatin1(name)); }
    // The trail from the first occurrence of `from` on.
    QStringList trailFrom(const QString& from) { return trail.mid(std::max<qsizetype>(trail.indexOf(from), 0)); }
};

}  // namespace

TEST_F(VpnStartTest, APersonsStartConnectsRecordsTheEntryAndARepeatTouchesNothing) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();

    // The later checks read what this start leaves behind, so a failure here ends the test instead
    // of adding a row of follow-up errors.
    ASSERT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_EQ(states, (QStringList{"preparing", "connecting", "connected"}));
    // The whole trail is compared, so the order counts (the preparation before the launch), and so
    // does the absence of a stopVpn: with no tunnel up there is nothing to stop first.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("prepare %1").arg(id), "startVpn"}));
    EXPECT_EQ(state.runningConfigId(), id);
    // The target is set only while a start is under way; once the entry runs it is back at 0, the
    // value for no entry.
    EXPECT_EQ(state.fields().targetConfigId, 0);
    // Both keys are written by a successful start. They part ways later: a stop sets the running
    // id to 0, while the last id stays and lets a later start find the entry again.
    EXPECT_EQ(prefs.read(prefkeys::runningConfigId).valueOr(0), id);
    EXPECT_EQ(prefs.read(prefkeys::lastConfigId).valueOr(0), id);
    // Read after the run, so this is the number the start ran under. The log line and the command
    // log must both carry it.
    const int command = vpn.operationId();
    EXPECT_TRUE(logged(QStringLiteral("VPN: старт — тумблер: «Alpha» (команда %1)").arg(command)));
    EXPECT_EQ(commandLog.last(), command);
    // The request is read back as the start wrote it. It must exist before the two checks below
    // may dereference it.
    const auto request = readStartRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->pingPort, QStringLiteral("20001"));
    EXPECT_TRUE(request->tun) << "a TUN start carries the adapter's options";

    // Cleared so that the empty trail below speaks of the second call alone. That call still
    // answers success, but with the same operation id: the running entry is recognised before a
    // command is queued.
    trail.clear();
    EXPECT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_TRUE(trail.isEmpty());
    EXPECT_EQ(vpn.operationId(), command) << "nothing was queued";
}

TEST_F(VpnStartTest, ASwitchStopsTheOldTunnelInsideTheSameOperation) {
    const qint64 a = addEntry(QStringLiteral("Alpha"));
    const qint64 b = addEntry(QStringLiteral("Beta"));
    VpnService& vpn = make();
    connect(a);
    // Drops what connecting Alpha recorded, so both lists hold the switch and nothing else.
    states.clear();
    trail.clear();

    ASSERT_EQ(run(vpn.startEntry(b, false, QStringLiteral("список"))), VpnCommandResult::success());
    // "preparing" stands here twice. The first comes as soon as the switch begins, while Alpha is
    // still up; the second opens Beta's own start after the old tunnel has reached idle.
    EXPECT_EQ(states, (QStringList{"preparing", "disconnecting", "idle", "preparing", "connecting", "connected"}));
    // The old core has to go down before the new entry is prepared, so the stop is the first thing
    // the host sees.
    EXPECT_EQ(trail.first(), QStringLiteral("stopVpn"));
    EXPECT_EQ(trailFrom(QStringLiteral("prepare %1").arg(b)),
              (QStringList{QStringLiteral("prepare %1").arg(b), "startVpn"}));
    EXPECT_EQ(state.runningConfigId(), b);
    const QStringList lines = logLines();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("VPN: смена входа — список: «Beta» (команда %1)").arg(vpn.operationId())));
    // filter() matches parts of lines, so a stop line with any reason would be caught. The
    // "остановлен" line checked next does not contain this text and does not disturb the count.
    EXPECT_FALSE(lines.filter(QStringLiteral("VPN: стоп")).size() > 0) << "the switch's stop has no line of its own";
    // The confirmation of the old tunnel's stop carries the switch's number, which shows that stop
    // and start share one command.
    EXPECT_TRUE(lines.contains(QStringLiteral("VPN: остановлен — своя команда %1").arg(vpn.operationId())));
}

TEST_F(VpnStartTest, StartOfEntryZeroIsAStopWithTheSameReason) {
    const qint64 a = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(a);
    trail.clear();

    // Entry 0 means no entry, so the call goes down the stop road. The result is that of the stop,
    // and the reason given to startEntry turns up unchanged in the stop's log line.
    EXPECT_EQ(run(vpn.startEntry(0, false, QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_EQ(state.vpnActionState(), VpnActionState::idle);
    EXPECT_EQ(state.runningConfigId(), 0);
    EXPECT_TRUE(logged(QStringLiteral("VPN: стоп — тумблер (команда %1)").arg(vpn.operationId())));
    EXPECT_TRUE(trail.contains(QStringLiteral("stopVpn")));
}

// Every failure before or after the launch: the text shown, what the trail holds after the
// preparation, and that the network is always given back.
TEST_F(VpnStartTest, FailuresOfAStartRestoreTheNetworkAndShowTheirText) {
    // `text` is expected in four places: the command's result, the state's error, the toast and
    // the log. `launched` tells whether the host got as far as startVpn, and `atLeastMs` is the
    // least time on the fake clock.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString text;
        bool launched;
        qint64 atLeastMs;
    };
    // The first two cases fail before the launch: a configuration error has a text of its own,
    // while any other exception gives the general one, so "disk full" is not what the person sees.
    // The last two fail after it: a refusal passes on the host's own words, and a host that stays
    // connecting runs into the 15 s wait.
    const Case cases[] = {
        {"configuration error",
         [this] {
             preparation.error =
                 std::make_exception_ptr(CoreConfigError::of(CoreConfigErrorKind::outboundConfigInvalid));
         },
         texts().outboundConfigInvalid(), false, 0},
        {"other preparation error",
         [this] { preparation.error = std::make_exception_ptr(std::runtime_error("disk full")); },
         texts().startRequestCreationFailed(), false, 0},
        {"host refused", [this] { host.startBehaviour = test::FakeVpnHost::Start::refuses; },
         QStringLiteral("core did not start"), true, 0},
        {"no connected in 15 s", [this] { host.startBehaviour = test::FakeVpnHost::Start::staysConnecting; },
         texts().vpnStartTimedOut(), true, 15'000},
    };
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes outlive a case, so each turn first puts them back to a host that works.
        // Otherwise the preparation error of the second case would also stop the third before its
        // launch.
        preparation.error = nullptr;
        host.startBehaviour = test::FakeVpnHost::Start::connects;
        host.core = VpnStatus::disconnected;
        resetAppLogFileForTests();
        // The log starts empty in each case, because the refusal lines are counted further down
        // and an earlier case would add its own.
        QFile::remove(dir.file(QStringLiteral("vornak-diag.log")));
        VpnService& vpn = make();
        // Broken only after make(), so that the service initialises on a healthy host and the
        // failure belongs to the start alone.
        c.arrange();
        const qint64 before = fake.clock.monotonicMs();

        EXPECT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::failed(c.text));
        EXPECT_GE(fake.clock.monotonicMs() - before, c.atLeastMs);
        EXPECT_EQ(state.vpnActionState(), VpnActionState::failed);
        EXPECT_EQ(state.fields().vpnError, c.text);
        EXPECT_EQ(state.runningConfigId(), 0);
        EXPECT_EQ(state.fields().targetConfigId, 0);
        // Cut at the preparation, so that network work done before it cannot satisfy the checks
        // below.
        const QStringList afterPreparation = trailFrom(QStringLiteral("prepare %1").arg(id));
        EXPECT_EQ(afterPreparation.contains(QStringLiteral("startVpn")), c.launched);
        // Tied to the same flag as startVpn: a start that failed in its preparation has no core to
        // abort, so a stopVpn there would be an error too.
        EXPECT_EQ(afterPreparation.contains(QStringLiteral("stopVpn")), c.launched) << "a launched core is aborted";
        EXPECT_TRUE(afterPreparation.contains(QStringLiteral("routes -")));
        EXPECT_TRUE(afterPreparation.contains(QStringLiteral("dns -")));
        // The order of giving back is fixed: the routes first, then the DNS.
        EXPECT_LT(afterPreparation.indexOf(QStringLiteral("routes -")),
                  afterPreparation.indexOf(QStringLiteral("dns -")));
        EXPECT_TRUE(trail.contains(QStringLiteral("toast ") + c.text));
        // The request file must go with the failed start, whether or not the host was launched.
        EXPECT_FALSE(QFile::exists(runFile("start.json")));
        const QStringList lines = logLines();
        EXPECT_TRUE(lines.contains(QStringLiteral("старт VPN не удался: ") + c.text)) << lines.join('\n').toStdString();
        // Expected once for the host's refusal and not at all for the other three. A time-out is
        // no refusal, and a failed preparation does not reach the host.
        EXPECT_EQ(lines.filter(QStringLiteral("VPN: натив отказал")).size(),
                  c.text == QStringLiteral("core did not start") ? 1 : 0);
        // The next turn builds another service on the same state, host and preferences, so this
        // one is shut down and its pending work is run out first.
        service->shutdown();
        settle();
    }
}

TEST_F(VpnStartTest, AMissingRowDuringASwitchLeavesTheOldTunnelConnected) {
    const qint64 a = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    connect(a);
    trail.clear();

    const QString text = texts().selectOneConfig();
    // No row has the id a + 100, so the start is turned down while it looks up the entry, before
    // the running tunnel is touched.
    EXPECT_EQ(run(vpn.startEntry(a + 100, false, QStringLiteral("список"))), VpnCommandResult::failed(text));
    // A connected state and an error text stand side by side here: the error tells of the refused
    // switch, the state of Alpha, which still runs.
    EXPECT_EQ(state.vpnActionState(), VpnActionState::connected);
    EXPECT_EQ(state.fields().vpnError, text);
    EXPECT_EQ(state.runningConfigId(), a);
    // The toast is the whole trail. Neither a stopVpn nor a preparation may appear, because the
    // old tunnel must not be given up for an entry that cannot be started.
    EXPECT_EQ(trail, QStringList{QStringLiteral("toast ") + text});
    EXPECT_TRUE(logged(QStringLiteral("старт VPN отклонён до запуска (ядро работало): ") + text));
}

TEST_F(VpnStartTest, OnlyADisconnectedAfterConnectingEndsTheWait) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();

    // A "disconnected" before any "connecting" belongs to something older and is ignored.
    host.startBehaviour = test::FakeVpnHost::Start::silent;
    // The start is left pending, so that the test can play the host and report statuses while the
    // service waits for them.
    auto starting = vpn.startEntry(id, false, QStringLiteral("тумблер"));
    // The report must fall into the wait for the connection, so the launch has to have reached the
    // host first.
    ASSERT_TRUE(passUntil([&] { return trail.contains(QStringLiteral("startVpn")); }));
    pass(1000);
    host.report(VpnStatus::disconnected);
    pass(2000);
    // Only 3 s of the 15 s have passed, so a finished start here could come from nothing but the
    // early "disconnected".
    EXPECT_FALSE(starting.isReady());
    host.report(VpnStatus::connecting);
    host.report(VpnStatus::connected);
    EXPECT_EQ(run(std::move(starting)), VpnCommandResult::success());

    // After "connecting", a "disconnected" ends it at once, as a time-out.
    run(vpn.requestStop(QStringLiteral("тумблер")));
    // This host goes to "connecting" by itself, which arms the rule: from now on a "disconnected"
    // belongs to this launch.
    host.startBehaviour = test::FakeVpnHost::Start::staysConnecting;
    const qint64 before = fake.clock.monotonicMs();
    trail.clear();
    auto again = vpn.startEntry(id, false, QStringLiteral("тумблер"));
    ASSERT_TRUE(passUntil([&] { return trail.contains(QStringLiteral("startVpn")); }));
    pass(2000);
    host.report(VpnStatus::disconnected);
    EXPECT_EQ(run(std::move(again)), VpnCommandResult::failed(texts().vpnStartTimedOut()));
    // The text is the same as after a full wait, so the clock has to tell them apart: the report
    // came about 2 s after the launch, far below 15 s.
    EXPECT_LT(fake.clock.monotonicMs() - before, 15'000);
}

TEST_F(VpnStartTest, AnAbortThatCannotConfirmTheStopCountsTheCoreAsRunning) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    host.startBehaviour = test::FakeVpnHost::Start::staysConnecting;
    // Neither side gives a clear answer: the start does not reach "connected", and the stop that
    // aborts it does not reach "disconnected".
    host.stopBehaviour = test::FakeVpnHost::Stop::staysDisconnecting;

    const QString text = texts().vpnStartTimedOut();
    // The person gets the reason the start failed, not that of the abort that followed.
    EXPECT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::failed(text));
    // The command failed, yet the state is connected and the entry counts as running. Showing idle
    // would claim that no core is left, which the host has not confirmed.
    EXPECT_EQ(state.vpnActionState(), VpnActionState::connected);
    EXPECT_EQ(state.fields().vpnError, text);
    EXPECT_EQ(state.runningConfigId(), id);
    EXPECT_TRUE(trail.contains(QStringLiteral("toast ") + text));
    EXPECT_TRUE(trail.contains(QStringLiteral("readVpnStatus"))) << "the abort refreshed the status after 5 s";
    EXPECT_FALSE(trailFrom(QStringLiteral("stopVpn")).contains(QStringLiteral("routes -")))
        << "the core may still run: its routes stay";
    EXPECT_TRUE(logged(QStringLiteral("старт VPN не удался, прежнее ядро осталось: ") + text));
}

TEST_F(VpnStartTest, AFailedStartIsRetriedOnceAfterThreeSecondsUnlessAnotherCommandCame) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();

    // One answer is taken per launch, so the first attempt is refused and the second connects.
    host.starts = {test::FakeVpnHost::Start::refuses, test::FakeVpnHost::Start::connects};
    // The second argument marks a start made by automation, and the last one asks for the retry.
    // The caller sees only the final result, here the success of the second attempt.
    EXPECT_EQ(run(vpn.startEntry(id, true, QStringLiteral("сторож"), true)), VpnCommandResult::success());
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("VPN: старт (сторож) не удался — повтор через 3 с")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("VPN: старт — сторож, повтор: «Alpha» (команда %1)").arg(vpn.operationId())));
    EXPECT_EQ(trail.count(QStringLiteral("startVpn")), 2);
    // Both attempts are over, so the retry must have given back whatever it counted as busy.
    EXPECT_EQ(vpn.busyCount(), 0);
    run(vpn.requestStop(QStringLiteral("тумблер")));

    trail.clear();
    // Both answers refuse, so a second attempt would change no result; the count of startVpn is
    // what gives it away.
    host.starts = {test::FakeVpnHost::Start::refuses, test::FakeVpnHost::Start::refuses};
    auto starting = vpn.startEntry(id, true, QStringLiteral("сторож"), true);
    for (int i = 0; i < 100 && !logged(QStringLiteral("VPN: старт (сторож) не удался — повтор через 3 с")); ++i)
        pass(100);
    auto stopping = vpn.requestStop(QStringLiteral("тумблер"));
    // The start ends with the refusal of its only attempt; the stop that came in between does not
    // replace that message.
    EXPECT_EQ(run(std::move(starting)).message, host.refusal);
    run(std::move(stopping));
    EXPECT_EQ(trail.count(QStringLiteral("startVpn")), 1) << "another command ran meanwhile: no second attempt";
}

TEST_F(VpnStartTest, LeftoverCoresThatCannotBeEndedRefuseEveryStart) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    // The refusals are used up by the initialisation in make() and by the first start. The second
    // start finds none left, so its clean-up succeeds and it goes on.
    host.cleanupAnswers = {false, false, false};
    VpnService& vpn = make();
    EXPECT_EQ(state.vpnActionState(), VpnActionState::failed);
    EXPECT_EQ(state.fields().vpnError, texts().previousCoreStopFailed());

    EXPECT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))),
              VpnCommandResult::failed(texts().previousCoreStopFailed()));
    // The clean-up comes before the preparation, so a start refused here has not touched the entry
    // at all.
    EXPECT_FALSE(trail.contains(QStringLiteral("prepare %1").arg(id)));
    EXPECT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::success())
        << "the next clean-up succeeded";
}

TEST_F(VpnStartTest, TheBestEntryIsStartedWhenTheLastOneIsGone) {
    const qint64 session = 7;
    // Both entries belong to the session's subscription, with delays of 900 and 80, so the lower
    // delay must win although Slow was added first.
    addEntry(QStringLiteral("Slow"), session, 900);
    const qint64 fast = addEntry(QStringLiteral("Fast"), session, 80);
    ASSERT_TRUE(prefs.write(prefkeys::vnSessionSubId, session));
    // No row has this id, which makes the service fall back to the choice by delay.
    ASSERT_TRUE(prefs.write(prefkeys::lastConfigId, fast + 50));  // deleted meanwhile
    VpnService& vpn = make();

    EXPECT_EQ(run(vpn.ensureStarted(QStringLiteral("трей"))), VpnCommandResult::success());
    EXPECT_EQ(state.runningConfigId(), fast);

    trail.clear();
    EXPECT_EQ(run(vpn.ensureStarted(QStringLiteral("трей"))), VpnCommandResult::success());
    EXPECT_TRUE(trail.isEmpty()) << "up already: nothing queued";

    run(vpn.requestStop(QStringLiteral("тумблер")));
    // The start above recorded Fast as the last entry. Without this reset it would be found
    // directly and the choice would not be reached.
    ASSERT_TRUE(prefs.write(prefkeys::lastConfigId, 0));
    // Subscription 8 has no entries. Those of subscription 7 are still in the table, so the
    // failure shows that the choice keeps to the session's own.
    ASSERT_TRUE(prefs.write(prefkeys::vnSessionSubId, session + 1));
    const QString none = texts().noAvailableConfig();
    EXPECT_EQ(run(vpn.ensureStarted(QStringLiteral("трей"))), VpnCommandResult::failed(none));
    // ensureStarted tells of its failure by a notification, where startEntry shows a toast.
    EXPECT_TRUE(trail.contains(QStringLiteral("notification ") + none));
}

TEST_F(VpnStartTest, AnUpdateRequiredRefusesEveryStart) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    // Set before make(), because the service is given its neighbours when it is built.
    neighbours.updateBlockActive = [] { return true; };
    VpnService& vpn = make();
    const auto refusal = VpnCommandResult::failed(currentStrings()->updateRequiredNotice());
    EXPECT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), refusal);
    EXPECT_EQ(run(vpn.ensureStarted(QStringLiteral("трей"))), refusal);
    // The refusal comes before any work: no clean-up, no preparation, and no toast either.
    EXPECT_TRUE(trail.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("старт VPN отклонён: нужно обновить приложение")));
}

TEST_F(VpnStartTest, TheProxyRoadStartsAndStopsTheProxyCore) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();
    // The run mode is the preparation's answer, not an argument of the start. The service keeps it
    // and later stops the core by the matching road.
    preparation.mode = CoreRunMode::proxy;

    ASSERT_EQ(run(vpn.startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_EQ(states, (QStringList{"preparing", "connecting", "connected"}));
    EXPECT_EQ(vpn.runMode(), CoreRunMode::proxy);
    const auto request = readStartRequest();
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->tun);

    ASSERT_EQ(run(vpn.requestStop(QStringLiteral("тумблер"))), VpnCommandResult::success());
    EXPECT_TRUE(trail.contains(QStringLiteral("stopProxyCore")));
    EXPECT_FALSE(trail.contains(QStringLiteral("stopVpn")));
    EXPECT_EQ(state.vpnActionState(), VpnActionState::idle);
}

TEST_F(VpnStartTest, APlanChangeMovesToTheEntryUsedLastOrStopsWhenThereIsNone) {
    const qint64 kept = addEntry(QStringLiteral("Kept"));
    const qint64 gone = addEntry(QStringLiteral("Gone"));
    VpnService& vpn = make();
    connect(kept);
    connect(gone);
    // Connecting Gone made it the entry used last. Setting Kept again gives the move a target
    // other than the running entry.
    ASSERT_TRUE(prefs.write(prefkeys::lastConfigId, kept));
    trail.clear();

    run(vpn.replaceUnavailableEntry(gone, QStringLiteral("tag:gone"), false));
    EXPECT_EQ(state.runningConfigId(), kept);
    // byId() finds no row any more, so a later start cannot pick the entry again.
    EXPECT_FALSE(test::awaitValue(db->coreConfigDao().byId(gone)).value()) << "the unavailable row is deleted";
    EXPECT_TRUE(trail.contains(QStringLiteral("notification ") + currentStrings()->planChangedMovedServer()));
    EXPECT_TRUE(
        logged(QStringLiteral("/session: вход tag:gone больше недоступен (тариф изменился) — "
                              "переподключение на доступный: success")));

    // The running entry is also the one used last: the tunnel stays off.
    trail.clear();
    run(vpn.replaceUnavailableEntry(kept, QStringLiteral("tag:kept"), true));
    EXPECT_EQ(state.vpnActionState(), VpnActionState::idle);
    EXPECT_FALSE(trail.contains(QStringLiteral("startVpn")));
    EXPECT_TRUE(trail.contains(QStringLiteral("notification ") + currentStrings()->planChangedConnectionOff()));
    EXPECT_TRUE(
        logged(QStringLiteral("VPN: стоп — тариф: вход tag:kept недоступен (команда %1)").arg(vpn.operationId())));
}

TEST_F(VpnStartTest, ARestartRecreatesTheRunningEntryUnderOneCommandAndIsSilentWhenNothingRuns) {
    const qint64 id = addEntry(QStringLiteral("Alpha"));
    VpnService& vpn = make();

    // The callback hands out the number of the command, and it is called even when there is
    // nothing to restart.
    int given = 0;
    const int linesBefore = logLines().size();
    EXPECT_EQ(run(vpn.restart(QStringLiteral("смена режима"), [&given](int n) { given = n; })),
              VpnCommandResult::success());
    EXPECT_EQ(given, vpn.operationId());
    EXPECT_TRUE(trail.isEmpty());
    EXPECT_EQ(logLines().size(), linesBefore) << "nothing runs, nothing is said";

    connect(id);
    states.clear();
    trail.clear();
    bool recreatingSeen = false;
    // The flag is up only during the restart, so it is sampled at each change of state and
    // gathered with |=. One change that sees it is enough.
    Subscription watching = state.subscribeVpnActionState([&](VpnActionState) { recreatingSeen |= vpn.recreating(); });
    ASSERT_EQ(run(vpn.restart(QStringLiteral("смена режима страна/сервер"), [&given](int n) { given = n; })),
              VpnCommandResult::success());
    EXPECT_EQ(given, vpn.operationId());
    EXPECT_TRUE(logged(QStringLiteral("VPN: пересоздание — смена режима страна/сервер (команда %1)").arg(given)));
    EXPECT_EQ(commandLog.last(), given);
    EXPECT_EQ(trail.first(), QStringLiteral("stopVpn"));
    EXPECT_EQ(trailFrom(QStringLiteral("prepare %1").arg(id)),
              (QStringList{QStringLiteral("prepare %1").arg(id), "startVpn"}));
    // Unlike a switch, a restart has no "preparing" ahead of "disconnecting": the entry stays the
    // same, and the list opens with the stop.
    EXPECT_EQ(states, (QStringList{"disconnecting", "idle", "preparing", "connecting", "connected"}));
    EXPECT_EQ(state.runningConfigId(), id);
    EXPECT_TRUE(recreatingSeen);
    EXPECT_FALSE(vpn.recreating());

    // A stop that fails ends the re-creation with its result and clears the flag.
    host.stopBehaviour = test::FakeVpnHost::Stop::refuses;
    EXPECT_EQ(run(vpn.restart(QStringLiteral("r"))).state, NativeVpnCommandState::failed);
    // The flag must fall on the failing road as well, or the service would go on claiming a
    // re-creation that has already ended.
    EXPECT_FALSE(vpn.recreating());
}
