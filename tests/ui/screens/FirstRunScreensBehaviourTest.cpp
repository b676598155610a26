// The first-run pages in a real window (offscreen, software renderer): what each page shows in its
// situations, and that Tab walks every page's controls in reading order.
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "storage/Preferences.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/ServiceRegistry.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace vornak;

namespace {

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
