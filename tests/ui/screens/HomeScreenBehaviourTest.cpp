// The home page inside the shell (offscreen, software renderer): the Tab order follows the reading
// order, and the knob takes a press during the entry pick but not while the app state is busy.
#include "i18n/Locales.h"
#include "support/QmlTestWindow.h"
#include "support/QtWarnings.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

const QByteArray kPage = R"(
import QtQuick
import Vornak.Ui
import Vornak.Screens
Item {
  id: page
  width: 460; height: 880
  property int knobPresses: 0
  property var viewState: ({ "selectedEntryId": 1, "selectedEntryName": "Germany 1",
                             "tunnelCheck": "verified", "runningEntryId": 1,
                             "entryPlaces": { "1": { "name": "Germany", "code": "DE" } } })
  property var appState: ({ "vpnActionState": "connected", "runningConfigId": 1 })
  MainShell {
    anchors.fill: parent
    HomeScreen {
      objectName: "home"
      anchors.fill: parent
      viewState: page.viewState
      appState: page.appState
      plan: HomeRules.planStatus({ "status": "active", "plan": { "code": "pro", "title": "PRO" } })
      onKnobPressed: page.knobPresses++
    }
  }
}
)";

class HomeScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        page.show(engine, kPage);
        root = page.root();
        QTest::qWait(30);
    }
    void TearDown() override {
        page.close();
        setLanguageProvider({});
    }
    QStringList tabOrder(int steps) {
        QStringList order;
        for (int i = 0; i < steps; ++i) {
            page.tap(Qt::Key_Tab);
            QQuickItem* f = page.focused();
            order << (f ? f->objectName() : QString());
        }
        return order;
    }

    QQmlEngine engine;
    test::QmlTestWindow page;
    QQuickItem* root = nullptr;
};

}  // namespace

TEST_F(HomeScreenTest, TabFollowsReadingOrder) {
    EXPECT_EQ(tabOrder(10), (QStringList{"home-plan-chip", "tour-toggle", "home-place-card-button",
                                         "vn-place-card-details", "vn-home-fix-row", "vn-tab-0", "vn-tab-1",
                                         "vn-tab-2", "vn-tab-3", "home-plan-chip"}));
}

TEST_F(HomeScreenTest, KnobTakesThePressThatCancelsThePick) {
    const struct {
        const char* name;
        QVariantMap view;
        QVariantMap app;
        int presses;
    } table[] = {
        {"in flight during the pick", {{"pendingCommand", "start"}, {"commandInFlight", true}}, {{"vpnActionState", "idle"}}, 1},
        {"in flight while connecting", {{"pendingCommand", "start"}, {"commandInFlight", true}},
         {{"vpnActionState", "connecting"}, {"vpnBusy", true}}, 0},
    };
    for (const auto& row : table) {
        root->setProperty("knobPresses", 0);
        root->setProperty("viewState", row.view);
        root->setProperty("appState", row.app);
        QQuickItem* knob = page.item("tour-toggle");
        knob->forceActiveFocus(Qt::TabFocusReason);
        page.tap(Qt::Key_Return);
        EXPECT_EQ(root->property("knobPresses").toInt(), row.presses) << row.name;
    }
}

namespace {

// The home page alone in a window of its own size (no shell), in one connection situation.
class HomeLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        prepareUiEngine(engine);
    }
    void TearDown() override {
        page.close();
        setLanguageProvider({});
    }
    void show(int width, int height) {
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Screens\nHomeScreen {\n  width: %1; height: %2\n"
                                 "  plan: HomeRules.planStatus({ \"status\": \"active\", \"plan\": { \"code\": \"pro\" } })\n}\n")
                      .arg(width)
                      .arg(height)
                      .toUtf8(),
                  width, height);
    }
    void set(const QVariantMap& view, const QVariantMap& app) {
        page.root()->setProperty("viewState", view);
        page.root()->setProperty("appState", app);
        QTest::qWait(30);
    }
    qreal knobY() const { return page.item("tour-toggle")->mapToScene(QPointF(0, 0)).y(); }

    QQmlEngine engine;
    test::QmlTestWindow page;
};

