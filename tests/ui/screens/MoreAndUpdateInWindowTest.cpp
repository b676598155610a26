// The more tab, its theme and language sheets, the update dialog and the mandatory update page in
// a real window (offscreen, software renderer): what each shows in its situations, Tab in reading
// order, Enter and Space acting, Escape closing the sheets and the dialog like "Later", and the
// gate page that nothing leaves while every page under it takes no input.
#include "UpdateTestSupport.h"
#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "ui/screens/settings/MoreScreenModel.h"
#include "ui/screens/update/MandatoryUpdateModel.h"
#include "ui/screens/update/UpdateDialogModel.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Overlays.h"
#include "ui/shell/RouteParams.h"
#include "ui/shell/ToastHost.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace vornak;
using namespace vornak::test;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

class MoreAndUpdateInWindow : public ::testing::Test {
protected:
    // Qt Quick takes the graphics API only before the first window starts rendering, so this runs
    // once for the suite, ahead of any SetUp.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        // The state is read at every call, so a language picked in a sheet changes the texts
        // without setting the provider again. The provider captures this fixture and must be
        // removed before the fixture dies.
        setLanguageProvider([this] { return std::optional(state.state().languageCode); });
        state.setLanguageCode(LanguageCode::en);
        // AccountServices is one global object; the copy lets TearDown put back whatever was there
        // before the test.
        savedAccount_ = AccountServices::instance();
        AccountServices account;
        account.email = [] { return u("anna@example.com"); };
        // An empty subscription: the callback is dropped, so no session change reaches a page
        // during a test.
        account.watchSession = [](std::function<void()>) { return Subscription(); };
        AccountServices::instance() = account;
        // Hands out the same preferences and state as the more tab's services below, so a choice
        // made through either route lands where the tests look.
        FirstRunPageModels::instance().env = [this] {
            FirstRunEnv env;
            env.prefs = &prefs;
            env.state = &state;
            return env;
        };
        // The provider is a factory that fills a new services object per call, while the pointers
        // and lists inside still lead to this one fixture.
        MoreScreenServices::provider() = [this] {
            MoreScreenServices s;
            s.prefs = &prefs;
            s.state = &state;
            s.packageInfo = [] { return std::optional(PackageInfo{u("26.11.10"), u("144")}); };
            s.checkUpdate = []() -> QCoro::Task<UpdateCheckResult> {
                co_return UpdateCheckResult{AppUpdateCheckStatus::upToDate, std::nullopt};
            };
            s.toast = [this](const QString& text) { toasts << text; };
            s.go = [this](const QString& path) { nav << u("go ") + path; };
            s.push = [this](const QString& path) { nav << u("push ") + path; };
            // Finishes at once, as if the pushed page had been popped straight away. It records
            // the same "push " prefix as the plain push, so the nav list does not tell the two
            // apart.
            s.pushUntilPopped = [this](QString path) -> QCoro::Task<> {
                nav << u("push ") + path;
                co_return;
            };
            // Work put off until after a frame is dropped and never runs in these tests.
            s.afterFrame = [](std::function<void()>) {};
            s.showTour = [] {};
            s.log = [](const QString&) {};
            return s;
        };
        UpdateDialogServices::provider() = [this] {
            UpdateDialogServices s;
            // Only records the version. Clearing the update goes through setAvailableUpdate into
            // the real state, so a test can check the two effects of skipping separately.
            s.skipVersion = [this](const AppUpdateInfo& info) { skipped << info.version; };
            s.setAvailableUpdate = [this](const std::optional<AppUpdateInfo>& update) {
                state.setAvailableUpdate(update);
            };
            s.install.install = [this](AppUpdateInfo info, UpdateProgress) -> QCoro::Task<AppUpdateInstallResult> {
                // Recorded before the first suspension, so the list shows the call while the
                // install is still pending.
                installs << info.version;
                // Holds the install open until a test, or TearDown, sets the event. Every install
                // then ends in downloadFailed, which gives the tests a progress stage followed by
                // an error stage.
                co_await installDone.wait();
                co_return AppUpdateInstallResult::downloadFailed;
            };
            s.openLink = [](const QUrl&) { return true; };
            return s;
        };
        // Shares the installs list and the installDone event with the dialog's services above; a
        // test that used both pages would see their installs mixed in one list.
        MandatoryUpdateServices::provider() = [this] {
            MandatoryUpdateServices s;
            s.gate = &gate;
            s.install = [this](AppUpdateInfo info, UpdateProgress) -> QCoro::Task<AppUpdateInstallResult> {
                installs << info.version;
                co_await installDone.wait();
                co_return AppUpdateInstallResult::downloadFailed;
            };
            s.openUpdate = [](const QUrl&) { return true; };
            s.openSite = [](const QString&) { return true; };
            s.log = [](const QString&) {};
            return s;
        };
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    void TearDown() override {
        // Goes first so that an install still waiting can finish while the window, the services
        // and the fixture exist.
        installDone.set();
        // The pages go before their services are reset below, so no live page is left with an
        // emptied factory.
        page.close();
        MoreScreenServices::provider() = {};
        UpdateDialogServices::provider() = {};
        MandatoryUpdateServices::provider() = {};
        FirstRunPageModels::instance() = FirstRunPageModels{};
        AccountServices::instance() = savedAccount_;
        // The provider's lambda holds this fixture's address, which is about to become invalid.
        setLanguageProvider({});
        setDeviceLocaleForTesting(std::nullopt);
    }

