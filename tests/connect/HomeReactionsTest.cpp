// The home controller's own reactions on scripted neighbours and the fake clock: the app leaving
// and coming back on screen, the connection state's steps, the check-all suggestion, the invite,
// the first-run tip and the connect after the first-run screens, the balancer member shown, and
// disposal.
#include "ConnectTestSupport.h"
#include "HomeTestKit.h"
#include "backend/TrialOffer.h"
#include "i18n/UiStrings.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

QString labelTags(const QString& name, const QString& country) {
    const QStringList fields{QString(), QString(), name,      QString(),
                             QString(), QString(), QString(), QStringLiteral("CC:") + country};
    return fields.join(QChar(kLabelSeparator));
}

CoreConfigRow countryRow(qint64 id, const QString& name, const QString& country, qint64 delay) {
    CoreConfigRow r = entryRow({.id = id, .tag = QStringLiteral("t%1").arg(id), .tags = labelTags(name, country)});
    r.name = name;
    r.delay = delay;
    r.subId = 1;
    return r;
}

// A trial with five days left that offers the upgrade.
SessionData sessionWithTrialOffer() {
    SessionData s;
    s.subscription.status = QStringLiteral("active");
    s.subscription.planCode = QStringLiteral("trial");
    s.subscription.expiresAt = vornak::clock().nowUtc().addDays(5);
    s.subscription.afterTrial = AfterTrialInfo{QStringLiteral("free"), {QStringLiteral("DE")}};
    return s;
}

class HomeReactionsTest : public ::testing::Test {
protected:
    FakeClockFixture time;
    HomeRig rig;
    std::unique_ptr<HomeController> home;

    void make() {
        rig.hooks.registerLifecycle = [](HomeController& h) { h.listenLifecycle(); };
        home = rig.make(false);
        ASSERT_TRUE(drain(home->init()));
    }
    void pass(qint64 ms) { time.clock.advance(ms); }
    QStringList linesWith(const QString& part) const {
        QStringList out;
        for (const QString& l : rig.lines)
            if (l.contains(part)) out << l;
        return out;
    }
    // Entries whose figures were never measured, so the gate has a reason to suggest a sweep.
    void unmeasuredEntries() {
        ASSERT_TRUE(rig.prefs.write(prefkeys::vnSessionSubId, 1));
        rig.entries.put(countryRow(1, QStringLiteral("Рига"), QStringLiteral("LV"), 9000));
        rig.entries.put(countryRow(2, QStringLiteral("Берлин"), QStringLiteral("DE"), 9000));
    }
};

