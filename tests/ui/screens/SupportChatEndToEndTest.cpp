// The support chat with the real inbox against the fake backend's support desk, over TLS on the app
// clock: an operator's reply while the app is in front comes as the in-app banner; its tap opens
// the chat, which tells the inbox it is in view, so the reply counts as seen and no second notice
// follows; a text sent from the chat is in the conversation after the reload.
#include "backend/AccountFixture.h"
#include "backend/NotificationService.h"
#include "backend/SupportInbox.h"
#include "fake-backend/FakeInbox.h"
#include "i18n/LanguageChanges.h"
#include "support/QmlTestWindow.h"
#include "support/RecordingNotifier.h"
#include "ui/screens/account/SupportChatVisibility.h"
#include "ui/screens/support/SupportChatModel.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

using namespace vornak;

namespace {

const QByteArray kWindow = R"(
import QtQuick
import Vornak.Ui
import Vornak.Screens
Item {
    width: 460; height: 880
    Loader { id: chat; objectName: "chat"; anchors.fill: parent; active: false; sourceComponent: SupportChatScreen {} }
    InAppMessageBanner { objectName: "banner"; anchors.fill: parent; onTapped: chat.active = true }
}
)";

class SupportChatEndToEnd : public test::AccountFixture {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    SupportChatEndToEnd() {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        notifications.setNotifier(&notifier);
        SupportInbox::Hooks hooks;
        hooks.setUnreadSupport = [this](qint64 n) { unread = n; };
        hooks.inFront = [] { return std::optional<bool>(true); };
        hooks.followLifecycle = [](std::function<void(bool)>) { return Subscription(); };
        inbox.setHooks(hooks);
        SupportChatServices::provider() = [this] {
            SupportChatServices s;
            s.inbox = supportChatInboxOf(inbox);
            s.post = [this](QString path, Json body) { return api->post(std::move(path), std::move(body)); };
            s.strings = [] { return stringsForLocale(VnLang::en); };
            return s;
        };
        setSupportChatVisibilitySink([this](bool visible) { inbox.setVisible(visible); });
        noticeWatch = SupportNotices::instance().stream().subscribe([this](const SupportNotice& n) { notices << n; });
        prepareUiEngine(engine);
    }
    ~SupportChatEndToEnd() override {
        window.close();
        SupportChatServices::provider() = {};
        setSupportChatVisibilitySink({});
        setLanguageProvider({});
    }

    bool idle() const { return !inbox.loadPending(); }
    // App time passes in steps, each followed by the loads it started.
    void pass(qint64 ms, qint64 step = 10'000) {
        for (; ms > 0; ms -= step) {
            clock.advance(std::min(step, ms));
            ASSERT_TRUE(test::spinUntil([this] { return idle(); }, 10000));
            test::settle(20);
        }
    }
    SupportChatModel* chat() {
        auto* loaded = window.item("chat")->property("item").value<QQuickItem*>();
        return loaded ? loaded->property("chat").value<SupportChatModel*>() : nullptr;
    }
    QStringList shownTexts() {
        QStringList out;
        for (const QVariantMap& row : chat()->rows()) out << row.value("text").toString();
        return out;
    }

    FakeClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    FakeClock::Scope clockScope{clock};
    fake::FakeInbox desk{backend, account};
    test::RecordingNotifier notifier;
    NotificationService notifications;
    SupportInbox inbox{{.api = api.get(),
                        .prefs = &prefs,
                        .notifications = &notifications,
                        .notices = nullptr,
                        .strings = [] { return stringsForLocale(VnLang::en); },
                        .log = env.logSink()}};
    qint64 unread = -1;
    QList<SupportNotice> notices;
    Subscription noticeWatch;
    QQmlEngine engine;
    test::QmlTestWindow window;
};

}  // namespace

TEST_F(SupportChatEndToEnd, AReplyInFrontComesAsTheBannerThatOpensTheChatWhichMarksItSeen) {
    ASSERT_TRUE(signIn());
    desk.addReply(1, QStringLiteral("Hello, how can we help?"));
    window.show(engine, kWindow);
    inbox.start();
    ASSERT_TRUE(test::spinUntil([this] { return idle() && inbox.state(); }, 10000));
    EXPECT_TRUE(notices.isEmpty()) << "what was there before is not news";

    desk.addReply(2, QStringLiteral("We moved you to a faster server."));
    pass(inbox.pollIntervalMs());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].title, QStringLiteral("Support has replied"));
    auto* banner = window.item("banner");
    EXPECT_TRUE(banner->property("model").value<QObject*>()->property("shown").toBool());
    EXPECT_EQ(unread, 1);
    EXPECT_TRUE(notifier.shown.isEmpty()) << "no toast while the app is in front";

    auto* card = [&]() -> QQuickItem* {
        for (QQuickItem* i : banner->findChildren<QQuickItem*>())
            if (i->objectName() == QLatin1String("vn-in-app-push")) return i;
        return nullptr;
    }();
    ASSERT_TRUE(card);
    window.click(card);
    ASSERT_TRUE(QTest::qWaitFor([this] { return inbox.chatVisible(); }, 3000)) << "the chat told the inbox";
    ASSERT_TRUE(test::spinUntil([this] { return idle(); }, 10000));
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(prefs.read(prefkeys::vnSupportSeenMarker).valueOr(QString()), QStringLiteral("id:2"));
    ASSERT_TRUE(chat());
    EXPECT_EQ(shownTexts(), (QStringList{"Hello, how can we help?", "We moved you to a faster server."}));

    // While the chat is in view the inbox polls every 10 s; a new reply is seen, never announced.
    pass(60'000);
    desk.addReply(3, QStringLiteral("Is it better now?"));
    pass(20'000);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(shownTexts().last(), QStringLiteral("Is it better now?"));

    chat()->setComposer(QStringLiteral("Yes, thank you!"));
    chat()->send();
    ASSERT_TRUE(test::spinUntil([this] { return desk.posted.size() == 1 && idle() && !chat()->busy(); }, 10000));
    ASSERT_TRUE(test::spinUntil([this] { return chat()->pending().isEmpty(); }, 10000)) << "the reload brought it";
    EXPECT_EQ(desk.posted, QStringList{"Yes, thank you!"});
    EXPECT_EQ(shownTexts().count(QStringLiteral("Yes, thank you!")), 1);
    EXPECT_EQ(shownTexts().last(), QStringLiteral("Yes, thank you!"));
}
