// The shell's host of the home controller asks its questions in the window's confirmation dialog
// and opens the always-on sheet: what each answer gives back, by keyboard and by pointer, and that
// a shell that is gone asks nothing.
#include "../../connect/HomeTestKit.h"
#include "desktop/DesktopTestSupport.h"
#include "entry/ui/ShellUiHost.h"
#include "log/AppLog.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/countries/CountrySheets.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/MeteredModeSheets.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/OpenPageCounters.h"
#include "ui/shell/Router.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>

using namespace vornak;

namespace {

const QByteArray kShell = R"(
import QtQuick
import Vornak.Ui
ToastLayer {
    width: 460; height: 880
    NavigatorHost {
        objectName: "host"
        anchors.fill: parent
        page: Item { objectName: "shell" }
    }
}
)";

class ShellUiHostTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        window.show(engine, kShell);
        navigator = Navigator::of(window.item("host"));
        ASSERT_TRUE(navigator);
        host = std::make_unique<ShellUiHost>(window.item("shell"));
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QQuickItem* inTop(const char* name) const {
        return navigator->topItem() ? navigator->topItem()->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }

    QQmlEngine engine;
    test::QmlTestWindow window;
    Navigator* navigator = nullptr;
    std::unique_ptr<ShellUiHost> host;
};

}  // namespace

TEST_F(ShellUiHostTest, OnlyTheConfirmingButtonAnswersYes) {
    struct Case {
        const char* what;
        std::function<void(ShellUiHostTest&)> answer;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"Enter on the button that holds the focus", [](ShellUiHostTest& t) { t.window.tap(Qt::Key_Return); }, true},
        {"Tab to the other button, then Enter",
         [](ShellUiHostTest& t) {
             t.window.tap(Qt::Key_Tab);
             t.window.tap(Qt::Key_Return);
         },
         false},
        {"Escape", [](ShellUiHostTest& t) { t.window.tap(Qt::Key_Escape); }, false},
        {"a click on the confirming button", [](ShellUiHostTest& t) { t.window.click(t.inTop("vn-confirm-yes")); },
         true},
        {"a tap beside the dialog", [](ShellUiHostTest& t) { t.window.click(t.navigator->topItem(), 0.5, 0.03); },
         false},
    };
    for (const Case& c : cases) {
        auto asking = host->confirm(QStringLiteral("Title"), QStringLiteral("Open the settings?"),
                                    QStringLiteral("Open settings"));
        settle();
        ASSERT_TRUE(inTop("vn-confirm-dialog")) << c.what;
        EXPECT_EQ(inTop("vn-confirm-body")->property("text").toString(), QStringLiteral("Open the settings?"));
        EXPECT_EQ(inTop("vn-confirm-yes")->property("label").toString(), QStringLiteral("Open settings"));
        EXPECT_FALSE(inTop("vn-confirm-no")->property("label").toString().isEmpty()) << "the catalogue's cancel";
        EXPECT_TRUE(inTop("vn-confirm-yes")->hasActiveFocus()) << c.what;
        c.answer(*this);
        settle();
        ASSERT_TRUE(asking.isReady()) << c.what;
        EXPECT_EQ(test::resultOf(asking), c.expected) << c.what;
        EXPECT_EQ(navigator->depth(), 0) << c.what;
    }
}

TEST_F(ShellUiHostTest, AQuestionWithoutTitleShowsTheBodyAlone) {
    auto asking = host->confirm(QString(), QStringLiteral("Body only"), QStringLiteral("Yes"));
    settle();
    ASSERT_TRUE(inTop("vn-confirm-title"));
    EXPECT_FALSE(inTop("vn-confirm-title")->isVisible());
    EXPECT_EQ(inTop("vn-confirm-dialog")->property("title").toString(), QString());
    navigator->pop();
    EXPECT_EQ(test::resultOf(asking), false);
}

TEST_F(ShellUiHostTest, AShellThatIsGoneAsksNothingAndDeclines) {
    window.close();
    auto asking = host->confirm(QString(), QStringLiteral("Body"), QStringLiteral("Yes"));
    ASSERT_TRUE(asking.isReady());
    EXPECT_FALSE(test::resultOf(asking));
    host->openAlwaysOnSheet();  // nothing to open it on, and nothing breaks
    EXPECT_FALSE(host->mounted());
}