TEST_F(HomeReactionsTest, LeavingAndComingBackLogOnceEachTimedFromTheLastLeave) {
    struct Case {
        const char* what;
        qint64 awayMs;
        const char* shown;
    };
    const Case cases[] = {
        {"seconds", 45'000, "45 с"},
        {"minutes", 5 * 60'000 + 59'000, "5 мин"},
        {"hours and minutes", 75 * 60'000, "1 ч 15 мин"},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.lines.clear();
        rig.lifecycle.report(AppLifecycleState::resumed);
        rig.lifecycle.report(AppLifecycleState::hidden);
        pass(10'000);
        rig.lifecycle.report(AppLifecycleState::paused);
        pass(c.awayMs);
        rig.lifecycle.report(AppLifecycleState::resumed);
        EXPECT_EQ(linesWith(QStringLiteral("свёрнуто (VPN")),
                  QStringList{QStringLiteral("приложение: свёрнуто (VPN: idle)")});
        EXPECT_EQ(linesWith(QStringLiteral("на экране")),
                  QStringList{QStringLiteral("приложение: на экране (было свёрнуто ") + QString::fromUtf8(c.shown) +
                              QStringLiteral("; VPN: idle)")});
    }
}

TEST_F(HomeReactionsTest, ComingBackRunsTheChecksSyncsAndRereadsTheNetwork) {
    int checks = 0;
    int rereads = 0;
    rig.hooks.appShownChecks = [&checks](HomeController&) -> QCoro::Task<> {
        ++checks;
        co_return;
    };
    rig.hooks.refreshNetworkOnResume = [&rereads](HomeController&) { ++rereads; };
    make();
    const int syncs = rig.session.syncs;
    rig.lifecycle.report(AppLifecycleState::resumed);
    EXPECT_EQ(checks, 0) << "focus alone is no return";
    rig.lifecycle.report(AppLifecycleState::hidden);
    rig.lifecycle.report(AppLifecycleState::inactive);
    pass(10);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(rig.session.syncs, syncs + 1);
}

TEST_F(HomeReactionsTest, TunnelDownSuggestsTheSweepOnlyAfterAnUpTunnel) {
    struct Case {
        const char* what;
        std::vector<VpnActionState> states;
        int hints;
    };
    const Case cases[] = {
        {"connected, disconnecting, idle",
         {VpnActionState::connected, VpnActionState::disconnecting, VpnActionState::idle},
         1},
        {"connecting, idle", {VpnActionState::connecting, VpnActionState::idle}, 0},
        {"connected, failed", {VpnActionState::connected, VpnActionState::failed}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig local;
        local.prefs.write(prefkeys::vnSessionSubId, 1);
        local.entries.put(countryRow(1, QStringLiteral("Рига"), QStringLiteral("LV"), 9000));
        auto controller = local.make(false);
        ASSERT_TRUE(drain(controller->init()));
        for (VpnActionState s : c.states) local.store.setVpnActionState(s);
        time.clock.advance(3'500);
        int hints = 0;
        for (const QString& l : local.lines)
            if (l.contains(QStringLiteral("(tunnelDown)"))) ++hints;
        EXPECT_EQ(hints, c.hints);
        if (c.hints) EXPECT_EQ(local.ui.toasts.size(), 1);
    }
}

TEST_F(HomeReactionsTest, PingHintIsDroppedRefusedOrShownOnce) {
    struct Case {
        const char* what;
        VpnActionState state;
        bool commandDuringWait;
        bool shown;
    };
    const Case cases[] = {
        {"idle with unmeasured entries", VpnActionState::idle, false, true},
        {"a start or stop during the 3 s", VpnActionState::idle, true, false},
        {"refused while connected", VpnActionState::connected, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig local;
        local.prefs.write(prefkeys::vnSessionSubId, 1);
        local.entries.put(countryRow(1, QStringLiteral("Рига"), QStringLiteral("LV"), 9000));
        local.store.setVpnActionState(c.state);
        auto controller = local.make(false);
        ASSERT_TRUE(drain(controller->init()));
        detach(controller->maybeShowPingHint(PingHintTrigger::session));
        detach(controller->maybeShowPingHint(PingHintTrigger::session));
        EXPECT_TRUE(controller->pingHintRunning());
        if (c.commandDuringWait) ++local.vpn.operation;
        time.clock.advance(3'100);
        EXPECT_FALSE(controller->pingHintRunning());
        EXPECT_EQ(local.ui.toasts.size(), c.shown ? 1 : 0) << local.ui.toasts.join(QLatin1Char('|')).toStdString();
        if (!c.shown) continue;
        EXPECT_TRUE(local.ui.toasts.front().endsWith(QStringLiteral("[") + currentStrings()->checkAllCountriesAction() +
                                                     QLatin1Char(']')));
        EXPECT_EQ(local.lines.filter(QStringLiteral("подсказка «Проверить все страны» (session): unmeasured")).size(),
                  1);
    }
}

TEST_F(HomeReactionsTest, TheInviteComesOncePerInstallationAndNeverBesideTheOffer) {
    SessionData session;
    session.referral = ReferralInfo{};
    session.referral->canApply = true;
    struct Case {
        const char* what;
        bool onboardingPassed;
        bool offerShownForThisAccount;
        int sheets;
    };
    const Case cases[] = {
        {"after the tour", true, false, 1},
        {"before the tour ended", false, false, 0},
        {"in a run that showed this account the offer", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig local;
        local.session.data = session;
        local.prefs.write(prefkeys::vnOnboardingPassed, c.onboardingPassed);
        offerMarkers() = {};
        if (c.offerShownForThisAccount) offerMarkers().shownGeneration = local.session.generation;
        int sheets = 0;
        local.hooks.showReferralSheet = [&sheets](HomeController&) -> QCoro::Task<bool> {
            ++sheets;
            co_return false;
        };
        auto controller = local.make(false);
        ASSERT_TRUE(drain(controller->init()));
        detach(controller->maybeShowInvitePrompt());
        time.clock.advance(1'600);
        EXPECT_EQ(sheets, c.sheets);
        if (c.sheets) {
            // Another account in the same installation: the invite is not shown again.
            local.session.generation += 1;
            detach(controller->maybeShowInvitePrompt());
            time.clock.advance(1'600);
            EXPECT_EQ(sheets, 1);
        }
        EXPECT_EQ(local.prefs.read(prefkeys::vnReferralPromptShown).value(), c.sheets > 0);
    }
    offerMarkers() = {};
}

TEST_F(HomeReactionsTest, TheTipWaitsForTheHomePageWithinTheMinute) {
    struct Case {
        const char* what;
        bool onboardingPassed;
        std::optional<qint64> homeVisibleAfterMs;
        bool shown;
    };
    const Case cases[] = {
        {"home page shown 20 s later", false, 20'000, true},
        {"tour already passed", true, 0, false},
        {"home page never shown within the minute", false, std::nullopt, false},
        {"home page shown after the loop gave up: its return starts the loop again", false, 70'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig local;
        local.prefs.write(prefkeys::vnOnboardingPassed, c.onboardingPassed);
        auto controller = local.make(false);
        ASSERT_TRUE(drain(controller->init()));
        controller->publish({.tunnelVerifyState = TunnelVerifyState::verified});
        detach(controller->showHintsWhenReady());
        if (c.homeVisibleAfterMs) {
            time.clock.advance(*c.homeVisibleAfterMs);
            local.tip.homeVisible().set(true);
        }
        time.clock.advance(80'000);
        EXPECT_EQ(local.tip.showing(), c.shown);
        EXPECT_EQ(local.lines.filter(QStringLiteral("подсказка первого запуска: показана")).size(), c.shown ? 1 : 0);
        EXPECT_FALSE(controller->hintsRunning()) << "the loop ends by itself";
    }
}

TEST_F(HomeReactionsTest, TheOfferFollowsTheClosedTipOncePerAccount) {
    make();
    offerMarkers() = {};
    // A trial with days left and an offer record: the offer exists for this account.
    SessionData session = sessionWithTrialOffer();
    rig.session.data = session;
    rig.tip.homeVisible().set(true);
    rig.tip.markShown({});
    auto offering = home->offerAfterFirstSession();
    EXPECT_TRUE(home->isFirstSessionOfferGuarded()) << "decided for this account while it waits";
    pass(5'000);
    EXPECT_FALSE(offering.isReady()) << "the offer waits for the tip to close";
    rig.tip.close(rig.prefs, {});
    pass(1'300);
    ASSERT_TRUE(drain(offering));
    EXPECT_EQ(rig.ui.opened, QStringList{QStringLiteral("trial offer")});
    EXPECT_TRUE(rig.prefs.read(prefkeys::vnOnboardingPassed).value());
    EXPECT_TRUE(rig.prefs.read(prefkeys::vnOfferAfterFirstShown).value());
    EXPECT_EQ(offerMarkers().shownGeneration, rig.session.generation);
    EXPECT_FALSE(offerMarkers().pendingGeneration);
    offerMarkers() = {};

    // A controller disposed while the offer waits for the tip shows nothing when the tip closes.
    rig.ui.opened.clear();
    (void)rig.prefs.write(prefkeys::vnOfferAfterFirstShown, false);
    rig.tip.markShown({});
    auto waiting = home->offerAfterFirstSession();
    pass(1'000);
    home->dispose();
    rig.tip.close(rig.prefs, {});
    pass(1'300);
    ASSERT_TRUE(drain(waiting));
    EXPECT_TRUE(rig.ui.opened.isEmpty()) << rig.ui.opened.join('|').toStdString();
    EXPECT_FALSE(rig.prefs.read(prefkeys::vnOfferAfterFirstShown).value());
    offerMarkers() = {};
}

TEST_F(HomeReactionsTest, FirstLaunchConnectsOnceOrLogsWhyNot) {
    struct Case {
        const char* what;
        std::optional<qint64> primedAgoMs;
        AppLifecycleState lifecycle;
        bool entries;
        bool access;
        VpnActionState state;
        QString line;
        bool starts;
    };
    const QString skip = QStringLiteral("первый запуск: сам не подключаю — ");
    const Case cases[] = {
        {"primed 10 s ago", 10'000, AppLifecycleState::resumed, true, true, VpnActionState::idle,
         QStringLiteral("первый запуск: подключаю на «Авто» после подготовки"), true},
        {"no priming screen", std::nullopt, AppLifecycleState::resumed, true, true, VpnActionState::idle, QString(),
         false},
        {"primed 3 min ago", 180'000, AppLifecycleState::resumed, true, true, VpnActionState::idle,
         skip + QStringLiteral("«Понятно» было давно"), false},
        {"minimised for more than two minutes", 10'000, AppLifecycleState::inactive, true, true, VpnActionState::idle,
         skip + QStringLiteral("приложение не на экране"), false},
        {"no entry", 10'000, AppLifecycleState::resumed, false, true, VpnActionState::idle,
         skip + QStringLiteral("вход не выбран"), false},
        {"access withdrawn", 10'000, AppLifecycleState::resumed, true, false, VpnActionState::idle,
         skip + QStringLiteral("панель сняла доступ"), false},
        {"tunnel already up", 10'000, AppLifecycleState::resumed, true, true, VpnActionState::connected,
         skip + QStringLiteral("VPN уже поднят или занят"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig local;
        local.lifecycle.report(c.lifecycle);
        local.store.setVpnActionState(c.state);
        if (c.entries) local.entries.put(countryRow(1, QStringLiteral("Рига"), QStringLiteral("LV"), 120));
        local.session.accessInfo.vpnEnabled = c.access;
        if (c.primedAgoMs) local.tip.notePrimingShown(vornak::clock().epochMs() - *c.primedAgoMs);
        auto controller = local.make(false);
        ASSERT_TRUE(drain(controller->init()));
        detach(controller->connectOnFirstLaunch());
        time.clock.advance(125'000);
        const QStringList firstRun = local.lines.filter(QStringLiteral("первый запуск"));
        EXPECT_EQ(firstRun, c.line.isEmpty() ? QStringList{} : QStringList{c.line});
        EXPECT_EQ(local.vpn.summary().filter(QStringLiteral("start")).size(), c.starts ? 1 : 0);
        if (!c.starts) continue;
        EXPECT_EQ(local.vpn.calls.back()->reason, QStringLiteral("первый запуск: после подготовки к разрешению"));
        EXPECT_TRUE(local.prefs.read(prefkeys::vnBalanceByCountry).value());
        // The moment is taken: a second controller of the same run does not connect again.
        auto second = local.make(false);
        ASSERT_TRUE(drain(second->init()));
        detach(second->connectOnFirstLaunch());
        time.clock.advance(1'000);
        EXPECT_EQ(local.vpn.summary().filter(QStringLiteral("start")).size(), 1);
    }
}

TEST_F(HomeReactionsTest, CheckAllTellsHowTheCountriesAnswered) {
    const auto strings = currentStrings();
    const QString reconnecting = QStringLiteral(" — ") + strings->reconnectingSuffix();
    struct Case {
        const char* what;
        qint64 rigaDelay;
        qint64 berlinDelay;
        bool sweepStored;
        VpnActionState state;
        QString notice;
        QString line;
    };
    const Case cases[] = {
        {"all answer", 120, 300, true, VpnActionState::idle, strings->countryCheckAllRespond(),
         QStringLiteral("проверка всех стран: ok")},
        {"one does not answer", 120, 10000, true, VpnActionState::idle,
         strings->countryCheckOnlyOneSilent(QStringLiteral("Берлин")),
         QStringLiteral("проверка всех стран: oneDead (Берлин)")},
        {"the sweep did not take place", 120, 300, false, VpnActionState::idle, strings->countryCheckFailed(),
         QStringLiteral("проверка всех стран: обход не состоялся")},
        {"all answer, the tunnel was up", 120, 300, true, VpnActionState::connected,
         strings->countryCheckAllRespond() + reconnecting, QStringLiteral("проверка всех стран: ok")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig local;
        local.prefs.write(prefkeys::vnSessionSubId, 1);
        local.entries.put(countryRow(1, QStringLiteral("Рига"), QStringLiteral("LV"), c.rigaDelay));
        local.entries.put(countryRow(2, QStringLiteral("Берлин"), QStringLiteral("DE"), c.berlinDelay));
        if (!c.sweepStored)
            local.sweep.pingSubscription = [](qint64, bool) -> QCoro::Task<Status> { co_return Status{}; };
        local.setVpn(c.state, c.state == VpnActionState::connected ? 1 : 0);
        auto controller = local.make(false);
        ASSERT_TRUE(drain(controller->init()));
        controller->publish({.selectedEntryId = 1, .exactEntry = true});
        local.ui.toasts.clear();
        auto checking = controller->checkAllCountries();
        if (c.state == VpnActionState::connected) local.setVpn(VpnActionState::idle, 0);
        time.clock.advance(1'000);
        ASSERT_TRUE(drain(checking));
        EXPECT_EQ(local.ui.toasts.last(), c.notice);
        EXPECT_EQ(local.lines.filter(QStringLiteral("проверка всех стран: ")).filter(c.line).size(), 1);
        EXPECT_FALSE(local.store.state().pinging);
        const QStringList expected =
            c.state == VpnActionState::connected ? QStringList{"stop", "start 1"} : QStringList{};
        EXPECT_EQ(local.vpn.summary(), expected);
    }
}

TEST_F(HomeReactionsTest, ARaiseThatFailsAtOnceIsRetriedOnceAfterThreeSeconds) {
    rig.prefs.write(prefkeys::vnSessionSubId, 1);
    rig.entries.put(countryRow(1, QStringLiteral("Рига"), QStringLiteral("LV"), 120));
    rig.setVpn(VpnActionState::connected, 1);
    make();
    home->publish({.selectedEntryId = 1, .exactEntry = true});
    rig.vpn.next = VpnCommandResult::failed(QStringLiteral("the helper did not start"));
    auto checking = home->checkAllCountries();
    rig.setVpn(VpnActionState::failed, 0);
    pass(500);
    ASSERT_TRUE(drain(checking));
    ASSERT_EQ(rig.vpn.summary(), (QStringList{"stop", "start 1"}));
    pass(2'000);
    EXPECT_EQ(rig.vpn.summary().size(), 2) << "the retry waits 3 s";
    pass(1'000);
    EXPECT_EQ(rig.vpn.summary(), (QStringList{"stop", "start 1", "start 1"}));
    EXPECT_EQ(rig.vpn.calls.back()->reason, QStringLiteral("после проверки всех стран, повтор"));
    EXPECT_EQ(linesWith(QStringLiteral("не поднялся — повторяю старт")).size(), 1);
    pass(10'000);
    EXPECT_EQ(rig.vpn.summary().size(), 3) << "once only";
}

TEST_F(HomeReactionsTest, ACheckAllDisposedMidwayLeavesTheTunnelDown) {
    rig.prefs.write(prefkeys::vnSessionSubId, 1);
    rig.entries.put(countryRow(1, QStringLiteral("Рига"), QStringLiteral("LV"), 120));
    rig.setVpn(VpnActionState::connected, 1);
    make();
    home->publish({.selectedEntryId = 1, .exactEntry = true});
    rig.vpn.hold = true;
    auto checking = home->checkAllCountries();
    home->dispose();
    rig.vpn.answer(VpnCommandResult::success());
    rig.setVpn(VpnActionState::idle, 0);
    pass(12'000);
    ASSERT_TRUE(drain(checking));
    EXPECT_EQ(rig.vpn.summary(), QStringList{"stop"});
    EXPECT_FALSE(rig.store.state().pinging) << "the busy mark ends also then";
}

TEST_F(HomeReactionsTest, BalancerMemberFollowsTheSnapshotAndTheReportedTag) {
    QMap<QString, MemberRef> members{{QStringLiteral("anchorProxy"), {1, QStringLiteral("Рига")}},
                                     {QStringLiteral("p2"), {2, QStringLiteral("Берлин")}}};
    std::optional<QMap<QString, MemberRef>> snapshot = members;
    rig.store.setRunningConfigId(2);
    make();
    const auto readMembers = [&snapshot] { return snapshot; };
    HomeController::Parts parts = home->parts();
    parts.readMembers = readMembers;
    parts.startInit = false;
    home.reset();
    home = std::make_unique<HomeController>(parts);
    ASSERT_TRUE(drain(home->init()));

    rig.store.setVpnActionState(VpnActionState::connected);
    EXPECT_EQ(home->state().balancerMemberTag, QStringLiteral("anchorProxy"));
    EXPECT_EQ(
        linesWith(QStringLiteral("балансировщик")),
        QStringList{QStringLiteral("балансировщик: до первых проб ядра трафик идёт через якорь anchorProxy (Рига), а "
                                   "не через выбранный (Берлин)")});

    rig.store.setActiveOutboundTag(QStringLiteral("p2"));
    EXPECT_EQ(home->state().balancerMemberTag, QStringLiteral("p2"));
    EXPECT_EQ(home->state().balancerMemberId, 2);
    EXPECT_EQ(linesWith(QStringLiteral("трафик через p2")),
              QStringList{QStringLiteral("балансировщик: трафик через p2 (Берлин), был anchorProxy (Рига)")});

    rig.store.setActiveOutboundTag(QStringLiteral("unknown"));
    EXPECT_EQ(home->state().balancerMemberTag, QStringLiteral("p2")) << "a tag not in the snapshot changes nothing";

    rig.store.setVpnActionState(VpnActionState::disconnecting);
    EXPECT_FALSE(home->state().balancerMemberTag);

    // One member only: no balancer, no anchor line; the view follows the reported tag.
    snapshot = QMap<QString, MemberRef>{{QStringLiteral("p2"), {2, QStringLiteral("Берлин")}}};
    rig.lines.clear();
    rig.store.setActiveOutboundTag(std::nullopt);
    rig.store.setVpnActionState(VpnActionState::connected);
    EXPECT_FALSE(home->state().balancerMemberTag);
    rig.store.setActiveOutboundTag(QStringLiteral("p2"));
    EXPECT_EQ(home->state().balancerMemberTag, QStringLiteral("p2"));
    EXPECT_TRUE(linesWith(QStringLiteral("якорь")).isEmpty());
}

TEST_F(HomeReactionsTest, RunningAndAppWideSelectionNamesFollowTheStoredRows) {
    rig.entries.put(countryRow(5, QStringLiteral("Рига"), QStringLiteral("LV"), 120));
    make();
    EXPECT_EQ(home->state().appSelectionName, currentStrings()->autoLabel()) << "no stored app-wide selection";

    rig.entries.gate.close();
    rig.store.setTargetConfigId(5);
    rig.store.setVpnActionState(VpnActionState::connecting);
    EXPECT_EQ(home->state().runningEntryId, 5) << "a start on its way names the entry it targets";
    EXPECT_TRUE(home->state().runningEntryName.isEmpty());
    rig.entries.gate.open();
    settle(5);
    EXPECT_EQ(home->state().runningEntryName, QStringLiteral("Рига"));

    rig.store.setSelectedConfigId(5);
    settle(5);
    EXPECT_EQ(home->state().appSelectionName, QStringLiteral("Рига"));
    rig.store.setSelectedConfigId(77);
    settle(5);
    EXPECT_EQ(home->state().appSelectionName, currentStrings()->autoLabel()) << "no such row";
}

TEST_F(HomeReactionsTest, RoutingBusyDuringASearchOrAPendingStartAndNeverAfterDisposal) {
    bool searching = false;
    rig.hooks.searchRunning = [&searching](const HomeController&) { return searching; };
    make();
    EXPECT_FALSE(home->isRoutingBusy());
    searching = true;
    EXPECT_TRUE(home->isRoutingBusy());
    searching = false;
    home->publish({.startPending = true});
    EXPECT_TRUE(home->isRoutingBusy());
    home->dispose();
    searching = true;
    EXPECT_FALSE(home->isRoutingBusy());
}

TEST_F(HomeReactionsTest, AfterDisposalNoEventReachesTheControllerAndListenersAreGone) {
    ObservableValue<bool> path{true};
    EventStream<NetworkKind> kinds;
    int pathCalls = 0;
    int kindCalls = 0;
    int released = 0;
    rig.hooks.networkPathChanged = [&pathCalls](HomeController&, bool) { ++pathCalls; };
    rig.hooks.networkKindChanged = [&kindCalls](HomeController&, NetworkKind, NetworkKind) -> QCoro::Task<> {
        ++kindCalls;
        co_return;
    };
    rig.hooks.registerLifecycle = [](HomeController& h) { h.listenLifecycle(); };
    HomeController::Parts parts = rig.make(false)->parts();
    rig.hooks.releaseRoutingBusy = [&released](HomeController&) { ++released; };
    parts.devicePath = &path;
    parts.networkKindChanges = &kinds;
    home = std::make_unique<HomeController>(parts);
    ASSERT_TRUE(drain(home->init()));
    ASSERT_EQ(rig.lifecycle.listenerCount(), 1);
    path.set(false);
    kinds.publish(NetworkKind::wifi);
    EXPECT_EQ(pathCalls, 1);
    EXPECT_EQ(kindCalls, 1);

    int views = 0;
    Subscription viewing = home->subscribe([&views](const HomeViewState&) { ++views; });
    home->dispose();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(rig.lifecycle.listenerCount(), 0);
    rig.lines.clear();
    path.set(true);
    kinds.publish(NetworkKind::cellular);
    rig.lifecycle.report(AppLifecycleState::hidden);
    rig.lifecycle.report(AppLifecycleState::resumed);
    rig.store.setVpnActionState(VpnActionState::connected);
    rig.store.setActiveOutboundTag(QStringLiteral("p1"));
    rig.session.changes.publish(9);
    rig.tip.homeVisible().set(true);
    rig.toasts.show(QStringLiteral("после"));
    time.clock.advance(120'000);
    EXPECT_EQ(pathCalls, 1);
    EXPECT_EQ(kindCalls, 1);
    EXPECT_EQ(views, 0) << "nothing is published";
    EXPECT_TRUE(rig.lines.isEmpty()) << rig.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rig.ui.toasts.isEmpty());
}

}  // namespace
