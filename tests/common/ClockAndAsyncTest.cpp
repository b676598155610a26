#include "common/Async.h"
#include "common/Observable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vornak;
using vornak::test::FakeClockFixture;

namespace {

QCoro::Task<int> valueAfter(qint64 ms, int value, int* starts = nullptr) {
    if (starts) ++*starts;
    co_await sleepFor(ms);
    co_return value;
}

QCoro::Task<int> failAfter(qint64 ms) {
    co_await sleepFor(ms);
    throw std::runtime_error("boom");
}

}  // namespace

TEST(FakeClockTest, FiresDueTimersInOrderAtTheirOwnTimes) {
    FakeClockFixture f;
    std::vector<std::pair<int, qint64>> fired;
    const qint64 t0 = f.clock.monotonicMs();
    f.clock.schedule(300, [&] { fired.push_back({3, f.clock.monotonicMs() - t0}); });
    f.clock.schedule(100, [&] {
        fired.push_back({1, f.clock.monotonicMs() - t0});
        // scheduled while firing, still due within this advance
        f.clock.schedule(50, [&] { fired.push_back({2, f.clock.monotonicMs() - t0}); });
    });
    const TimerId cancelled = f.clock.schedule(200, [&] { fired.push_back({99, 0}); });
    f.clock.cancel(cancelled);
    f.clock.advance(1000);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], (std::pair<int, qint64>{1, 100}));
    EXPECT_EQ(fired[1], (std::pair<int, qint64>{2, 150}));
    EXPECT_EQ(fired[2], (std::pair<int, qint64>{3, 300}));
    EXPECT_EQ(f.clock.monotonicMs() - t0, 1000);
}

TEST(FakeClockTest, ACallbackThatAdvancesFurtherNeverTurnsTimeBack) {
    FakeClockFixture f;
    const qint64 t0 = f.clock.monotonicMs();
    const qint64 e0 = f.clock.epochMs();
    f.clock.schedule(10, [&] { f.clock.advance(500); });
    f.clock.advance(100);
    EXPECT_EQ(f.clock.monotonicMs() - t0, 510);
    EXPECT_EQ(f.clock.epochMs() - e0, 510);
}

