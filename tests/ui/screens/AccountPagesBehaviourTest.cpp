// The sign-in and registration pages in a real window (offscreen, software renderer), driven by
// the keyboard against scripted backend calls.
#include "i18n/Locales.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/account/RegisterController.h"
#include "ui/screens/account/SignInController.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/UrlLauncher.h"
#include "ui/shell/theme/Theme.h"
#include "support/RecordingLauncher.h"

#include <gtest/gtest.h>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace vornak;
using namespace vornak::test;

namespace {

using test::RecordingLauncher;

// Gives each test a QML engine, a window and both controllers, wired to scripted calls. The
// backend calls and openExternal are logged in calls, while links opened through UrlLauncher land
// in launcher.opened.
class AccountPages : public ::testing::Test {
protected:
    // Qt requires the graphics API to be chosen before the first QQuickWindow is created, so this
    // happens once for the suite and not in SetUp.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        // With animations off, the checks do not have to wait for transitions to finish.
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        UrlLauncher::setInstance(&launcher);
        env.strings = [] { return stringsForLocale(VnLang::en); };
        env.login = [this](QString email, QString password) -> QCoro::Task<LoginResult> {
            calls << QStringLiteral("login ") + email + QLatin1Char(' ') + password;
            co_return LoginResult::badCredentials;
        };
        env.requestRegisterCode = [this](QString email) -> QCoro::Task<RequestCodeOutcome> {
            calls << QStringLiteral("code ") + email;
            co_return RequestCodeOutcome{RegisterCodeStatus::sent, {}, {}, true};
        };
        env.openExternal = [this](const QString& address) { calls << QStringLiteral("open ") + address; };
        // env has to be filled in by now, because the controllers are constructed from it. They
        // are registered as context properties before a page is shown, since the page's QML looks
        // them up by name.
        signIn = std::make_unique<SignInController>(env);
        registration = std::make_unique<RegisterController>(env);
        engine.rootContext()->setContextProperty(QStringLiteral("signInController"), signIn.get());
        engine.rootContext()->setContextProperty(QStringLiteral("registerController"), registration.get());
    }
    // The page closes first, while the controllers and the launcher it may use still exist. The
    // global launcher and language provider are then reset, so the next test does not inherit a
    // pointer to a destroyed fixture.
    void TearDown() override {
        page.close();
        UrlLauncher::setInstance(nullptr);
        setLanguageProvider({});
    }

    // Shows one screen as the root item. The two-argument arg() fills %1 and %2, and the later
    // calls fill %3 and %4, so the calls must keep this order even though the text uses the
    // numbers in another one.
    void showPage(const char* type, int width = 460, int height = 880) {
        const QString controller =
            QLatin1String(type) == QLatin1String("SignInScreen") ? "signInController" : "registerController";
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\n"
                                 "%1 { width: %3; height: %4; controller: %2 }\n")
                      .arg(QLatin1String(type), controller)
                      .arg(width)
                      .arg(height)
                      .toUtf8(),
                  width, height);
    }
    // The text field or pressable element that holds the focus, by its object name.
    QString focusedName() const {
        // The focus sits on an inner item, so this climbs to the nearest named ancestor. Names
        // starting with "vn-text-input" are skipped, so the result is the name of the field, such
        // as "signin-email", and not of its inner input. Gives an empty string if nothing named
        // holds the focus.
        for (QQuickItem* at = page.focused(); at; at = at->parentItem()) {
            const QString name = at->objectName();
            if (!name.isEmpty() && !name.startsWith(QLatin1String("vn-text-input"))) return name;
        }
        return {};
    }
    // Focuses the item behind the field's "input" property, which is the one that receives the
    // keys.
    void focusField(const char* name) {
        QQuickItem* field = page.item(name);
        field->property("input").value<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
    }
    void type(const QString& text) {
        // Sends one key click per character. Only Latin-1 text can be typed this way, as
        // toLatin1() gives 0 for anything else.
        for (const QChar c : text) QTest::keyClick(page.window(), c.toLatin1());
    }

    TempAppDir dir;
    // Declared before the window and the controllers, so it is destroyed after them.
    QQmlEngine engine;
    QmlTestWindow page;
    RecordingLauncher launcher;
    SignInEnv env;
    std::unique_ptr<SignInController> signIn;
    std::unique_ptr<RegisterController> registration;
    QStringList calls;
};

}  // namespace

// Tests both sides of the limit: 859 is narrow and 860 is already wide.
TEST_F(AccountPages, SignInLayoutSwitchesAt860) {
    for (const int width : {859, 860}) {
        showPage("SignInScreen", width, 800);
        EXPECT_EQ(page.root()->property("wide").toBool(), width >= 860) << width;
        page.close();
    }
}

