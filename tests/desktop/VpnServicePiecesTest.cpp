// The VPN service's building blocks: the operation queue and its command numbers, the busy count,
// the ordered writes of the running id, the stop record and its texts, the connection-state watcher
// and the reaction to a session answer.
#include "VpnServiceFixture.h"

#include "desktop/LastStopRecord.h"
#include "desktop/RunningConfigIdWriter.h"
#include "servers/TunnelReaction.h"
#include "desktop/VpnOperationQueue.h"
#include "desktop/VpnStateWatcher.h"
#include "desktop/VpnStatusWait.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// Checks the service's small parts one by one, mostly by calling them directly and comparing what
// they return or record. Operations that must overlap are held open with an AsyncEvent: the test
// looks at the state while they wait, then releases them in a chosen order. Time limits are
// reached by moving a fake clock, so no test waits for them in real time. Many checks build on the
// numbers and values left by the steps before them, so the order of the steps within a test
// matters.
QCoro::Task<int> recordAndWait(QList<int>* seen, int command, AsyncEvent* gate) {
    *seen << command;
    // A null gate means no waiting. Both pointers must outlive the task, since the coroutine uses
    // them again whenever it resumes.
    if (gate) co_await gate->wait();
    co_return command;
}

QCoro::Task<int> failing(int) {
    throw std::runtime_error("broken");
    // Never reached, yet needed: a co_return makes this function a coroutine, so the exception is
    // kept in the task for whoever awaits it. Without it the throw would leave the call itself.
    co_return 0;
}

}  // namespace

TEST(VpnOperationQueueTest, NumbersFollowTheQueueAndABumpMakesTheWaitingOneStale) {
    VpnOperationQueue queue;
    QList<int> seen;
    AsyncEvent release;
    std::optional<bool> secondCurrentAtItsStart;

    auto first = queue.enqueue<int>([&](int c) { return recordAndWait(&seen, c, &release); });
    auto broken = queue.enqueue<int>(failing);
    auto second = queue.enqueue<int>([&](int c) {
        // Asked before the operation does anything, to show that its number is current at the
        // moment its turn comes.
        secondCurrentAtItsStart = queue.isCurrent(c);
        return recordAndWait(&seen, c, nullptr);
    });
    // The first operation has already run up to its gate, and the two behind it have not started,
    // so only number 1 is recorded.
    EXPECT_EQ(seen, QList<int>{1}) << "one at a time";
    release.set();
    EXPECT_EQ(test::runTask(std::move(first)), 1);
    EXPECT_TRUE(test::taskThrows(broken)) << "the failure reaches its own caller";
    EXPECT_EQ(test::runTask(std::move(second)), 3) << "and the next one still runs";
    EXPECT_EQ(secondCurrentAtItsStart, true);

    // A bump while an operation waits inside makes its number stale; one that starts after the bump
    // gets a current number.
    AsyncEvent hold;
    auto holding = queue.enqueue<int>([&](int c) { return recordAndWait(&seen, c, &hold); });
    int waitingCommand = 0;
    auto waiting = queue.enqueue<int>([&](int c) {
        waitingCommand = c;
        return recordAndWait(&seen, c, nullptr);
    });
    // The operation held at the gate has number 4. The one behind it has not started and so has no
    // number yet that could become stale.
    queue.bumpGeneration();
    EXPECT_FALSE(queue.isCurrent(4)) << "the running operation is superseded";
    hold.set();
    test::runTask(std::move(holding));
    test::runTask(std::move(waiting));
    // Numbers 1 to 4 went to the four operations started so far, the failed one included, and the
    // bump used 5. Getting 6 shows that a number is given at the start of an operation and not
    // when it joins the queue.
    EXPECT_EQ(waitingCommand, 6);
    EXPECT_TRUE(queue.isCurrent(waitingCommand));
}

class VpnBusyTest : public test::VpnServiceFixture {};

