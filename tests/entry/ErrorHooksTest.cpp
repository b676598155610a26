#include "entry/ErrorHooks.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

std::exception_ptr error(const std::string& text) { return std::make_exception_ptr(std::runtime_error(text)); }

class ErrorLimiterTest : public ::testing::Test {
protected:
    std::optional<QString> format(const std::string& text, const QString& stack = {}) {
        return formatUncaughtErrorForLog(limiter, QStringLiteral("async"), error(text), stack);
    }
    test::FakeClockFixture fake;
    ErrorLogLimiter limiter;
};

}  // namespace

TEST_F(ErrorLimiterTest, TheSameErrorIsLoggedOncePerMinute) {
    int lines = 0;
    for (int i = 0; i < 100; ++i) {
        lines += format("boom").has_value();
        fake.clock.advance(500);  // 100 errors within 50 s
    }
    EXPECT_EQ(lines, 1);
    fake.clock.advance(10'000);  // 60 s after the first
    EXPECT_TRUE(format("boom"));
}

TEST_F(ErrorLimiterTest, AtMostTwentyLinesPerWindowThenTheWindowRestarts) {
    int lines = 0;
    for (int i = 0; i < 25; ++i) {
        lines += format("error " + std::to_string(i)).has_value();
        fake.clock.advance(1000);
    }
    EXPECT_EQ(lines, 20);
    // 25 s after the first of the 20: still dropped.
    fake.clock.advance(30'000);
    EXPECT_FALSE(format("error 22"));
    // A full minute after the window start: a suppressed text is logged although the budget ran
    // out less than 60 s ago, since it was never logged itself.
    fake.clock.advance(5'000);
    EXPECT_TRUE(format("error 22"));
    // A text logged in this new window is still held back by its own minute.
    EXPECT_FALSE(format("error 22"));
}

TEST_F(ErrorLimiterTest, LineTextAndStackHead) {
    EXPECT_EQ(format("no stack"), QStringLiteral("ошибка app (async): std::runtime_error: no stack"));
    EXPECT_EQ(format("with stack", "\n  #0 vornak::start()  \n\n #1 QCoreApplication::exec()\n#2 main\n#3 libc\n"),
              QStringLiteral("ошибка app (async): std::runtime_error: with stack @ #0 vornak::start() | "
                             "#1 QCoreApplication::exec() | #2 main"));
    EXPECT_EQ(format("short stack", "only one line"),
              QStringLiteral("ошибка app (async): std::runtime_error: short stack @ only one line"));
    const auto long_ = format(std::string(600, 'x') + " tail");
    ASSERT_TRUE(long_);
    EXPECT_EQ(long_->size(), QStringLiteral("ошибка app (async): ").size() + 480 + 1);
    EXPECT_TRUE(long_->endsWith(QStringLiteral("…")));
}

TEST(StackHeadTest, RedactsCollapsesAndCuts) {
    EXPECT_EQ(stackHeadForLog({}), "");
    EXPECT_EQ(stackHeadForLog("\n \n"), "");
    EXPECT_EQ(stackHeadForLog("connect to 203.0.113.5\tfailed\nuser bob@example.org"),
              "connect to [ip-1] failed | user [email]");
    const QString head = stackHeadForLog(QString(700, QLatin1Char('s')));
    EXPECT_EQ(head.size(), 601);
    EXPECT_TRUE(head.endsWith(QStringLiteral("…")));
}

TEST(AsyncHookTest, DetachedTaskErrorsReachThePreviousHook) {
    std::vector<QString> seen;
    auto previous = setAsyncErrorHook([&seen](const std::exception_ptr& e, const QString&) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            seen.push_back(QString::fromUtf8(ex.what()));
        }
    });
    detachGuarded([]() -> QCoro::Task<int> {
        throw std::runtime_error("escaped");
        co_return 1;
    }());
    EXPECT_EQ(seen, std::vector<QString>{"escaped"});
    setAsyncErrorHook(previous);
}
