#include "ConnectTestSupport.h"
#include "HomeTestKit.h"
#include "connect/CountryPickerBinding.h"
#include "connect/PlatformPermissionHelper.h"
#include "i18n/AppLocalizations.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

CoreConfigRow row(qint64 id, const QString& tag, qint64 subId = 1, const QString& label = {}) {
    CoreConfigRow r = entryRow({.id = id, .tag = tag, .tags = label, .subId = subId});
    r.name = QStringLiteral("name-") + tag;
    return r;
}

class HomeControllerTest : public ::testing::Test {
protected:
    FakeClockFixture time;
    HomeRig rig;
    std::unique_ptr<HomeController> home;
    QList<HomeViewState> published;
    Subscription watching;

    void start() {
        home = rig.make(false);
        watching = home->subscribe([this](const HomeViewState& v) { published << v; });
        auto initing = home->init();
        ASSERT_TRUE(drain(initing));
    }
    template <typename T>
    T run(QCoro::Task<T>&& task) {
        EXPECT_TRUE(drain(task));
        return awaitValue(std::move(task));
    }
    void run(QCoro::Task<>&& task) { EXPECT_TRUE(drain(task)); }
};

}  // namespace

TEST_F(HomeControllerTest, InitTakesTheStoredChoiceAndItsName) {
    rig.entries.put(row(4, QStringLiteral("t4")));
    (void)rig.prefs.write(prefkeys::lastConfigId, 4);
    (void)rig.prefs.write(prefkeys::vnAutoPick, true);
    start();
    EXPECT_EQ(home->state().selectedEntryId, 4);
    EXPECT_EQ(home->state().selectedEntryName, QStringLiteral("name-t4"));
    EXPECT_TRUE(home->state().autoPick);
    EXPECT_EQ(home->selectionKey(), std::make_pair(qint64(4), QStringLiteral("tag:t4")));
    EXPECT_EQ(rig.session.syncs, 1);
}