TEST_F(VpnBusyTest, OneIdleEventAfterOverlappingQueuedAndGuardedOperations) {
    VpnService& vpn = make();
    int idleEvents = 0;
    Subscription idle = vpn.idleSignal().subscribe([&](int) { ++idleEvents; });
    AsyncEvent releaseGuarded;
    AsyncEvent releaseQueued;

    // A guarded operation does not occupy the queue: the queued one below runs and fails while
    // this one is still held.
    auto guarded = vpn.runGuarded([&]() -> QCoro::Task<VpnCommandResult> {
        co_await releaseGuarded.wait();
        co_return VpnCommandResult::success();
    });
    auto queued = vpn.runQueued([&](int) -> QCoro::Task<VpnCommandResult> {
        co_await releaseQueued.wait();
        throw std::runtime_error("broken");
    });
    auto queuedAfter =
        vpn.runQueued([](int) -> QCoro::Task<VpnCommandResult> { co_return VpnCommandResult::success(); });
    settle();
    // One guarded, one queued and running, and one still waiting for its turn: waiting operations
    // count as busy too.
    EXPECT_EQ(vpn.busyCount(), 3);

    // The failure must lower the count like a success, and it lets the last queued operation run.
    // Only the guarded one is then left, so the count has not reached zero.
    releaseQueued.set();
    settle();
    EXPECT_TRUE(test::taskThrows(queued));
    EXPECT_EQ(idleEvents, 0) << "the guarded one still runs";
    releaseGuarded.set();
    run(std::move(guarded));
    run(std::move(queuedAfter));
    EXPECT_EQ(vpn.busyCount(), 0);
    // The event belongs to the count reaching zero, so three finished operations give one event
    // and not three.
    EXPECT_EQ(idleEvents, 1);
}

TEST(RunningConfigIdWriterTest, AWriteSupersededMidwayLeavesWhatTheAppShows) {
    int generation = 1;
    QList<qint64> saved;
    QList<qint64> published;
    qint64 shown = 7;
    bool bumpOnSave = false;
    // The callbacks are, in order: save the preference, publish to the app, read the id the app
    // shows, and ask whether a command number is still current.
    RunningConfigIdWriter writer({[&](qint64 id) {
                                      saved << id;
                                      // Raising the generation inside the save imitates a newer
                                      // command that arrives between saving and publishing. The
                                      // flag is cleared first, so the corrective save does not
                                      // raise it again.
                                      if (bumpOnSave) {
                                          bumpOnSave = false;
                                          ++generation;
                                      }
                                  },
                                  [&](qint64 id) { published << id; }, [&] { return shown; },
                                  [&](int c) { return c == generation; }});

    test::runTask(writer.write(5, 1));
    EXPECT_EQ(saved, QList<qint64>{5});
    EXPECT_EQ(published, QList<qint64>{5});

    bumpOnSave = true;
    // Command 1 is current when 9 is saved and stale right after, as the generation is now 2. The
    // writer therefore saves the shown id 7 over it and never publishes 9.
    test::runTask(writer.write(9, 1));
    EXPECT_EQ(saved, (QList<qint64>{5, 9, 7})) << "the preference follows the app state";
    EXPECT_EQ(published, QList<qint64>{5});

    test::runTask(writer.write(3, 1));
    EXPECT_EQ(saved.size(), 3) << "stale at its turn: nothing written";
}

