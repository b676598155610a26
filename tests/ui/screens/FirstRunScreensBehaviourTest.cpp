// The first-run pages in a real window (offscreen, software renderer): what each page shows in its
// situations, and that Tab walks every page's controls in reading order.
#include "connect/AppStateStore.h"
#include "i18n/LanguageChanges.h"
#include "i18n/Locales.h"
#include "storage/Preferences.h"
#include "support/QmlTestWindow.h"
#include "support/QtWarnings.h"
#include "support/TestSupport.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "common/Async.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ServiceRegistry.h"
#include "ui/shell/UrlLauncher.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"
#include "support/RecordingLauncher.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

using namespace vornak;

namespace {

using test::RecordingLauncher;

// Whether `item` lies whole in the part of the scrolling `area` that nothing covers: `top` and
// `bottom` are what lies over the area's edges.
bool inSight(QQuickItem* item, QQuickItem* area, qreal top = 0, qreal bottom = 0) {
    const QRectF r = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
    return r.top() >= top && r.bottom() <= area->height() - bottom;
}

class FirstRunPagesInWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        FirstRunPageModels::instance().env = [this] {
            FirstRunEnv env;
            env.prefs = &prefs;
            env.state = &state;
            return env;
        };
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    void TearDown() override {
        page.close();
        FirstRunPageModels::instance() = FirstRunPageModels{};
        ServiceRegistry::instance().registerFakes(QJsonObject{{"appConfig", QJsonObject{}}});
        setLanguageProvider({});
    }

    void show(const QString& screen, const QString& props = {}, int width = 460, int height = 880) {
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\nItem {\n"
                                 "  width: %1; height: %2\n"
                                 "  %3 { objectName: \"page\"; anchors.fill: parent; %4 }\n}\n")
                      .arg(width)
                      .arg(height)
                      .arg(screen, props)
                      .toUtf8(),
                  width, height);
        test::settle(50);
    }
    QString focusedName() const { return page.focused() ? page.focused()->objectName() : QString(); }
    std::string focusedNameText() const { return focusedName().toStdString(); }
    // The names that Tab visits from the current focus, `steps` times.
    QStringList tabs(int steps) { return page.tabWalk(steps, [this] { return focusedName(); }); }
    bool shown(const char* name) const { return page.item(name)->isVisible(); }

    // A navigator over a plain base page, as the root frame hosts the routed pages.
    Navigator* showNavigator() {
        page.show(engine,
                  "import QtQuick\nimport Vornak.Ui\nItem {\n  width: 460; height: 880\n"
                  "  NavigatorHost { objectName: \"host\"; anchors.fill: parent; page: Item {} }\n}\n");
        return page.item("host")->property("navigator").value<Navigator*>();
    }
    // Pushes `screen` with `props` on `navigator`, as the router pushes a page over another.
    QQuickItem* push(Navigator* navigator, const QString& screen, const QString& props) {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import Vornak.Screens\n%1 { %2 }\n").arg(screen, props).toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/Pushed.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (!item) return nullptr;
        detach(navigator->push(QStringLiteral("/") + screen, item));
        QTest::qWait(30);
        return item;
    }

    test::TempAppDir dir;
    KeyValueStore store{dir.file("prefs.json")};
    Preferences prefs{store};
    AppStateStore state{&prefs};
    QQmlEngine engine;
    test::QmlTestWindow page;
};

}  // namespace

TEST_F(FirstRunPagesInWindow, LanguageStartsOnRussianAndWalksTheRows) {
    show("LanguageScreen");
    EXPECT_EQ(tabs(3), (QStringList{"language-row-ru", "language-row-en", "language-row-zh-Hans"}));
    // Enter on a row picks it and the focus stays there; Continue then takes its turn after the
    // last row.
    page.tap(Qt::Key_Return);
    EXPECT_EQ(page.item("page")->property("page").value<QObject*>()->property("picked").toInt(), 2);
    EXPECT_EQ(prefs.read(prefkeys::languageCode).valueOr(std::nullopt), QStringLiteral("zh"));
    EXPECT_EQ(focusedNameText(), "language-row-zh-Hans");
    for (int i = 0; i < 5; ++i) page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedNameText(), "language-row-es");
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedNameText(), "language-continue");
}

TEST_F(FirstRunPagesInWindow, WelcomeDevicesLineFollowsTheConfiguration) {
    show("WelcomeScreen");
    EXPECT_FALSE(shown("welcome-devices"));
    ServiceRegistry::instance().registerFakes(QJsonObject{{"appConfig", QJsonObject{{"deviceLimit", 5}}}});
    test::settle(20);
    EXPECT_TRUE(shown("welcome-devices"));
    page.item("welcome-language-chip")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabs(4),
              (QStringList{"welcome-language-chip", "welcome-privacy-link", "welcome-start", "welcome-account"}));
}

