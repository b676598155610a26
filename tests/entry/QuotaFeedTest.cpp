// The metered quota fed from the app state as the composition root joins them: this device's
// traffic through a limit entry counts until the quota is spent by the one rule, and the knob's
// start then moves to an ordinary entry; traffic through an ordinary entry counts for nothing.
#include "../connect/ConnectTestSupport.h"
#include "../connect/HomeTestKit.h"
#include "entry/QuotaFeedWiring.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

constexpr qint64 kGiB = 1LL << 30;
constexpr qint64 kOrdinary = 1, kLimit = 2;

TrafficStats moved(qint64 bytes) {
    TrafficStats stats;
    stats.available = true;
    stats.proxyUplink = bytes / 10;
    stats.proxyDownlink = bytes - bytes / 10;
    stats.hasProxyFigures = true;
    return stats;
}

}  // namespace

TEST(QuotaFeed, TrafficThroughALimitEntryPastThePlanSpendsTheQuota) {
    for (const qint64 through : {kLimit, kOrdinary}) {
        SCOPED_TRACE(through == kLimit ? "through the limit entry" : "through an ordinary entry");
        FakeClockFixture time;
        HomeRig rig;
        rig.entries.put(groupEntryRow(kOrdinary, QStringLiteral("nl"), false));
        rig.entries.put(groupEntryRow(kLimit, QStringLiteral("ru"), true));
        TrafficQuota quota([&rig](qint64 id) -> QCoro::Task<Expected<bool>> {
            co_return rig.entries.rows.contains(id) && isLimitEntry(rig.entries.rows.value(id));
        });
        QuotaInfo plan;
        plan.mode = QStringLiteral("metered");
        plan.limitBytes = 2 * kGiB;
        plan.usedBytes = 0;
        quota.update(plan);
        QuotaFeed feed(rig.store, quota);

        // A tunnel comes up and moves 3 GB, in two steps of the core's counters.
        rig.store.setTargetConfigId(through);
        rig.store.setVpnActionState(VpnActionState::connecting);
        rig.setVpn(VpnActionState::connected, through);
        rig.store.setTrafficStats(moved(0));
        rig.store.setTrafficStats(moved(kGiB));
        rig.store.setTrafficStats(moved(3 * kGiB));
        EXPECT_EQ(quota.value().localBytes, through == kLimit ? 3 * kGiB : 0);
        EXPECT_EQ(quota.value().isExhausted(), through == kLimit);
        EXPECT_FALSE(quota.value().isExceeded()) << "the backend has not said so yet";

        // The next press on the limit entry takes the ordinary group's "Авто" instead.
        rig.setVpn(VpnActionState::idle, 0);
        auto home = std::make_unique<HomeController>(
            HomeController::Parts{.store = &rig.store,
                                  .prefs = &rig.prefs,
                                  .vpn = &rig.vpn,
                                  .ui = &rig.ui,
                                  .entries = &rig.entries,
                                  .session = &rig.session,
                                  .toasts = &rig.toasts,
                                  .quotaExhausted = [&quota] { return quota.value().isExhausted(); },
                                  .log = [&rig](const QString& line) { rig.lines << line; },
                                  .hooks = &rig.hooks,
                                  .startInit = false});
        (void)rig.prefs.write(prefkeys::lastConfigId, kLimit);
        auto initing = home->init();
        ASSERT_TRUE(drain(initing));
        home->publish({.exactEntry = true});
        auto pressing = home->pressKnob();
        ASSERT_TRUE(drain(pressing));
        EXPECT_EQ(rig.vpn.summary(), QStringList{through == kLimit ? "start 1" : "start 2"});
        home->dispose();
    }
}

TEST(QuotaFeed, ASampleSaysWhichEntryRunsAndWhatItMoved) {
    AppState state;
    state.targetConfigId = 7;
    state.vpnActionState = VpnActionState::preparing;
    QuotaTrafficSample sample = quotaSampleOf(state);
    EXPECT_EQ(sample.operationEntryId, 7);
    EXPECT_TRUE(sample.connecting);
    EXPECT_FALSE(sample.connected);
    EXPECT_FALSE(sample.proxyTotalBytes) << "no figures yet";

    state.vpnActionState = VpnActionState::connected;
    state.runningConfigId = 7;
    state.trafficStats = moved(1000);
    sample = quotaSampleOf(state);
    EXPECT_TRUE(sample.connected);
    EXPECT_EQ(sample.runningEntryId, 7);
    EXPECT_EQ(sample.proxyTotalBytes, 1000) << "both directions count";
}