TEST_F(HomeControllerTest, SessionRefreshIsAChainOfTimersFollowingTheInterval) {
    start();
    ASSERT_EQ(rig.session.syncs, 1);
    time.clock.advance(299'000);
    EXPECT_EQ(rig.session.syncs, 1);
    rig.session.intervalSeconds = 1800;
    time.clock.advance(1'000);
    EXPECT_EQ(rig.session.syncs, 2);
    time.clock.advance(1'799'000);
    EXPECT_EQ(rig.session.syncs, 2);
    time.clock.advance(1'000);
    EXPECT_EQ(rig.session.syncs, 3);
    home->dispose();
    time.clock.advance(3'600'000);
    EXPECT_EQ(rig.session.syncs, 3);
}

TEST_F(HomeControllerTest, AccessNoticeDismissalSurvivesOnlyAnUnchangedAccessRecord) {
    struct Case {
        const char* what;
        AccessInfo next;
        bool dismissedAfter;
    };
    const Case cases[] = {
        {"same record", AccessInfo{true, QStringLiteral("r"), {}}, true},
        {"other reason", AccessInfo{true, QStringLiteral("r2"), {}}, false},
        {"withdrawn", AccessInfo{false, QStringLiteral("r"), {}}, false},
    };
    for (const Case& c : cases) {
        rig.session.accessInfo = AccessInfo{true, QStringLiteral("r"), {}};
        start();
        home->publish({.accessNoticeDismissed = true});
        rig.session.accessInfo = c.next;
        run(home->syncSession());
        EXPECT_EQ(home->state().accessNoticeDismissed, c.dismissedAfter) << c.what;
        EXPECT_EQ(home->state().access, c.next) << c.what;
    }
}

TEST_F(HomeControllerTest, ReconcileSelectedEntry) {
    struct Case {
        const char* what;
        QList<CoreConfigRow> before;  // rows when the selection is remembered
        QList<CoreConfigRow> after;   // rows after the rewrite
        qint64 selected;
        qint64 lastConfigId;
        ReconciledSelection expected;
    };
    const Case cases[] = {
        {"row kept", {row(2, "a")}, {row(2, "a")}, 2, 2, {2, false}},
        {"row gone, same tag under a new id", {row(2, "a")}, {row(5, "b"), row(7, "a"), row(9, "a")}, 2, 2, {7, false}},
        {"row gone, tag gone: the stored id", {row(2, "a")}, {row(5, "b")}, 2, 5, {5, true}},
        {"row kept, a newer row of the same tag wins",
         {row(2, "a")},
         {row(2, "a"), row(6, "a"), row(8, "a")},
         2,
         2,
         {8, false}},
        {"a newer row of another subscription does not count",
         {row(2, "a")},
         {row(2, "a"), row(6, "a", 3)},
         2,
         2,
         {2, false}},
        {"nothing selected", {}, {}, 0, 3, {3, true}},
    };
    for (const Case& c : cases) {
        rig.entries.rows.clear();
        for (const auto& r : c.before) rig.entries.put(r);
        (void)rig.prefs.write(prefkeys::lastConfigId, c.selected);
        start();
        rig.entries.rows.clear();
        for (const auto& r : c.after) rig.entries.put(r);
        (void)rig.prefs.write(prefkeys::lastConfigId, c.lastConfigId);
        EXPECT_EQ(run(home->reconcileSelectedEntry()), c.expected) << c.what;
    }
}

TEST_F(HomeControllerTest, AfterARewriteTheChoiceFollowsItsTagUnlessThePersonChoseMeanwhile) {
    rig.entries.put(row(2, "a"));
    (void)rig.prefs.write(prefkeys::lastConfigId, 2);
    start();
    rig.entries.rows.clear();
    rig.entries.put(row(11, "a"));
    rig.entries.put(row(12, "b"));

    run(home->syncSession());
    EXPECT_EQ(home->state().selectedEntryId, 11);
    EXPECT_EQ(home->state().selectedEntryName, QStringLiteral("name-a"));

    // The person picks another entry while the re-find waits on its reads.
    rig.entries.rows.clear();
    rig.entries.put(row(21, "a"));
    rig.entries.put(row(22, "b"));
    rig.entries.gate.close();
    auto syncing = home->syncSession();
    settle(20);
    auto picking = home->pickEntryByPerson(row(22, "b"), false, true);
    rig.entries.gate.open();
    ASSERT_TRUE(drain(syncing));
    ASSERT_TRUE(drain(picking));
    EXPECT_EQ(home->state().selectedEntryId, 22);
    EXPECT_EQ(rig.prefs.read(prefkeys::lastConfigId).valueOr(0), 22);
}

TEST_F(HomeControllerTest, ChoosingWhileConnectedSwitchesOrRecreates) {
    rig.entries.put(row(1, "a"));
    rig.entries.put(row(2, "b"));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    start();
    rig.setVpn(VpnActionState::connected, 1);

    struct Step {
        const char* what;
        qint64 id;
        bool byCountry;
        QStringList calls;
        QString line;
    };
    const Step steps[] = {
        {"same entry, mode unchanged", 1, false, {}, {}},
        {"same entry, server to country",
         1,
         true,
         {"restart"},
         "режим: сервер → страна на работающем входе — пересоздаю туннель"},
        {"same entry, country to server",
         1,
         false,
         {"restart"},
         "режим: страна → сервер на работающем входе — пересоздаю туннель"},
        {"another entry", 2, false, {"start 2"}, {}},
    };
    for (const Step& s : steps) {
        rig.vpn.calls.clear();
        rig.lines.clear();
        run(home->selectEntry(s.id, {.exactEntry = true, .byCountry = s.byCountry}));
        EXPECT_EQ(rig.vpn.summary(), s.calls) << s.what;
        if (!s.line.isEmpty()) {
            EXPECT_TRUE(rig.lines.contains(s.line)) << s.what;
        }
    }
    EXPECT_EQ(rig.vpn.calls.back()->reason, HomeController::kTapReason);
}

TEST_F(HomeControllerTest, DisposeDuringInitPublishesNothingAndReadsNoEntry) {
    rig.hooks.readNetworkKind = [this](HomeController&) -> QCoro::Task<NetworkKind> {
        auto passing = rig.autoChoiceGate.pass();
        co_await passing;
        co_return NetworkKind::wifi;
    };
    rig.autoChoiceGate.close();
    (void)rig.prefs.write(prefkeys::lastConfigId, 4);
    rig.entries.put(row(4, "a"));
    home = rig.make(false);
    watching = home->subscribe([this](const HomeViewState& v) { published << v; });
    auto initing = home->init();
    settle(20);
    const int readsBefore = rig.entries.reads;
    const int publishedBefore = published.size();
    home->dispose();
    rig.autoChoiceGate.open();
    ASSERT_TRUE(drain(initing));
    EXPECT_EQ(published.size(), publishedBefore);
    EXPECT_EQ(rig.entries.reads, readsBefore);
    home->publish({.selectedEntryId = 9});
    EXPECT_EQ(published.size(), publishedBefore);
}

TEST_F(HomeControllerTest, ASignOutFoundBySyncReachesTheSignInEvenWhenTheControllerIsGone) {
    QStringList routes;
    installAppNavigator([&routes](const QString& r) { routes << r; });
    start();
    rig.session.signOutOnSync = true;
    rig.session.gate.close();
    auto syncing = home->syncSession();
    settle(10);
    const int publishedBefore = published.size();
    home.reset();  // the screen went away during the sync
    rig.session.gate.open();
    ASSERT_TRUE(drain(syncing));
    EXPECT_EQ(routes, QStringList{QStringLiteral("/login")});
    EXPECT_EQ(published.size(), publishedBefore);

    markAppShuttingDown(true);
    start();
    run(home->syncSession());
    EXPECT_EQ(routes.size(), 1) << "no navigation during shutdown";
    markAppShuttingDown(false);
    installAppNavigator({});
}

TEST_F(HomeControllerTest, TheViewIsRebuiltAfterASessionChangeOrASignOutCleanUpUntilDisposed) {
    start();
    QSignalSpy rebuilt(home.get(), &HomeController::viewChanged);
    rig.session.changes.publish(1);
    rig.cleared.set(1);
    EXPECT_EQ(rebuilt.count(), 2);
    home->dispose();
    rig.session.changes.publish(2);
    rig.cleared.set(2);
    EXPECT_EQ(rebuilt.count(), 2);
}

TEST_F(HomeControllerTest, RepairSheetClosingAnswersAWaitingStepWithNothing) {
    start();
    auto answer = std::make_shared<PendingAnswer>();
    home->setPendingAnswer(answer);
    home->setRepairSheetOpen(true);
    EXPECT_TRUE(home->isRepairAwaitingAnswer());
    home->setRepairSheetOpen(false);
    EXPECT_TRUE(answer->done.isSet());
    EXPECT_FALSE(answer->answer);
    EXPECT_FALSE(home->isRepairAwaitingAnswer());
}

TEST(PlatformPermissionHelper, KindNoneIsNotItsAndDisposeLeavesNothingSubscribed) {
    FakeUi ui;
    EventStream<int> events;
    int refreshes = 0;
    PlatformPermissionHelper helper(
        {.ui = &ui, .extensionEvents = &events, .refreshSystemExtension = [&refreshes]() -> QCoro::Task<bool> {
             ++refreshes;
             co_return false;
         }});
    helper.watch();
    EXPECT_TRUE(helper.subscribed());
    events.publish(1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(helper.handleWaiting(VpnCommandResult::notRequired()));
    EXPECT_FALSE(helper.handleWaiting(std::nullopt));
    EXPECT_FALSE(helper.recheckArmed());
    EXPECT_TRUE(ui.opened.isEmpty());
    helper.dispose();
    EXPECT_FALSE(helper.subscribed());
    events.publish(2);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(HomeControllerTest, APermissionRefusalIsExplainedByItsDetail) {
    using K = PlatformPermissionKind;
    using S = PlatformPermissionState;
    struct Case {
        const char* what;
        K kind;
        S state;
        const char* detail;  // none: no detail
        std::deque<bool> answers;
        QStringList opened;
        int toasts;
    };
    const QString confirm = QStringLiteral("confirm: ") + appLocalizationsNoContext().permissionDeniedOpenSettings();
    const Case cases[] = {
        {"desktop record", K::none, S::notRequired, nullptr, {}, {}, 0},
        {"another always-on VPN", K::androidVpn, S::denied, "other_always_on", {}, {"always-on sheet"}, 0},
        {"blocked by policy", K::androidVpn, S::denied, "vpn_blocked_by_policy", {}, {}, 1},
        {"unknown, confirmed", K::androidVpn, S::denied, "x", {true}, {confirm, "app settings"}, 0},
        {"unknown, declined", K::androidVpn, S::denied, nullptr, {false}, {confirm}, 0},
        {"not denied", K::androidVpn, S::awaitingUserApproval, nullptr, {}, {}, 0},
    };
    start();
    for (const Case& c : cases) {
        rig.ui.opened.clear();
        rig.ui.toasts.clear();
        rig.ui.answers = c.answers;
        VpnPermissionInfo permission{c.kind, c.state, {}};
        if (c.detail) permission.message = QString::fromLatin1(c.detail);
        run(home->handleStartResult(VpnCommandResult::waitingForPermission(permission), home->noticeCount()));
        EXPECT_EQ(rig.ui.opened, c.opened) << c.what;
        EXPECT_EQ(rig.ui.toasts.size(), c.toasts) << c.what;
    }
}

TEST_F(HomeControllerTest, TheCountriesScreenClosesAfterAPickAndAfterAModeSwitchThatChoseAnEntry) {
    start();
    int closes = 0;
    std::optional<CoreConfigRow> metered;
    rig.hooks.enterMeteredMode =
        [&](HomeController&, MeteredEnableSource) -> QCoro::Task<std::optional<CoreConfigRow>> { co_return metered; };
    CountryPickerBinding binding(*home, [&closes] { ++closes; });
    run(binding.pick(row(3, "c"), true, false));
    EXPECT_EQ(home->state().selectedEntryId, 3);
    EXPECT_EQ(closes, 1);
    run(binding.pickAuto(row(4, "d")));
    EXPECT_TRUE(home->state().autoPick);
    EXPECT_TRUE(rig.lines.contains(QStringLiteral("авто: выбран пункт «Авто» — лучший вход сейчас «name-d»")));
    EXPECT_EQ(closes, 2);
    run(binding.enterMeteredMode(MeteredEnableSource::row));
    EXPECT_EQ(closes, 2) << "nothing was switched on";
    metered = row(5, "e");
    run(binding.enterMeteredMode(MeteredEnableSource::row));
    EXPECT_EQ(closes, 3);
}

TEST_F(HomeControllerTest, TheStepsThatChooseTheEntryBeforeAStart) {
    struct Case {
        bool autoPick;
        bool exactEntry;
        bool skipPick;
        bool autoChooses;
        int autoChoices;
        int fastPicks;
    };
    const Case cases[] = {
        {false, false, false, false, 0, 1}, {false, true, false, false, 0, 0}, {true, false, false, false, 1, 1},
        {true, false, false, true, 1, 0},   {true, true, false, false, 1, 0},  {true, false, true, false, 0, 0},
    };
    rig.entries.put(row(1, "a"));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    bool chooses = false;
    rig.hooks.autoChoice = [&](HomeController&) -> QCoro::Task<bool> {
        ++rig.autoChoices;
        co_return chooses;
    };
    start();
    for (const Case& c : cases) {
        rig.autoChoices = rig.fastPicks = 0;
        rig.vpn.calls.clear();
        chooses = c.autoChooses;
        home->publish({.exactEntry = c.exactEntry, .autoPick = c.autoPick});
        EXPECT_TRUE(run(home->startConnection(QStringLiteral("r"), c.skipPick)));
        const std::string what = "auto " + std::to_string(c.autoPick) + " exact " + std::to_string(c.exactEntry) +
                                 " skip " + std::to_string(c.skipPick) + " chooses " + std::to_string(c.autoChooses);
        EXPECT_EQ(rig.autoChoices, c.autoChoices) << what;
        EXPECT_EQ(rig.fastPicks, c.fastPicks) << what;
        EXPECT_EQ(rig.vpn.summary(), QStringList{"start 1"}) << what;
        EXPECT_FALSE(home->state().startPending) << what;
    }
}

TEST_F(HomeControllerTest, AWatchdogSwitchBecomesTheChoiceAsPickedByAutomation) {
    EventStream<std::pair<qint64, QString>> switches;
    rig.hooks.watchdogSwitches = [&switches](HomeHooks::SwitchListener listener) {
        return switches.subscribe([listener](const std::pair<qint64, QString>& e) { listener(e.first, e.second); });
    };
    rig.entries.put(row(4, QStringLiteral("t4")));
    (void)rig.prefs.write(prefkeys::lastConfigId, 4);
    start();
    run(home->selectEntry(4, {.exactEntry = true, .restartIfRunning = false}));
    ASSERT_TRUE(home->state().exactEntry);

    // Ids that name no entry change nothing.
    for (const qint64 id : {qint64(0), qint64(-3)}) switches.publish({id, QStringLiteral("x")});
    EXPECT_EQ(home->state().selectedEntryId, 4);
    EXPECT_TRUE(home->state().exactEntry);

    // Entry 9 has no row here, so the label is the only name the controller has for it.
    published.clear();
    switches.publish({9, QStringLiteral("Нидерланды 2")});
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.first().selectedEntryId, 9);
    EXPECT_EQ(published.first().selectedEntryName, QStringLiteral("Нидерланды 2"));
    EXPECT_FALSE(home->state().exactEntry);
    EXPECT_TRUE(home->state().pickedByAutomation);
    EXPECT_TRUE(rig.prefs.read(prefkeys::vnPickedByAutomation).valueOr(false));

    // A later switch back to it without a label still selects it under the label it had.
    run(home->selectEntry(4, {.restartIfRunning = false}));
    EXPECT_FALSE(home->state().pickedByAutomation);
    published.clear();
    switches.publish({9, QString()});
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.first().selectedEntryId, 9);
    EXPECT_EQ(published.first().selectedEntryName, QStringLiteral("Нидерланды 2"));
    EXPECT_TRUE(home->state().pickedByAutomation);

    // A disposed controller lets go of the stream.
    home->dispose();
    switches.publish({4, QStringLiteral("y")});
    EXPECT_EQ(home->state().selectedEntryId, 9);
}

TEST_F(HomeControllerTest, NoticesWithNewsReFindTheChoiceThenSyncOnceWithoutStartingALoop) {
    EventStream<int> notices;
    int listeners = 0;
    rig.hooks.noticesChanges = [&notices, &listeners](std::function<void()> changed) {
        ++listeners;
        auto sub = std::make_shared<Subscription>(notices.subscribe([changed](const int&) { changed(); }));
        return Subscription([sub, &listeners] {
            --listeners;
            sub->reset();
        });
    };
    rig.entries.put(row(2, "a"));
    (void)rig.prefs.write(prefkeys::lastConfigId, 2);
    start();
    ASSERT_EQ(listeners, 1);
    ASSERT_EQ(rig.session.syncs, 1);

    // The rows were rewritten under the choice; the re-find comes before the sync it then starts.
    rig.entries.rows.clear();
    rig.entries.put(row(11, "a"));
    rig.session.gate.close();
    notices.publish(1);
    settle(20);
    EXPECT_EQ(home->state().selectedEntryId, 11);
    EXPECT_EQ(rig.session.syncs, 2);

    // Notices that change again while that sync runs, and with every sync it makes, are its own
    // news: one sync in all.
    notices.publish(2);
    rig.session.onSync = [&notices, this] {
        if (rig.session.syncs < 6) notices.publish(rig.session.syncs);
    };
    rig.session.gate.open();
    settle(50);
    EXPECT_EQ(rig.session.syncs, 2);

    // Once it ended, the next news syncs again.
    rig.session.onSync = {};
    notices.publish(3);
    settle(20);
    EXPECT_EQ(rig.session.syncs, 3);

    home->dispose();
    EXPECT_EQ(listeners, 0);
    notices.publish(4);
    settle(20);
    EXPECT_EQ(rig.session.syncs, 3);
}