// The wordmark's letters sit beside the logo at the line's start and keep their spacing in both
// directions; in Persian the mirrored row would otherwise set the Latin name next to the chip.
TEST_F(FirstRunPagesInWindow, WelcomeWordmarkStaysBesideTheLogo) {
    for (LanguageCode language : {LanguageCode::en, LanguageCode::fa}) {
        setLanguageProvider([language] { return std::optional(language); });
        emit LanguageChanges::instance().changed();
        show("WelcomeScreen", "LayoutMirroring.enabled: Theme.rtl; LayoutMirroring.childrenInherit: true");
        const bool rtl = language == LanguageCode::fa;
        QQuickItem* mark = page.item("welcome-wordmark");
        QQuickItem* logo = page.item("welcome-logo");
        ASSERT_TRUE(mark && logo);
        const qreal textWidth = mark->property("contentWidth").toReal();
        const bool alignedRight = mark->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight;
        const QRectF box = mark->mapRectToScene(QRectF(0, 0, mark->width(), mark->height()));
        const qreal textLeft = alignedRight ? box.right() - textWidth : box.left();
        const QRectF logoBox = logo->mapRectToScene(QRectF(0, 0, logo->width(), logo->height()));
        const qreal gap = rtl ? logoBox.left() - (textLeft + textWidth) : textLeft - logoBox.right();
        EXPECT_NEAR(gap, 10, 1) << (rtl ? "fa" : "en");
        EXPECT_EQ(mark->property("font").value<QFont>().letterSpacing(), 3 * Theme::instance().textScale()) << (rtl ? "fa" : "en");
        page.close();
    }
}

TEST_F(FirstRunPagesInWindow, WelcomeSwitchesLayoutAt860) {
    for (int width : {859, 860}) {
        show("WelcomeScreen", {}, width, 800);
        EXPECT_EQ(page.item("page")->property("wide").toBool(), width >= 860) << width;
        page.close();
    }
}

TEST_F(FirstRunPagesInWindow, PrivacyBackOrAccept) {
    for (bool pushed : {true, false}) {
        show("PrivacyScreen", pushed ? "pushed: true" : "pushed: false");
        EXPECT_EQ(shown("privacy-back"), pushed);
        EXPECT_EQ(shown("privacy-accept"), !pushed);
        EXPECT_TRUE(page.item("privacy-text")->property("text").toString().contains("VORNAK privacy policy"));
        page.close();
    }
}

// Every way of going back leaves a pushed page: Enter, Space, a click and Escape, on each page
// with a back button. Escape leaves a page only where the button shows.
TEST_F(FirstRunPagesInWindow, PushedPagesGoBackByKeyboardPointerAndEscape) {
    const struct {
        const char* screen;
        const char* back;
    } pages[] = {{"PrivacyScreen", "privacy-back"}, {"ResidenceScreen", "residence-back"}};
    for (const auto& p : pages) {
        Navigator* navigator = showNavigator();
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Space), 0, int(Qt::Key_Escape)}) {
            SCOPED_TRACE(testing::Message() << p.screen << " key " << key);
            QQuickItem* pushed = push(navigator, p.screen, QStringLiteral("pushed: true"));
            ASSERT_EQ(navigator->depth(), 1);
            auto* back = pushed->findChild<QQuickItem*>(QLatin1String(p.back));
            ASSERT_TRUE(back);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(back)->text(QAccessible::Name), QStringLiteral("Back"));
            if (key == 0) {
                page.click(back);
            } else if (key == Qt::Key_Escape) {
                page.tap(key);  // wherever the focus is
            } else {
                back->forceActiveFocus(Qt::TabFocusReason);
                page.tap(key);
            }
            QTest::qWait(30);
            EXPECT_EQ(navigator->depth(), 0);
        }
        push(navigator, p.screen, QStringLiteral("pushed: false"));
        page.tap(Qt::Key_Escape);
        QTest::qWait(30);
        EXPECT_EQ(navigator->depth(), 1) << p.screen << ": no back button, so Escape stays";
        page.close();
    }
}