TEST(LastStopRecordTest, DurationTexts) {
    // Units are cut off, not rounded: 59'999 ms is still 59 s and 3'599'999 ms still 59 min. From
    // an hour on the seconds are dropped, so 3 h 5 min 40 s loses its 40 s, and a negative
    // duration counts as zero.
    struct Case {
        qint64 ms;
        const char* text;
    } cases[] = {{0, "0 с"},
                 {59'999, "59 с"},
                 {60'000, "1 мин"},
                 {3'599'999, "59 мин"},
                 {(3 * 3600 + 5 * 60 + 40) * 1000LL, "3 ч 5 мин"},
                 {-5, "0 с"}};
    for (const Case& c : cases) EXPECT_EQ(formatDurationRu(c.ms), QString::fromUtf8(c.text)) << c.ms;
    EXPECT_EQ(formatAgoRu(125'000), QStringLiteral("2 мин назад"));
    EXPECT_EQ(coreMemoryText(std::nullopt), QString());
    // Both figures get exactly one decimal: 41.26 is rounded to 41.3 and 58 is written as 58.0.
    // Without a sample the text is empty.
    EXPECT_EQ(coreMemoryText(CoreMemorySample{41.26, 58}), QStringLiteral("CoreMem: 41.3/58.0 MB (now/peak)"));
}

TEST(LastStopRecordTest, FreshnessAgainstTheStartTimeAndTheLastHour) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'768'478'400, Qt::UTC);
    const QDateTime start = now.addSecs(-3 * 3600);
    // A record is fresh if it was written after the VPN's start or is at most an hour old. A start
    // 600 s in the future puts a record before the start, which leaves the hour alone to decide:
    // 3600 s passes and 3601 s does not.
    struct Case {
        qint64 secondsBeforeNow;
        std::optional<QDateTime> vpnStart;
        bool fresh;
    } cases[] = {
        {2 * 3600, start, true},                                       // after the start, though older than an hour
        {4 * 3600, start, false},                                      // before the start and two hours old
        {3600, now.addSecs(600), true},                                // before the start but within the hour
        {3601, now.addSecs(600), false}, {7200, std::nullopt, false},  // no start time: now counts as the start
    };
    for (const Case& c : cases)
        EXPECT_EQ(isStopRecordFresh(now.addSecs(-c.secondsBeforeNow), c.vpnStart, now), c.fresh) << c.secondsBeforeNow;
}

TEST(LastStopRecordTest, TheRecordIsReadOnceAndAnOldOneIsIgnored) {
    test::TempAppDir dir;
    test::FakeClockFixture fake;
    QDir().mkpath(dir.file(QStringLiteral("run")));
    const QString path = dir.file(QStringLiteral("run/vpn.last_stop"));
    auto write = [&](const QByteArray& text, const QDateTime& at) {
        QFile f(path);
        // A failed ASSERT leaves only this lambda, not the test, and it requires the lambda to
        // return void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // The text must reach the file before its time is set, since a later write would replace
        // that time with the present.
        f.flush();
        ASSERT_TRUE(f.setFileTime(at, QFileDevice::FileModificationTime));
    };
    const QDateTime now = fake.clock.nowUtc();

    // Written 60 s ago with a start 600 s ago, so it is fresh. The spaces and the line break
    // around the reason must be trimmed off.
    write("  UserInitiated\n", now.addSecs(-60));
    const auto record = readLastStopRecord(now.addSecs(-600));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reason, QStringLiteral("UserInitiated"));
    EXPECT_FALSE(QFile::exists(path));
    // The first read deleted the file, so one stop cannot be handled twice.
    EXPECT_FALSE(readLastStopRecord(now.addSecs(-600)));

    // Two hours old is both before the start 600 s ago and beyond the hour, so neither rule
    // accepts it.
    write("idle", now.addSecs(-2 * 3600));
    EXPECT_FALSE(readLastStopRecord(now.addSecs(-600)));
    EXPECT_FALSE(QFile::exists(path)) << "deleted although ignored";

    // The time is fresh here, but a reason that is blank after trimming counts as no record.
    write(" \n", now);
    EXPECT_FALSE(readLastStopRecord(now.addSecs(-600)));
}

class VpnStateWatcherTest : public ::testing::Test {
protected:
    test::FakeClockFixture fake;
    LocalVpnAppState state;
};

TEST_F(VpnStateWatcherTest, SwitchingWhileBusyAndForTenSecondsAfterAChange) {
    VpnStateWatcher watcher(state);
    EXPECT_FALSE(watcher.isSwitching());
    state.setVpnActionState(VpnActionState::preparing);
    // A minute is far beyond the ten seconds after a change, so it is the preparing state itself
    // that still counts as switching.
    fake.clock.advance(60'000);
    EXPECT_TRUE(watcher.isSwitching());
    state.setVpnActionState(VpnActionState::connected);
    EXPECT_TRUE(watcher.isConnected());
    // The limit is inclusive: exactly 10'000 ms after the change still counts as switching, and
    // 11'000 ms no longer does.
    fake.clock.advance(10'000);
    EXPECT_TRUE(watcher.isSwitching());
    fake.clock.advance(1'000);
    EXPECT_FALSE(watcher.isSwitching());
    // The two set calls are counted, but not the state the watcher found when it was created.
    EXPECT_EQ(watcher.changes(), 2);
}

TEST(HostDomainsTest, OwnDomainsAndTheirSubdomainsMatch) {
    const QStringList own{QStringLiteral("vornak.example"), QStringLiteral("Mirror.example")};
    // Spaces around the host and upper case on either side make no difference to the match.
    EXPECT_TRUE(hostMatchesDomains(QStringLiteral(" API.vornak.example "), own));
    EXPECT_TRUE(hostMatchesDomains(QStringLiteral("mirror.example"), own));
    // A matching ending is not enough: a dot must stand before the own domain, and the own domain
    // must be the end of the host.
    EXPECT_FALSE(hostMatchesDomains(QStringLiteral("evilvornak.example"), own));
    EXPECT_FALSE(hostMatchesDomains(QStringLiteral("vornak.example.evil"), own));
}

TEST(TunnelReactionTest, StopReconnectOrKeep) {
    const QSet<QString> offered{QStringLiteral("a"), QStringLiteral("b")};
    // Either flag being false is enough to stop, even though the running "a" is among those
    // offered.
    EXPECT_EQ(decideTunnelReaction(false, offered, true, QStringLiteral("a")), TunnelReaction::stop);
    EXPECT_EQ(decideTunnelReaction(true, offered, false, QStringLiteral("a")), TunnelReaction::stop);
    EXPECT_EQ(decideTunnelReaction(true, offered, true, QStringLiteral("c")), TunnelReaction::reconnect);
    // With an empty or absent key there is nothing to look up in the offered set, so the tunnel is
    // kept and not reconnected.
    EXPECT_EQ(decideTunnelReaction(true, offered, true, QString()), TunnelReaction::keep);
    EXPECT_EQ(decideTunnelReaction(true, offered, true, std::nullopt), TunnelReaction::keep);
}

TEST(WaitVpnStatusTest, AbortWinsAndLaterEventsAreIgnored) {
    test::FakeClockFixture fake;
    EventStream<VpnStatus> stream;
    int abortCalls = 0;
    auto waiting = waitVpnStatus(
        stream, [](VpnStatus s) { return s == VpnStatus::connected; },
        [&](VpnStatus s) {
            ++abortCalls;
            return s == VpnStatus::disconnected;
        },
        5000);
    stream.publish(VpnStatus::connecting);
    stream.publish(VpnStatus::disconnected);
    stream.publish(VpnStatus::connected);
    EXPECT_EQ(test::resultOf(waiting), VpnStatus::disconnected);
    // The abort check ran for connecting, which it let pass, and for disconnected, which ended the
    // wait. The connected published afterwards no longer reached it.
    EXPECT_EQ(abortCalls, 2);

    // This wait would accept any status, and its abort check is left empty. It still ends without
    // a value after 5000 ms, because statuses published before it began are not delivered to it.
    auto timing = waitVpnStatus(
        stream, [](VpnStatus) { return true; }, {}, 5000);
    fake.clock.advance(5000);
    EXPECT_EQ(test::resultOf(timing), std::nullopt);
}
