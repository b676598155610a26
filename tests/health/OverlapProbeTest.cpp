#include "health/watch/OverlapProbe.h"

#include "common/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

class OverlapProbeTest : public ::testing::Test {
protected:
    // An attempt that answers `pass` after `ms`, noting when it started.
    std::function<QCoro::Task<bool>()> attempt(qint64 ms, std::function<bool(int)> pass) {
        return [this, ms, pass]() -> QCoro::Task<bool> {
            const int n = static_cast<int>(starts.size());
            starts << fake.clock.monotonicMs() - origin;
            co_await sleepFor(ms);
            co_return pass(n);
        };
    }

    test::FakeClockFixture fake;
    qint64 origin = fake.clock.monotonicMs();
    QList<qint64> starts;
};

}  // namespace

TEST_F(OverlapProbeTest, AttemptsEveryStepThenTheFinalWait) {
    OverlapProbe probe({.budgetMs = 8000, .stepMs = 2000, .finalWaitMs = 5000});
    auto run = probe.run({}, attempt(7000, [](int) { return false; }));
    fake.clock.advance(6000);
    EXPECT_EQ(starts, QList<qint64>({0, 2000, 4000, 6000}));
    EXPECT_FALSE(run.isReady());
    fake.clock.advance(5000);
    ASSERT_TRUE(run.isReady());
    const OverlapProbeResult r = test::resultOf(run);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 4);
    EXPECT_EQ(r.elapsedMs, 11000) << "the final wait ran out before the last attempts answered";
    EXPECT_FALSE(r.clockJump);
    EXPECT_TRUE(probe.finished());
}

TEST_F(OverlapProbeTest, AnAttemptThatFailsAtOnceDoesNotBringTheNextOneForward) {
    // A dead tunnel refuses in a moment: the attempts still keep to their steps, and the run ends
    // as soon as the last one has answered.
    OverlapProbe probe({.budgetMs = 8000, .stepMs = 2000, .finalWaitMs = 5000});
    auto run = probe.run({}, attempt(0, [](int) { return false; }));
    fake.clock.advance(8000);
    EXPECT_EQ(starts, QList<qint64>({0, 2000, 4000, 6000}));
    ASSERT_TRUE(run.isReady());
    const OverlapProbeResult r = test::resultOf(run);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 4);
    EXPECT_EQ(r.elapsedMs, 6000);
}

TEST_F(OverlapProbeTest, TheFirstPassEndsTheRunAtOnce) {
    OverlapProbe probe({.budgetMs = 8000, .stepMs = 2000, .finalWaitMs = 5000});
    // Only the second attempt passes, after 2.5 s: at 4.5 s.
    auto run = probe.run({}, attempt(2500, [](int n) { return n == 1; }));
    fake.clock.advance(4500);
    ASSERT_TRUE(run.isReady());
    const OverlapProbeResult r = test::resultOf(run);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_EQ(r.elapsedMs, 4500);
}

TEST_F(OverlapProbeTest, AnAttemptThatThrowsCountsAsFailed) {
    OverlapProbe probe({.budgetMs = 4000, .stepMs = 2000, .finalWaitMs = 3000});
    int calls = 0;
    auto run = probe.run({}, [&calls]() -> QCoro::Task<bool> {
        if (++calls == 1) throw std::runtime_error("boom");
        co_return true;
    });
    fake.clock.advance(2000);
    ASSERT_TRUE(run.isReady());
    EXPECT_TRUE(test::resultOf(run).ok);
    EXPECT_EQ(calls, 2);
}

TEST_F(OverlapProbeTest, CancelledBeforeTheFirstAttempt) {
    OverlapProbe probe({.budgetMs = 8000, .stepMs = 2000, .finalWaitMs = 5000});
    auto run = probe.run([] { return true; }, attempt(10, [](int) { return true; }));
    ASSERT_TRUE(run.isReady());
    EXPECT_EQ(test::resultOf(run), (OverlapProbeResult{.ok = false, .attempts = 0, .elapsedMs = 0, .cancelled = true}));
}

namespace {

// Delays the next timer by a minute, as a machine that slept through it would.
class SleepyClock final : public Clock {
public:
    explicit SleepyClock(FakeClock& inner) : inner_(inner) {}
    qint64 epochMicros() const override { return inner_.epochMicros(); }
    qint64 monotonicMs() const override { return inner_.monotonicMs(); }
    TimerId schedule(qint64 delayMs, std::function<void()> fn) override {
        return inner_.schedule(delayMs + std::exchange(extraMs, 0), std::move(fn));
    }
    void cancel(TimerId id) override { inner_.cancel(id); }
    qint64 extraMs = 0;

private:
    FakeClock& inner_;
};

}  // namespace

TEST_F(OverlapProbeTest, ASuspendedMachineIsNotAVerdict) {
    SleepyClock sleepy(fake.clock);
    setClock(&sleepy);
    OverlapProbe probe({.budgetMs = 8000, .stepMs = 2000, .initialDelayMs = 1000, .finalWaitMs = 5000});
    sleepy.extraMs = 60'000;
    auto run = probe.run({}, attempt(100, [](int) { return false; }));
    fake.clock.advance(80'000);
    setClock(&fake.clock);
    ASSERT_TRUE(run.isReady());
    EXPECT_TRUE(test::resultOf(run).clockJump);
    EXPECT_TRUE(probe.clockJump());
}
