// The routing-change reconnect asks the home controller whether a start or a search is under way:
// the answer while each runs, and after the controller is disposed.
#include "connect/HomeTestKit.h"
#include "entry/HomeReactionsWiring.h"
#include "routing/GeoReconnect.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

TEST(HomeReactionsWiringTest, RoutingBusyDuringASearchOrAPendingStartAndFalseAfterDisposal) {
    FakeClockFixture time;
    HomeRig rig;
    GeoReconnect reconnect;
    bool searching = false;
    rig.hooks.searchRunning = [&searching](const HomeController&) { return searching; };
    rig.hooks.startWatches = [&reconnect](HomeController& h) { joinRoutingBusy(h, reconnect); };
    rig.hooks.releaseRoutingBusy = [&reconnect](HomeController& h) { releaseRoutingBusy(h, reconnect); };
    auto first = rig.make(false);
    ASSERT_TRUE(drain(first->init()));

    EXPECT_FALSE(reconnect.routingBusy());
    searching = true;
    EXPECT_TRUE(reconnect.routingBusy()) << "during a search";
    searching = false;
    first->publish({.startPending = true});
    EXPECT_TRUE(reconnect.routingBusy()) << "during a pending start";

    // The shell made a newer controller: the older one's disposal leaves the newer one's answer.
    auto second = rig.make(false);
    ASSERT_TRUE(drain(second->init()));
    second->publish({.startPending = true});
    first->dispose();
    EXPECT_TRUE(reconnect.routingBusy());
    second->dispose();
    searching = true;
    EXPECT_FALSE(reconnect.routingBusy()) << "after disposal";
}
