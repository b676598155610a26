// The events poll over TLS against the fake backend: the feed's unread counter, one toast per new
// event, the last seen id, the 30-minute timer on the app clock; and the push data message handler.
#include "backend/AccountFixture.h"
#include "backend/NotificationService.h"
#include "backend/PushService.h"
#include "fake-backend/FakeInbox.h"
#include "support/RecordingNotifier.h"

using namespace vornak;
using Shown = test::RecordingNotifier::Message;

namespace {

class PushServiceTest : public test::AccountFixture {
protected:
    PushServiceTest() {
        notifications.setNotifier(&notifier);
        notifications.init();
        push.setHooks({.setUnreadNotifications = [this](qint64 n) { unread << n; }});
    }

    qint64 lastSeen() { return prefs.read(prefkeys::vnPushLastEventId).valueOr(-1); }
    // Runs one poll to its end.
    void poll() {
        auto polling = push.pollEvents();
        ASSERT_TRUE(test::spinUntil([&polling] { return polling.isReady(); }, 10000));
    }

    FakeClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    FakeClock::Scope clockScope{clock};
    fake::FakeInbox inbox{backend, account};
    test::RecordingNotifier notifier;
    NotificationService notifications;
    PushService push{{.api = api.get(), .prefs = &prefs, .notifications = &notifications, .log = env.logSink()}};
    QList<qint64> unread;
    QList<qint64> news;
    Subscription newsSub = push.news().subscribe([this](const qint64& newest) { news << newest; });
};

}  // namespace

TEST_F(PushServiceTest, FirstPollNotesTheFeedThenNewEventsBecomeToastsInOrder) {
    ASSERT_TRUE(signIn());
    inbox.addEvent(5, QStringLiteral("Five"), QString());
    inbox.addEvent(9, QStringLiteral("Nine"), QString());
    inbox.addEvent(7, QStringLiteral("Seven"), QString());
    push.startFallbackPolling();
    EXPECT_TRUE(test::spinUntil([this] { return lastSeen() == 9; }, 10000));
    EXPECT_TRUE(notifier.shown.isEmpty()) << "the first poll of an account shows nothing";
    EXPECT_EQ(prefs.read(prefkeys::vnPushLastReadEventId).valueOr(std::nullopt), 0);
    EXPECT_EQ(unread, QList<qint64>{3});
    EXPECT_TRUE(news.isEmpty()) << "nor is it news";
    EXPECT_TRUE(logged(QStringLiteral("push: FCM недоступен — включён опрос /me/events")));

    inbox.addEvent(12, QString(), QString());
    inbox.addEvent(10, QStringLiteral("Ten"), QStringLiteral("Body of ten"));
    inbox.addEvent(11, QString(), QStringLiteral("X"));
    clock.advance(PushService::kPollIntervalMs - 1000);
    test::settle(50);
    EXPECT_EQ(requests(QStringLiteral("/me/events")), 1) << "the timer runs every 30 minutes";
    clock.advance(1000);
    EXPECT_TRUE(test::spinUntil([this] { return lastSeen() == 12; }, 10000));
    // A lone body stands as the title; an event without either shows nothing but still counts.
    EXPECT_EQ(notifier.shown, (QList<Shown>{{"Ten", "Body of ten"}, {"X", ""}}));
    EXPECT_EQ(unread.last(), 6);
    EXPECT_EQ(news, QList<qint64>{12});
    poll();
    EXPECT_EQ(news, QList<qint64>{12}) << "the same feed again is no news";

    // A click on a toast of the feed leads to the notifications page.
    QStringList links;
    notifications.setHooks({.revealWindow = {}, .openScreenLink = [&links](const QString& link) {
                                links << link;
                                return true;
                            }});
    notifier.click();
    EXPECT_EQ(links, QStringList{QStringLiteral("vornak://notifications")});
}

TEST_F(PushServiceTest, OverlappingPollsShareOneRequest) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(prefs.write(prefkeys::vnPushLastEventId, 9));
    inbox.addEvent(10, QStringLiteral("Ten"), QString());
    inbox.addEvent(11, QStringLiteral("Eleven"), QString());
    push.startFallbackPolling();
    push.startFallbackPolling();
    auto third = push.pollEvents();
    EXPECT_TRUE(test::spinUntil([&third] { return third.isReady(); }, 10000));
    test::settle(50);
    EXPECT_EQ(requests(QStringLiteral("/me/events")), 1);
    EXPECT_EQ(notifier.shown, (QList<Shown>{{"Ten", ""}, {"Eleven", ""}}));
    EXPECT_EQ(env.logs.count(QStringLiteral("push: FCM недоступен — включён опрос /me/events")), 1);
}

