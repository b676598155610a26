// The home controller joined to the work of the layers around it: the health components' network
// pick in its hooks, its view as the entry choice sees it, and its calls for the subscriptions'
// refresh.
#include "connect/ConnectTestSupport.h"
#include "connect/HomeTestKit.h"
#include "entry/HomeControllerAdapters.h"
#include "health/choice/DeferredHint.h"
#include "health/choice/SkipRules.h"
#include "health/watch/TunnelWatchdog.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

CoreConfigRow entry(qint64 id, const QString& tag, qint64 delay = 100, const QString& label = {},
                    const QString& type = QStringLiteral("outbound")) {
    CoreConfigRow r = entryRow({.id = id, .tag = tag, .tags = label, .delay = delay, .type = type});
    r.name = QStringLiteral("name-") + tag;
    return r;
}

class HomeControllerAdaptersTest : public ::testing::Test {
protected:
    ~HomeControllerAdaptersTest() override {
        if (home) home->dispose();
        installHomeHooks(savedHooks);
    }

    // The controller as the home screen makes it: with the process-wide hooks.
    void start(bool processHooks = false) {
        home = processHooks ? rig.makeOnProcessHooks() : rig.make(false);
        auto initing = home->init();
        ASSERT_TRUE(drain(initing));
    }
    template <typename T>
    T run(QCoro::Task<T>&& task) {
        EXPECT_TRUE(drain(task));
        return awaitValue(std::move(task));
    }
    void run(QCoro::Task<>&& task) { EXPECT_TRUE(drain(task)); }

    FakeClockFixture time;
    HomeHooks savedHooks = homeHooks();
    HomeRig rig;
    std::unique_ptr<HomeController> home;
};

}  // namespace

TEST_F(HomeControllerAdaptersTest, AStartOffASpentLimitEntryTakesTheHealthPick) {
    // A row that is not an outbound ranks first by its delay; the plain ranking would start it.
    const CoreConfigRow limit =
        entry(1, QStringLiteral("a"), 100, QStringLiteral("x") + QChar(kLabelSeparator) + limitMarker());
    const CoreConfigRow ordinary = entry(2, QStringLiteral("b"), 300);
    const CoreConfigRow notOutbound = entry(3, QStringLiteral("c"), 5, {}, QStringLiteral("raw"));
    ASSERT_EQ(
        firstRankedEntryOfKind({limit, ordinary, notOutbound}, false, NetworkMode::open, NetworkKind::unknown)->id, 3);
    for (const CoreConfigRow& r : {limit, ordinary, notOutbound}) rig.entries.put(r);
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    rig.quotaOut = true;

    installHomeChoice();
    start(true);
    home->publish({.exactEntry = true});
    run(home->pressKnob());

    EXPECT_EQ(rig.vpn.summary(), QStringList{QStringLiteral("start 2")});
    EXPECT_EQ(home->state().selectedEntryId, 2);
}

