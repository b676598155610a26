// Windows lane: the DPAPI-protected secret file (runs under Wine in the cross-compile lane).
#ifdef _WIN32

#include "storage/win32/DpapiStore.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

using namespace vornak::win32;

namespace {
std::wstring tempFile(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}
}  // namespace

TEST(DpapiStoreTest, EntriesRoundTripAndRemoveOneByOne) {
    const std::wstring path = tempFile(L"vornak-dpapi-test.dat");
    DeleteFileW(path.c_str());
    DpapiStore store(path);
    DpapiError error;
    std::optional<std::string> value;
    ASSERT_TRUE(store.read("a", value, error));
    EXPECT_FALSE(value) << "no file: no entry";
    ASSERT_TRUE(store.write("a", "токен-1", error)) << error.text;
    ASSERT_TRUE(store.write("b", "value-2", error)) << error.text;
    ASSERT_TRUE(store.read("a", value, error));
    EXPECT_EQ(value, std::optional<std::string>("токен-1"));
    ASSERT_TRUE(store.remove("a", error));
    ASSERT_TRUE(store.remove("a", error)) << "a missing entry counts as removed";
    ASSERT_TRUE(store.read("a", value, error));
    EXPECT_FALSE(value);
    ASSERT_TRUE(store.read("b", value, error));
    EXPECT_EQ(value, std::optional<std::string>("value-2"));
    DeleteFileW(path.c_str());
}

TEST(DpapiStoreTest, FileThatCannotBeOpenedIsCorruptedAndRemovedWhole) {
    const std::wstring path = tempFile(L"vornak-dpapi-damaged.dat");
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_TRUE(f);
    std::fputs("not protected data", f);
    std::fclose(f);
    DpapiStore store(path);
    DpapiError error;
    std::optional<std::string> value;
    EXPECT_FALSE(store.read("a", value, error));
    EXPECT_TRUE(error.corrupted);
    EXPECT_NE(error.text.find("CryptUnprotectData"), std::string::npos);
    ASSERT_TRUE(store.remove("a", error));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(store.write("a", "fresh", error)) << error.text;
    ASSERT_TRUE(store.read("a", value, error));
    EXPECT_EQ(value, std::optional<std::string>("fresh"));
    DeleteFileW(path.c_str());
}

TEST(DpapiStoreTest, ProtectRoundTrips) {
    std::string blob, plain;
    DpapiError error;
    ASSERT_TRUE(dpapiProtect(std::string("\x00\x01key", 5), blob, error)) << error.text;
    ASSERT_TRUE(dpapiUnprotect(blob, plain, error)) << error.text;
    EXPECT_EQ(plain, std::string("\x00\x01key", 5));
    EXPECT_FALSE(dpapiUnprotect("junk", plain, error));
    EXPECT_TRUE(error.corrupted);
}

#endif