TEST_F(PushServiceTest, AFailedToastLeavesTheRestForTheNextPoll) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(prefs.write(prefkeys::vnPushLastEventId, 9));
    for (int id : {10, 11, 12}) inbox.addEvent(id, QStringLiteral("E%1").arg(id), QString());
    notifier.refuse = {2};
    push.startFallbackPolling();
    EXPECT_TRUE(test::spinUntil([this] { return loggedStartingWith(QStringLiteral("push: опрос /me/events не удался: ")); },
                                10000));
    EXPECT_EQ(notifier.shown, (QList<Shown>{{"E10", ""}}));
    EXPECT_EQ(lastSeen(), 10) << "the shown event is not shown again";
    EXPECT_EQ(news, QList<qint64>{10}) << "what was shown is news all the same";

    poll();
    EXPECT_EQ(notifier.shown, (QList<Shown>{{"E10", ""}, {"E11", ""}, {"E12", ""}}));
    EXPECT_EQ(lastSeen(), 12);
    EXPECT_EQ(news, (QList<qint64>{10, 12}));
}

TEST_F(PushServiceTest, NothingIsAskedWhileSignedOutOrBeforePollingStarts) {
    inbox.addEvent(3, QStringLiteral("Three"), QString());
    push.startFallbackPolling();
    test::settle(100);
    ASSERT_TRUE(signIn());
    PushService idle{{.api = api.get(), .prefs = &prefs, .notifications = &notifications, .log = env.logSink()}};
    poll();
    auto idlePoll = idle.pollEvents();
    EXPECT_TRUE(test::spinUntil([&idlePoll] { return idlePoll.isReady(); }, 5000));
    EXPECT_EQ(requests(QStringLiteral("/me/events")), 1) << "only the poll of the started service, once signed in";

    // An answer that is not a feed ends the poll without a word; a malformed id is logged.
    inbox.eventsAnswers.push_back(fake::FakeResponse::json(200, Json{{"ok", true}}));
    poll();
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("push: опрос")));
    inbox.eventsAnswers.push_back(fake::FakeResponse::json(200, Json{{"events", Json::array({Json{{"id", "4"}}})}}));
    poll();
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("push: опрос /me/events не удался: ")));
}

TEST_F(PushServiceTest, DataMessageAcknowledgesRefreshesAndNotesALostSession) {
    const PushHandlerParts parts{.api = api.get(), .sync = sync.get(), .prefs = &prefs, .log = env.logSink()};
    const auto handle = [&](QMap<QString, QString> message) {
        auto handling = pushBackgroundHandler(std::move(message), parts);
        ASSERT_TRUE(test::spinUntil([&handling] { return handling.isReady(); }, 10000));
    };
    // Without a stored session nothing is sent.
    handle({{QStringLiteral("campaign_id"), QStringLiteral("7")}, {QStringLiteral("action"), QStringLiteral("sync")}});
    EXPECT_TRUE(inbox.acks.isEmpty());

    platform.entries[QStringLiteral("vnAccessToken")] = QStringLiteral("access-1");
    platform.entries[QStringLiteral("vnRefreshToken")] = QStringLiteral("refresh-1");
    account.session = fake::FakeAccount::sessionWithServers({QStringLiteral("de-1")});
    handle({{QStringLiteral("campaign_id"), QStringLiteral("0x1F")}, {QStringLiteral("data_type"), QStringLiteral("session_refresh")}});
    EXPECT_EQ(inbox.acks, QList<Json>{(Json{{"campaign_id", 31}, {"event", "delivered"}})});
    EXPECT_EQ(requests(QStringLiteral("/session")), 1);
    EXPECT_FALSE(prefs.read(prefkeys::vnVpnStopPending).valueOr(true));

    // Neither a campaign nor a refresh: nothing is sent.
    handle({{QStringLiteral("campaign_id"), QStringLiteral("x7")}, {QStringLiteral("action"), QStringLiteral("Sync")}});
    EXPECT_EQ(inbox.acks.size(), 1);
    EXPECT_EQ(requests(QStringLiteral("/session")), 1);

    // The refresh finds the account logged out by the backend: the tunnel's stop waits for the start.
    account.session["session"] = Json{{"force_logout", true}, {"logout_reason", "banned"}};
    account.revision = 2;
    handle({{QStringLiteral("type"), QStringLiteral("session_refresh")}});
    EXPECT_EQ(requests(QStringLiteral("/session")), 2);
    EXPECT_TRUE(prefs.read(prefkeys::vnVpnStopPending).valueOr(false));
    EXPECT_TRUE(logged(QStringLiteral("push bg: сессии больше нет — стоп туннеля отложен до старта")));
}