TEST_F(HomeControllerAdaptersTest, InstallingTheHealthPickKeepsTheOtherHooks) {
    HomeHooks hooks;
    int updateChecks = 0;
    hooks.autoUpdateCheck = [&updateChecks](HomeController&) -> QCoro::Task<> {
        ++updateChecks;
        co_return;
    };
    installHomeHooks(hooks);
    installHomeChoice();
    start();
    run(homeHooks().autoUpdateCheck(*home));
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(HomeControllerAdaptersTest, TheWatchdogsSwitchReachesTheView) {
    rig.entries.put(entry(1, QStringLiteral("a")));
    rig.entries.put(entry(2, QStringLiteral("b")));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    installHomeChoice();
    start(true);

    TunnelWatchdog::instance().emitVerdict(2, QStringLiteral("name-b"));
    run(home->refreshSelectedEntry(2));
    EXPECT_EQ(home->state().selectedEntryId, 2);
    EXPECT_EQ(home->state().selectedEntryName, QStringLiteral("name-b"));
    EXPECT_TRUE(home->state().pickedByAutomation);

    home->dispose();
    TunnelWatchdog::instance().emitVerdict(1, QStringLiteral("name-a"));
    EXPECT_EQ(home->state().selectedEntryId, 2);
}

TEST_F(HomeControllerAdaptersTest, EachControllerHoldsItsOwnMeteredMove) {
    installHomeChoice();
    start(true);
    const std::shared_ptr<DeferredHint> held = home->healthSlots().heldMove;
    ASSERT_TRUE(held);
    held->holdOrPass({false, QStringLiteral("r")}, true);
    start(true);
    ASSERT_TRUE(home->healthSlots().heldMove);
    EXPECT_NE(home->healthSlots().heldMove, held);
    EXPECT_FALSE(home->healthSlots().heldMove->holds());
}

TEST_F(HomeControllerAdaptersTest, TheChoiceHostPublishesThroughTheController) {
    rig.entries.put(entry(1, QStringLiteral("a")));
    rig.entries.put(entry(2, QStringLiteral("b"), 100, labelWith({{labelfield::place, QStringLiteral("Рига")}})));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    start();
    home->publish({.exactEntry = true});
    HomeChoiceHost host(*home);
    ASSERT_EQ(host.selectedEntryId(), 1);
    ASSERT_TRUE(host.exactEntry());

    applyPickedEntry(host, rig.prefs, rig.entries.rows.value(2), rig.entries.rows.values(), true);
    settle(5);
    EXPECT_EQ(home->state().selectedEntryId, 2);
    EXPECT_EQ(home->state().selectedEntryName, QStringLiteral("name-b"));
    EXPECT_FALSE(home->state().exactEntry);
    EXPECT_EQ(home->state().entryPlaces->value(2).name, QStringLiteral("Рига"));
    EXPECT_EQ(*rig.prefs.read(prefkeys::lastConfigId), 2);

    noteTriedEntry(host, rig.entries.rows.value(2));
    EXPECT_EQ(home->state().triedEntryCount, 1);
    EXPECT_EQ(host.triedEntryCount(), 1);
}

TEST_F(HomeControllerAdaptersTest, TriedPlacesAreForgottenWhenAPersonStartsAgain) {
    rig.entries.put(entry(1, QStringLiteral("a")));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    start();
    home->publish({.exactEntry = true});
    HomeChoiceHost host(*home);
    run(home->pressKnob());
    ASSERT_GT(home->triedEntries().count(), 0);
    ASSERT_TRUE(host.triedEntries().add(QStringLiteral("Осло")));

    // An automation start after a tried entry keeps the places, as the controller keeps its own.
    rig.setVpn(VpnActionState::idle, 0);
    run(home->startConnection(QStringLiteral("auto"), false, true));
    EXPECT_TRUE(host.triedEntries().contains(QStringLiteral("Осло")));

    rig.setVpn(VpnActionState::idle, 0);
    bool sawPending = false;
    Subscription watching = home->subscribe([&](const HomeViewState& v) {
        if (v.startPending && !sawPending) {
            sawPending = true;
            EXPECT_FALSE(host.triedEntries().contains(QStringLiteral("Осло"))) << "cleared before the pick runs";
        }
    });
    run(home->pressKnob());
    EXPECT_TRUE(sawPending);
    EXPECT_EQ(rig.vpn.summary(), (QStringList{"start 1", "start 1", "start 1"}));
}

TEST_F(HomeControllerAdaptersTest, TheLinkChangeTimeCountsMovesBetweenKnownLinksOnly) {
    start();
    HomeChoiceHost host(*home);
    const struct {
        NetworkKind kind;
        bool changes;
    } steps[] = {
        {NetworkKind::wifi, false},      // the first link found
        {NetworkKind::unknown, false},   // lost
        {NetworkKind::wifi, false},      // the same link again
        {NetworkKind::cellular, true},   // another link
        {NetworkKind::cellular, false},  // no move
    };
    std::optional<qint64> before = host.linkChangedAtMs();
    for (const auto& step : steps) {
        time.clock.advance(1000);
        home->publish({.networkKind = step.kind});
        if (step.changes)
            EXPECT_EQ(host.linkChangedAtMs(), vornak::clock().epochMs()) << networkKindKeyName(step.kind).toStdString();
        else
            EXPECT_EQ(host.linkChangedAtMs(), before) << networkKindKeyName(step.kind).toStdString();
        before = host.linkChangedAtMs();
    }
}

TEST_F(HomeControllerAdaptersTest, TheRefreshCallsReachTheController) {
    rig.entries.put(entry(2, QStringLiteral("a")));
    (void)rig.prefs.write(prefkeys::lastConfigId, 2);
    start();
    HomeControllerCallsAdapter calls(*home);
    ASSERT_TRUE(calls.isActive());
    ASSERT_EQ(calls.selectedEntryId(), 2);

    const int syncsBefore = rig.session.syncs;
    run(calls.syncSession());
    EXPECT_EQ(rig.session.syncs, syncsBefore + 1);

    // The subscription's rows were written again: the same server under a new id.
    rig.entries.rows.clear();
    rig.entries.put(entry(7, QStringLiteral("a")));
    const qint64 found = run(calls.reconcileSelectedEntry());
    EXPECT_EQ(found, 7);
    calls.publishSelectedEntry(found);
    run(calls.refreshSelectedEntry(found));
    EXPECT_EQ(home->state().selectedEntryId, 7);
    EXPECT_EQ(home->state().selectedEntryName, QStringLiteral("name-a"));
}

TEST_F(HomeControllerAdaptersTest, AGoneControllerAnswersInactiveAndTakesNoCalls) {
    rig.entries.put(entry(1, QStringLiteral("a")));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    start();
    HomeChoiceHost host(*home);
    HomeControllerCallsAdapter calls(*home);
    home->dispose();
    EXPECT_FALSE(host.isActive());
    EXPECT_FALSE(calls.isActive());

    home.reset();
    EXPECT_FALSE(host.isActive());
    EXPECT_EQ(host.selectedEntryId(), 0);
    host.publishPickedEntry(1, QStringLiteral("x"));
    host.refreshSelectedEntry(1);
    EXPECT_FALSE(calls.isActive());
    EXPECT_EQ(run(calls.reconcileSelectedEntry()), 0);
    run(calls.syncSession());
    calls.publishSelectedEntry(1);
}