    // `content` in the frame's toast layer over a navigator, as the app hosts its routed pages.
    void show(const QString& content, int width = 460, int height = 880) {
        // The content is substituted last, so a percent sign inside it cannot be taken for one of
        // the markers. The object name "host" is what navigator() looks up.
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\n"
                                 "ToastLayer {\n  width: %1; height: %2\n"
                                 "  NavigatorHost { objectName: \"host\"; anchors.fill: parent;\n"
                                 "    page: %3 } }\n")
                      .arg(width)
                      .arg(height)
                      .arg(content)
                      .toUtf8(),
                  width, height);
        settle(50);
    }
    // Works only after show(), which creates the "host" item; a test that loads its own root frame
    // has no navigator here.
    Navigator* navigator() const { return page.item("host")->property("navigator").value<Navigator*>(); }
    QQuickItem* find(const QString& name) const { return page.find(name); }
    // A missing item is recorded as a failure, but the test goes on and gets null back. Use find()
    // where absence is the expected result.
    QQuickItem* element(const char* name) const {
        QQuickItem* found = find(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // False both for an item that does not exist and for one hidden by itself or by a parent.
    // Tests that need the item to be gone check find() instead.
    bool shown(const char* name) const {
        QQuickItem* found = find(QString::fromLatin1(name));
        return found && found->isVisible();
    }
    // The element that wears the focus, by the first name of one of this test's pages above it.
    QString focusedName() const {
        // Focus may sit on an inner item without a known name, so the search climbs to the nearest
        // ancestor that has one. "language-sheet" matches no prefix, while "more-theme-sheet" does
        // and would be returned for a focused item inside it that has no listed name of its own.
        for (QQuickItem* at = page.focused(); at; at = at->parentItem()) {
            const QString name = at->objectName();
            for (const char* prefix : {"more-", "language-row-", "update-dialog-", "vn-update-gate-", "vn-back-header"})
                if (name.startsWith(QLatin1String(prefix))) return name;
        }
        return {};
    }
    // The list starts with the element that already has the focus, so n entries take n − 1 presses
    // of Tab and the focus stays on the last one. Several tests press a key right after the walk
    // and rely on this.
    QStringList tabs(int steps) {
        return page.tabWalk(steps, [this] { return focusedName(); });
    }
    MoreScreenModel* moreModel() const { return element("more-screen")->property("model").value<MoreScreenModel*>(); }
    // The update dialog's page pushed on the navigator, as the router opens "/app-update".
    void openDialog(const AppUpdateInfo& info) {
        // The parameters are given at creation, so the page's bindings see the release from their
        // first evaluation.
        QQmlComponent component(&engine, QUrl(u("qrc:/qt/qml/Vornak/Screens/UpdateDialogPage.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{u("params"), QVariant::fromValue(AppUpdateDialogParams{info})}}, engine.rootContext()));
        // A fatal assertion in a helper leaves only the helper; the calling test continues.
        ASSERT_TRUE(item) << component.errorString().toStdString();
        // Detached, so the helper returns with the dialog still open instead of waiting on the
        // push.
        detach(navigator()->push(u("/app-update"), item));
        settle(30);
    }
    // Scene coordinates make items with different parents comparable. A missing item fails in
    // element() and yields an empty rectangle.
    QRectF rectOf(const char* name) const {
        QQuickItem* item = element(name);
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    // Declaration order matters from here on: each object uses those above it, and destruction
    // runs backwards, so the window goes first, then the engine, then the gate, the state, the
    // preferences and their file's folder.
    TempAppDir dir;
    KeyValueStore store{dir.file("prefs.json")};
    Preferences prefs{store};
    AppStateStore state{&prefs, [](const QString&) {}};
    // Called while the fixture is still being built: prefs exists by then, but checks and the
    // members after it do not. The lambdas therefore only capture this, and checks is touched when
    // a check really runs.
    UpdateGate::Parts gateParts() {
        UpdateGate::Parts parts;
        // The check finds a mandatory release: the gate stays shut and learns the update.
        parts.check = [this]() -> QCoro::Task<UpdateCheckResult> {
            ++checks;
            AppUpdateInfo mandatory = sampleRelease();
            mandatory.mandatory = true;
            co_return UpdateCheckResult{AppUpdateCheckStatus::available, mandatory};
        };
        parts.prefs = &prefs;
        // Reports success without writing anything, so no marker file outlives a test.
        parts.writeMarker = [](const QString&) { return true; };
        parts.removeMarker = [] {};
        parts.log = [](const QString&) {};
        return parts;
    }
    UpdateGate gate{gateParts()};
    int checks = 0;
    AsyncEvent installDone;
    QStringList installs;
    QStringList skipped;
    QStringList toasts;
    QStringList nav;
    QQmlEngine engine;
    QmlTestWindow page;

private:
    AccountServices savedAccount_;
};

const QStringList kMoreReadingOrder = {
    "more-account",   "more-notifications", "more-support",  "more-connect-on-launch",
    "more-residence", "more-language",      "more-theme",    "more-tour",
    "more-advanced",  "more-update",        "more-sign-out", "more-version"};

}  // namespace

TEST_F(MoreAndUpdateInWindow, TheMoreTabWalksInReadingOrderAndItsRowsActFromTheKeyboard) {
    show(u("MoreScreen {}"));
    EXPECT_FALSE(shown("more-loading"));
    // Nothing on the page is focused at first; this press brings the focus to the first row.
    page.tap(Qt::Key_Tab);
    QStringList walk = kMoreReadingOrder;
    // The thirteenth entry repeats the first row, which shows that Tab wraps round after the
    // version line.
    walk << u("more-account");
    EXPECT_EQ(tabs(13), walk);

    // Space on the switch row flips it; the switch itself is only its picture.
    for (int i = 0; i < 3; ++i) page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u("more-connect-on-launch"));
    page.tap(Qt::Key_Space);
    EXPECT_TRUE(moreModel()->connectOnLaunch());
    // A value that was never stored reads as false here, so the flip must have reached the
    // preferences and not just the model.
    EXPECT_TRUE(prefs.read(prefkeys::connectOnAppLaunch).valueOr(false));
    // Enter on the advanced row pushes its page; Enter on the version counts a tap.
    for (int i = 0; i < 5; ++i) page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u("more-advanced"));
    page.tap(Qt::Key_Return);
    EXPECT_EQ(nav, QStringList{u("push /more/advanced")});
    for (int i = 0; i < 3; ++i) page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u("more-version"));
    // Return on even turns and Space on odd ones: four and three presses that count towards one
    // total. The seven together give exactly one message.
    for (int i = 0; i < 7; ++i) page.tap(i % 2 ? Qt::Key_Space : Qt::Key_Return);
    EXPECT_EQ(toasts, QStringList{u("Service diagnostics off")});
}

TEST_F(MoreAndUpdateInWindow, ALockedResidenceHidesItsRowAndTheBadgesShowFromOne) {
    (void)prefs.write(prefkeys::vnResidenceLocked, true);
    show(u("MoreScreen {}"));
    EXPECT_FALSE(shown("more-residence"));
    // The language row follows the connect-on-launch row directly.
    EXPECT_EQ(rectOf("more-language").top(), rectOf("more-connect-on-launch").bottom() + 1);
    page.tap(Qt::Key_Tab);
    const QStringList walk = tabs(6);
    // The first three entries are skipped. The hidden row has to leave the Tab order as well as
    // the layout.
    EXPECT_EQ(walk.mid(3), (QStringList{"more-connect-on-launch", "more-language", "more-theme"}));

    EXPECT_FALSE(shown("more-badge-notifications"));
    EXPECT_FALSE(shown("more-badge-support"));
    EXPECT_FALSE(shown("more-update-dot"));
    // The counts change while the page is open, so the badges must follow the state live; going
    // back to zero below hides the badge again.
    state.setUnreadNotifications(1);
    state.setUnreadSupport(12);
    state.setAvailableUpdate(sampleRelease());
    settle(20);
    EXPECT_TRUE(shown("more-badge-notifications"));
    EXPECT_EQ(element("more-badge-notifications")->property("count").toInt(), 1);
    EXPECT_TRUE(shown("more-badge-support"));
    EXPECT_TRUE(shown("more-update-dot"));
    state.setUnreadNotifications(0);
    settle(20);
    EXPECT_FALSE(shown("more-badge-notifications"));
}

TEST_F(MoreAndUpdateInWindow, TheThemeSheetStartsOnTheSavedThemeAndEscapeClosesIt) {
    state.setThemeCode(ThemeCode::light);
    show(u("MoreScreen {}"));
    // One press to enter the page and six more to reach the seventh row.
    for (int i = 0; i < 7; ++i) page.tap(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), u("more-theme"));
    page.tap(Qt::Key_Return);
    settle(30);
    ASSERT_TRUE(shown("more-theme-sheet"));
    // The walk starts on the saved theme, in the middle of the sheet, and wraps through the close
    // button to the first row without reaching the page underneath. It ends on the system row.
    EXPECT_EQ(tabs(4),
              (QStringList{"more-theme-light", "more-theme-dark", "vn-back-header-close", "more-theme-system"}));
    page.tap(Qt::Key_Escape);
    settle(30);
    // The sheet must be destroyed, not merely hidden.
    EXPECT_FALSE(find(u("more-theme-sheet")));
    EXPECT_EQ(focusedName(), u("more-theme"));
    // The focus was on the system row when Escape came, so this shows that moving the focus does
    // not apply a theme.
    EXPECT_EQ(state.state().themeCode, ThemeCode::light);

    // Enter on a row closes the sheet and applies the theme.
    page.tap(Qt::Key_Return);
    settle(30);
    // The sheet opens on light again, so a single Tab lands on dark.
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Return);
    settle(30);
    EXPECT_FALSE(find(u("more-theme-sheet")));
    EXPECT_EQ(state.state().themeCode, ThemeCode::dark);
    EXPECT_EQ(prefs.themeCode().valueOr(ThemeCode::system), ThemeCode::dark);
}

