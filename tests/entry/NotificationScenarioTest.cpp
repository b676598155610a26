// The notification services as the composition root joins them, over TLS against the fake
// backend on the app clock: the start list starts them, the backend's new events and operator
// replies become tray messages with their badges, a click opens the screen the message names, a
// sign-in starts the inbox and the events poll, a loss of access and a VPN notice reach the tray;
// the feed's news brings the home screen a fresh session; and the probe reports and the probe
// policy ride on the session and configuration loads.
#include "backend/AccountFixture.h"
#include "backend/AppConfigBlocks.h"
#include "backend/NotificationService.h"
#include "backend/PushService.h"
#include "backend/SupportInbox.h"
#include "common/FakeClock.h"
#include "connect/AppStateStore.h"
#include "connect/BackendProbeReporter.h"
#include "connect/HomeServicePorts.h"
#include "connect/HomeTestKit.h"
#include "connect/NetworkContext.h"
#include "entry/NotificationWiring.h"
#include "entry/ServiceStartList.h"
#include "entry/StartupServices.h"
#include "entry/StartupWiring.h"
#include "entry/ui/NotificationScreens.h"
#include "fake-backend/FakeInbox.h"
#include "i18n/UiStrings.h"
#include "servers/ProbePolicy.h"
#include "support/RecordingNotifier.h"
#include "ui/screens/account/SignInController.h"
#include "ui/shell/ScreenOpening.h"

using namespace vornak;
using Shown = test::RecordingNotifier::Message;

namespace {

// Joins real notification, push, inbox and probe services over the account fixture and records
// what reaches the tray and the screens. The services hold plain pointers to one another, so the
// order of the members matters: those pointed to are declared first and destroyed last.
class NotificationScenarioTest : public test::AccountFixture {
protected:
    // The body runs after all the members below are built, so it may join them. It also installs
    // process-wide hooks, which the destructor has to take back.
    NotificationScenarioTest() {
        backend.routeApi("POST", QStringLiteral("/me/probes"), [](const fake::FakeRequest&) {
            return fake::FakeResponse::json(200, Json{{"ok", true}});
        });
        notifications.setNotifier(&notifier);
        AppLifecycleSource lifecycle;
        // Reads front at each call, so a test can change it midway. The follow hook next to it
        // hands out an empty subscription and drops its callback, so such a change would not be
        // announced.
        lifecycle.inFront = [this] { return front; };
        lifecycle.follow = [](std::function<void(bool)>) { return Subscription(); };
        joinNotificationServices({notifications, push, inbox, state, *sync, probes, &prefs}, lifecycle);
        joinNotificationScreens(notifications, push, inbox);
        // Takes the hooks as the two joins left them and replaces revealWindow alone. Setting a
        // fresh Hooks object here would throw away the ones already joined.
        NotificationService::Hooks hooks = notifications.hooks();
        hooks.revealWindow = [this] { ++reveals; };
        notifications.setHooks(hooks);
        setScreenOpeningHook([this](const QString& name) {
            if (!QStringList{"plan", "notifications", "support"}.contains(name)) return false;
            opened << name;
            return true;
        });
        // Registers the steps without running them; a test that needs them calls
        // list.startServices() itself, before or after signing in.
        registerNotificationSteps(list, {&notifications, &push, &inbox});
        list.setLog(env.logSink());
    }
    // These hooks outlive the fixture, and the screen hook captures this. They are cleared here,
    // while the members still exist, so that nothing in the next test calls into a destroyed
    // fixture or inherits its probe policy.
    ~NotificationScenarioTest() override {
        setScreenOpeningHook({});
        setPostSignInServices({});
        setEndpointEventsReporter({});
        installProbePolicyStep({});
        ProbePolicy::setCurrent(ProbePolicy::defaults());
    }

