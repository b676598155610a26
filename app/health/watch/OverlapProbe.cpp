#include "health/watch/OverlapProbe.h"

#include <optional>

namespace vornak {

namespace {

struct RunState {
    int pending = 0;
    // In the final wait every answer counts, so the run ends as soon as none is pending.
    bool finalWait = false;
    bool anyTrue = false;
    std::optional<qint64> passAt;
    std::shared_ptr<AsyncEvent> wake = std::make_shared<AsyncEvent>();
};

QCoro::Task<> runAttempt(std::shared_ptr<RunState> state, std::function<QCoro::Task<bool>()> attempt) {
    bool passed = false;
    try {
        auto trying = attempt();
        passed = co_await trying;
    } catch (...) {
    }
    --state->pending;
    if (passed) {
        state->anyTrue = true;
        if (!state->passAt) state->passAt = clock().monotonicMs();
    }
    // Between steps only a pass may cut the wait short: a failure that comes back at once must not
    // start the next attempt early, or a dead tunnel is probed (and logged) as fast as it refuses.
    if (passed || state->finalWait) state->wake->set();
}

// Sleeps until the state's wake or `ms`, whichever first; gives the time it took.
QCoro::Task<qint64> waitWake(std::shared_ptr<RunState> state, qint64 ms) {
    const qint64 from = clock().monotonicMs();
    auto wake = state->wake;
    SingleShotTimer timer;
    timer.start(ms, [wake]() { wake->set(); });
    co_await wake->wait();
    timer.stop();
    co_return clock().monotonicMs() - from;
}

}  // namespace

void OverlapProbe::noteWait(qint64 askedMs, qint64 tookMs) {
    if (tookMs - askedMs > 6 * settings_.stepMs) clockJump_ = true;
}

QCoro::Task<OverlapProbeResult> OverlapProbe::run(std::function<bool()> cancelled,
                                                  std::function<QCoro::Task<bool>()> attempt) {
    struct Finish {
        std::shared_ptr<bool> flag;
        ~Finish() { *flag = true; }
    } finish{finished_};

    const qint64 start = clock().monotonicMs();
    if (settings_.initialDelayMs > 0) {
        co_await sleepFor(settings_.initialDelayMs);
        noteWait(settings_.initialDelayMs, clock().monotonicMs() - start);
    }
    auto state = std::make_shared<RunState>();
    OverlapProbeResult result;
    while (true) {
        if (state->passAt) {
            result.ok = true;
            break;
        }
        if (cancelled && cancelled()) {
            result.cancelled = true;
            break;
        }
        ++result.attempts;
        ++state->pending;
        detach(runAttempt(state, attempt));
        if (state->passAt) {
            result.ok = true;
            break;
        }
        const qint64 now = clock().monotonicMs();
        if (now + settings_.stepMs - start >= settings_.budgetMs) {
            const qint64 from = now;
            const qint64 deadline = from + settings_.finalWaitMs;
            state->finalWait = true;
            while (state->pending > 0 && !state->passAt && clock().monotonicMs() < deadline) {
                state->wake = std::make_shared<AsyncEvent>();
                co_await waitWake(state, deadline - clock().monotonicMs());
            }
            noteWait(settings_.finalWaitMs, clock().monotonicMs() - from);
            result.ok = state->passAt.has_value() || state->anyTrue;
            break;
        }
        state->wake = std::make_shared<AsyncEvent>();
        const qint64 took = co_await waitWake(state, settings_.stepMs);
        noteWait(settings_.stepMs, took);
        if (state->passAt) {
            result.ok = true;
            break;
        }
    }
    const qint64 end = result.ok && state->passAt ? *state->passAt : clock().monotonicMs();
    result.elapsedMs = end - start;
    result.clockJump = clockJump_;
    co_return result;
}

}  // namespace vornak
