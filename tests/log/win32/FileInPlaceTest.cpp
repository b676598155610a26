// The in-place cut of a log that another process holds open the way the helper core does (append
// only, no delete sharing): a replacing rename fails there, the in-place cut works, and the holder's
// next line lands right after the kept part.
#include "log/FileInPlace.h"

#include "../../runner/win32/ProcessHelpers.h"
#include "common/win32/Utf8.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace vornak;

namespace {

std::string readAll(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    CloseHandle(f);
    return out;
}

bool writeAll(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(f);
    return ok;
}

std::string lines(size_t bytes) {
    std::string out;
    for (int n = 0; out.size() < bytes; ++n) out += "line " + std::to_string(n) + " of the core's error log\n";
    out.resize(bytes);
    return out;
}

// Keeps the last `n` bytes, like the app's cut keeps the tail.
auto lastBytes(size_t n) {
    return [n](const std::string& whole) { return whole.substr(whole.size() - n); };
}

}  // namespace

TEST(FileInPlaceTest, AFileTheCoreHoldsIsCutInPlaceWhereAReplaceFails) {
    const std::wstring path = test::tempFile(L"vlg");
    ASSERT_TRUE(writeAll(path, lines(600'000)));
    test::Process holder(test::binFolder() + L"\\test_log_holder.exe", L"test_log_holder.exe \"" + path + L"\"");
    ASSERT_TRUE(holder.started());
    for (int i = 0; i < 500 && readAll(path).find("holder ready\n") == std::string::npos; ++i) Sleep(10);
    const std::string before = readAll(path);
    ASSERT_EQ(before.size(), 600'000u + 13);

    const std::wstring replacement = path + L".new";
    ASSERT_TRUE(writeAll(replacement, "replacement\n"));
    EXPECT_FALSE(MoveFileExW(replacement.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        << "the holder lets nobody replace the file";
    DeleteFileW(replacement.c_str());

    EXPECT_EQ(cutFileInPlace(win32::narrowToUtf8(path), 524'288, lastBytes(1000)), InPlaceCut::cut);
    ASSERT_TRUE(writeAll(path + L".go", ""));
    EXPECT_EQ(holder.waitExit(10'000), 0);
    EXPECT_EQ(readAll(path), before.substr(before.size() - 1000) + "after the cut\n");

    EXPECT_EQ(cutFileInPlace(win32::narrowToUtf8(path), 524'288, lastBytes(10)), InPlaceCut::withinLimit);
    EXPECT_EQ(cutFileInPlace(win32::narrowToUtf8(path + L".absent"), 1, lastBytes(1)), InPlaceCut::missing);
    DeleteFileW((path + L".go").c_str());
    DeleteFileW(path.c_str());
}

TEST(FileInPlaceTest, ALinkIsRefusedAndWhatItPointsToStays) {
    const std::wstring target = test::tempFile(L"vlt");
    const std::string original = lines(600'000);
    ASSERT_TRUE(writeAll(target, original));
    const std::wstring link = test::tempFile(L"vll");
    // Wine 8 answers CreateSymbolicLinkW with success but makes nothing.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DeleteFileW(target.c_str());
        GTEST_SKIP() << "this system makes no symbolic links";
    }
    EXPECT_TRUE(isLinkOrReparsePoint(win32::narrowToUtf8(link)));
    EXPECT_FALSE(isLinkOrReparsePoint(win32::narrowToUtf8(target)));
    EXPECT_EQ(cutFileInPlace(win32::narrowToUtf8(link), 524'288, lastBytes(10)), InPlaceCut::refused);
    EXPECT_EQ(readAll(target), original);
    DeleteFileW(link.c_str());
    DeleteFileW(target.c_str());
}