// Lists longer than the window: every stop of the Tab walk is scrolled into sight, the last row too,
// clear of what covers the list's edges (the residence page's pinned search bar and bottom fade).
TEST_F(FirstRunPagesInWindow, TabKeepsTheFocusedRowInSight) {
    show("LanguageScreen", {}, 460, 420);
    QQuickItem* scroller = page.item("language-scroller");
    ASSERT_EQ(focusedNameText(), "language-row-ru");
    for (int i = 1; i < 8; ++i) {
        page.tap(Qt::Key_Tab);
        EXPECT_TRUE(inSight(page.focused(), scroller)) << focusedNameText();
    }
    ASSERT_EQ(focusedNameText(), "language-row-es");
    EXPECT_GT(scroller->property("contentY").toDouble(), 0);
    // Space picks the row in sight.
    page.tap(Qt::Key_Space);
    EXPECT_EQ(prefs.read(prefkeys::languageCode).valueOr(std::nullopt), QStringLiteral("es"));
    EXPECT_TRUE(inSight(page.focused(), scroller));
    page.close();

    show("ResidenceScreen", {}, 460, 560);
    QQuickItem* list = page.item("residence-list");
    page.item("residence-search-input")->forceActiveFocus(Qt::TabFocusReason);
    int rows = 0;
    for (page.tap(Qt::Key_Tab); focusedName().startsWith(QLatin1String("residence-row-")); page.tap(Qt::Key_Tab)) {
        ++rows;
        EXPECT_TRUE(inSight(page.focused(), list, 78, 90)) << focusedNameText();
    }
    EXPECT_GT(rows, 8);
    EXPECT_GT(list->property("contentY").toDouble(), 0);
}

// The policy text takes the keyboard: Tab stops on it, the paging keys scroll it, and its link is
// the next stop, opened with Enter.
TEST_F(FirstRunPagesInWindow, PrivacyTextScrollsAndOpensItsLinkByKeyboard) {
    RecordingLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    show("PrivacyScreen", "pushed: true", 460, 480);
    QQuickItem* scroller = page.item("privacy-scroller");
    const auto scrolled = [scroller] { return scroller->property("contentY").toDouble(); };
    const double last = scroller->property("contentHeight").toDouble() - scroller->height();
    ASSERT_GT(last, 100) << "the window is meant to be too small for the policy";

    page.item("privacy-back")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedNameText(), "privacy-text-view");
    page.tap(Qt::Key_Down);
    EXPECT_EQ(scrolled(), 40);
    page.tap(Qt::Key_PageDown);
    EXPECT_GT(scrolled(), 100);
    page.tap(Qt::Key_End);
    EXPECT_DOUBLE_EQ(scrolled(), last);
    page.tap(Qt::Key_Home);
    EXPECT_EQ(scrolled(), 0);

    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedNameText(), "privacy-link");
    EXPECT_TRUE(inSight(page.focused(), scroller));
    page.tap(Qt::Key_Return);
    EXPECT_EQ(launcher.opened, QStringList{"https://vornak.example/support"});
    UrlLauncher::setInstance(nullptr);
}

// No text on the first-run pages is ever made with a font size of 0 while its page is being built
// (the residence rows' flags once were, one warning per row, logged as app errors).
TEST_F(FirstRunPagesInWindow, PagesMakeNoFontWithoutASize) {
    for (const char* screen : {"LanguageScreen", "WelcomeScreen", "PrivacyScreen", "ResidenceScreen"}) {
        test::QtWarnings warnings;
        show(screen);
        const QStringList sizeless = warnings.containing(QStringLiteral("size <= 0"));
        EXPECT_TRUE(sizeless.isEmpty()) << screen << ": " << sizeless.size() << " times " << sizeless.value(0).toStdString();
        page.close();
    }
}

TEST_F(FirstRunPagesInWindow, ResidenceNoteOnlyInTheFirstRun) {
    show("ResidenceScreen");
    EXPECT_TRUE(shown("residence-note"));
    EXPECT_FALSE(shown("residence-back"));
    page.item("residence-search-input")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabs(3), (QStringList{"residence-search-input", "residence-row-RU", "residence-row-CN"}));
    page.close();

    show("ResidenceScreen", "pushed: true");
    EXPECT_FALSE(shown("residence-note"));
    EXPECT_TRUE(shown("residence-back"));
    page.item("residence-back")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabs(2), (QStringList{"residence-back", "residence-search-input"}));
}

TEST_F(FirstRunPagesInWindow, PrimingPhoneWordingAndOneTarget) {
    show("PrimingScreen", {}, 460, 880);
    EXPECT_EQ(page.item("priming-title")->property("text").toString(), "Your phone will now ask for permission");
    page.item("priming-done")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "priming-done");
    page.close();
    show("PrimingScreen", {}, 1280, 800);
    EXPECT_EQ(page.item("priming-title")->property("text").toString(), "The system will now ask for permission");
}