TEST_F(MoreAndUpdateInWindow, TheMoreTabsLanguageSheetEndsWithTheSystemRow) {
    // With the language set to system, the texts follow the device's locale. Fixing it to English
    // keeps the expected "System" independent of the machine.
    setDeviceLocaleForTesting(LocaleId{u("en"), QString(), u("GB")});
    show(u("MoreScreen {}"));
    for (int i = 0; i < 6; ++i) page.tap(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), u("more-language"));
    page.tap(Qt::Key_Return);
    settle(30);
    ASSERT_TRUE(shown("language-sheet"));
    EXPECT_TRUE(shown("language-row-system"));
    // The saved language holds the focus; the system row comes after the last language.
    EXPECT_EQ(tabs(8),
              (QStringList{"language-row-en", "language-row-zh-Hans", "language-row-zh-Hant", "language-row-uk",
                           "language-row-tr", "language-row-fa", "language-row-es", "language-row-system"}));
    // The walk above left the focus on the system row, so Space picks it.
    page.tap(Qt::Key_Space);
    settle(30);
    EXPECT_FALSE(find(u("language-sheet")));
    EXPECT_EQ(state.state().languageCode, LanguageCode::system);
    EXPECT_EQ(element("more-language")->property("value").toString(), u("System"));

    // Opened again, the system row is the highlighted one; Escape closes the sheet.
    page.tap(Qt::Key_Return);
    settle(30);
    EXPECT_EQ(focusedName(), u("language-row-system"));
    EXPECT_TRUE(element("language-row-system")->property("row").toMap().value(u("selected")).toBool());
    page.tap(Qt::Key_Escape);
    settle(30);
    EXPECT_FALSE(find(u("language-sheet")));
}

