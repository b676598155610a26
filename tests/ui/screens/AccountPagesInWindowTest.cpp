// The account pages, their sheets, the TV approval page and the route error pages in a real window
// (offscreen): Tab follows reading order, Enter and Space act, Escape closes sheets and error pages;
// and the TV link watcher over a fake router.
#include "common/Async.h"
#include "i18n/Locales.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/ReferralModels.h"
#include "ui/screens/account/TvLinkHandler.h"
#include "ui/screens/account/TvLinkWatcher.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Router.h"
#include "ui/shell/ToastHost.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

// Stands in for navigation by writing down what was asked for as text, so a test compares one
// ordered list such as "push /devices" instead of separate counters. Going and pushing also change
// the location, which lets screens and the link watcher react as they would to real navigation.
class FakeRouter final : public Router {
public:
    void go(const QString& path, const QVariant&) override {
        calls << QStringLiteral("go ") + path;
        moveTo(path);
    }
    void push(const QString& path, const QVariant& extra) override {
        // The extra value joins the entry only when it is valid: pushing /tv-confirm with ABC123
        // gives "push /tv-confirm ABC123", while an invalid QVariant gives just "push /devices".
        calls << QStringLiteral("push ") + path + (extra.isValid() ? QLatin1Char(' ') + extra.toString() : QString());
        moveTo(path);
    }
    bool canPop() const override { return poppable; }
    // The attempt is logged even when the answer is false. The location stays as it was and no
    // change is announced, so a test that needs the page underneath calls moveTo itself.
    bool pop() override {
        calls << QStringLiteral("pop");
        return poppable;
    }
    void closeAllSheets(QQuickItem*) override {}
    QString location() const override { return at; }
    // The path is stored before listeners are told, so one that reads location() at once gets the
    // new value. It notifies even when the path is the same, which the TV link test uses to
    // provoke two checks in a row.
    void moveTo(const QString& path) {
        at = path;
        notifyChanged();
    }
    QStringList calls;
    QString at;
    // Answers both canPop() and pop(); false plays a page that is the first route and has nothing
    // beneath it.
    bool poppable = true;
};

// Keeps copied text in a list, so tests neither read nor overwrite the system clipboard. Reading
// gives an empty string, so a paste would find nothing here.
class NoClipboard final : public RoutingShareClipboard {
public:
    void copy(const QString& text) override { copied << text; }
    QString read() override { return {}; }
    QStringList copied;
};

// The 3 used of 5 devices match sampleDevices(), so the account row and the devices page are
// expected to show the same "3 of 5 devices".
SessionData sampleSession() {
    SessionData s;
    s.subscription.status = QStringLiteral("active");
    s.subscription.planCode = QStringLiteral("pro");
    s.subscription.planTitle = QStringLiteral("PRO");
    s.deviceLimit = 5;
    s.deviceUsed = 3;
    ReferralInfo referral;
    referral.code = QStringLiteral("ANNA7");
    referral.canApply = true;
    referral.shareLink = QStringLiteral("https://vornak.example/r?ref=ANNA7");
    s.referral = referral;
    return s;
}

// Only device 1 is the current one. Devices 2 and 3 therefore offer the unbind button, and the
// focus walk in the devices test depends on that split.
DevicesInfo sampleDevices() {
    DevicesInfo info;
    for (int i = 1; i <= 3; ++i) {
        DeviceEntry d;
        d.id = i;
        d.name = QStringLiteral("Device %1").arg(i);
        d.platform = i == 1 ? QStringLiteral("windows") : QStringLiteral("android");
        d.current = i == 1;
        info.devices << d;
    }
    info.limit = 5;
    info.used = 3;
    return info;
}

