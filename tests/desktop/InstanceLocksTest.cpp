#include "desktop/InstanceLocks.h"

#include "support/ScopedSessionDir.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vornak::locks {
namespace {

TEST(NamedLocks, SecondAcquireSeesTheLockHeldAndTheCheckNeverTakesIt) {
    test::ScopedSessionDir session;
    const std::string name = "Local\\VornakTestSingle";
    EXPECT_FALSE(isHeld(name));
    AcquireResult first = AcquireResult::Failed;
    auto lock = tryAcquire(name, &first);
    ASSERT_TRUE(lock);
    EXPECT_EQ(first, AcquireResult::Acquired);
    EXPECT_TRUE(isHeld(name));
    EXPECT_TRUE(isHeld(name)) << "looking does not take the lock";

    AcquireResult second = AcquireResult::Failed;
    EXPECT_FALSE(tryAcquire(name, &second));
    EXPECT_EQ(second, AcquireResult::HeldElsewhere);

    lock.reset();
    EXPECT_FALSE(isHeld(name));
    AcquireResult third = AcquireResult::Failed;
    EXPECT_TRUE(tryAcquire(name, &third));
    EXPECT_EQ(third, AcquireResult::Acquired);
}

TEST(NamedLocks, WaitUntilFreeIsBoundedAndSeesTheRelease) {
    test::ScopedSessionDir session;
    const std::string name = "Local\\VornakTestCleanup";
    EXPECT_TRUE(waitUntilFree(name, 0));
    auto lock = acquireWaiting(name);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(waitUntilFree(name, 100));

    std::atomic<bool> freeLater = false;
    std::thread waiter([&] { freeLater = waitUntilFree(name, 10000); });
    QThread::msleep(100);
    lock.reset();
    waiter.join();
    EXPECT_TRUE(freeLater);
}

TEST(NamedLocks, AcquireWaitingTakesOverAfterTheHolder) {
    test::ScopedSessionDir session;
    const std::string name = "Local\\VornakTestSerial";
    auto first = acquireWaiting(name);
    ASSERT_TRUE(first);
    std::atomic<bool> acquired = false;
    std::thread second([&] { acquired = acquireWaiting(name) != nullptr; });
    QThread::msleep(100);
    EXPECT_FALSE(acquired);
    first.reset();
    second.join();
    EXPECT_TRUE(acquired);
}

TEST(NamedLocks, LockFolderFollowsTheSessionFolder) {
    test::ScopedSessionDir session;
    EXPECT_EQ(sessionFolder(), session.path().toStdString() + "/vornak");
}

}  // namespace
}  // namespace vornak::locks