TEST_F(MoreAndUpdateInWindow, TheFirstRunLanguageSheetHasNoSystemRow) {
    show(u("Item { objectName: \"base\" }"));
    QQmlComponent sheet(&engine);
    sheet.setData("import Vornak.Screens\nLanguageSheet {}\n", QUrl(u("qrc:/test/Sheet.qml")));
    // The sheet is opened over a bare page, without the more tab. The builder holds a pointer to
    // the local component, which lives until the end of the test body.
    detach(showAppSheet(element("base"), componentBuilder(&sheet)));
    settle(30);
    ASSERT_TRUE(shown("language-sheet"));
    EXPECT_FALSE(shown("language-row-system"));
}

TEST_F(MoreAndUpdateInWindow, TheDialogWalksItsButtonsAndEscapeClosesItLikeLater) {
    show(u("Item {}"));
    state.setAvailableUpdate(sampleRelease());
    openDialog(sampleRelease());
    ASSERT_TRUE(shown("update-dialog"));
    EXPECT_TRUE(shown("update-dialog-notes"));
    // The install button has the focus on opening, without a Tab, so a plain Enter installs.
    EXPECT_EQ(focusedName(), u("update-dialog-install"));
    EXPECT_EQ(tabs(4), (QStringList{"update-dialog-install", "update-dialog-later", "update-dialog-skip",
                                    "update-dialog-install"}));
    page.tap(Qt::Key_Escape);
    settle(30);
    EXPECT_FALSE(find(u("update-dialog")));
    // Later and Escape only put the dialog away; skipping, below, is what clears the update.
    EXPECT_TRUE(state.state().availableUpdate.has_value()) << "closing keeps the update";
    EXPECT_TRUE(skipped.isEmpty());

    // Space on "Skip This Version" stores it and clears the update.
    openDialog(sampleRelease());
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), u("update-dialog-skip"));
    page.tap(Qt::Key_Space);
    settle(30);
    EXPECT_FALSE(find(u("update-dialog")));
    EXPECT_EQ(skipped, QStringList{u("26.12.0")});
    EXPECT_FALSE(state.state().availableUpdate.has_value());
}