QVariantMap place(const QString& name) {
    return {{"1", QVariantMap{{"name", name}, {"code", "DE"}}}};
}

}  // namespace

// The knob stays under the pointer whatever the status block above it shows: the stage list while
// connecting, the connected texts, a status text of several lines, in each width class.
TEST_F(HomeLayoutTest, TheKnobKeepsItsPlaceWhateverTheStatusShows) {
    const QString longName = QStringLiteral("The United Federated Republic of a Very Long Country Name");
    const struct {
        const char* name;
        QVariantMap view;
        QVariantMap app;
    } states[] = {
        {"disconnected", {{"selectedEntryId", 1}, {"entryPlaces", place("Germany")}}, {{"vpnActionState", "idle"}}},
        {"connecting",
         {{"selectedEntryId", 1}, {"pendingCommand", "start"}, {"commandInFlight", true}, {"entryPlaces", place("Germany")}},
         {{"vpnActionState", "connecting"}, {"vpnBusy", true}, {"targetConfigId", 1}}},
        {"connected",
         {{"selectedEntryId", 1}, {"runningEntryId", 1}, {"tunnelCheck", "verified"}, {"entryPlaces", place("Germany")}},
         {{"vpnActionState", "connected"}, {"runningConfigId", 1}}},
        {"long status text",
         {{"selectedEntryId", 1}, {"runningEntryId", 1}, {"tunnelCheck", "verified"}, {"entryPlaces", place(longName)}},
         {{"vpnActionState", "connected"}, {"runningConfigId", 1}}},
    };
    for (const QSize size : {QSize(460, 880), QSize(900, 800), QSize(1280, 800)}) {
        test::QtWarnings warnings;
        show(size.width(), size.height());
        const QStringList sizeless = warnings.containing(QStringLiteral("size <= 0"));
        EXPECT_TRUE(sizeless.isEmpty()) << "a font without a size, " << sizeless.size() << " times";
        set(states[0].view, states[0].app);
        const qreal first = knobY();
        const qreal plainStatus = page.item("home-status-badge")->height();
        for (const auto& s : states) {
            set(s.view, s.app);
            EXPECT_NEAR(knobY(), first, 0.5) << s.name << " at " << size.width() << " wide";
            // The stage list and the long text really make the status block taller.
            if (QByteArray(s.name) != "disconnected" && QByteArray(s.name) != "connected") {
                EXPECT_GT(page.item("home-status-badge")->height(), plainStatus + 15) << s.name;
            }
        }
        page.close();
    }
}

// The phone layout's picture reaches 120 below the knob's box, also after the window changed size.
TEST_F(HomeLayoutTest, ThePhoneHeroFollowsTheKnob) {
    show(460, 880);
    const auto heroBottomGap = [this] {
        QQuickItem* box = page.item("home-v5-toggle-slot");
        return page.item("home-hero")->height() - box->mapToItem(page.root(), QPointF(0, 0)).y();
    };
    QTest::qWait(30);
    EXPECT_NEAR(heroBottomGap(), 120, 0.5);
    page.window()->resize(460, 700);
    page.root()->setHeight(700);
    QTest::qWait(30);
    EXPECT_NEAR(heroBottomGap(), 120, 0.5);
}

// A window resized across the width classes takes the status block and the knob group along into
// the other layout, in their order.
TEST_F(HomeLayoutTest, ResizingAcrossTheWidthClassesMovesThePartsAlong) {
    show(460, 880);
    for (const QSize size : {QSize(1280, 800), QSize(460, 880)}) {
        page.window()->resize(size);
        page.root()->setSize(size);
        QTest::qWait(30);
        QQuickItem* knob = page.item("tour-toggle");
        const QRectF k = knob->mapRectToScene(QRectF(0, 0, knob->width(), knob->height()));
        const QRectF status = page.item("home-status-badge")->mapRectToScene(QRectF(0, 0, 1, 1));
        EXPECT_TRUE(knob->isVisible()) << size.width();
        EXPECT_TRUE(QRectF(0, 0, size.width() < 800 ? size.width() : size.width() - 380, size.height()).contains(k))
            << size.width();
        EXPECT_LT(status.top(), k.top()) << size.width();
    }
}
