#pragma once
// The one source of time and timers for the application. Production code reads the wall clock,
// the monotonic clock and starts timers only through `clock()`, so tests can swap in FakeClock
// and run hours of timed behaviour in milliseconds.
#include <QDateTime>
#include <QtGlobal>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

using TimerId = quint64;

class Clock {
public:
    virtual ~Clock() = default;
    // Wall time: microseconds since the Unix epoch (UTC).
    virtual qint64 epochMicros() const = 0;
    // Monotonic milliseconds from an arbitrary origin; never goes back.
    virtual qint64 monotonicMs() const = 0;
    // Runs `fn` once after `delayMs` on the UI thread's event loop. Never calls `fn` synchronously.
    virtual TimerId schedule(qint64 delayMs, std::function<void()> fn) = 0;
    // Cancels a scheduled call; unknown or already fired ids are ignored.
    virtual void cancel(TimerId id) = 0;

    qint64 epochMs() const { return epochMicros() / 1000; }
    QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(epochMs(), Qt::UTC); }
    QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(epochMs(), Qt::LocalTime); }
};

// The process-wide clock (the system clock unless a test installed another).
Clock& clock();
// Installs `c` as the process-wide clock; nullptr restores the system clock. Not owning.
void setClock(Clock* c);

// A single-shot timer bound to the clock; cancels itself when destroyed, so a callback never
// outlives its owner.
class SingleShotTimer {
public:
    SingleShotTimer() = default;
    ~SingleShotTimer() { stop(); }
    SingleShotTimer(const SingleShotTimer&) = delete;
    SingleShotTimer& operator=(const SingleShotTimer&) = delete;

    void start(qint64 delayMs, std::function<void()> fn);
    void stop();
    bool isActive() const { return id_ != 0; }

private:
    TimerId id_ = 0;
};

// A repeating timer bound to the clock: fires every `intervalMs` until stopped or destroyed.
class PeriodicTimer {
public:
    PeriodicTimer() = default;
    ~PeriodicTimer() { stop(); }
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    void start(qint64 intervalMs, std::function<void()> fn);
    void stop();
    bool isActive() const { return id_ != 0; }

private:
    void arm();
    TimerId id_ = 0;
    qint64 interval_ = 0;
    std::function<void()> fn_;
};

// Suspends the calling coroutine for `ms` of clock time.
QCoro::Task<> sleepFor(qint64 ms);

}  // namespace vornak
