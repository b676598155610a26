// Windows lane: the held installer. While held, the file cannot be opened for writing, renamed or
// deleted; its digest is the file's; a started helper program gets every argument back intact.
#include "common/win32/Utf8.h"
#include "desktop/InstallerLaunch.h"

#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

namespace vornak {
namespace {

std::wstring binFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/"));
}

std::wstring tempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(f);
    return ok;
}

std::string readFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string out(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &read, nullptr);
    CloseHandle(f);
    out.resize(read);
    return out;
}

TEST(InstallerLaunchTest, AHeldFileCannotBeChanged) {
    const std::wstring path = tempFile(L"vn-held-");
    ASSERT_TRUE(writeFile(path, "abc"));
    {
        HeldInstaller held(win32::narrowToUtf8(path));
        ASSERT_EQ(held.opened(), InstallerLaunchOutcome::started);
        HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(MoveFileW(path.c_str(), (path + L".moved").c_str()));
        EXPECT_FALSE(DeleteFileW(path.c_str()));
        std::string digest;
        std::int64_t size = 0;
        ASSERT_TRUE(held.digest(&digest, &size));
        EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        EXPECT_EQ(size, 3);
    }
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(HeldInstaller(win32::narrowToUtf8(path)).opened(), InstallerLaunchOutcome::missing);

    InstallerLaunchRequest wrong;
    ASSERT_TRUE(writeFile(path, "abc"));
    wrong.path = win32::narrowToUtf8(path);
    wrong.sha256 = std::string(64, '0');
    EXPECT_EQ(launchVerifiedInstaller(wrong), InstallerLaunchOutcome::mismatch);
    DeleteFileW(path.c_str());
}

TEST(InstallerLaunchTest, AStartedProgramGetsItsArgumentsIntact) {
    const std::wstring helper = binFolder() + L"\\test_record_args.exe";
    const std::wstring record = tempFile(L"vn-args-");
    DeleteFileW(record.c_str());
    SetEnvironmentVariableW(L"VORNAK_TEST_ARGS_FILE", record.c_str());
    std::string digest;
    std::int64_t size = 0;
    {
        HeldInstaller probe(win32::narrowToUtf8(helper));
        ASSERT_EQ(probe.opened(), InstallerLaunchOutcome::started);
        ASSERT_TRUE(probe.digest(&digest, &size));
    }
    InstallerLaunchRequest r;
    r.path = win32::narrowToUtf8(helper);
    r.sha256 = digest;
    r.sizeBytes = size;
    r.args = {"/S", "a b", "say \"hi\"", "C:\\Program Files\\Vornak\\", "tail\\", "", "Ünïcødé"};
    ASSERT_EQ(launchVerifiedInstaller(r), InstallerLaunchOutcome::started);
    // The record appears whole (the helper renames it into place), but the helper's rename may still
    // hold it for a moment after it appears: the content is what is waited for.
    std::string recorded;
    for (int i = 0; i < 200 && (recorded = readFile(record)).empty(); ++i) Sleep(50);
    EXPECT_EQ(recorded, "[/S]\n[a b]\n[say \"hi\"]\n[C:\\Program Files\\Vornak\\]\n[tail\\]\n[]\n[Ünïcødé]\n");
    DeleteFileW(record.c_str());
}

}  // namespace
}  // namespace vornak
