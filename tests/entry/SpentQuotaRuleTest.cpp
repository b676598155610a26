// One rule says the metered quota is spent: the backend's state "exceeded", or this device's traffic
// past the plan with no top-up left. Every caller that refuses, replaces or offers something because
// of it decides alike, on the process-wide quota and the callers' own defaults.
#include "connect/ConnectTestSupport.h"
#include "connect/HomeTestKit.h"
#include "entry/ui/ShellHomeSide.h"
#include "health/repair/HomeRepair.h"
#include "health/repair/UnlockClock.h"
#include "i18n/UiStrings.h"
#include "servers/TrafficQuota.h"
#include "servers/TunnelReaction.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

constexpr qint64 kGiB = 1024LL * 1024 * 1024;

struct QuotaRow {
    const char* name;
    QuotaInfo quota;
    bool spent;
};

QuotaInfo metered(const char* state, qint64 used, qint64 topUpLeft = 0) {
    QuotaInfo q;
    q.mode = QStringLiteral("metered");
    q.state = QString::fromLatin1(state);
    q.limitBytes = 2 * kGiB;
    q.usedBytes = used;
    q.purchasedLeftBytes = topUpLeft;
    return q;
}

const QuotaRow kRows[] = {
    {"exceeded by the backend's state", metered("exceeded", kGiB), true},
    {"exhausted by traffic past the plan", metered("ok", 3 * kGiB), true},
    {"past the plan but a top-up is left", metered("ok", 3 * kGiB, 2 * kGiB), false},
    {"not spent", metered("ok", kGiB), false},
};

}  // namespace

TEST(SpentQuotaRule, EveryCallerDecidesAlike) {
    for (const QuotaRow& row : kRows) {
        SCOPED_TRACE(row.name);
        FakeClockFixture time;
        TrafficQuota::instance().reset();
        TrafficQuota::instance().update(row.quota);
        const TrafficQuotaState& quota = TrafficQuota::instance().value();
        EXPECT_EQ(meteredQuotaSpent(), row.spent) << "the rule";

        // The tunnel reaction to a session that no longer offers the running limit entry.
        EXPECT_EQ(isExceededStatus(true, quota), row.spent) << "tunnel reaction";
        EXPECT_FALSE(isExceededStatus(false, quota)) << "an ordinary entry is never the limit's end";

        // The home side's note that the metered quota is out.
        HomeSideInputs in;
        in.session = SessionData{};
        in.session->showMeteredTab = true;
        fillQuotaInputs(in, quota);
        EXPECT_EQ(homeSideData(in, {}, vornak::clock().nowLocal(), *currentStrings()).meteredQuotaOut, row.spent)
            << "home side";

        // The start on a limit entry: on a spent quota it moves to an ordinary one. The controller
        // keeps its default rule (no scripted quota).
        HomeRig rig;
        rig.entries.put(groupEntryRow(1, QStringLiteral("ordinary"), false));
        rig.entries.put(groupEntryRow(2, QStringLiteral("limit"), true));
        (void)rig.prefs.write(prefkeys::lastConfigId, 2);
        HomeController::Parts parts{.store = &rig.store,
                                    .prefs = &rig.prefs,
                                    .vpn = &rig.vpn,
                                    .ui = &rig.ui,
                                    .entries = &rig.entries,
                                    .session = &rig.session,
                                    .toasts = &rig.toasts,
                                    .log = [&rig](const QString& line) { rig.lines << line; },
                                    .hooks = &rig.hooks,
                                    .startInit = false};
        HomeController home(parts);
        auto initing = home.init();
        ASSERT_TRUE(drain(initing));
        home.publish({.exactEntry = true});
        auto pressing = home.pressKnob();
        ASSERT_TRUE(drain(pressing));
        EXPECT_EQ(rig.vpn.summary(), QStringList{row.spent ? "start 1" : "start 2"}) << "the start";

        // The repair's classification: the Limit offer also when the quota is spent.
        rig.hooks.makeHealthSlots = [](HomeController& c) {
            HomeHealthSlots health;
            health.unlockClock = std::make_shared<UnlockClock>();
            health.repairProgress = std::make_shared<HomeRepair>(
                c, HomeRepairParts{.deviceNetworkUp = [] { return true; }, .log = [](const QString&) {}});
            return health;
        };
        HomeController repaired(parts);
        HomeRepair* repair = HomeRepair::of(repaired);
        ASSERT_NE(repair, nullptr);
        EXPECT_EQ(repair->classifyRepairFailure(true, false), row.spent ? FixResult::offerLimit : FixResult::allDead)
            << "repair classification";
        home.dispose();
        repaired.dispose();
    }
    TrafficQuota::instance().reset();
}