TEST_F(ShellUiHostTest, TheAlwaysOnSheetExplainsAndClosesByItsButtonOrEscape) {
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        host->openAlwaysOnSheet();
        settle();
        EXPECT_EQ(navigator->topName(), QStringLiteral("vn-sheet")) << "closed with every other app sheet";
        ASSERT_TRUE(inTop("always-on-sheet")) << key;
        EXPECT_FALSE(inTop("always-on-title")->property("text").toString().isEmpty());
        EXPECT_FALSE(inTop("always-on-body")->property("text").toString().isEmpty());
        EXPECT_TRUE(inTop("always-on-close")->hasActiveFocus()) << key;
        window.tap(key);
        settle();
        EXPECT_EQ(navigator->depth(), 0) << key;
    }
}

// --- The mobile network mode's sheets and ways ---

namespace {

QQuickItem* plainContent(const char* name) {
    auto* item = new QQuickItem;
    item->setObjectName(QString::fromLatin1(name));
    item->setSize(QSizeF(300, 200));
    return item;
}

class RecordingRouter final : public Router {
public:
    QStringList calls;
    QVariant extra;
    void go(const QString& path, const QVariant&) override { calls << QStringLiteral("go ") + path; }
    void push(const QString& path, const QVariant& e) override {
        calls << QStringLiteral("push ") + path;
        extra = e;
    }
    bool canPop() const override { return false; }
    bool pop() override { return false; }
    void closeAllSheets(QQuickItem*) override { calls << QStringLiteral("close sheets"); }
    QString location() const override { return {}; }
};

// A controller for the sheets to act for, on scripted neighbours.
struct SheetController {
    test::HomeRig rig;
    QList<MeteredEnableSource> entered;
    std::unique_ptr<HomeController> home;
    SheetController() {
        rig.hooks.enterMeteredMode = [this](HomeController&,
                                            MeteredEnableSource source) -> QCoro::Task<std::optional<CoreConfigRow>> {
            entered << source;
            co_return std::nullopt;
        };
        home = rig.make(false);
    }
};

}  // namespace

TEST_F(ShellUiHostTest, TheLimitOfferGivesTheChosenAnswerAndNotNowWhenSwipedAway) {
    std::function<void(LimitOfferAnswer)> choose;
    registerLimitOfferContent([&choose](QQuickItem*, std::function<void(LimitOfferAnswer)> answer) {
        choose = std::move(answer);
        return plainContent("limit-offer");
    });
    struct Case {
        const char* what;
        std::optional<LimitOfferAnswer> chosen;  // none: swiped away
        LimitOfferAnswer expected;
    };
    const Case cases[] = {
        {"enable", LimitOfferAnswer::enable, LimitOfferAnswer::enable},
        {"check the network", LimitOfferAnswer::checkNet, LimitOfferAnswer::checkNet},
        {"top up", LimitOfferAnswer::topUp, LimitOfferAnswer::topUp},
        {"swiped away", std::nullopt, LimitOfferAnswer::notNow},
    };
    for (const Case& c : cases) {
        auto asking = host->askLimitOffer();
        settle();
        ASSERT_EQ(navigator->topName(), QStringLiteral("vn-sheet")) << c.what;
        ASSERT_TRUE(inTop("limit-offer")) << c.what;
        if (c.chosen)
            choose(*c.chosen);
        else
            navigator->pop();
        settle();
        ASSERT_TRUE(asking.isReady()) << c.what;
        EXPECT_EQ(test::resultOf(asking), c.expected) << c.what;
        EXPECT_EQ(navigator->depth(), 0) << c.what;
    }
    registerLimitOfferContent({});
}

// The countries screen's own content: its buttons answer, and dragging it down is «Not now».
TEST_F(ShellUiHostTest, TheCountriesLimitOfferAnswersWithItsButtons) {
    registerLimitOfferContent(limitOfferSheetContent());
    struct Case {
        const char* what;
        const char* button;  // none: dragged down
        LimitOfferAnswer expected;
    };
    const Case cases[] = {
        {"turn the mode on", "vn-limit-offer-enable", LimitOfferAnswer::enable},
        {"not now", "vn-limit-offer-not-now", LimitOfferAnswer::notNow},
        {"dragged down", nullptr, LimitOfferAnswer::notNow},
    };
    for (const Case& c : cases) {
        auto asking = host->askLimitOffer();
        settle();
        ASSERT_TRUE(inTop("limit-offer-sheet")) << c.what;
        if (c.button) {
            QQuickItem* button = inTop(c.button);
            ASSERT_TRUE(button) << c.what;
            button->forceActiveFocus(Qt::TabFocusReason);
            window.tap(Qt::Key_Return);
        } else {
            navigator->pop();
        }
        settle();
        ASSERT_TRUE(asking.isReady()) << c.what;
        EXPECT_EQ(test::resultOf(asking), c.expected) << c.what;
    }
    registerLimitOfferContent({});
}

