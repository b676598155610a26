#include "desktop/InstanceLocks.h"

#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

namespace vornak::locks {
namespace {

std::string uniqueName(const char* what) {
    return std::string("Local\\VornakTest-") + what + "-" + std::to_string(::GetCurrentProcessId());
}

TEST(NamedLocksWin32, SecondAcquireSeesTheLockHeld) {
    const std::string name = uniqueName("single");
    EXPECT_FALSE(isHeld(name));
    AcquireResult first = AcquireResult::Failed;
    auto lock = tryAcquire(name, &first);
    ASSERT_TRUE(lock);
    EXPECT_EQ(first, AcquireResult::Acquired);
    EXPECT_TRUE(isHeld(name));

    AcquireResult second = AcquireResult::Failed;
    EXPECT_FALSE(tryAcquire(name, &second));
    EXPECT_EQ(second, AcquireResult::HeldElsewhere);

    lock.reset();
    EXPECT_FALSE(isHeld(name)) << "the named mutex is gone with its last handle";
}

TEST(NamedLocksWin32, WaitUntilFreeIsBoundedAndSeesTheRelease) {
    const std::string name = uniqueName("cleanup");
    EXPECT_TRUE(waitUntilFree(name, 0)) << "nothing holds it";
    auto lock = acquireWaiting(name);
    ASSERT_TRUE(lock);
    // A mutex is re-entrant for its owning thread: ask from another one, as another process would.
    bool freeEarly = true;
    std::thread([&] { freeEarly = waitUntilFree(name, 150); }).join();
    EXPECT_FALSE(freeEarly);

    bool freeLater = false;
    std::thread waiter([&] { freeLater = waitUntilFree(name, 10000); });
    ::Sleep(100);
    lock.reset();
    waiter.join();
    EXPECT_TRUE(freeLater);
}

TEST(NamedLocksWin32, AcquireWaitingTakesOverAfterTheHolder) {
    const std::string name = uniqueName("serial");
    auto first = acquireWaiting(name);
    ASSERT_TRUE(first);
    bool acquired = false;
    std::thread second([&] {
        auto lock = acquireWaiting(name);
        acquired = lock != nullptr;
    });
    ::Sleep(100);
    EXPECT_FALSE(acquired);
    first.reset();
    second.join();
    EXPECT_TRUE(acquired);
}

}  // namespace
}  // namespace vornak::locks
