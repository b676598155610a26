// The support inbox over TLS against the fake backend: replies counted against the read markers,
// told by a notice in front or a toast behind, and the poll's pace on the app clock with a
// scripted app lifecycle.
#include "backend/AccountFixture.h"
#include "backend/NotificationService.h"
#include "backend/SupportInbox.h"
#include "fake-backend/FakeInbox.h"
#include "support/RecordingNotifier.h"

using namespace vornak;
using Shown = test::RecordingNotifier::Message;

namespace {

class SupportInboxTest : public test::AccountFixture {
protected:
    SupportInboxTest() {
        notifications.setNotifier(&notifier);
        notifications.init();
        notifications.setHooks({.revealWindow = {}, .openScreenLink = [this](const QString& link) {
                                    links << link;
                                    return true;
                                }});
        SupportInbox::Hooks hooks;
        hooks.setUnreadSupport = [this](qint64 n) { unread = n; };
        hooks.inFront = [this] { return front; };
        hooks.followLifecycle = [this](std::function<void(bool)> changed) {
            lifecycle = std::move(changed);
            return Subscription([this] { lifecycle = {}; });
        };
        inbox.setHooks(hooks);
        noticeSubscription = notices.stream().subscribe([this](const SupportNotice& n) { told << n; });
    }

    QString marker(const TextPref& key) { return prefs.read(key).valueOr(QStringLiteral("?")); }
    int loads() const { return requests(QStringLiteral("/support")) - posts; }
    void refresh() {
        auto refreshing = inbox.refresh();
        ASSERT_TRUE(test::spinUntil([&refreshing] { return refreshing.isReady(); }, 10000));
    }
    void changeFront(std::optional<bool> now) {
        front = now;
        if (lifecycle) lifecycle(now.value_or(true));
    }
    QString sentHoursAgo(int hours) const {
        return clock.nowUtc().addSecs(-hours * 3600).toString(Qt::ISODate);
    }

    FakeClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    FakeClock::Scope clockScope{clock};
    fake::FakeInbox desk{backend, account};
    test::RecordingNotifier notifier;
    NotificationService notifications;
    SupportNotices notices;
    SupportInbox inbox{{.api = api.get(),
                        .prefs = &prefs,
                        .notifications = &notifications,
                        .notices = &notices,
                        .strings = [] { return stringsForLocale(VnLang::en); },
                        .log = env.logSink()}};
    Subscription noticeSubscription;
    std::optional<bool> front;
    std::function<void(bool)> lifecycle;
    std::optional<qint64> unread;
    QList<SupportNotice> told;
    QStringList links;
    int posts = 0;
};

}  // namespace

TEST_F(SupportInboxTest, NewRepliesAreToldOnceInFrontOrBehind) {
    ASSERT_TRUE(signIn());
    desk.addUserMessage(1, QStringLiteral("My connection drops"));
    desk.addReply(2, QStringLiteral("Which country?"));
    QList<SupportInboxState> states;
    Subscription stateSubscription = inbox.stream().subscribe([&states](const SupportInboxState& s) { states << s; });
    inbox.start();
    EXPECT_TRUE(test::spinUntil([this] { return unread.has_value(); }, 10000));
    EXPECT_EQ(unread, 0) << "the account's first load tells nothing";
    EXPECT_EQ(marker(prefkeys::vnSupportSeenMarker), QStringLiteral("id:2"));
    EXPECT_EQ(marker(prefkeys::vnSupportNotifiedMarker), QStringLiteral("id:2"));
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states[0].version, 1);

    // In front (or not known yet): a notice in the window.
    desk.addReply(3, QStringLiteral("  Try the\n second   server ") + QString(150, QLatin1Char('x')));
    refresh();
    EXPECT_EQ(unread, 1);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, QStringLiteral("Support has replied"));
    EXPECT_EQ(told[0].body, QStringLiteral("Try the second server ") + QString(117, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_EQ(told[0].actionLabel, QStringLiteral("Open chat"));
    EXPECT_EQ(told[0].route, QStringLiteral("support"));
    EXPECT_TRUE(notifier.shown.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("support: новый ответ оператора (1)")));
    EXPECT_EQ(marker(prefkeys::vnSupportSeenMarker), QStringLiteral("id:2"));
    EXPECT_EQ(marker(prefkeys::vnSupportNotifiedMarker), QStringLiteral("id:3"));

    refresh();
    EXPECT_EQ(told.size(), 1) << "a reply is told once";
    EXPECT_EQ(states.size(), 2) << "an unchanged conversation is not published again";

    // Behind: a toast that leads to the chat; a photo reply reads as the photo text.
    front = false;
    desk.messages.push_back(Json{{"id", 4},
                                 {"direction", "out"},
                                 {"body", ""},
                                 {"attachments", Json::array({Json{{"id", "9"}, {"url", "https://x/9.jpg"}}})}});
    refresh();
    EXPECT_EQ(unread, 2);
    EXPECT_EQ(notifier.shown, (QList<Shown>{{"Support has replied", "📷 Photo"}}));
    notifier.click();
    EXPECT_EQ(links, QStringList{QStringLiteral("vornak://support")});

    // The chat comes into view: everything is seen, and nothing is told while it stays there.
    inbox.setVisible(true);
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(marker(prefkeys::vnSupportSeenMarker), QStringLiteral("id:4"));
    desk.addReply(5, QString());
    EXPECT_TRUE(test::spinUntil([this] { return marker(prefkeys::vnSupportSeenMarker) == QLatin1String("id:5"); }, 10000));
    refresh();
    EXPECT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(told.size(), 1);

    // Signed out, the state goes and nothing is asked.
    test::runTask(api->resetSession());
    const int before = loads();
    refresh();
    EXPECT_EQ(loads(), before);
    EXPECT_FALSE(inbox.state());
    EXPECT_EQ(unread, 0);
}