TEST_F(MoreAndUpdateInWindow, BlankNotesLeaveOnlyTheVersionsAndTheButtons) {
    show(u("Item {}"));
    // The notes hold only spaces and a line break, so a check for an empty string would not be
    // enough to hide them.
    openDialog(sampleRelease(u("26.12.0"), u("  \n ")));
    EXPECT_FALSE(shown("update-dialog-notes"));
    EXPECT_TRUE(shown("update-dialog-versions"));
    EXPECT_TRUE(shown("update-dialog-buttons"));
}

TEST_F(MoreAndUpdateInWindow, TheButtonsStackBelowA460WideBarWithLaterOnTop) {
    // The card is the window less 32, its bar the card less 48: 539 gives a bar of 459.
    for (int width : {539, 540}) {
        SCOPED_TRACE(width);
        show(u("Item {}"), width, 880);
        openDialog(sampleRelease());
        // 539 − 32 − 48 = 459 stacks the buttons; 540 − 32 − 48 = 460 is the first width that
        // keeps them in one row.
        EXPECT_EQ(element("update-dialog-buttons")->width(), width - 32 - 48);
        const QRectF later = rectOf("update-dialog-later");
        const QRectF skip = rectOf("update-dialog-skip");
        const QRectF install = rectOf("update-dialog-install");
        if (width == 539) {
            EXPECT_LT(later.bottom(), skip.top());
            EXPECT_LT(skip.bottom(), install.top());
            EXPECT_EQ(later.width(), 459);
            EXPECT_EQ(install.width(), 459);
        } else {
            EXPECT_EQ(later.top(), install.top());
            EXPECT_EQ(later.right() + 8, skip.left());
            EXPECT_EQ(skip.right() + 8, install.left());
            EXPECT_EQ(install.right(), rectOf("update-dialog-buttons").right());
            // Each button keeps its own width, the three at the end of the bar.
            EXPECT_GE(later.left(), rectOf("update-dialog-buttons").left());
            // Under 230, half the bar, so the button has not been stretched to fill the row.
            EXPECT_LT(install.width(), 460 / 2);
            EXPECT_EQ(later.height(), install.height());
        }
        page.close();
    }
}