TEST_F(ShellUiHostTest, TheExplanationSwitchesTheModeOnOnlyWithAController) {
    std::optional<MeteredInfoActions> given;
    registerMeteredInfoContent([&given](QQuickItem*, MeteredInfoActions actions) {
        given = std::move(actions);
        return plainContent("metered-info");
    });

    // Without a controller there is nothing to switch on with: only the close.
    auto shown = host->showMeteredInfoSheet(false);
    settle();
    ASSERT_TRUE(given);
    EXPECT_FALSE(given->switchOn);
    given->close();
    settle();
    ASSERT_TRUE(shown.isReady());
    EXPECT_EQ(test::resultOf(shown), std::nullopt);

    SheetController controller;
    host->setController(controller.home.get());
    // From the Limit offer the button only answers; elsewhere it switches the mode on itself.
    for (const bool fromOffer : {true, false}) {
        SCOPED_TRACE(fromOffer ? "from the offer" : "on its own");
        given.reset();
        auto showing = host->showMeteredInfoSheet(fromOffer);
        settle();
        ASSERT_TRUE(given && given->switchOn);
        EXPECT_TRUE(controller.rig.prefs.read(prefkeys::vnMeteredInfoSeen).valueOr(false));
        given->switchOn();
        settle();
        if (fromOffer) {
            ASSERT_TRUE(showing.isReady());
            EXPECT_EQ(test::resultOf(showing), true);
        } else {
            EXPECT_EQ(controller.entered, QList<MeteredEnableSource>{MeteredEnableSource::info});
            navigator->pop();
            settle();
            EXPECT_EQ(test::resultOf(showing), std::nullopt);
        }
    }
    registerMeteredInfoContent({});
}

TEST_F(ShellUiHostTest, TheExplanationIsNotStackedOnAScreenThatExplainsTheSame) {
    registerMeteredInfoContent([](QQuickItem*, MeteredInfoActions) { return plainContent("metered-info"); });
    SheetController controller;
    host->setController(controller.home.get());
    {
        OpenPageGuard open(OpenPageKind::meteredInfoSheet);
        auto shown = host->showMeteredInfoSheet(false);
        settle();
        ASSERT_TRUE(shown.isReady());
        EXPECT_EQ(test::resultOf(shown), std::nullopt);
        EXPECT_EQ(navigator->depth(), 0);
        EXPECT_FALSE(controller.rig.prefs.read(prefkeys::vnMeteredInfoSeen).valueOr(false)) << "not seen";
    }
    registerMeteredInfoContent({});
}

TEST_F(ShellUiHostTest, WithoutRegisteredContentTheSheetsKeepTheirOldAnswersAndSaySo) {
    test::TempAppDir dir;
    resetAppLogFileForTests();
    auto asking = host->askLimitOffer();
    ASSERT_TRUE(asking.isReady());
    EXPECT_EQ(test::resultOf(asking), LimitOfferAnswer::notNow);
    auto shown = host->showMeteredInfoSheet(false);
    ASSERT_TRUE(shown.isReady());
    EXPECT_EQ(test::resultOf(shown), std::nullopt);
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_EQ(test::appLogTexts().filter(QStringLiteral("не подключён")).size(), 2);
    resetAppLogFileForTests();
}

TEST_F(ShellUiHostTest, TheNetworkCheckGetsTheControllerAndHomeClosesTheSheets) {
    RecordingRouter router;
    setAppRouter(&router);
    SheetController controller;
    host->openNetCheck();
    EXPECT_TRUE(router.calls.isEmpty()) << "the check needs the controller";
    host->setController(controller.home.get());
    host->openNetCheck();
    host->goHome();
    EXPECT_EQ(router.calls, (QStringList{"push /net-check", "close sheets", "go /home"}));
    EXPECT_EQ(router.extra.value<QObject*>(), controller.home.get());
    setAppRouter(nullptr);
}
