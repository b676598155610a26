// The first-run tip over the window: where the card goes around the knob, the lit-up hole, which
// moves are worth a new layout, and the overlay in a real window (offscreen): it takes every tap,
// its button has the focus, Enter closes the tip once, and the shell's back closes it too.
#include "common/FakeClock.h"
#include "connect/FirstRunTip.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/home/GuidedTourModel.h"
#include "ui/screens/home/TourRules.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace vornak;

TEST(FirstRunTour, CardGoesWhereThereIsRoom) {
    struct Case {
        const char* what;
        double w, h;
        std::optional<QRectF> knob;
        bool above;
        double left;
        std::optional<double> arrow;
    };
    const Case cases[] = {
        // Room above: 100 − 18 − 16 = 66 < 160 and less than the room below.
        {"knob 100 px below the top of a 700-px window", 460, 700, QRectF(180, 100, 100, 100), false, 40, 190},
        {"plenty of room above", 460, 880, QRectF(180, 500, 100, 100), true, 40, 190},
        // The card keeps 20 px from the right edge; the arrow stops 28 px before its corner.
        {"knob at the right edge of a narrow window", 360, 700, QRectF(300, 400, 60, 60), true, 20, 292},
        {"knob at the left edge", 460, 700, QRectF(0, 400, 60, 60), true, 20, 28},
        {"no knob: centred, no arrow", 460, 700, std::nullopt, false, 40, std::nullopt},
        {"a window narrower than the margins", 30, 700, std::nullopt, false, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto p = placeTourCard(c.w, c.h, 0, 0, tourHighlight(c.knob));
        EXPECT_EQ(p.above, c.above) << c.what;
        EXPECT_DOUBLE_EQ(p.left, c.left) << c.what;
        EXPECT_EQ(p.arrowOffset, c.arrow) << c.what;
        EXPECT_EQ(p.centred, !c.knob) << c.what;
    }
    const auto below = placeTourCard(460, 700, 24, 10, tourHighlight(QRectF(180, 100, 100, 100)));
    EXPECT_DOUBLE_EQ(below.boxTop, 100 + 100 + 10 + 18);
    EXPECT_DOUBLE_EQ(below.boxBottom, 700 - 10 - 16);
    EXPECT_DOUBLE_EQ(below.width, 380);
}

TEST(FirstRunTour, HighlightGrowsByASeventhUpToTen) {
    EXPECT_EQ(tourHighlight(QRectF(10, 10, 70, 70)), QRectF(0, 0, 90, 90));
    EXPECT_EQ(tourHighlight(QRectF(10, 10, 200, 35)), QRectF(5, 5, 210, 45));
    EXPECT_EQ(tourHighlight(QRectF(20, 20, 300, 140)), QRectF(10, 10, 320, 160));
    EXPECT_FALSE(tourHighlight(std::nullopt));
}

TEST(FirstRunTour, MovesUnderHalfAPixelRebuildNothing) {
    GuidedTourModel model;
    QSignalSpy layouts(&model, &GuidedTourModel::layoutChanged);
    model.update(QRectF(100, 200, 120, 120));
    EXPECT_TRUE(model.measured());
    EXPECT_EQ(layouts.count(), 1);
    model.update(QRectF(100.4, 199.6, 120.3, 119.8));
    EXPECT_EQ(layouts.count(), 1);
    model.update(QRectF(100.6, 200, 120, 120));
    EXPECT_EQ(layouts.count(), 2);
    model.update(std::nullopt);
    model.update(std::nullopt);
    EXPECT_EQ(layouts.count(), 3);
    EXPECT_FALSE(model.hasHighlight());
}

namespace {

const QByteArray kHome = R"(
import QtQuick
import Vornak.Ui
import Vornak.Screens
Item {
  id: page
  width: 460; height: 700
  property int taps: 0
  MouseArea { anchors.fill: parent; onClicked: page.taps++ }
  Rectangle { objectName: "tour-toggle"; x: 180; y: 100; width: 100; height: 100; radius: 50 }
  GuidedTour { objectName: "tour"; anchors.fill: parent }
}
)";

class TourInWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        page.show(engine, kHome, 460, 700);
        model = page.item("tour")->property("model").value<GuidedTourModel*>();
        ASSERT_TRUE(model);
        model->setTip(&tip, &prefs, [this](const QString& line) { lines << line; });
    }
    void TearDown() override { page.close(); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            time.clock.advance(600);
            QTest::qWait(20);
        }
    }

    test::FakeClockFixture time;
    KeyValueStore kv = KeyValueStore::inMemory();
    Preferences prefs{kv};
    FirstRunTip tip;
    QStringList lines;
    QQmlEngine engine;
    test::QmlTestWindow page;
    GuidedTourModel* model = nullptr;
};

}  // namespace

TEST_F(TourInWindow, CardFollowsTheKnobTakesEveryTapAndClosesOnceFromTheKeyboard) {
    EXPECT_FALSE(page.item("tour")->isVisible()) << "nothing shows or blocks before the tip";
    tip.markShown([this](const QString& line) { lines << line; });
    tip.markShown([this](const QString& line) { lines << line; });
    settle();
    ASSERT_TRUE(model->measured());
    EXPECT_TRUE(model->hasHighlight());
    EXPECT_FALSE(model->cardAbove());
    QQuickItem* ok = page.item("vn-tour-ok");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->hasActiveFocus());
    QQuickItem* card = page.item("vn-tour-card");
    ASSERT_TRUE(card);
    EXPECT_GE(card->mapToScene(QPointF(0, 0)).y(), 100 + 100 + 10 + 18 - 0.5) << "below the lit-up knob";

    page.click(page.root(), 0.1, 0.95);
    page.click(page.item("tour-toggle"));
    EXPECT_EQ(page.root()->property("taps").toInt(), 0) << "the dim and the hole take the taps";

    page.tap(Qt::Key_Return);
    EXPECT_FALSE(tip.showing());
    model->close();
    EXPECT_EQ(lines, (QStringList{"подсказка первого запуска: показана", "подсказка первого запуска: закрыта"}));
    const auto passed = prefs.read(prefkeys::vnOnboardingPassed);
    EXPECT_TRUE(passed && *passed);
    QTest::qWait(20);
    EXPECT_FALSE(page.item("tour")->isVisible());
    page.click(page.root(), 0.1, 0.95);
    EXPECT_EQ(page.root()->property("taps").toInt(), 1);
}
