#pragma once
// Coroutine building blocks on QCoro. Everything here runs on the UI thread's event loop; nothing
// locks. Use these instead of hand-made flags and callback chains:
//  - AsyncEvent: a one-shot completion many coroutines can await.
//  - SingleFlight<T>: one run at a time; callers that arrive while it runs share its result.
//  - SerialQueue: jobs run strictly one after another; a failing job does not stop the next.
//  - CancelToken: a stop signal that work in flight registers its own stop with (abort a
//    connection, close a client).
//  - withTimeout: waits for a task at most so long (clock time). Given the task's CancelToken, a
//    limit that fires also stops the task's work; without one the task runs on.
//  - LifetimeGuard / Generation: let a coroutine that resumes late notice it is no longer wanted.
//
// Compiler fault (GCC 12): a lambda or std::function temporary written inside a co_await operand is
// destroyed twice. Build the task into a named local first and await that:
//     auto refresh = flight.run([this] { return refreshTokens(); });
//     const bool ok = co_await refresh;
#include "common/Clock.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornak {

// Starts a task and lets it run to completion on its own (QCoro tasks are eager; the frame is
// released when it finishes).
template <typename T>
void detach(QCoro::Task<T>&& task) {
    [[maybe_unused]] QCoro::Task<T> t = std::move(task);
}

class AsyncEvent {
public:
    bool isSet() const { return set_; }
    // Completes the event and resumes every waiter, in the order they started waiting.
    void set() {
        if (set_) return;
        set_ = true;
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto h : waiters) h.resume();
    }

    struct Awaiter {
        AsyncEvent* event;
        bool await_ready() const noexcept { return event->set_; }
        void await_suspend(std::coroutine_handle<> h) { event->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    bool set_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

namespace detail {
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
struct Outcome {
    AsyncEvent done;
    std::optional<Stored<T>> value;
    std::exception_ptr error;

    T get() {
        if (error) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) return *value;
    }
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out, std::function<void()> onDone) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value.emplace();
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    if (onDone) onDone();
    out->done.set();
}

// `drive` for a task that `start` makes. A start that throws before it hands back a task counts as
// a failed run, so nobody waits for a task that never existed.
template <typename T>
QCoro::Task<> driveStart(const std::function<QCoro::Task<T>()>& start, std::shared_ptr<Outcome<T>> out,
                         std::function<void()> onDone) {
    try {
        return drive<T>(start(), out, onDone);
    } catch (...) {
        out->error = std::current_exception();
    }
    if (onDone) onDone();
    out->done.set();
    return []() -> QCoro::Task<> { co_return; }();
}
}  // namespace detail

template <typename T>
class SingleFlight {
public:
    bool inFlight() const { return static_cast<bool>(*slot_); }

    // Runs `start()` unless a run is in flight, and returns that run's result to every caller.
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
        auto flight = *slot_;
        if (!flight) {
            flight = std::make_shared<detail::Outcome<T>>();
            *slot_ = flight;
            auto slot = slot_;
            std::weak_ptr<detail::Outcome<T>> weak = flight;
            detach(detail::driveStart<T>(start, flight, [slot, weak]() {
                if (*slot == weak.lock()) slot->reset();
            }));
        }
        co_await flight->done.wait();
        co_return flight->get();
    }

private:
    std::shared_ptr<std::shared_ptr<detail::Outcome<T>>> slot_ =
        std::make_shared<std::shared_ptr<detail::Outcome<T>>>();
};

class SerialQueue {
public:
    // Queues `job`; it starts once every job queued before it has finished (succeeded or failed).
    // Its own result or exception is returned to this caller only.
    template <typename T>
    QCoro::Task<T> enqueue(std::function<QCoro::Task<T>()> job) {
        auto out = std::make_shared<detail::Outcome<T>>();
        state_->jobs.push_back([job = std::move(job), out]() -> QCoro::Task<> {
            return detail::driveStart<T>(job, out, {});
        });
        if (!state_->running) detach(pump(state_));
        co_await out->done.wait();
        co_return out->get();
    }

