// Windows form of the named locks: named mutexes in the session-local namespace.
#ifdef _WIN32
#include "desktop/InstanceLocks.h"

#include <windows.h>

namespace vornak::locks {
namespace {

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class MutexLock final : public NamedLock {
public:
    MutexLock(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
    ~MutexLock() override {
        if (owned_) ReleaseMutex(handle_);
        CloseHandle(handle_);
    }

private:
    HANDLE handle_;
    bool owned_;
};

}  // namespace

std::unique_ptr<NamedLock> tryAcquire(const std::string& name, AcquireResult* result) {
    HANDLE handle = CreateMutexW(nullptr, TRUE, wide(name).c_str());
    DWORD error = GetLastError();
    if (!handle) {
        if (result) *result = AcquireResult::Failed;
        return nullptr;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        // The mutex exists: someone holds it (its owner, or a waiter that owns it for a moment).
        CloseHandle(handle);
        if (result) *result = AcquireResult::HeldElsewhere;
        return nullptr;
    }
    if (result) *result = AcquireResult::Acquired;
    return std::make_unique<MutexLock>(handle, true);
}

std::unique_ptr<NamedLock> acquireWaiting(const std::string& name) {
    HANDLE handle = CreateMutexW(nullptr, TRUE, wide(name).c_str());
    DWORD error = GetLastError();
    if (!handle) return nullptr;
    if (error == ERROR_ALREADY_EXISTS) {
        // Initial ownership is not granted for an existing mutex: wait to own it. An abandoned
        // mutex (its owner died) is owned all the same.
        DWORD wait = WaitForSingleObject(handle, INFINITE);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            CloseHandle(handle);
            return nullptr;
        }
    }
    return std::make_unique<MutexLock>(handle, true);
}

bool isHeld(const std::string& name) {
    HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, wide(name).c_str());
    if (!handle) return false;
    CloseHandle(handle);
    return true;
}

bool waitUntilFree(const std::string& name, int timeoutMs) {
    HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, wide(name).c_str());
    if (!handle) return true;
    DWORD wait = WaitForSingleObject(handle, timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs));
    bool free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    // Owning it was only the way to learn that the holder is gone: give it back at once.
    if (free) ReleaseMutex(handle);
    CloseHandle(handle);
    return free;
}

}  // namespace vornak::locks
#endif