    // -1 stands for nothing stored yet, which differs from 0, the value kept after polling an
    // empty feed. The sign-in test waits for exactly that 0.
    qint64 lastSeenEvent() { return prefs.read(prefkeys::vnPushLastEventId).valueOr(-1); }
    bool idle() const { return !inbox.loadPending(); }
    // App time passes in steps, each followed by the loads it started.
    void pass(qint64 ms) {
        // Steps of a minute with a shorter last one: 90,000 ms advances by 60,000 and then 30,000.
        // One big jump would leave the loads no chance to finish between timers.
        for (qint64 step = 60'000; ms > 0; ms -= step) {
            clock.advance(std::min(step, ms));
            ASSERT_TRUE(test::spinUntil([this] { return idle(); }, 10000));
            // idle() watches the inbox alone; this short wait gives other work, such as the events
            // poll, time to finish.
            test::settle(20);
        }
    }
    QList<Json> probeBodies() const {
        QList<Json> out;
        for (const auto& r : requestsTo(QStringLiteral("/me/probes"))) out << *r.json();
        return out;
    }

    FakeClock clock;
    // Placed ahead of the services so that they are built under the fake clock, and destroyed
    // after them.
    FakeClock::Scope clockScope{clock};
    fake::FakeInbox desk{backend, account};
    test::RecordingNotifier notifier;
    NotificationService notifications;
    AppStateStore state{&prefs, env.logSink()};
    PushService push{{.api = api.get(), .prefs = &prefs, .notifications = &notifications, .log = env.logSink()}};
    SupportInbox inbox{{.api = api.get(),
                        .prefs = &prefs,
                        .notifications = &notifications,
                        .notices = nullptr,
                        .strings = [] { return stringsForLocale(VnLang::en); },
                        .log = env.logSink()}};
    NetworkContext context;
    BackendProbeReporter probes{{.context = &context,
                                 .interfaceNames = {},
                                 .post = [this](Json body) -> QCoro::Task<> {
                                     auto posting = api->postWithRetry(QStringLiteral("/me/probes"), std::move(body));
                                     co_await posting;
                                 },
                                 .signedIn = [this] { return api->isSignedIn(); },
                                 .entryReport = {},
                                 .endpoints = manager.get(),
                                 .database = db.get(),
                                 .throttled = nullptr,
                                 .locked = &lockedServers,
                                 .prefs = &prefs}};
    ServiceStartList list;
    // False means that the window is behind others, the situation in which a reply is expected as
    // a tray message.
    std::optional<bool> front = false;
    int reveals = 0;
    QStringList opened;
};

}  // namespace

