#pragma once
// The platform secure storage for a storage whose calls block: every call runs on one long-lived
// worker thread and is awaited, so a hanging operating system holds up neither the UI thread nor
// the secure store's time limit. Calls keep their order; a call that outlived its caller's limit
// finishes before the next one starts.
#include "common/WorkerThread.h"
#include "storage/BlockingSecretStore.h"
#include "storage/PlatformSecureStorage.h"

#include <functional>
#include <memory>
#include <string>

namespace vornak {

// A blocking storage's failure as the secure store sees it.
SecureStorageError toSecureStorageError(const SecretStoreError& error);

class ThreadedSecureStorage final : public PlatformSecureStorage {
public:
    explicit ThreadedSecureStorage(std::shared_ptr<BlockingSecretStore> store);

    QCoro::Task<SecureReadResult> read(QString key) override;
    QCoro::Task<SecureStatus> write(QString key, QString value) override;
    QCoro::Task<SecureStatus> remove(QString key) override;

private:
    // Shared with the calls on the thread, which may outlive a caller that stopped waiting.
    std::shared_ptr<BlockingSecretStore> store_;
    WorkerThread worker_{QStringLiteral("secure storage")};
};

// The entries of this user in one file of the support folder, opened with `openFile` (its full
// path) by the first call that finds the folder, and read and written on a worker thread. While
// there is no support folder every call fails as unavailable.
std::unique_ptr<PlatformSecureStorage> createFileSecureStorage(
    const std::function<std::shared_ptr<BlockingSecretStore>(std::wstring filePath)>& openFile);

}  // namespace vornak