TEST_F(MoreAndUpdateInWindow, InstallClosesTheDialogAndReportsInTheMessageBarUnderneath) {
    show(u("Item {}"));
    openDialog(sampleRelease());
    page.tap(Qt::Key_Return);
    settle(30);
    EXPECT_FALSE(find(u("update-dialog")));
    // The install is still waiting on the event, yet the dialog is already gone: progress and
    // result have to appear in the host beneath it.
    EXPECT_EQ(installs, QStringList{u("26.12.0")});
    auto* host = qobject_cast<ToastHost*>(page.root());
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->snackbarShowing());
    EXPECT_EQ(host->snackbarText(), u("Downloading…"));
    installDone.set();
    // Read with no settling in between, so the waiting install has to resume and report within
    // set().
    EXPECT_EQ(host->snackbarText(), u("Could not download the update. Check your connection."));
}

TEST_F(MoreAndUpdateInWindow, TheGateCoversEverythingOnlyWhileBlockedAndCannotBeLeft) {
    // Loads the app's root frame directly, since the gate lies over the pages and the title bar,
    // which show() does not create. The counter records clicks that get through to the page.
    page.show(engine,
              "import QtQuick\nimport Vornak.Ui\n"
              "RootFrame {\n  id: frame\n  width: 460; height: 880\n  property int taps: 0\n"
              "  page: Item { MouseArea { width: 300; height: 300; onClicked: frame.taps++ } } }\n",
              460, 880);
    bindUpdateGate(page.root(), gate);
    // A soft verdict must leave the app usable: the gate page is not even created.
    gate.status.set(ApkGateVerdict{ApkGateLevel::soft, 3, QString()});
    settle(20);
    EXPECT_FALSE(page.root()->property("updateGateBlocked").toBool());
    EXPECT_FALSE(find(u("vn-update-gate")));

    // The verdict is set directly, without a check, so the gate is shut while the update itself is
    // still unknown.
    gate.status.set(ApkGateVerdict::blockedMandatory());
    settle(30);
    ASSERT_TRUE(shown("vn-update-gate"));
    EXPECT_FALSE(shown("vn-update-gate-version")) << "no update is known yet";
    EXPECT_FALSE(element("vn-pages")->isEnabled());
    EXPECT_FALSE(element("vn-title-bar")->isEnabled());
    // Aimed at the page's 300 × 300 mouse area; the counter staying at zero shows that the click
    // did not pass through the gate.
    QTest::mouseClick(page.window(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    EXPECT_EQ(page.root()->property("taps").toInt(), 0);

    EXPECT_EQ(focusedName(), u("vn-update-gate-install"));
    EXPECT_EQ(tabs(3), (QStringList{"vn-update-gate-install", "vn-update-gate-browser", "vn-update-gate-install"}));
    page.tap(Qt::Key_Escape);
    settle(20);
    EXPECT_TRUE(shown("vn-update-gate")) << "Escape leads nowhere";
    EXPECT_EQ(focusedName(), u("vn-update-gate-install"));

    // Without a known update the main button runs one check; with one it installs, and the
    // browser button waits meanwhile.
    page.tap(Qt::Key_Return);
    settle(20);
    // Counted from the start of the test, so neither the soft nor the blocking verdict started a
    // check by itself.
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(installs.isEmpty());
    ASSERT_TRUE(shown("vn-update-gate"));
    // The check returned a mandatory release, so its version can now be shown and the next press
    // installs instead of checking again.
    EXPECT_TRUE(shown("vn-update-gate-version"));
    page.tap(Qt::Key_Space);
    settle(20);
    EXPECT_EQ(installs, QStringList{u("26.12.0")});
    EXPECT_FALSE(element("vn-update-gate-browser")->isEnabled());
    EXPECT_TRUE(shown("vn-update-gate-spinner"));
    installDone.set();
    settle(20);
    // A failed install frees the browser button and shows the error, which leaves the user a
    // second way to update.
    EXPECT_TRUE(element("vn-update-gate-browser")->isEnabled());
    EXPECT_TRUE(shown("vn-update-gate-error"));

    // Only a new verdict opens the gate; the pages and the title bar take input again with it.
    gate.status.set(ApkGateVerdict::ok());
    settle(30);
    EXPECT_FALSE(shown("vn-update-gate"));
    EXPECT_TRUE(element("vn-pages")->isEnabled());
    EXPECT_TRUE(element("vn-title-bar")->isEnabled());
}
