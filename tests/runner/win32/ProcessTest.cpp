// The runner program end to end under Wine, with the stand-in engine in place of the UI engine.
#include "ProcessHelpers.h"
#include "desktop/InstanceLocks.h"
#include "win32/Win32Window.h"

#include <gtest/gtest.h>

namespace vornak::runner::win32 {
namespace {

using test::Process;
using test::ScopedEnv;

std::wstring quote(const std::wstring& path) { return L"\"" + path + L"\""; }

// Decodes the stand-in's argument file: one argument per line, two hex digits per byte.
std::vector<std::string> readArguments(const std::wstring& path, bool* exists) {
    std::string text = test::readFile(path, exists);
    std::vector<std::string> args;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        std::string bytes;
        for (size_t i = 0; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        args.push_back(bytes);
        start = end + 1;
    }
    return args;
}

HWND waitForRunningWindow(DWORD timeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (HWND window = ::FindWindowW(kWindowClassName, L"VORNAK")) return window;
        ::Sleep(50);
    }
    return nullptr;
}

std::wstring sleeperPath() { return test::binFolder() + L"\\win_sleeper.exe"; }

class RunnerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(locks::normalInstanceRunning()) << "a runner from an earlier test still runs";
        argsFile_ = test::tempFile(L"arg");
    }
    void TearDown() override { ::DeleteFileW(argsFile_.c_str()); }

    std::unique_ptr<Process> start(const std::wstring& arguments) {
        auto p = std::make_unique<Process>(test::programPath(), quote(test::programPath()) + L" " + arguments);
        EXPECT_TRUE(p->started());
        return p;
    }
    std::wstring argsFile_;
};

TEST_F(RunnerProcess, SecondNormalStartHandsOverAndEndsWithZero) {
    ScopedEnv args(L"VORNAK_STANDIN_ARGS_FILE", argsFile_);
    auto first = start(L"");
    HWND window = waitForRunningWindow(15000);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window)) << "created hidden";
    EXPECT_TRUE(locks::normalInstanceRunning());

    auto second = start(L"--some-option");
    EXPECT_EQ(second->waitExit(15000), 0);
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(::IsWindowVisible(window)) << "the running window was restored";

    // The second start never reached the engine: the file still holds the first start's (empty) list.
    bool exists = false;
    EXPECT_TRUE(readArguments(argsFile_, &exists).empty());
    EXPECT_TRUE(exists);
}

TEST_F(RunnerProcess, CleanupWaitsForTheProcessThenYieldsToANormalInstance) {
    Process sleeper(sleeperPath(), quote(sleeperPath()) + L" 2000");
    ASSERT_TRUE(sleeper.started());
    auto normal = start(L"");
    ASSERT_NE(waitForRunningWindow(15000), nullptr);

    ScopedEnv args(L"VORNAK_STANDIN_ARGS_FILE", argsFile_);
    auto guard = start(L"--network-cleanup --after-pid " + std::to_wstring(sleeper.pid()));
    EXPECT_EQ(guard->waitExit(500), -1) << "still waiting for the process";
    EXPECT_EQ(sleeper.waitExit(10000), 0);
    EXPECT_EQ(guard->waitExit(10000), 0);
    bool exists = true;
    readArguments(argsFile_, &exists);
    EXPECT_FALSE(exists) << "the engine never started";
}

TEST_F(RunnerProcess, CleanupWithoutNormalInstanceHoldsTheCleanupLockWhileItRuns) {
    Process sleeper(sleeperPath(), quote(sleeperPath()) + L" 800");
    ASSERT_TRUE(sleeper.started());
    ScopedEnv args(L"VORNAK_STANDIN_ARGS_FILE", argsFile_);
    ScopedEnv code(L"VORNAK_STANDIN_EXIT_CODE", L"2");
    ScopedEnv delay(L"VORNAK_STANDIN_EXIT_DELAY_MS", L"2500");
    auto guard = start(L"--network-cleanup --after-pid " + std::to_wstring(sleeper.pid()));
    EXPECT_EQ(sleeper.waitExit(10000), 0);
    // The engine starts after the clean-up lock is taken.
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
        test::readFile(argsFile_, &started);
        if (!started) ::Sleep(50);
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(guard->running());
    EXPECT_TRUE(locks::isHeld(locks::kNetworkCleanupName));
    EXPECT_FALSE(locks::waitForNetworkCleanup(100)) << "network changes wait while the clean-up runs";
    EXPECT_FALSE(locks::normalInstanceRunning()) << "a clean-up start takes no single-instance lock";
    EXPECT_TRUE(locks::waitForNetworkCleanup(15000));
    EXPECT_EQ(guard->waitExit(5000), 2) << "the application code's own exit code";
    bool exists = false;
    auto received = readArguments(argsFile_, &exists);
    EXPECT_EQ(received, (std::vector<std::string>{"--network-cleanup", "--after-pid", std::to_string(sleeper.pid())}));
}

TEST_F(RunnerProcess, ArgumentsReachTheApplicationCodeUnchanged) {
    ScopedEnv args(L"VORNAK_STANDIN_ARGS_FILE", argsFile_);
    ScopedEnv code(L"VORNAK_STANDIN_EXIT_CODE", L"2");
    auto p = start(L"--enable-autostart \"a b\" \"\" x\\\"y \xD800 \u00e9 --Network-Cleanup --after-pid=4");
    EXPECT_EQ(p->waitExit(15000), 2);
    bool exists = false;
    auto received = readArguments(argsFile_, &exists);
    ASSERT_TRUE(exists);
    EXPECT_EQ(received, (std::vector<std::string>{"--enable-autostart", "a b", "", "x\"y", "", "\xc3\xa9",
                                                  "--Network-Cleanup", "--after-pid=4"}));
}

TEST_F(RunnerProcess, AutostartRequestTakesNoLockAndRunsBesideANormalInstance) {
    auto normal = start(L"");
    ASSERT_NE(waitForRunningWindow(15000), nullptr);
    ScopedEnv args(L"VORNAK_STANDIN_ARGS_FILE", argsFile_);
    auto request = start(L"--enable-autostart");
    EXPECT_EQ(request->waitExit(15000), 0);
    bool exists = false;
    EXPECT_EQ(readArguments(argsFile_, &exists), std::vector<std::string>{"--enable-autostart"});
}

TEST_F(RunnerProcess, EndsWithOneWhenTheEngineCannotStart) {
    // A copy of the program without its data folder: the engine has nothing to start.
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    std::wstring lonely = std::wstring(folder) + L"vornak-no-data-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(lonely.c_str(), nullptr);
    std::wstring copy = lonely + L"\\Vornak.exe";
    ASSERT_TRUE(::CopyFileW(test::programPath().c_str(), copy.c_str(), FALSE));
    {
        Process p(copy, quote(copy));
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.waitExit(15000), 1);
    }
    ::DeleteFileW(copy.c_str());
    ::RemoveDirectoryW(lonely.c_str());
}

}  // namespace
}  // namespace vornak::runner::win32
