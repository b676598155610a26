// A storage whose calls block (the Windows data protection) behind the secure store: its calls run
// on a worker thread, so the store's time limit fires while the call still hangs.
#include "storage/SecureStore.h"
#include "storage/ThreadedSecureStorage.h"
#include "support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace vornak;

namespace {

// Entries in memory behind a gate: while the gate is shut, every call blocks its thread.
class GatedSecretStore final : public BlockingSecretStore {
public:
    void shut() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        gate_.notify_all();
    }
    std::optional<SecretStoreError> failNext;

    bool read(const std::string& key, std::optional<std::string>& value, SecretStoreError& error) override {
        std::unique_lock lock = pass();
        if (failNext) return fail(error);
        auto it = entries_.find(key);
        if (it != entries_.end()) value = it->second;
        return true;
    }
    bool write(const std::string& key, const std::string& value, SecretStoreError& error) override {
        std::unique_lock lock = pass();
        if (failNext) return fail(error);
        entries_[key] = value;
        return true;
    }
    bool remove(const std::string& key, SecretStoreError& error) override {
        std::unique_lock lock = pass();
        if (failNext) return fail(error);
        entries_.erase(key);
        return true;
    }
    std::thread::id callerThread() {
        std::lock_guard lock(mutex_);
        return caller_;
    }

private:
    std::unique_lock<std::mutex> pass() {
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [this] { return open_; });
        caller_ = std::this_thread::get_id();
        return lock;
    }
    bool fail(SecretStoreError& error) {
        error = *failNext;
        failNext.reset();
        return false;
    }

    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = true;
    std::map<std::string, std::string> entries_;
    std::thread::id caller_;
};

template <typename T>
T settled(QCoro::Task<T>& task) {
    EXPECT_TRUE(test::spinUntil([&] { return task.isReady(); }));
    return test::resultOf(task);
}

class ThreadedSecureStorageTest : public ::testing::Test {
protected:
    ThreadedSecureStorageTest() { store.setLogSink([this](const QString& line) { log << line; }); }

    test::TempAppDir dir;
    test::FakeClockFixture fc;
    KeyValueStore prefs{dir.file(QStringLiteral("prefs.json"))};
    std::shared_ptr<GatedSecretStore> blocking = std::make_shared<GatedSecretStore>();
    ThreadedSecureStorage platform{blocking};
    SecureStore store{platform, prefs, nullptr};
    QStringList log;
};

}  // namespace

TEST_F(ThreadedSecureStorageTest, AHangingCallEndsAtTheTimeLimitWhileItsThreadStillBlocks) {
    auto written = store.write(QStringLiteral("vnAccessToken"), QStringLiteral("tok-1"));
    EXPECT_TRUE(settled(written));
    EXPECT_NE(blocking->callerThread(), std::this_thread::get_id()) << "the calls run off the UI thread";

    blocking->shut();
    auto read = store.read(QStringLiteral("vnAccessToken"));
    test::settle(50);
    EXPECT_FALSE(read.isReady());
    fc.clock.advance(SecureStore::kPlatformTimeoutMs);
    ASSERT_TRUE(read.isReady()) << "the limit fired although the platform call still blocks its thread";
    EXPECT_EQ(test::resultOf(read), std::nullopt);
    EXPECT_EQ(log.last(), QStringLiteral("SecureStore read \"vnAccessToken\" временно недоступен (хранилище ОС не отвечает 10000 мс)"));

    // The blocked call finishes once released; its late answer is dropped and later calls run.
    blocking->open();
    auto again = store.read(QStringLiteral("vnAccessToken"));
    EXPECT_EQ(settled(again), QStringLiteral("tok-1"));
}

TEST_F(ThreadedSecureStorageTest, FailuresKeepTheirKind) {
    blocking->failNext = SecretStoreError{true, 0x8009000B, "CryptUnprotectData failed: 0x8009000B"};
    auto corrupted = platform.read(QStringLiteral("k"));
    const SecureReadResult broken = settled(corrupted);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), (SecureStorageError{SecureStorageErrorKind::Corrupted, "CryptUnprotectData failed: 0x8009000B"}));

    blocking->failNext = SecretStoreError{false, 0x800706BA, "CryptProtectData failed: 0x800706BA"};
    auto transient = platform.write(QStringLiteral("k"), QStringLiteral("v"));
    const SecureStatus busy = settled(transient);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().kind, SecureStorageErrorKind::Other);
}

TEST(FileSecureStorageTest, OpensItsFileInTheSupportFolderOnceTheFolderIsKnown) {
    std::vector<std::wstring> opened;
    auto gated = std::make_shared<GatedSecretStore>();
    const auto open = [&](std::wstring path) {
        opened.push_back(std::move(path));
        return gated;
    };

    AppPaths::reset();
    const auto nowhere = createFileSecureStorage(open);
    auto refused = nowhere->read(QStringLiteral("k"));
    const SecureReadResult unavailable = settled(refused);
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error(), (SecureStorageError{SecureStorageErrorKind::Unavailable, "no application folder"}));
    EXPECT_TRUE(opened.empty());

    // The storage made before the folder was known opens its file once the folder is there.
    test::TempAppDir dir;
    auto written = nowhere->write(QStringLiteral("k"), QStringLiteral("значение"));
    ASSERT_TRUE(settled(written));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QString::fromStdWString(opened[0]), dir.file(QStringLiteral("secure_storage.dat")));
    auto read = nowhere->read(QStringLiteral("k"));
    const SecureReadResult value = settled(read);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, std::optional<QString>(QStringLiteral("значение")));
}
