// The Windows loader behind the core-library bridge: absolute paths only, errors as text.
#ifdef _WIN32
#include "core/bridge/NativeLibrary.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(NativeLibraryWin32Test, OpensByAbsolutePathOnlyAndReportsErrors) {
    std::string error;
    EXPECT_EQ(native::openLibrary("kernel32.dll", error), nullptr);
    EXPECT_EQ(error, "refusing to load a library by relative path");

    error.clear();
    EXPECT_EQ(native::openLibrary("C:/nowhere/libXray.dll", error), nullptr);
    EXPECT_FALSE(error.empty());

    error.clear();
    void* kernel = native::openLibrary("C:/windows/system32/kernel32.dll", error);
    ASSERT_NE(kernel, nullptr) << error;
    EXPECT_NE(native::findSymbol(kernel, "GetCurrentProcessId", error), nullptr);
    EXPECT_EQ(native::findSymbol(kernel, "NoSuchExport", error), nullptr);
    EXPECT_FALSE(error.empty());
}
#endif
