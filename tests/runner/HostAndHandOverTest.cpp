#include "support/TestSupport.h"
#include "HandOver.h"
#include "ProcessWait.h"
#include "RunnerMain.h"
#include "support/ScopedSessionDir.h"
#include "entry/EngineHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vornak::runner {
namespace {

using vornak::test::spinUntil;

TEST(EngineHost, CreatesTheHiddenMainWindowAndIsReachableByTheApplication) {
    EXPECT_EQ(EngineHost::current(), nullptr);
    QTemporaryDir data;
    {
        EngineHost host;
        EXPECT_EQ(EngineHost::current(), &host);
        ASSERT_TRUE(host.create(data.path(), {QStringLiteral("--x")}));
        ASSERT_NE(host.window(), nullptr);
        ASSERT_NE(host.engine(), nullptr);
        EXPECT_EQ(host.window()->title(), QStringLiteral("VORNAK"));
        EXPECT_EQ(host.window()->size(), QSize(1280, 720));
        EXPECT_FALSE(host.window()->isVisible()) << "the runner never shows the window itself";
        EXPECT_EQ(host.arguments(), QStringList{QStringLiteral("--x")});
        EXPECT_TRUE(host.engine()->importPathList().contains(data.path()));
        EXPECT_EQ(host.engine()->baseUrl(), QUrl::fromLocalFile(data.path() + QLatin1Char('/')));
    }
    EXPECT_EQ(EngineHost::current(), nullptr);
}

// A running instance: its hidden window and the hand-over server listening in a session folder of
// its own.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.create(QStringLiteral("data"), {}));
        ASSERT_TRUE(server.listen());
    }
    test::ScopedSessionDir session;
    EngineHost host;
    HandOverServer server{host};
    QSignalSpy handedOver{&host, &EngineHost::handedOver};
};

TEST_F(HandOver, ShowCommandShowsTheHiddenOrMinimisedWindow) {

    EXPECT_TRUE(requestShowAndRaise());
    ASSERT_TRUE(spinUntil([&] { return handedOver.count() == 1; }));
    EXPECT_TRUE(host.window()->isVisible());

    host.window()->showMinimized();
    EXPECT_TRUE(requestShowAndRaise());
    ASSERT_TRUE(spinUntil([&] { return handedOver.count() == 2; }));
    EXPECT_FALSE(host.window()->windowStates() & Qt::WindowMinimized);
}

TEST_F(HandOver, OtherInputOnTheSocketIsIgnored) {

    QLocalSocket socket;
    socket.connectToServer(handOverSocketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("shows\nhide\nSHOW\n");
    socket.waitForBytesWritten(2000);
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(handedOver.count(), 0);
    EXPECT_FALSE(host.window()->isVisible());
}

TEST(HandOverWithoutInstance, StaleSocketFileIsReplacedAndAMissingInstanceIsNoError) {
    test::ScopedSessionDir session;
    EXPECT_FALSE(requestShowAndRaise(handOverSocketPath(), 500)) << "nobody listens";
    // A socket file left by an ended instance.
    {
        QFile stale(handOverSocketPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    EngineHost host;
    ASSERT_TRUE(host.create(QStringLiteral("data"), {}));
    HandOverServer server(host);
    EXPECT_TRUE(server.listen());
}

TEST(ProcessWait, WaitsForARunningProcessOnly) {
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("0.3")});
    ASSERT_TRUE(sleeper.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(waitForProcessExit(static_cast<std::uint32_t>(sleeper.processId())));
    EXPECT_GE(timer.elapsed(), 200);
    EXPECT_TRUE(sleeper.waitForFinished(1000));

    timer.restart();
    EXPECT_FALSE(waitForProcessExit(0));
    EXPECT_FALSE(waitForProcessExit(UINT32_MAX));
    EXPECT_FALSE(waitForProcessExit(static_cast<std::uint32_t>(sleeper.processId()))) << "already ended";
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(EntrypointArguments, EverythingAfterTheProgramNameInOrder) {
    std::string a0 = "vornak", a1 = "--enable-autostart", a2 = "", a3 = "é ü", a4 = "-platform";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data()};
    EXPECT_EQ(entrypointArguments(5, argv),
              (QStringList{QStringLiteral("--enable-autostart"), QString(), QStringLiteral("é ü"), QStringLiteral("-platform")}));
    EXPECT_TRUE(entrypointArguments(1, argv).isEmpty());
}

}  // namespace
}  // namespace vornak::runner
