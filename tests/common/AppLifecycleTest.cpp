// The app lifecycle as the window's facts make it, the changes its listeners hear, and the wait for
// a state other than inactive.
#include "common/AppLifecycle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(AppLifecycleTest, WindowFactsAndTheChangesTheyMake) {
    struct Case {
        bool visible, minimised, focused;
        AppLifecycleState state;
    };
    const Case cases[] = {
        {false, false, true, AppLifecycleState::hidden}, {false, true, false, AppLifecycleState::hidden},
        {true, true, false, AppLifecycleState::paused},  {true, false, false, AppLifecycleState::inactive},
        {true, false, true, AppLifecycleState::resumed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLifecycle::fromWindow(c.visible, c.minimised, c.focused), c.state)
            << c.visible << c.minimised << c.focused;

    AppLifecycle lifecycle;
    EXPECT_TRUE(lifecycle.inForeground()) << "unknown counts as in front of nothing else";
    QList<AppLifecycleChange> heard;
    Subscription listening = lifecycle.subscribe([&heard](const AppLifecycleChange& c) { heard << c; });
    lifecycle.report(AppLifecycleState::resumed);
    lifecycle.report(AppLifecycleState::resumed);
    lifecycle.report(AppLifecycleState::hidden);
    lifecycle.report(AppLifecycleState::paused);
    lifecycle.report(AppLifecycleState::inactive);
    ASSERT_EQ(heard.size(), 4) << "a repeated state is no change";
    EXPECT_FALSE(heard[0].shown()) << "the first report is no return to the screen";
    EXPECT_TRUE(heard[1].leftScreen());
    EXPECT_TRUE(heard[2].leftScreen()) << "from the tray to minimised still leaves";
    EXPECT_TRUE(heard[3].shown());
    EXPECT_TRUE(lifecycle.inForeground());
    EXPECT_EQ(lifecycle.listenerCount(), 1);
    listening.reset();
    EXPECT_EQ(lifecycle.listenerCount(), 0);
}

TEST(AppLifecycleTest, AwaitActiveWaitsOutInactiveForTwoMinutesAtMost) {
    test::FakeClockFixture time;
    AppLifecycle lifecycle;
    lifecycle.report(AppLifecycleState::paused);
    auto at = lifecycle.awaitActive();
    ASSERT_TRUE(test::drain(at));
    EXPECT_EQ(test::awaitValue(std::move(at)), AppLifecycleState::paused) << "not inactive: at once";

    lifecycle.report(AppLifecycleState::inactive);
    auto later = lifecycle.awaitActive();
    time.clock.advance(30'000);
    lifecycle.report(AppLifecycleState::resumed);
    ASSERT_TRUE(test::drain(later));
    EXPECT_EQ(test::awaitValue(std::move(later)), AppLifecycleState::resumed);

    lifecycle.report(AppLifecycleState::inactive);
    auto never = lifecycle.awaitActive();
    time.clock.advance(119'000);
    EXPECT_FALSE(never.isReady());
    time.clock.advance(1'000);
    ASSERT_TRUE(test::drain(never));
    EXPECT_EQ(test::awaitValue(std::move(never)), AppLifecycleState::inactive);
    EXPECT_EQ(lifecycle.listenerCount(), 0) << "the wait leaves no listener";
}