class AccountPagesInWindow : public ::testing::Test {
protected:
    // Qt wants the graphics API chosen before the first QQuickWindow is made, hence once for the
    // suite and not in SetUp. The software renderer needs no GPU.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        // Taken by value before the shared services are overwritten further down, so TearDown can
        // put back exactly what was there.
        saved_ = AccountServices::instance();
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        setAppRouter(&router);
        AccountServices s;
        s.session = [] { return std::optional(sampleSession()); };
        // The callback is dropped and an empty subscription returned, because the sample session
        // stays the same for the whole test.
        s.watchSession = [](std::function<void()>) { return Subscription(); };
        s.email = [] { return QStringLiteral("anna@example.com"); };
        s.isSignedIn = [this] { return signedIn; };
        // A QCoro task starts running as soon as it is called, and these bodies never co_await, so
        // each finishes inside the call. That matters for the captured `this`, which lives in the
        // lambda and not in the coroutine: a body that suspended would need the lambda to stay
        // alive until it resumed.
        s.fetchDevices = [this]() -> QCoro::Task<std::optional<DevicesInfo>> {
            ++fetches;
            co_return sampleDevices();
        };
        s.renameDevice = [this](qint64 id, QString name) -> QCoro::Task<bool> {
            log << QStringLiteral("rename %1 %2").arg(id).arg(name);
            co_return true;
        };
        s.deleteDevice = [](qint64) -> QCoro::Task<bool> { co_return true; };
        s.syncSession = []() -> QCoro::Task<> { co_return; };
        s.applyReferral = [this](QString code) -> QCoro::Task<ReferralOutcome> {
            log << QStringLiteral("apply ") + code;
            co_return ReferralOutcome{ReferralApplyOutcome::ok, QString()};
        };
        s.lookupTvCode = [](QString) -> QCoro::Task<TvCodeInfo> {
            TvCodeInfo info;
            info.status = TvInfoStatus::ok;
            info.deviceName = QStringLiteral("Living room");
            info.platform = TvDevicePlatform::androidTv;
            co_return info;
        };
        s.decideTv = [this](QString code, bool approve) -> QCoro::Task<TvDecision> {
            log << (approve ? QStringLiteral("approve ") : QStringLiteral("deny ")) + code;
            co_return TvDecision{TvDecisionStatus::ok, QString(), std::nullopt};
        };
        // Logs the question's title and then answers no, so deleting the account and unbinding a
        // device both stop at the question and the log shows that nothing followed.
        s.confirm = [this](QQuickItem*, QString title, QString, QString) -> QCoro::Task<bool> {
            log << QStringLiteral("ask ") + title;
            co_return false;
        };
        // Taken from the process-wide services instead of being faked, because the devices test
        // opens the actual rename sheet and types into it.
        s.askDeviceName = AccountServices::process().askDeviceName;
        s.clipboard = &clipboard;
        s.appToast = [this](const QString& text) { log << QStringLiteral("toast ") + text; };
        AccountServices::instance() = s;
        // The handler is a singleton, so a link left waiting by one test would otherwise open in
        // the next.
        TvLinkHandler::instance().reset();
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, which would take the router, clipboard and log
        // away before the window. Closing it here first lets the QML items go while the fakes they
        // call still exist and are still installed.
        page.close();
        AccountServices::instance() = saved_;
        TvLinkHandler::instance().reset();
        // The global holds a pointer to a member of this fixture, which would dangle once the test
        // object is gone.
        setAppRouter(nullptr);
        setLanguageProvider({});
    }

    // `screen` as the first page of a navigator under a toast layer, as the app frame holds it.
    void show(const QString& screen, const QString& props = {}, int width = 460, int height = 880) {
        // Width and height are filled in one by one, but screen and props go in through the
        // two-argument arg(), which replaces both in a single pass. A percent sign inside props is
        // thus not mistaken for another placeholder.
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\nToastLayer {\n"
                                 "  width: %1; height: %2\n"
                                 "  NavigatorHost { objectName: \"host\"; anchors.fill: parent\n"
                                 "    page: %3 { objectName: \"page\"; %4 } }\n}\n")
                      .arg(width)
                      .arg(height)
                      .arg(screen, props)
                      .toUtf8(),
                  width, height);
        test::settle(30);
    }
    Navigator* navigator() { return Navigator::of(page.item("host")); }
    // An item by name in the visual tree (a repeater's rows are not the page's QObject children).
    static QQuickItem* visualItem(QQuickItem* under, const QString& name) {
        // Depth first: a child is compared before its own children, and the first match wins. The
        // starting item itself is not compared.
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = visualItem(child, name)) return found;
        }
        return nullptr;
    }
    // A missing row records a failure with its id and still returns null, so the call alone does
    // not stop the test.
    QQuickItem* row(int id) {
        QQuickItem* found = visualItem(page.root(), QStringLiteral("device-row-%1").arg(id));
        EXPECT_TRUE(found) << id;
        return found;
    }
    // The name of the focused element: the nearest named item at or above the focus (a text
    // field's editor goes by its field's name).
    QString focusedName() const {
        // Starts at the focused item and climbs. A text field's inner editor has a name of its
        // own, which is skipped so that the walk reports "device-rename-field" and not the shared
        // editor name. With no focus the result is empty.
        for (QQuickItem* item = page.focused(); item; item = item->parentItem())
            if (!item->objectName().isEmpty() && item->objectName() != QLatin1String("vn-text-input-editor"))
                return item->objectName();
        return QString();
    }
    // The first name is the focus before any Tab, so five steps list the start and four moves. The
    // focus then stays on the last name listed, and some tests press a key there straight after.
    QStringList tabs(int steps) { return page.tabWalk(steps, [this] { return focusedName(); }); }
    void typeText(const QString& text) {
        // One key click per character through Latin-1, so text outside that range cannot be typed
        // with this helper.
        for (const QChar c : text) QTest::keyClick(page.window(), c.toLatin1());
        test::settle(5);
    }
    void focus(const char* name) {
        QQuickItem* item = page.item(name);
        // Rows take the focus through their focus wrapper.
        if (auto* wrapper = item->property("focusTarget").value<QQuickItem*>()) item = wrapper;
        // The Tab reason makes this look like focus that arrived from the keyboard, as in the
        // walks that follow.
        item->forceActiveFocus(Qt::TabFocusReason);
        test::settle(5);
    }

    // Declared before the window so that it is destroyed after it; QML items must not outlive
    // their engine.
    QQmlEngine engine;
    test::QmlTestWindow page;
    FakeRouter router;
    NoClipboard clipboard;
    QStringList log;
    // Counts reads of the device list: the first comes from opening the page, the second from F5.
    int fetches = 0;
    bool signedIn = true;