TEST_F(NotificationScenarioTest, NewEventsAndRepliesBecomeTrayMessagesThatOpenTheirScreens) {
    ASSERT_TRUE(signIn());
    // The event and the reply exist before the services start, so their first polls take them as
    // history: no tray message, though the event still counts as unread.
    desk.addEvent(1, QStringLiteral("Welcome"), QStringLiteral("Your account is ready."));
    desk.addReply(1, QStringLiteral("Hello!"));
    test::runTask(list.startServices());
    ASSERT_TRUE(test::spinUntil([this] { return lastSeenEvent() == 1 && idle() && inbox.state(); }, 10000));
    EXPECT_TRUE(notifier.shown.isEmpty()) << "what was there before the first polls is not news";
    EXPECT_EQ(state.state().unreadNotifications, 1);
    EXPECT_EQ(state.state().unreadSupport, 0);

    // Behind the other windows: the operator's reply comes as a toast at the inbox's next poll.
    desk.addReply(2, QStringLiteral("We moved you to a faster server."));
    desk.addEvent(2, QStringLiteral("New servers"), QStringLiteral("Two more countries"), QStringLiteral("new_servers"));
    // Fifteen minutes reach the inbox's next poll but not the feed's, so the reply is shown while
    // event 2, already waiting at the backend, is not.
    pass(900'000);
    EXPECT_EQ(notifier.shown, (QList<Shown>{{"Support has replied", "We moved you to a faster server."}}));
    EXPECT_EQ(state.state().unreadSupport, 1);
    notifier.click();
    EXPECT_EQ(opened, QStringList{"support"});

    // The events feed is polled every 30 minutes.
    pass(PushService::kPollIntervalMs - 900'000);
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown[1], (Shown{"New servers", "Two more countries"}));
    EXPECT_EQ(state.state().unreadNotifications, 2);
    notifier.click();
    EXPECT_EQ(opened, (QStringList{"support", "notifications"}));
    EXPECT_EQ(reveals, 2);

    // Taps on other links only bring the window up.
    for (const char* payload : {"https://vornak.example/plan", "vornak://elsewhere", ""}) notifications.onTap(payload);
    notifications.onTap(QStringLiteral("vornak://plan"));
    EXPECT_EQ(opened, (QStringList{"support", "notifications", "plan"}));
    // Two clicks before and four taps here, three on other links and one on the plan: 2 + 4 = 6.
    // Each brings the window up, whether or not it opens a screen.
    EXPECT_EQ(reveals, 6);
}

TEST_F(NotificationScenarioTest, ASignInStartsTheInboxAndPollsTheEventsOnce) {
    test::runTask(list.startServices());
    test::settle(50);
    // Starting the services while signed out must ask nothing; a sum of zero covers both paths at
    // once.
    EXPECT_EQ(requests(QStringLiteral("/support")) + requests(QStringLiteral("/me/events")), 0);
    ASSERT_TRUE(signIn());
    startPostSignInServices();
    ASSERT_TRUE(test::spinUntil([this] { return lastSeenEvent() == 0 && idle() && inbox.state(); }, 10000));
    // The wait above ends with the first answers. This pause lets a second request arrive, if
    // there is one, before the counts are compared with 1.
    test::settle(50);
    EXPECT_EQ(requests(QStringLiteral("/support")), 1);
    EXPECT_EQ(requests(QStringLiteral("/me/events")), 1);
}

TEST_F(NotificationScenarioTest, ALossOfAccessAndAVpnNoticeReachTheTray) {
    account.session = fake::FakeAccount::sessionWithServers({QStringLiteral("de-1")});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    // Takes away the entries that the first sync stored. With the VPN marked as up on the next
    // line, the second sync succeeds and still has to tell the person that the connection is off.
    ASSERT_TRUE(test::finish(db->remove(schema::coreConfig(), DbWhere::all())));
    vpnUp = true;
    EXPECT_EQ(test::finish(sync->sync()).status, SessionSyncStatus::success);
    EXPECT_EQ(notifier.shown, (QList<Shown>{{currentStrings()->accessSuspendedConnectionOff(), ""}}));

    serviceNoticeSink(notifications)(QStringLiteral("No server is available"));
    EXPECT_EQ(notifier.shown.last(), (Shown{"No server is available", ""}));
}

TEST_F(NotificationScenarioTest, SessionAndConfigurationLoadsReportTheQueuedEndpointEvents) {
    account.session = fake::FakeAccount::sessionWithServers({QStringLiteral("de-1")});
    ASSERT_TRUE(signIn());
    // Queuing sends nothing by itself; the session load that follows is what carries the report
    // out.
    manager->queueReport(Json{{"endpoint", "https://a.test"}, {"kind", "direct"}, {"ok", true}});
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    // The report is posted beside the sync and may arrive after it has returned, so the test waits
    // for it.
    ASSERT_TRUE(test::spinUntil([this] { return probeBodies().size() == 1; }, 10000));
    EXPECT_EQ(qstr(probeBodies()[0]["results"][0]["tag"]), QStringLiteral("api:https://a.test"));

    manager->queueReport(Json{{"endpoint", "https://b.test"}, {"kind", "cdn"}, {"ok", false}});
    test::runTask(refreshAppConfigThenReport(*api));
    ASSERT_TRUE(test::spinUntil([this] { return probeBodies().size() == 2; }, 10000));
    // The first result of the second report is the new event, so the one already delivered is no
    // longer at the head of the queue.
    EXPECT_EQ(qstr(probeBodies()[1]["results"][0]["tag"]), QStringLiteral("api:https://b.test"));
}

TEST_F(NotificationScenarioTest, TheConfigurationsProbePolicyIsTakenAndKept) {
    // Mixes loose values on purpose: "AUTO" is accepted in capitals, 90.7 is cut to 90, and the
    // text "12" is not taken as a count, so maxTargets keeps its default.
    account.appConfig = Json{{"probe_policy",
                              {{"mode", "AUTO"},
                               {"max_targets", "12"},
                               {"interval_sec", 90.7},
                               {"only_current_first", false},
                               {"load_url", "https://speed.example/{bytes}"}}}};
    ASSERT_TRUE(test::finish(api->loadAppConfigOnce(true)));
    ProbePolicy taken;
    taken.mode = ProbeMode::auto_;
    taken.intervalSec = 90;
    taken.onlyCurrentFirst = false;
    taken.loadUrl = QStringLiteral("https://speed.example/{bytes}");
    EXPECT_EQ(ProbePolicy::current(), taken) << "a text count takes the default";

    // The next start restores it.
    ProbePolicy::setCurrent(ProbePolicy::defaults());
    // The policy in force was just reset, so getting the taken one back shows that it was read
    // from the preferences.
    ProbePolicy::restore(&prefs);
    EXPECT_EQ(ProbePolicy::current(), taken);

    // A document without the block puts the defaults in force, and they are kept too.
    account.appConfig = Json::object();
    ASSERT_TRUE(test::finish(api->loadAppConfigOnce(true)));
    EXPECT_EQ(ProbePolicy::current(), ProbePolicy::defaults());
    // Puts a different policy in force first; otherwise restoring the defaults would look the same
    // as restoring nothing.
    ProbePolicy::setCurrent(taken);
    ProbePolicy::restore(&prefs);
    EXPECT_EQ(ProbePolicy::current(), ProbePolicy::defaults());
}

TEST_F(NotificationScenarioTest, TheFeedsNewsSyncsTheHomeSessionOnceAndThatSyncPollsNoFeed) {
    account.session = fake::FakeAccount::sessionWithServers({QStringLiteral("de-1")});
    ASSERT_TRUE(signIn());
    desk.addEvent(1, QStringLiteral("Welcome"), QStringLiteral("Your account is ready."));

    // A home controller on the real session and stored entries, its notices joined as start-up
    // joins them.
    HomeHooks hooks;
    // Set before the controller is built with these hooks. The objects declared from here to the
    // controller are passed to it by address, so they must stay ahead of it and outlive it.
    hooks.noticesChanges = homeNoticesOf(push);
    test::ScriptedVpn vpn;
    test::FakeUi ui;
    DatabaseEntryStore entries(*db, prefs);
    SessionSyncPort session(*sync);
    ToastService toasts;
    ObservableValue<qint64> cleared{0};
    AppLifecycle lifecycle;
    FirstRunTip tip;
    HomeController home({.store = &state,
                         .prefs = &prefs,
                         .vpn = &vpn,
                         .ui = &ui,
                         .entries = &entries,
                         .session = &session,
                         .toasts = &toasts,
                         .log = [](const QString&) {},
                         .hooks = &hooks,
                         .startInit = false,
                         .dataCleared = &cleared,
                         .lifecycle = &lifecycle,
                         .tip = &tip});
    test::runTask(home.init());
    // The start's own sync runs on after it.
    ASSERT_TRUE(test::spinUntil([this] { return requests(QStringLiteral("/session")) == 1; }, 10000));
    test::settle(100);
    // The start's own sync is the baseline, and later counts are measured against it.
    const int sessions = requests(QStringLiteral("/session"));
    const auto poll = [this] { test::runTask(push.pollEvents()); };

    push.startFallbackPolling();
    ASSERT_TRUE(test::spinUntil([this] { return lastSeenEvent() == 1; }, 10000));
    test::settle(50);
    EXPECT_EQ(requests(QStringLiteral("/session")), sessions) << "the feed's history is no news";

    desk.addEvent(2, QStringLiteral("New servers"), QStringLiteral("Two more countries"), QStringLiteral("new_servers"));
    poll();
    ASSERT_TRUE(test::spinUntil([&] { return requests(QStringLiteral("/session")) == sessions + 1; }, 10000));
    test::settle(100);
    // Checked again after a pause, because the wait above stops at the first new request and would
    // not see a second one.
    EXPECT_EQ(requests(QStringLiteral("/session")), sessions + 1);
    // One request from the start of the fallback polling and one from poll(); the session sync
    // that the news set off adds none.
    EXPECT_EQ(requests(QStringLiteral("/me/events")), 2) << "the sync asks nothing of the feed";
    poll();
    test::settle(50);
    EXPECT_EQ(requests(QStringLiteral("/session")), sessions + 1) << "the same feed again is no news";

    home.dispose();
    desk.addEvent(3, QStringLiteral("Renewed"), QString(), QStringLiteral("subscription_renewed"));
    poll();
    test::settle(50);
    // The push service still took in event 3, so the unchanged session count comes from the
    // disposed controller and not from a poll that failed.
    EXPECT_EQ(lastSeenEvent(), 3);
    EXPECT_EQ(requests(QStringLiteral("/session")), sessions + 1) << "a disposed controller hears nothing";
}