    bool idle() const { return !state_->running && state_->jobs.empty(); }

private:
    struct State {
        bool running = false;
        std::deque<std::function<QCoro::Task<>()>> jobs;
    };
    // One loop drives the jobs, so a long queue of jobs that finish at once does not nest.
    static QCoro::Task<> pump(std::shared_ptr<State> s) {
        s->running = true;
        while (!s->jobs.empty()) {
            auto job = std::move(s->jobs.front());
            s->jobs.pop_front();
            co_await job();
        }
        s->running = false;
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A stop signal shared by its copies. Work in flight registers what stops it (aborting its
// connection, closing its client); raising the token runs each registered stop once, in the order
// registered. A stop registered after the raise runs at once.
class CancelToken {
    struct State;

public:
    // Removes its stop from the token when destroyed, so a stop never outlives the work it stops.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept
            : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
        Registration& operator=(Registration&& other) noexcept {
            if (this != &other) {
                reset();
                state_ = std::move(other.state_);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { reset(); }
        void reset() {
            if (auto s = state_.lock()) std::erase_if(s->stops, [this](const auto& e) { return e.first == id_; });
            state_.reset();
            id_ = 0;
        }

    private:
        friend class CancelToken;
        std::weak_ptr<State> state_;
        quint64 id_ = 0;
    };

    CancelToken() : state_(std::make_shared<State>()) {}

    bool isCancelled() const { return state_->cancelled; }

    void cancel() const {
        const auto s = state_;  // a stop may end the holder of this copy
        if (s->cancelled) return;
        s->cancelled = true;
        auto stops = std::move(s->stops);
        s->stops.clear();
        for (auto& [id, stop] : stops) stop();
    }

    [[nodiscard]] Registration onCancel(std::function<void()> stop) const {
        Registration r;
        if (state_->cancelled) {
            stop();
            return r;
        }
        r.state_ = state_;
        r.id_ = ++state_->nextId;
        state_->stops.emplace_back(r.id_, std::move(stop));
        return r;
    }

    // A token raised together with this one that can also be raised on its own (one request's
    // deadline inside a caller's wider limit).
    CancelToken child() const {
        CancelToken c;
        std::weak_ptr<State> weak = c.state_;
        c.state_->parent = onCancel([weak]() {
            if (auto s = weak.lock()) CancelToken(std::move(s)).cancel();
        });
        return c;
    }

private:
    struct State {
        bool cancelled = false;
        quint64 nextId = 0;
        std::vector<std::pair<quint64, std::function<void()>>> stops;
        Registration parent;
    };
    explicit CancelToken(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

namespace detail {
// Races `task` against a timer of `timeoutMs`; `onTimeout` runs when the timer wins, before the
// waiter resumes. True when the task finished in time (its value or error is in `out`).
template <typename T>
QCoro::Task<bool> raceTimer(QCoro::Task<T> task, qint64 timeoutMs, std::shared_ptr<Outcome<T>> out,
                            std::function<void()> onTimeout) {
    auto timedOut = std::make_shared<bool>(false);
    SingleShotTimer timer;
    timer.start(timeoutMs, [out, timedOut, onTimeout = std::move(onTimeout)]() {
        *timedOut = true;
        if (onTimeout) onTimeout();
        out->done.set();
    });
    detach(drive<T>(std::move(task), out, {}));
    co_await out->done.wait();
    timer.stop();
    // A stop that ends the task at once may leave a value behind: the limit still decided.
    co_return !*timedOut;
}
}  // namespace detail

// Waits for `task` at most `timeoutMs` of clock time. Gives the value, or nothing on timeout.
// The task is not stopped: it runs on and its late result is dropped. Use this form only where
// the work cannot be stopped or must go on (a call on a worker thread, a shared refresh).
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, qint64 timeoutMs) {
    auto out = std::make_shared<detail::Outcome<T>>();
    auto racing = detail::raceTimer<T>(std::move(task), timeoutMs, out, {});
    const bool inTime = co_await racing;
    if (!inTime) co_return std::nullopt;
    if (out->error) std::rethrow_exception(out->error);
    co_return std::move(*out->value);
}

// As above, and a limit that fires raises `cancel`, the token the task's work was started with:
// its connections are aborted at once and the task ends on its own soon after, releasing what it
// held.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, qint64 timeoutMs, CancelToken cancel) {
    auto out = std::make_shared<detail::Outcome<T>>();
    std::function<void()> stop = [cancel]() { cancel.cancel(); };
    auto racing = detail::raceTimer<T>(std::move(task), timeoutMs, out, std::move(stop));
    const bool inTime = co_await racing;
    if (!inTime) co_return std::nullopt;
    if (out->error) std::rethrow_exception(out->error);
    co_return std::move(*out->value);
}

// Void form: true when the task finished in time.
inline QCoro::Task<bool> withTimeout(QCoro::Task<> task, qint64 timeoutMs) {
    auto out = std::make_shared<detail::Outcome<void>>();
    auto racing = detail::raceTimer<void>(std::move(task), timeoutMs, out, {});
    const bool inTime = co_await racing;
    if (!inTime) co_return false;
    if (out->error) std::rethrow_exception(out->error);
    co_return true;
}

// Owned by an object; coroutines take a watch before they suspend and test it after resuming.
class LifetimeGuard {
public:
    class Watch {
    public:
        bool alive() const { return !token_.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class LifetimeGuard;
        explicit Watch(std::weak_ptr<int> t) : token_(std::move(t)) {}
        std::weak_ptr<int> token_;
    };
    Watch watch() const { return Watch(token_); }
    // Makes every earlier watch report dead (the owner lives on but drops pending work).
    void invalidate() { token_ = std::make_shared<int>(0); }

private:
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

// A counter that marks work as superseded: take a number at the start, compare after awaits.
class Generation {
public:
    quint64 current() const { return value_; }
    quint64 advance() { return ++value_; }
    bool isCurrent(quint64 g) const { return g == value_; }

private:
    quint64 value_ = 0;
};

}  // namespace vornak
