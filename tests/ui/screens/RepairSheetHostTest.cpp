// The repair sheet over a page in a real window (offscreen): it opens only for a running repair,
// closes by itself on a cancel without releasing a waiting answer, and a person's dismissal of the
// shown content releases it; the controller's sheet height comes back in every case.
#include "../../connect/HomeTestKit.h"
#include "health/repair/HomeRepair.h"
#include "support/QmlTestWindow.h"
#include "ui/screens/home/RepairSheetHost.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

using namespace vornak;

namespace {

class PublishedRepair : public RepairProgressSlot {
public:
    void publish(std::optional<FixProgress> p) { fixProgress_.set(std::move(p)); }
};

class RepairSheetInWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        page.show(engine, R"(
import QtQuick
import Vornak.Ui
NavigatorHost {
    objectName: "host"
    width: 460; height: 880
    page: Item { objectName: "home-page" }
}
)");
        navigator = Navigator::of(page.root());
        ASSERT_TRUE(navigator);
        home = rig.make(false);
        home->healthSlots().repairProgress = slot;
        home->setSheetHeight(120);
        home->setPendingAnswer(answer);
    }
    void TearDown() override { page.close(); }

    // The sheet's items hang off the navigator's top entry, not off the page.
    QQuickItem* inSheet(const char* name) const {
        QQuickItem* found = find(navigator->topItem(), QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Through the item tree: the steps are a repeater's delegates.
    static QQuickItem* find(QQuickItem* under, QLatin1String name) {
        if (!under) return nullptr;
        if (under->objectName() == name) return under;
        for (QQuickItem* child : under->childItems())
            if (QQuickItem* hit = find(child, name)) return hit;
        return nullptr;
    }

    QCoro::Task<> open() {
        RepairSheetLinks links;
        links.openSupport = [this] { ++supportOpens; };
        return openRepairSheet(page.item("home-page"), *home, std::move(links));
    }

    test::HomeRig rig;
    std::unique_ptr<HomeController> home;
    std::shared_ptr<PublishedRepair> slot = std::make_shared<PublishedRepair>();
    std::shared_ptr<PendingAnswer> answer = std::make_shared<PendingAnswer>();
    int supportOpens = 0;
    QQmlEngine engine;
    test::QmlTestWindow page;
    Navigator* navigator = nullptr;
};

FixProgress running() { return FixProgress{FixStage::measuring, 3, 12, std::nullopt, std::nullopt}; }

}  // namespace

TEST_F(RepairSheetInWindow, NothingOpensWithoutARunningRepair) {
    auto none = open();
    EXPECT_TRUE(none.isReady());
    slot->publish(FixProgress::initial().withResult(FixResult::works));
    auto finished = open();
    EXPECT_TRUE(finished.isReady());
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_FALSE(home->repairSheetOpen());
}

TEST_F(RepairSheetInWindow, ACancelClosesTheSheetByItselfAndLeavesTheAnswerWaiting) {
    slot->publish(running());
    auto sheet = open();
    ASSERT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(home->repairSheetOpen());
    EXPECT_EQ(home->sheetHeight(), 430);
    QTest::qWait(20);
    QQuickItem* counter = find(inSheet("repair-step-2"), QLatin1String("repair-step-counter"));
    ASSERT_TRUE(counter);
    EXPECT_TRUE(counter->isVisible()) << "3 of 12 tested";
    EXPECT_EQ(page.focused(), inSheet("repair-cancel")) << "the one button has the focus";

    slot->publish(running().withResult(FixResult::cancelled));
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_TRUE(sheet.isReady());
    EXPECT_FALSE(home->repairSheetOpen());
    EXPECT_EQ(home->sheetHeight(), 120);
    EXPECT_FALSE(answer->done.isSet());
}

TEST_F(RepairSheetInWindow, TheResultStaysUntilOkAndItsActionOpensSupport) {
    slot->publish(running());
    auto sheet = open();
    slot->publish(running().withResult(FixResult::works));
    QTest::qWait(20);
    EXPECT_EQ(navigator->depth(), 1) << "a result stays until the person closes it";
    QQuickItem* ok = inSheet("repair-result-ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(page.focused(), ok);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(page.focused(), inSheet("repair-result-action"));
    page.tap(Qt::Key_Space);
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_EQ(supportOpens, 1);
    EXPECT_TRUE(sheet.isReady());
    EXPECT_TRUE(answer->done.isSet()) << "the person closed content they saw";
    EXPECT_EQ(home->sheetHeight(), 120);
}