TEST_F(AccountPages, NextMovesToThePasswordAndDoneSubmits) {
    showPage("SignInScreen");
    focusField("signin-email");
    type(QStringLiteral("user@example.com"));
    page.tap(Qt::Key_Return);
    EXPECT_EQ(focusedName(), QStringLiteral("signin-password"));
    // Return in the email field only moves the focus; nothing may be submitted yet.
    EXPECT_TRUE(calls.isEmpty());
    type(QStringLiteral("secret"));
    page.tap(Qt::Key_Return);
    // Runs the event loop until the call arrives, since it need not have happened by the time the
    // key press returns.
    ASSERT_TRUE(spinUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{QStringLiteral("login user@example.com secret")});
    // The scripted login answers badCredentials, which is what puts a text into the error line.
    ASSERT_TRUE(spinUntil([&] { return !signIn->errorText().isEmpty(); }));
    EXPECT_TRUE(page.item("account-error")->isVisible());
}

TEST_F(AccountPages, SignInTabOrderFollowsReadingOrder) {
    showPage("SignInScreen");
    focusField("signin-email");
    QStringList order{focusedName()};
    // The starting field plus six Tab presses give the seven names expected below.
    for (int i = 0; i < 6; ++i) {
        page.tap(Qt::Key_Tab);
        order << focusedName();
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("signin-email"), QStringLiteral("signin-password"),
                                  QStringLiteral("password-eye"), QStringLiteral("signin-submit"),
                                  QStringLiteral("signin-forgot"), QStringLiteral("signin-signup"),
                                  QStringLiteral("vn-support-link")}));
}

TEST_F(AccountPages, KeyboardActivationOfTheLinks) {
    showPage("SignInScreen");
    page.item("signin-forgot")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Space);
    // Stops the test here if the list is empty, because the next line indexes into it.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].endsWith(QStringLiteral("/lk/")));

    // This link goes through the global launcher and not env.openExternal, so it is looked for in
    // launcher.opened. Space is used for the first link and Return for this one, so both keys are
    // covered.
    page.item("vn-support-link")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened[0].endsWith(QStringLiteral("/lk/support.html")));
}

TEST_F(AccountPages, RegisterCodeStepTakesTheFocusAndKeepsReadingOrder) {
    showPage("RegisterScreen");
    focusField("register-email");
    type(QStringLiteral("new@example.com"));
    page.tap(Qt::Key_Return);
    // The scripted request answers "sent", which moves the page to the code step. The focus
    // follows separately and is waited for on its own.
    ASSERT_TRUE(spinUntil([&] { return registration->codeStep(); }));
    ASSERT_TRUE(spinUntil([&] { return focusedName() == QLatin1String("register-code"); }));
    EXPECT_TRUE(page.item("register-resend-wait")->isVisible());
    // The resend button is hidden while the wait notice shows, which is why it is not among the
    // Tab stops below.
    EXPECT_FALSE(page.item("register-resend")->isVisible());

    QStringList order{focusedName()};
    for (int i = 0; i < 5; ++i) {
        page.tap(Qt::Key_Tab);
        order << focusedName();
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("register-code"), QStringLiteral("register-password"),
                                  QStringLiteral("password-eye"), QStringLiteral("register-submit"),
                                  QStringLiteral("register-sign-in"), QStringLiteral("vn-support-link")}));
}

TEST_F(AccountPages, TheLanguageChipOpensTheLanguageSheet) {
    // Written out here because showPage() has no NavigatorHost around the screen, and the language
    // sheet is pushed onto a navigator.
    page.show(engine, QByteArrayLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\n"
                                        "Item { width: 460; height: 880\n"
                                        "  NavigatorHost { objectName: \"host\"; anchors.fill: parent\n"
                                        "    page: SignInScreen { controller: signInController } } }\n"));
    Navigator* navigator = Navigator::of(page.item("host"));
    ASSERT_TRUE(navigator);
    page.item("signin-language-chip")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return navigator->topName() == QLatin1String("vn-sheet"); }));
    // The sheet's items hang under the navigator's routes, in the window's item tree.
    std::function<bool(QQuickItem*)> holdsSheet = [&](QQuickItem* at) {
        if (at->objectName() == QLatin1String("language-sheet")) return true;
        for (QQuickItem* child : at->childItems())
            if (holdsSheet(child)) return true;
        return false;
    };
    // Waited for separately, so the sheet's content may appear after its route has become the top
    // one.
    EXPECT_TRUE(spinUntil([&] { return holdsSheet(page.window()->contentItem()); }));
}
