#pragma once
// Small shared helpers for tests: a temporary application folder, and running a task to its end.
#include "common/AppPaths.h"
#include "common/FakeClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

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

// Runs a task on the real event loop to its end and gives its result.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace vornak::test