TEST(FakeClockTest, PeriodicTimerRunsADayInVirtualTime) {
    FakeClockFixture f;
    int ticks = 0;
    PeriodicTimer timer;
    timer.start(60'000, [&] { ++ticks; });
    f.clock.advance(24LL * 3600 * 1000);
    EXPECT_EQ(ticks, 24 * 60);
    timer.stop();
    f.clock.advance(600'000);
    EXPECT_EQ(ticks, 24 * 60);
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}

TEST(FakeClockTest, TimerObjectCancelsOnDestruction) {
    FakeClockFixture f;
    int fired = 0;
    {
        SingleShotTimer t;
        t.start(10, [&] { ++fired; });
    }
    f.clock.advance(100);
    EXPECT_EQ(fired, 0);
}

TEST(SingleFlightTest, ConcurrentCallersShareOneRun) {
    FakeClockFixture f;
    SingleFlight<int> flight;
    int starts = 0;
    auto a = flight.run([&] { return valueAfter(100, 7, &starts); });
    auto b = flight.run([&] { return valueAfter(100, 8, &starts); });
    auto c = flight.run([&] { return valueAfter(100, 9, &starts); });
    EXPECT_TRUE(flight.inFlight());
    f.clock.advance(100);
    ASSERT_TRUE(a.isReady() && b.isReady() && c.isReady());
    EXPECT_EQ(QCoro::waitFor(a), 7);
    EXPECT_EQ(QCoro::waitFor(b), 7);
    EXPECT_EQ(QCoro::waitFor(c), 7);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(flight.inFlight());
    // After it finished, the next call starts a new run.
    auto d = flight.run([&] { return valueAfter(10, 5, &starts); });
    f.clock.advance(10);
    EXPECT_EQ(QCoro::waitFor(d), 5);
    EXPECT_EQ(starts, 2);
}

TEST(SingleFlightTest, FailureReachesEveryWaiterAndClearsTheFlight) {
    FakeClockFixture f;
    SingleFlight<int> flight;
    auto a = flight.run([] { return failAfter(5); });
    auto b = flight.run([] { return failAfter(5); });
    f.clock.advance(5);
    EXPECT_TRUE(test::taskThrows(a));
    EXPECT_TRUE(test::taskThrows(b));
    EXPECT_FALSE(flight.inFlight());
}

TEST(SerialQueueTest, JobsRunInOrderAndAFailureDoesNotStopTheNext) {
    FakeClockFixture f;
    SerialQueue queue;
    std::vector<QString> log;
    auto job = [&](QString name, qint64 ms, bool fail) {
        return queue.enqueue<int>([&log, name, ms, fail]() -> QCoro::Task<int> {
            log.push_back(name + QStringLiteral(":start"));
            co_await sleepFor(ms);
            log.push_back(name + QStringLiteral(":end"));
            if (fail) throw std::runtime_error("job failed");
            co_return static_cast<int>(ms);
        });
    };
    auto first = job(QStringLiteral("a"), 300, false);  // slow first job
    auto second = job(QStringLiteral("b"), 10, true);   // fails
    auto third = job(QStringLiteral("c"), 10, false);
    f.clock.advance(1000);
    ASSERT_TRUE(first.isReady() && second.isReady() && third.isReady());
    EXPECT_EQ(log, (std::vector<QString>{"a:start", "a:end", "b:start", "b:end", "c:start", "c:end"}));
    EXPECT_EQ(QCoro::waitFor(first), 300);
    EXPECT_TRUE(test::taskThrows(second));
    EXPECT_EQ(QCoro::waitFor(third), 10);
    EXPECT_TRUE(queue.idle());
}

TEST(SerialQueueTest, ManyImmediateJobsDoNotNest) {
    SerialQueue queue;
    int done = 0;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 100000; ++i)
        tasks.push_back(queue.enqueue<int>([&done]() -> QCoro::Task<int> { co_return ++done; }));
    EXPECT_EQ(done, 100000);
}

TEST(TimeoutTest, GivesValueInTimeOrNothingAfterTheLimit) {
    FakeClockFixture f;
    auto fast = withTimeout(valueAfter(100, 1), 500);
    auto slow = withTimeout(valueAfter(1000, 2), 500);
    f.clock.advance(500);
    ASSERT_TRUE(fast.isReady() && slow.isReady());
    EXPECT_EQ(QCoro::waitFor(fast), std::optional<int>(1));
    EXPECT_EQ(QCoro::waitFor(slow), std::nullopt);
    f.clock.advance(1000);  // the late result is dropped without harm
}

namespace {

// Work that stops when its token is raised, as a connection does: it ends at once, and reports
// whether it was stopped.
QCoro::Task<int> stoppableWork(qint64 ms, CancelToken cancel, int* stops) {
    auto done = std::make_shared<AsyncEvent>();
    SingleShotTimer finished;
    finished.start(ms, [done] { done->set(); });
    const auto registration = cancel.onCancel([done, stops] {
        ++*stops;
        done->set();
    });
    co_await done->wait();
    co_return cancel.isCancelled() ? -1 : 1;
}

}  // namespace

TEST(TimeoutTest, ALimitThatFiresStopsTheWorkItLimits) {
    FakeClockFixture f;
    int stops = 0;
    CancelToken fastToken;
    CancelToken slowToken;
    auto fast = withTimeout(stoppableWork(100, fastToken, &stops), 500, fastToken);
    auto slow = withTimeout(stoppableWork(1000, slowToken, &stops), 500, slowToken);
    f.clock.advance(500);
    ASSERT_TRUE(fast.isReady() && slow.isReady());
    EXPECT_EQ(QCoro::waitFor(fast), std::optional<int>(1));
    EXPECT_EQ(QCoro::waitFor(slow), std::nullopt);
    EXPECT_FALSE(fastToken.isCancelled());
    EXPECT_TRUE(slowToken.isCancelled());
    EXPECT_EQ(stops, 1);  // the slow work was stopped at the limit, not left to run to 1000 ms

    // A stop registered once the token is raised runs at once; one dropped before never runs; a
    // child goes with its parent.
    int late = 0;
    const auto lateStop = slowToken.onCancel([&late] { ++late; });
    EXPECT_EQ(late, 1);
    CancelToken parent;
    const CancelToken child = parent.child();
    int dropped = 0;
    { const auto gone = child.onCancel([&dropped] { ++dropped; }); }
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_EQ(dropped, 0);
}

TEST(ObservableTest, WaitForTimesOutOnTheFakeClockOrSeesTheValue) {
    FakeClockFixture f;
    ObservableValue<int> value(0);
    auto never = value.waitFor([](int v) { return v > 10; }, 2000);
    auto soon = value.waitFor([](int v) { return v == 3; }, 2000);
    auto already = value.waitFor([](int v) { return v == 0; }, 2000);
    ASSERT_TRUE(already.isReady());
    f.clock.advance(500);
    value.set(3);
    ASSERT_TRUE(soon.isReady());
    EXPECT_EQ(QCoro::waitFor(soon), std::optional<int>(3));
    EXPECT_FALSE(never.isReady());
    f.clock.advance(1499);
    EXPECT_FALSE(never.isReady());
    f.clock.advance(1);
    ASSERT_TRUE(never.isReady());
    EXPECT_EQ(QCoro::waitFor(never), std::nullopt);
}

TEST(ObservableTest, SubscriptionEndsWithItsHandle) {
    ObservableValue<int> value;
    std::vector<int> seen;
    {
        Subscription s = value.subscribe([&](int v) { seen.push_back(v); });
        value.set(1);
        EXPECT_FALSE(value.setIfChanged(1));
        value.setIfChanged(2);
    }
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(LifetimeGuardTest, WatchDiesWithOwnerOrInvalidation) {
    auto owner = std::make_unique<LifetimeGuard>();
    auto w1 = owner->watch();
    EXPECT_TRUE(w1.alive());
    owner->invalidate();
    EXPECT_FALSE(w1.alive());
    auto w2 = owner->watch();
    owner.reset();
    EXPECT_FALSE(w2.alive());
}

// A job or flight whose start function throws before it hands back a task: its caller gets the
// error, and neither the queue nor the flight is left waiting for a task that never existed.
TEST(AsyncStartFailureTest, AStartThatThrowsFailsOnlyItsOwnCaller) {
    FakeClockFixture f;
    const std::function<QCoro::Task<int>()> throwsAtStart = []() -> QCoro::Task<int> {
        throw std::runtime_error("no task");
    };
    const std::function<QCoro::Task<int>()> empty;
    for (const auto& start : {throwsAtStart, empty}) {
        SerialQueue queue;
        auto failed = queue.enqueue<int>(start);
        auto next = queue.enqueue<int>([] { return valueAfter(10, 4); });
        f.clock.advance(10);
        ASSERT_TRUE(failed.isReady() && next.isReady());
        EXPECT_TRUE(test::taskThrows(failed));
        EXPECT_EQ(QCoro::waitFor(next), 4);
        EXPECT_TRUE(queue.idle());

        SingleFlight<int> flight;
        auto a = flight.run(start);
        ASSERT_TRUE(a.isReady());
        EXPECT_TRUE(test::taskThrows(a));
        EXPECT_FALSE(flight.inFlight());
        auto b = flight.run([] { return valueAfter(10, 6); });
        f.clock.advance(10);
        EXPECT_EQ(QCoro::waitFor(b), 6);
    }
}
