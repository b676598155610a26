#include "log/HostErrors.h"

#include "log/AppLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(HostErrorsTest, CollapseAndTruncate) {
    const QString x160(160, QLatin1Char('x'));
    EXPECT_EQ(collapseAndTruncate(x160 + "y"), x160 + "…");
    EXPECT_EQ(collapseAndTruncate(x160), x160);
    EXPECT_EQ(collapseAndTruncate("  one \n\t two  "), "one two");
    EXPECT_EQ(collapseAndTruncate("abcdef", 3), "abc…");
}

TEST(HostErrorsTest, DescribesEachKindWithoutPathsOrCommandLines) {
    struct Case {
        std::exception_ptr error;
        const char* expected;
    };
    const Case cases[] = {
        {std::make_exception_ptr(PlatformError("E_VPN", "tunnel refused")), "PlatformException(E_VPN): tunnel refused"},
        {std::make_exception_ptr(PlatformError("E_VPN")), "PlatformException(E_VPN)"},
        {std::make_exception_ptr(FileSystemError("Cannot open file", FileSystemError::OsError{"Access is denied", 5})),
         "FileSystemException: Cannot open file (Access is denied, 5)"},
        {std::make_exception_ptr(FileSystemError("Cannot open file")), "FileSystemException: Cannot open file"},
        {std::make_exception_ptr(ProcessStartError("No such file", 2)), "ProcessException: No such file (2)"},
        {std::make_exception_ptr(std::runtime_error("boom  at\n 203.0.113.9")), "std::runtime_error: boom at [ip-1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeHostError(c.error), QString::fromUtf8(c.expected));
    EXPECT_EQ(describeHostError(std::make_exception_ptr(std::runtime_error(std::string(300, 'e'))), 20),
              "std::runtime_error: …");
}

TEST(HostErrorsTest, LogsOnlyTheThirteenHostMethods) {
    EXPECT_EQ(loggedHostMethodNames().size(), 13);
    test::TempAppDir dir;
    resetAppLogFileForTests();
    const auto error = std::make_exception_ptr(PlatformError("LOAD", "libXray.dll not found"));
    EXPECT_EQ(hostCallFailureLine("pingBatch", error),
              "мост: pingBatch — PlatformException(LOAD): libXray.dll not found");
    logHostCallFailure("pingBatch", error);
    logHostCallFailure("someOtherCall", error);
    const QStringList lines = test::runTask(readDiagLogLines());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("  мост: pingBatch — PlatformException(LOAD): libXray.dll not found"));
    resetAppLogFileForTests();
}
