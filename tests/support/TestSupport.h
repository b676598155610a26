#pragma once
// Small shared helpers for tests: a temporary application folder, and running a task to its end.
#include "common/AppPaths.h"
#include "common/FakeClock.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vornak::test {

// Points AppPaths at a fresh temporary folder for the life of the object.
class TempAppDir {
public:
    TempAppDir() {
        AppPaths::reset();
        AppPaths::setSupportDir(dir_.path());
    }
    ~TempAppDir() { AppPaths::reset(); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir dir_;
};

// A fake clock installed for the life of the object.
class FakeClockFixture {
public:
    FakeClockFixture() : scope_(clock) {}
    FakeClock clock;

private:
    FakeClock::Scope scope_;
};

// Processes posted events until `task` is finished or `maxRounds` rounds passed.
template <typename T>
bool drain(const QCoro::Task<T>& task, int maxRounds = 1000) {
    for (int i = 0; i < maxRounds && !task.isReady(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return task.isReady();
}

// Whether awaiting `task` throws. (QCoro::waitFor never returns for a task that throws, so tests
// check failing tasks through this.)
template <typename T>
bool taskThrows(QCoro::Task<T>& task) {
    auto probe = [](QCoro::Task<T>& t) -> QCoro::Task<bool> {
        try {
            co_await t;
        } catch (...) {
            co_return true;
        }
        co_return false;
    };
    return QCoro::waitFor(probe(task));
}

// The result of a task whose result type has no default constructor (QCoro::waitFor needs one).
template <typename T>
T awaitValue(QCoro::Task<T>&& task) {
    auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> { co_return co_await t; };
    return *QCoro::waitFor(wrap(std::move(task)));
}
// The same for a task held by the caller (it may already have ended). A task still running gets
// up to a minute of real time on the event loop; one that never ends fails the test instead of
// hanging the whole run (it may wait on a fake clock that nobody moves any more).
template <typename T>
T resultOf(QCoro::Task<T>& task) {
    const QDeadlineTimer deadline(60000);
    while (!task.isReady() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!task.isReady()) throw std::runtime_error("the awaited task did not finish");
    auto wrap = [](QCoro::Task<T>& t) -> QCoro::Task<std::optional<T>> { co_return co_await t; };
    return *QCoro::waitFor(wrap(task));
}

// Runs the event loop until `done` holds (work coming back from other threads or sockets), at most
// `ms` real milliseconds.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return done();
}

// Lets fake clock time pass in 50 ms steps until `done` holds or `maxMs` of it have passed; before
// each step the event loop, sockets and other threads get a millisecond of real time. While
// `realWorkPending` answers true (work that ends by itself in real time, such as a database
// statement), the clock waits for it, up to 10 s of real time: app time that ran on meanwhile would
// only stand for how busy the machine is.
inline bool passClockUntil(FakeClock& clock, const std::function<bool()>& done, qint64 maxMs,
                           const std::function<bool()>& realWorkPending = {}) {
    const auto settled = [&] { return done() || !realWorkPending(); };
    for (qint64 t = 0; t < maxMs && !done();) {
        if (spinUntil(done, 1)) break;
        if (realWorkPending && realWorkPending() && spinUntil(settled, 10'000)) continue;
        clock.advance(50);
        t += 50;
    }
    return done();
}

// Runs `task` to its end in virtual time: posted events are processed, and whenever nothing else is
// pending (`busy` answers false, e.g. no database statement in flight) the clock jumps to its next
// timer. False when the task is still not done after `realMs` real milliseconds.
template <typename T>
bool driveOnFakeClock(const QCoro::Task<T>& task, FakeClock& clock, const std::function<bool()>& busy = {},
                      int realMs = 20000) {
    QDeadlineTimer deadline(realMs);
    while (!task.isReady() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (task.isReady()) break;
        if ((busy && busy()) || !clock.advanceToNextTimer()) QThread::usleep(100);
    }
    return task.isReady();
}

// Gives queued work a fair chance to (wrongly) happen.
inline void settle(int ms = 100) {
    spinUntil([] { return false; }, ms);
}

// Runs a task on the real event loop to its end and gives its result.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace vornak::test
