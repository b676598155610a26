#include "desktop/InstanceLocks.h"

namespace vornak::locks {
namespace {
// Held on purpose until the process ends: the operating system releases them then.
std::unique_ptr<NamedLock>& singleInstanceLock() {
    static std::unique_ptr<NamedLock> lock;
    return lock;
}
std::unique_ptr<NamedLock>& cleanupLock() {
    static std::unique_ptr<NamedLock> lock;
    return lock;
}
}  // namespace

AcquireResult claimSingleInstance() {
    AcquireResult result = AcquireResult::Failed;
    auto lock = tryAcquire(kSingleInstanceName, &result);
    if (lock) singleInstanceLock() = std::move(lock);
    return result;
}

bool normalInstanceRunning() { return isHeld(kSingleInstanceName); }

void holdNetworkCleanupLock() {
    if (cleanupLock()) return;
    cleanupLock() = acquireWaiting(kNetworkCleanupName);
}

bool waitForNetworkCleanup(int timeoutMs) { return waitUntilFree(kNetworkCleanupName, timeoutMs); }

}  // namespace vornak::locks
