// The main shell in a real window (offscreen, software renderer): the layout switch at 700 with a
// page that survives it, tab presses, back requests, the More entry's badge and dot and the update
// notice's two steps, and the in-app message banner over the pages.
#include "backend/SupportNotices.h"
#include "common/FakeClock.h"
#include "connect/FirstRunTip.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "ui/screens/home/GuidedTourModel.h"
#include "i18n/Locales.h"
#include "support/QmlTestWindow.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/PressableFocus.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vornak;

namespace {

const QByteArray kShell = R"(
import QtQuick
import Vornak.Ui
import Vornak.Screens
Item {
  id: page
  width: 460; height: 880
  property var log: []
  property alias shell: shell
  function note(s) { log = log.concat([s]) }
  MainShell {
    id: shell
    objectName: "shell"
    anchors.fill: parent
    onTabRequested: (index, reset) => { page.note("tab " + index + (reset ? " reset" : "")); currentTab = index }
    onPopRequested: page.note("pop")
    onCloseTipRequested: page.note("closeTip")
    onHideWindowRequested: page.note("hide")
    onUpdatePageRequested: update => page.note("update " + update.version)
    onSupportRequested: page.note("support")
    Rectangle { objectName: "nested-page"; anchors.fill: parent; color: "transparent" }
  }
}
)";

class MainShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        page.show(engine, kShell);
        root = page.root();
        shell = page.item("shell");
        QTest::qWait(30);  // the positioners lay out on the first polish
    }
    void TearDown() override {
        page.close();
        setLanguageProvider({});
    }
    QStringList log() { return root->property("log").toStringList(); }
    void clearLog() { root->setProperty("log", QVariantList()); }
    void setWidth(qreal w) {
        root->setWidth(w);
        QTest::qWait(20);
    }
    // Delegates are found through the item tree; only the shown layout's copy counts.
    static QQuickItem* shownIn(QQuickItem* under, const QString& name) {
        for (QQuickItem* child : under->childItems()) {
            if (!child->isVisible()) continue;
            if (child->objectName() == name) return child;
            if (QQuickItem* found = shownIn(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* visibleNamed(const char* name) { return shownIn(root, QLatin1String(name)); }

    QQmlEngine engine;
    test::QmlTestWindow page;
    QQuickItem* root = nullptr;
    QQuickItem* shell = nullptr;
};

}  // namespace

TEST_F(MainShellTest, LayoutSwitchAt700KeepsThePage) {
    QQuickItem* nested = page.item("nested-page");
    setWidth(699);
    EXPECT_TRUE(page.item("vn-tab-bar")->isVisible());
    EXPECT_FALSE(page.item("vn-sidebar")->isVisible());
    setWidth(700);
    EXPECT_FALSE(page.item("vn-tab-bar")->isVisible());
    EXPECT_TRUE(page.item("vn-sidebar")->isVisible());
    EXPECT_EQ(page.item("nested-page"), nested) << "the same page object, not a new one";
    EXPECT_TRUE(shell->property("heroBehind").toBool());
    shell->setProperty("currentTab", 1);
    EXPECT_FALSE(shell->property("heroBehind").toBool());
}

// Only the wide layout draws the hero behind the sidebar; the narrow home page draws its own.
TEST_F(MainShellTest, TheShellDrawsTheHeroOnlyBesideTheSidebar) {
    setWidth(699);
    EXPECT_FALSE(shell->property("heroBehind").toBool());
    setWidth(700);
    EXPECT_TRUE(shell->property("heroBehind").toBool());
}

TEST_F(MainShellTest, TapsResetTheCurrentBranchAndShowOthers) {
    shell->setProperty("currentTab", 1);
    page.click(visibleNamed("vn-tab-1"));
    page.click(visibleNamed("vn-tab-2"));
    EXPECT_EQ(log(), (QStringList{"tab 1 reset", "tab 2"}));
}

TEST_F(MainShellTest, BackRequests) {
    const struct {
        const char* name;
        int tab;
        bool nested;
        bool tip;
        QString outcome;
    } table[] = {
        {"nested page closes", 2, true, false, "pop"},
        {"another tab's root goes home", 1, false, false, "tab 0"},
        {"the tip closes first", 0, false, true, "closeTip"},
        {"home root hides the window", 0, false, false, "hide"},
    };
    for (const auto& row : table) {
        clearLog();
        shell->setProperty("currentTab", row.tab);
        shell->setProperty("nestedPage", row.nested);
        shell->setProperty("tipShowing", row.tip);
        QMetaObject::invokeMethod(shell, "back");
        EXPECT_EQ(log(), QStringList{row.outcome}) << row.name;
    }
}

TEST_F(MainShellTest, BackWhileTheTipShowsClosesItAndStaysHome) {
    auto* tour = page.item("vn-guided-tour")->property("model").value<GuidedTourModel*>();
    ASSERT_TRUE(tour);
    FirstRunTip tip;
    KeyValueStore kv = KeyValueStore::inMemory();
    Preferences prefs{kv};
    tour->setTip(&tip, &prefs, [](const QString&) {});
    tip.markShown({});
    QTest::qWait(20);
    EXPECT_TRUE(shell->property("tipShowing").toBool());
    clearLog();
    QMetaObject::invokeMethod(shell, "back");
    EXPECT_FALSE(tip.showing());
    EXPECT_EQ(log(), QStringList{"closeTip"});
    EXPECT_EQ(shell->property("currentTab").toInt(), 0);
    EXPECT_FALSE(shell->property("tipShowing").toBool());
}

TEST_F(MainShellTest, BadgeAndUpdateDot) {
    shell->setProperty("update", QVariantMap{{"version", "2.0"}});
    QTest::qWait(10);
    EXPECT_TRUE(visibleNamed("vn-update-dot")) << "the dot with a zero count";
    EXPECT_FALSE(visibleNamed("vn-unread-badge"));
    shell->setProperty("unreadNotifications", 3);
    shell->setProperty("unreadSupport", 2);
    QTest::qWait(10);
    EXPECT_FALSE(visibleNamed("vn-update-dot")) << "a count hides the dot";
    QQuickItem* badge = visibleNamed("vn-unread-badge");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->property("count").toInt(), 5);
}

TEST_F(MainShellTest, UpdateNoticeShowsMoreThenTheDialogNextFrame) {
    setWidth(1200);
    shell->setProperty("update", QVariantMap{{"version", "2.0"}});
    QTest::qWait(10);
    QQuickItem* notice = visibleNamed("vn-update-notice");
    ASSERT_TRUE(notice);
    notice->setFocus(true);
    page.tap(Qt::Key_Return);
    EXPECT_EQ(log(), QStringList{"tab 3"}) << "the dialog waits for the next frame";
    shell->setProperty("update", QVariant());  // the notice goes; the dialog still gets what was shown
    EXPECT_TRUE(QTest::qWaitFor([&] { return log().size() == 2; }, 1000));
    EXPECT_EQ(log(), (QStringList{"tab 3", "update 2.0"}));
}

TEST_F(MainShellTest, KeyboardReachesEveryEntry) {
    setWidth(1200);
    shell->setProperty("update", QVariantMap{{"version", "2.0"}});
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        page.tap(Qt::Key_Tab);
        if (QQuickItem* f = page.focused()) order << f->objectName();
    }
    EXPECT_EQ(order, (QStringList{"vn-tab-0", "vn-tab-1", "vn-tab-2", "vn-tab-3", "vn-update-notice"}));
    page.tap(Qt::Key_Return);
    EXPECT_EQ(log().value(0), QStringLiteral("tab 3"));
}