private:
    AccountServices saved_;
};

}  // namespace

TEST_F(AccountPagesInWindow, AccountPageWalksItsRowsAndActs) {
    show("AccountScreen");
    EXPECT_EQ(page.item("account-email")->property("title").toString(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(page.item("account-plan")->property("subtitle").toString(), QStringLiteral("PRO"));
    EXPECT_EQ(page.item("account-devices")->property("subtitle").toString(), QStringLiteral("3 of 5 devices"));
    focus("account-plan");
    // The fifth name is the first one again, which shows that Tab wraps and that the page has four
    // stops. The email row is not among them, as it has nothing to activate.
    EXPECT_EQ(tabs(5), (QStringList{"account-plan", "account-devices", "account-privacy", "account-delete",
                                    "account-plan"}));
    page.tap(Qt::Key_Return);
    // The focus is placed anew before each key, so the check does not depend on where the previous
    // action left it.
    focus("account-devices");
    page.tap(Qt::Key_Space);
    focus("account-privacy");
    page.tap(Qt::Key_Return);
    EXPECT_EQ(router.calls, (QStringList{"go /plan", "push /devices", "push /privacy"}));
    focus("account-delete");
    page.tap(Qt::Key_Return);
    test::settle(10);
    // The fake confirmation refuses, so the question is the whole log.
    EXPECT_EQ(log, (QStringList{"ask Delete account?"}));
}

TEST_F(AccountPagesInWindow, AccountCardIsOneButton) {
    // Shown without a navigator, since the card opens its page through the router and needs no
    // sheet.
    page.show(engine, "import QtQuick\nimport Vornak.Screens\nItem { width: 460; height: 200\n"
                      "  AccountCard { objectName: \"card\"; width: 400 } }\n");
    QQuickItem* card = page.item("card");
    EXPECT_EQ(card->property("objectName").toString(), QStringLiteral("card"));
    card->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    EXPECT_EQ(router.calls, (QStringList{"push /more/account"}));
    EXPECT_EQ(page.item("more-account-title")->property("text").toString(), QStringLiteral("anna@example.com"));
}

TEST_F(AccountPagesInWindow, DevicesPageRowsRenameSheetAndUnbind) {
    show("DevicesScreen");
    EXPECT_TRUE(test::spinUntil([this] { return page.item("devices-counter")->isVisible(); }, 2000));
    EXPECT_EQ(page.item("devices-counter")->property("text").toString(), QStringLiteral("3 of 5 devices"));
    page.tap(Qt::Key_F5);
    EXPECT_TRUE(test::spinUntil([this] { return fetches == 2; }, 2000)) << "F5 reads the list again";
    // Looked up only after the second read, because a new list may replace the row items and leave
    // an earlier pointer stale.
    QQuickItem* first = row(1);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->findChild<QQuickItem*>("device-unbind")->isVisible()) << "this device";
    EXPECT_TRUE(first->findChild<QQuickItem*>("device-this")->isVisible());

    first->findChild<QQuickItem*>("device-rename")->forceActiveFocus(Qt::TabFocusReason);
    // Read by rows: rename in row 1, rename and unbind in row 2, rename and unbind in row 3. Row 1
    // adds one stop because its unbind button is hidden.
    const QStringList walk = tabs(5);
    EXPECT_EQ(walk, (QStringList{"device-rename", "device-rename", "device-unbind", "device-rename", "device-unbind"}));
    // The button names repeat in each row, so the names alone cannot tell which row the focus
    // reached. The row is two parents above the button.
    EXPECT_EQ(page.focused()->parentItem()->parentItem()->objectName(), QStringLiteral("device-row-3"));

    page.tap(Qt::Key_Space);  // unbind the third
    test::settle(10);
    EXPECT_EQ(log, (QStringList{"ask Unbind this device?"}));

    row(2)->findChild<QQuickItem*>("device-rename")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    test::settle(20);
    // Depth 0 is the page alone, so 1 means a single sheet lies over it.
    ASSERT_EQ(navigator()->depth(), 1) << "the rename sheet";
    EXPECT_EQ(focusedName(), QStringLiteral("device-rename-field"));
    page.tap(Qt::Key_Escape);
    test::settle(20);
    EXPECT_EQ(navigator()->depth(), 0);
    EXPECT_EQ(log.size(), 1) << "a dismissed sheet renames nothing";

    row(2)->findChild<QQuickItem*>("device-rename")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    test::settle(20);
    EXPECT_EQ(tabs(2), (QStringList{"device-rename-field", "device-rename-save"}));
    // Searched from the window's content item and not from the page, so the field is found in
    // whichever layer the sheet is placed.
    QQuickItem* field = visualItem(page.window()->contentItem(), QStringLiteral("device-rename-field"));
    ASSERT_TRUE(field);
    // The walk above ended on Save, so the focus is put back into the field's inner editor, which
    // its `input` property holds.
    field->property("input").value<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
    // Selects whatever name the field already holds, so the typed text replaces it instead of
    // being added to it.
    QTest::keyClick(page.window(), Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("Work phone"));
    page.tap(Qt::Key_Return);
    // Two entries: the unbind question from before and the rename. The dismissed sheet added none.
    EXPECT_TRUE(test::spinUntil([this] { return log.size() == 2; }, 2000));
    EXPECT_EQ(log.last(), QStringLiteral("rename 2 Work phone"));
    EXPECT_EQ(navigator()->depth(), 0);
}

TEST_F(AccountPagesInWindow, ReferralCardAndCodeSheetByKeyboard) {
    page.show(engine, "import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\nToastLayer { width: 460; height: 880\n"
                      "  NavigatorHost { objectName: \"host\"; anchors.fill: parent\n"
                      "    page: Item { ReferralCard { objectName: \"card\"; x: 20; y: 20; width: 420 } } } }\n");
    test::settle(20);
    focus("vn-referral-copy");
    EXPECT_EQ(tabs(3), (QStringList{"vn-referral-copy", "vn-referral-share", "vn-referral-have-code"}));
    focus("vn-referral-copy");
    page.tap(Qt::Key_Return);
    focus("vn-referral-share");
    page.tap(Qt::Key_Space);
    // Copy puts the bare code on the clipboard. Share adds a sentence and, because the sample
    // session has a share link, the link on a second line.
    EXPECT_EQ(clipboard.copied, (QStringList{"ANNA7", "My VORNAK code: ANNA7\nhttps://vornak.example/r?ref=ANNA7"}));

    focus("vn-referral-have-code");
    page.tap(Qt::Key_Return);
    test::settle(20);
    ASSERT_EQ(navigator()->depth(), 1);
    // The walk begins at the field without any focus call, so this also shows that the sheet opens
    // ready for typing.
    EXPECT_EQ(tabs(3), (QStringList{"referral-code-field", "referral-apply", "referral-decline"}));
    page.tap(Qt::Key_Escape);
    test::settle(20);
    EXPECT_EQ(navigator()->depth(), 0) << "Escape closes the sheet";

    focus("vn-referral-have-code");
    page.tap(Qt::Key_Return);
    test::settle(20);
    page.tap(Qt::Key_Return);  // nothing typed yet
    test::settle(5);
    QQuickItem* error = visualItem(page.window()->contentItem(), QStringLiteral("referral-error"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    // Mixed input on purpose: the space is dropped and the letters are raised, so "ab c12" is sent
    // as ABC12.
    typeText(QStringLiteral("ab c12"));
    EXPECT_FALSE(error->isVisible()) << "typing clears the error";
    page.tap(Qt::Key_Return);
    EXPECT_TRUE(test::spinUntil([this] { return navigator()->depth() == 0; }, 2000));
    // Checked with contains() because the log also holds the toasts from copying and sharing
    // earlier in the test.
    EXPECT_TRUE(log.contains(QStringLiteral("apply ABC12")));
    EXPECT_TRUE(log.contains(QStringLiteral("toast Code applied")));
}

TEST_F(AccountPagesInWindow, TvConfirmPageByKeyboard) {
    show("TvConfirmScreen", QStringLiteral("code: \"abcdef\""));
    QQuickItem* screen = page.item("page");
    // The page starts by looking the code up, and its device and buttons can be checked only once
    // it is ready.
    EXPECT_TRUE(test::spinUntil([screen] { return screen->property("phase").toString() == "ready"; }, 2000));
    EXPECT_EQ(page.item("tv-confirm-code")->property("text").toString(), QStringLiteral("ABC-DEF"));
    EXPECT_EQ(page.item("tv-confirm-device")->property("text").toString(), QStringLiteral("Living room · Android TV"));
    focus("tv-confirm-close");
    // Three stops and then the first again, with Close ahead of the two decisions.
    EXPECT_EQ(tabs(4), (QStringList{"tv-confirm-close", "tv-confirm-approve", "tv-confirm-deny", "tv-confirm-close"}));
    focus("tv-confirm-deny");
    page.tap(Qt::Key_Space);
    EXPECT_TRUE(test::spinUntil([screen] { return screen->property("phase").toString() == "denied"; }, 2000));
    // The page shows ABC-DEF but hands over the code as it was given, so formatting for display
    // must not leak into the request.
    EXPECT_EQ(log, (QStringList{"deny abcdef"})) << "the service normalises the code";
    page.tap(Qt::Key_Escape);
    EXPECT_EQ(router.calls, (QStringList{"pop"}));
}

TEST_F(AccountPagesInWindow, ErrorPagesCloseByEnterAndEscape) {
    // Each row names a page, the property that fills it, the text expected from it and the way
    // out. The parameters page goes back, while the router page goes home even though the fake
    // router could pop.
    const struct {
        const char* screen;
        const char* property;
        const char* value;
        const char* message;
        const char* exit;
    } pages[] = {
        {"RouteParamsErrorPage", "expected", "AppUpdateDialogParams",
         "Missing or invalid route parameters. Expected AppUpdateDialogParams.", "pop"},
        {"RouterErrorPage", "error", "no route for /nowhere", "no route for /nowhere", "go /home"},
    };
    for (const auto& p : pages) {
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Space)}) {
            SCOPED_TRACE(testing::Message() << p.screen << " key " << key);
            router.calls.clear();
            // The value lands inside a quoted QML string, so a table entry must not contain a
            // quote or a backslash.
            show(QString::fromLatin1(p.screen), QStringLiteral("%1: \"%2\"").arg(p.property, p.value));
            EXPECT_EQ(page.item("route-error-title")->property("text").toString(), QStringLiteral("Invalid route"));
            EXPECT_EQ(page.item("route-error-message")->property("text").toString(), QString::fromUtf8(p.message));
            // The close button has the focus as soon as the page opens, which is what lets Enter
            // and Space work without a Tab first.
            EXPECT_EQ(focusedName(), QStringLiteral("route-error-close"));
            page.tap(key);
            EXPECT_EQ(router.calls, (QStringList{QString::fromLatin1(p.exit)}));
            // Closed within the loop so that the next key starts with a fresh page and fresh
            // focus.
            page.close();
        }
    }
    router.poppable = false;
    router.calls.clear();
    show("RouteParamsErrorPage");
    page.tap(Qt::Key_Return);
    EXPECT_EQ(router.calls, (QStringList{"go /home"})) << "nothing to go back to";
}

