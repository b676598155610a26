// Windows lane: the logon task's definition (golden text) and what start at login reads of Windows.
#ifdef _WIN32

#include "entry/LogonTaskXml.h"
#include "desktop/win32/SystemFolder.h"
#include "entry/win32/LaunchAtLoginWin32.h"
#include "entry/win32/Win32Registry.h"

#include "common/win32/Utf8.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <fstream>
#include <sstream>

using namespace vornak;

TEST(LogonTaskTest, DefinitionMatchesTheGoldenText) {
    std::ifstream golden(VORNAK_SOURCE_DIR "/tests/entry/data/logon-task.xml", std::ios::binary);
    ASSERT_TRUE(golden.good());
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(logon_task::definition("C:\\Users\\Анна\\Tom & Jerry's\\Vornak.exe", "DESKTOP-7Q\\Анна"), expected.str());
}

TEST(LaunchAtLoginWin32Test, WindowsErrorsBecomeHresultTexts) {
    struct Case {
        long code;
        long hresult;
    };
    const Case cases[] = {{5, static_cast<long>(0x80070005)},
                          {0x12345, static_cast<long>(0x80072345)},
                          {0, 0},
                          {static_cast<long>(0x80070005), static_cast<long>(0x80070005)}};
    for (const auto& c : cases) EXPECT_EQ(win32::hresultFromWindowsError(c.code), c.hresult) << c.code;
    const std::wstring denied = win32::windowsFailureText(ERROR_ACCESS_DENIED);
    EXPECT_EQ(denied.rfind(L"HRESULT 0x80070005: ", 0), 0u);
    EXPECT_GT(denied.size(), std::wstring(L"HRESULT 0x80070005: ").size()) << "with the system's message";
}

TEST(LaunchAtLoginWin32Test, CurrentUserIsDomainAndNameWithItsSid) {
    const std::wstring account = win32::currentUserAccount();
    const auto cut = account.find(L'\\');
    ASSERT_NE(cut, std::wstring::npos);
    EXPECT_GT(cut, 0u);
    EXPECT_LT(cut + 1, account.size());

    // The SID that names the user's own task: the text form, and the same user as the account.
    const std::wstring sid = win32::currentUserSid();
    ASSERT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << win32::narrowToUtf8(sid);
    PSID binary = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(sid.c_str(), &binary));
    wchar_t name[256], domain[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use;
    ASSERT_TRUE(LookupAccountSidW(nullptr, binary, name, &nameLength, domain, &domainLength, &use));
    LocalFree(binary);
    EXPECT_EQ(std::wstring(domain) + L"\\" + name, account);
}

// The values and calls the start-at-login service is built from, each wired to its own source
// (all are wide texts, so a swap would compile).
TEST(LaunchAtLoginWin32Test, ProcessAndRunKeyReachTheirSources) {
    const win32::LogonProcess process = win32::currentLogonProcess();
    EXPECT_EQ(process.programPath, win32::runningProgramPath());
    EXPECT_EQ(process.systemDirectory, win32::systemDirectory());
    EXPECT_EQ(process.userAccount, win32::currentUserAccount());
    EXPECT_EQ(process.userSid, win32::currentUserSid());

    win32::RunKeyApi& key = win32::currentUserRunKey();
    std::optional<std::wstring> value = L"left over";
    EXPECT_EQ(key.readRunValue(L"VORNAK_TEST_NO_SUCH_VALUE", value), 0);
    EXPECT_FALSE(value);
    EXPECT_EQ(key.deleteRunValue(L"VORNAK_TEST_NO_SUCH_VALUE"), 0);
    EXPECT_EQ(key.failureText(ERROR_ACCESS_DENIED), win32::windowsFailureText(ERROR_ACCESS_DENIED))
        << "the HRESULT form, not the bare system message";
}

#endif
