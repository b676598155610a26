#include "storage/ThreadedSecureStorage.h"

#include "common/AppPaths.h"

namespace vornak {

SecureStorageError toSecureStorageError(const SecretStoreError& e) {
    return {e.corrupted ? SecureStorageErrorKind::Corrupted : SecureStorageErrorKind::Other, QString::fromStdString(e.text)};
}

ThreadedSecureStorage::ThreadedSecureStorage(std::shared_ptr<BlockingSecretStore> store) : store_(std::move(store)) {}

QCoro::Task<SecureReadResult> ThreadedSecureStorage::read(QString key) {
    std::function<SecureReadResult()> call = [store = store_, key = key.toStdString()]() -> SecureReadResult {
        std::optional<std::string> value;
        SecretStoreError error;
        if (!store->read(key, value, error)) return unexpected(toSecureStorageError(error));
        if (!value) return std::optional<QString>{};
        return std::optional<QString>{QString::fromStdString(*value)};
    };
    auto task = worker_.run(std::move(call));
    co_return co_await task;
}

QCoro::Task<SecureStatus> ThreadedSecureStorage::write(QString key, QString value) {
    std::function<SecureStatus()> call = [store = store_, key = key.toStdString(), value = value.toStdString()]() -> SecureStatus {
        SecretStoreError error;
        if (!store->write(key, value, error)) return unexpected(toSecureStorageError(error));
        return {};
    };
    auto task = worker_.run(std::move(call));
    co_return co_await task;
}

QCoro::Task<SecureStatus> ThreadedSecureStorage::remove(QString key) {
    std::function<SecureStatus()> call = [store = store_, key = key.toStdString()]() -> SecureStatus {
        SecretStoreError error;
        if (!store->remove(key, error)) return unexpected(toSecureStorageError(error));
        return {};
    };
    auto task = worker_.run(std::move(call));
    co_return co_await task;
}

namespace {
using OpenSecretFile = std::function<std::shared_ptr<BlockingSecretStore>(std::wstring filePath)>;

// The secure store is made on its first use, which can come before the support folder is known:
// the file is opened by the first call that finds the folder, not fixed as missing for good.
class FileSecureStorage final : public PlatformSecureStorage {
public:
    explicit FileSecureStorage(OpenSecretFile openFile) : openFile_(std::move(openFile)) {}

    QCoro::Task<SecureReadResult> read(QString key) override {
        co_return co_await current().read(std::move(key));
    }
    QCoro::Task<SecureStatus> write(QString key, QString value) override {
        co_return co_await current().write(std::move(key), std::move(value));
    }
    QCoro::Task<SecureStatus> remove(QString key) override { co_return co_await current().remove(std::move(key)); }

private:
    PlatformSecureStorage& current() {
        if (!opened_) {
            if (const auto path = AppPaths::supportFile(QStringLiteral("secure_storage.dat")))
                opened_ = std::make_unique<ThreadedSecureStorage>(openFile_(path->toStdWString()));
        }
        if (opened_) return *opened_;
        return unavailable_;
    }

    OpenSecretFile openFile_;
    std::unique_ptr<ThreadedSecureStorage> opened_;
    UnavailableSecureStorage unavailable_{QStringLiteral("no application folder")};
};
}  // namespace

std::unique_ptr<PlatformSecureStorage> createFileSecureStorage(const OpenSecretFile& openFile) {
    return std::make_unique<FileSecureStorage>(openFile);
}

}  // namespace vornak