// The watcher over the router: a link waits through the sign-in (one hint there) and the
// onboarding, and opens the approval page at the first main screen.
TEST_F(AccountPagesInWindow, TvLinkWaitsForAMainScreen) {
    // The repeat window and the hour of waiting are measured on this clock, so the test steps over
    // them without real waiting.
    test::FakeClockFixture time;
    // Set directly and not through moveTo, as no watcher exists yet to be told.
    router.at = QStringLiteral("/login");
    signedIn = false;
    page.show(engine, "import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\n"
                      "ToastLayer { objectName: \"toasts\"; width: 460; height: 880\n"
                      "  TvLinkWatcher { objectName: \"watcher\" } }\n");
    auto* host = qobject_cast<ToastHost*>(page.root());
    ASSERT_TRUE(host);
    test::settle(20);

    TvLinkHandler& handler = TvLinkHandler::instance();
    handler.acceptLink(QStringLiteral("vornak://tv/abc-123"));
    test::settle(5);
    EXPECT_TRUE(host->showing());
    EXPECT_EQ(host->message(), QStringLiteral("Sign in, then confirm the TV sign-in"));
    host->hide();
    // A route change makes the watcher look again, and the next link is the same code in another
    // spelling: abc-123 and ABC123 are one link. Neither may bring the hint back.
    router.moveTo(QStringLiteral("/login"));
    handler.acceptLink(QStringLiteral("vornak://tv/ABC123"));
    test::settle(5);
    EXPECT_FALSE(host->showing()) << "one hint per link";

    signedIn = true;
    // The user is signed in by now, so the route alone holds the link back. The approval page is
    // in the list as well, since opening it over itself would stack a second one.
    for (const char* onboarding : {"/residence", "/welcome", "/tv-confirm"}) {
        router.moveTo(QString::fromLatin1(onboarding));
        test::settle(5);
        EXPECT_TRUE(router.calls.isEmpty()) << onboarding;
    }
    // Both changes arrive before the event loop runs. The link must be opened by one check and not
    // again by the other.
    router.moveTo(QStringLiteral("/home"));
    router.moveTo(QStringLiteral("/home"));
    test::settle(5);
    EXPECT_EQ(router.calls, (QStringList{"push /tv-confirm ABC123"})) << "checks of one turn open it once";

    // Delivered again right after: ignored; after 5 s a new request that opens again.
    router.calls.clear();
    // Leaves the approval page, where the push had moved the fake router. The clock has not
    // advanced since the link was taken, so this delivery falls inside the 5 s window.
    router.moveTo(QStringLiteral("/home"));
    handler.acceptLink(QStringLiteral("vornak://tv/ABC123"));
    test::settle(5);
    EXPECT_TRUE(router.calls.isEmpty());
    // Exactly 5000 ms is already outside the window, so the same link now counts as new.
    time.clock.advance(5000);
    router.moveTo(QStringLiteral("/tv-confirm"));
    handler.acceptLink(QStringLiteral("vornak://tv/ABC123"));
    test::settle(5);
    EXPECT_TRUE(router.calls.isEmpty()) << "on the approval page a new link waits";
    // A page below /more also counts as a main screen; the link does not wait for /home in
    // particular.
    router.moveTo(QStringLiteral("/more/account"));
    test::settle(5);
    EXPECT_EQ(router.calls, (QStringList{"push /tv-confirm ABC123"}));

    // An hour later the link is gone.
    router.calls.clear();
    // The onboarding page keeps the link waiting, so it can grow old without being opened.
    router.moveTo(QStringLiteral("/welcome"));
    time.clock.advance(5000);
    handler.acceptLink(QStringLiteral("vornak://tv/XYZ789"));
    // One millisecond more than an hour, as a link aged exactly an hour is still kept.
    time.clock.advance(3'600'001);
    router.moveTo(QStringLiteral("/home"));
    test::settle(5);
    EXPECT_TRUE(router.calls.isEmpty());
}