TEST_F(MainShellTest, PushBannerFollowsItsStateAndLeadsToTheSupportChat) {
    FakeClock clock;
    FakeClock::Scope scope(clock);
    auto* model = page.item("vn-in-app-push-layer")->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    SupportNotices& notices = SupportNotices::instance();
    notices.send({QString(), QStringLiteral("  "), QStringLiteral("Support")});
    EXPECT_FALSE(visibleNamed("vn-in-app-push")) << "a notice that says nothing is never shown";

    notices.send({QStringLiteral("Support has replied"), QStringLiteral("Open the chat"), QStringLiteral("Support")});
    QTest::qWait(10);
    QQuickItem* card = visibleNamed("vn-in-app-push");
    ASSERT_TRUE(card);
    EXPECT_TRUE(model->property("shown").toBool());
    EXPECT_EQ(visibleNamed("vn-in-app-push-header")->property("text").toString(), QStringLiteral("VORNAK · Support"));
    EXPECT_EQ(visibleNamed("vn-in-app-push-title")->property("text").toString(), QStringLiteral("Support has replied"));
    EXPECT_GE(card->y(), 0) << "in its place at the top";

    clock.advance(5000);
    QTest::qWait(10);
    EXPECT_FALSE(model->property("shown").toBool());
    EXPECT_LT(card->y(), 0) << "slid out above the window";
    EXPECT_FALSE(card->isEnabled()) << "a hidden card takes no input";
    QMetaObject::invokeMethod(model, "tap");
    EXPECT_TRUE(log().isEmpty()) << "a tap on a hidden card does nothing";

    // Keyboard: Enter follows the notice, Escape only hides it.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        clearLog();
        notices.send({QStringLiteral("Support has replied"), QString(), QString()});
        QTest::qWait(10);
        EXPECT_FALSE(visibleNamed("vn-in-app-push-body")) << "an empty body leaves no line";
        card->forceActiveFocus(Qt::TabFocusReason);
        page.tap(key);
        EXPECT_FALSE(model->property("shown").toBool()) << key;
        EXPECT_EQ(log(), key == Qt::Key_Return ? QStringList{"support"} : QStringList{}) << key;
    }
    EXPECT_EQ(model->property("counter").toInt(), 3);
}
