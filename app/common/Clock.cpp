#include "common/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <coroutine>
#include <unordered_map>

namespace vornak {
namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { elapsed_.start(); }

    qint64 epochMicros() const override {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
    qint64 monotonicMs() const override { return elapsed_.elapsed(); }

    TimerId schedule(qint64 delayMs, std::function<void()> fn) override {
        const TimerId id = ++next_;
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timers_.emplace(id, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)]() {
            auto it = timers_.find(id);
            if (it == timers_.end()) return;
            it->second->deleteLater();
            timers_.erase(it);
            fn();
        });
        timer->start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
        return id;
    }

    void cancel(TimerId id) override {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
    }

private:
    QElapsedTimer elapsed_;
    TimerId next_ = 0;
    std::unordered_map<TimerId, QTimer*> timers_;
};

SystemClock& systemClock() {
    static SystemClock c;
    return c;
}

Clock* g_clock = nullptr;

}  // namespace

Clock& clock() { return g_clock ? *g_clock : systemClock(); }

void setClock(Clock* c) { g_clock = c; }

void SingleShotTimer::start(qint64 delayMs, std::function<void()> fn) {
    stop();
    id_ = clock().schedule(delayMs, [this, fn = std::move(fn)]() {
        id_ = 0;
        fn();
    });
}

void SingleShotTimer::stop() {
    if (id_ != 0) {
        clock().cancel(id_);
        id_ = 0;
    }
}

void PeriodicTimer::start(qint64 intervalMs, std::function<void()> fn) {
    stop();
    interval_ = intervalMs;
    fn_ = std::move(fn);
    arm();
}

void PeriodicTimer::arm() {
    id_ = clock().schedule(interval_, [this]() {
        arm();  // re-arm first: the callback may stop the timer
        auto fn = fn_;
        fn();
    });
}

void PeriodicTimer::stop() {
    if (id_ != 0) {
        clock().cancel(id_);
        id_ = 0;
    }
}

namespace {
struct SleepAwaiter {
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        clock().schedule(ms, [h]() { h.resume(); });
    }
    void await_resume() const noexcept {}
};
}  // namespace

QCoro::Task<> sleepFor(qint64 ms) { co_await SleepAwaiter{ms}; }

}  // namespace vornak