TEST_F(SupportInboxTest, TheReplyTextFallsBackWhenItHasNothingToShow) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(prefs.write(prefkeys::vnSupportSeenMarker, QStringLiteral("n:0")));
    desk.messages = Json::array({Json{{"direction", "out"}, {"body", "  "}}});
    refresh();
    ASSERT_EQ(told.size(), 1) << "n:0 counts every reply as new";
    EXPECT_EQ(told[0].body, QStringLiteral("Open the chat to read it"));
    EXPECT_EQ(marker(prefkeys::vnSupportNotifiedMarker), QStringLiteral("n:1"));
}

TEST_F(SupportInboxTest, PollPaceFollowsTheChatTheAppAndTheConversation) {
    ASSERT_TRUE(signIn());
    desk.addReply(1, QStringLiteral("Hello"));
    desk.messages.push_back(Json{{"id", 2}, {"direction", "in"}, {"body", "Still broken"}, {"sent_at", toStd(sentHoursAgo(71))}});
    inbox.start();
    EXPECT_TRUE(test::spinUntil([this] { return loads() == 1 && !inbox.loadPending(); }, 10000));
    const auto nextLoadAfter = [this](qint64 ms) {
        const int before = loads();
        clock.advance(ms - 1);
        test::settle(30);
        if (loads() != before) return false;
        clock.advance(1);
        return test::spinUntil([&] { return loads() == before + 1 && !inbox.loadPending(); }, 10000);
    };
    // A reply is awaited (the user wrote 71 hours ago): 60 s in front, 300 s behind.
    EXPECT_EQ(inbox.pollIntervalMs(), 60'000);
    EXPECT_TRUE(nextLoadAfter(60'000));
    changeFront(false);
    EXPECT_EQ(inbox.pollIntervalMs(), 300'000);
    EXPECT_TRUE(nextLoadAfter(300'000));
    // Coming back to the front loads at once.
    changeFront(true);
    EXPECT_TRUE(test::spinUntil([this] { return loads() == 4 && !inbox.loadPending(); }, 10000));
    // While the chat is in view: every 10 s.
    inbox.setVisible(true);
    EXPECT_TRUE(test::spinUntil([this] { return !inbox.loadPending(); }, 10000));
    EXPECT_EQ(inbox.pollIntervalMs(), 10'000);
    EXPECT_TRUE(nextLoadAfter(10'000));
    inbox.setVisible(false);

    // Two hours on, 73 hours without an answer and no change lately: every 15 minutes.
    clock.advance(2 * 3600'000);
    EXPECT_TRUE(test::spinUntil([this] { return !inbox.loadPending(); }, 10000));
    EXPECT_EQ(inbox.pollIntervalMs(), 900'000);
    EXPECT_TRUE(nextLoadAfter(900'000));

    // A change of the conversation keeps the fast pace for 30 minutes.
    desk.addReply(3, QStringLiteral("Try again now"));
    EXPECT_TRUE(nextLoadAfter(900'000));
    EXPECT_EQ(inbox.pollIntervalMs(), 60'000);
    clock.advance(29 * 60'000);
    EXPECT_TRUE(test::spinUntil([this] { return !inbox.loadPending(); }, 10000));
    clock.advance(60'000);
    EXPECT_TRUE(test::spinUntil([this] { return !inbox.loadPending(); }, 10000));
    EXPECT_EQ(inbox.pollIntervalMs(), 900'000);
}
