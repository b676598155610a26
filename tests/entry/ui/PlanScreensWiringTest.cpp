// The plan screens joined to the window: a "topup" link and the home's top-up request show the plan
// tab and then the top-up sheet, whose pay button hands the chosen package to the order; a second
// sheet of a kind is refused while one is open; the limit sheet without a controller cannot switch
// the mode on; keeping everything on the trial offer opens the paywall.
#include "connect/TopUpController.h"
#include "entry/ui/PlanScreensWiring.h"
#include "entry/ui/RouteTable.h"
#include "entry/ui/ScreenRoutes.h"
#include "entry/ui/ShellUiHost.h"
#include "entry/ui/TopUpSheetHost.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/OpenPageCounters.h"
#include "ui/shell/Overlays.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlEngine>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The tests reach two items by objectName: "host" carries the navigator that sheets are pushed on,
// and "base" is the page a sheet is opened over. Renaming either one breaks SetUp or the lookups
// in the tests.
const QByteArray kFrame = R"(
import QtQuick
import Vornak.Ui
ToastLayer {
    width: 460; height: 880
    NavigatorHost {
        objectName: "host"
        anchors.fill: parent
        page: Item { objectName: "base" }
    }
}
)";

// Depth-first search in child order. An invisible item is skipped with its whole subtree, and the
// starting item itself is not compared. A null start gives null, so top() can be polled in a wait
// loop.
QQuickItem* shownIn(QQuickItem* under, const QString& name) {
    if (!under) return nullptr;
    for (QQuickItem* child : under->childItems()) {
        if (!child->isVisible()) continue;
        if (child->objectName() == name) return child;
        if (QQuickItem* found = shownIn(child, name)) return found;
    }
    return nullptr;
}

// Runs the real sheets and a real TopUpController in a software-rendered window, with the
// controller's outside effects replaced by lambdas that record or do nothing. A press in a sheet
// thus ends in posts, sheetsShown, paywalls or controller.order(), which the tests read.
class PlanScreensWiring : public ::testing::Test {
protected:
    // Qt wants the graphics API chosen before the first QQuickWindow is made, hence once for the
    // suite and not in SetUp.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        // PlanServices is shared by the whole process. The copy is taken before anything is
        // replaced, so TearDown can put it back even when the assertion below ends SetUp early.
        saved_ = PlanServices::instance();
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        window.show(engine, kFrame);
        root = Navigator::of(window.item("host"));
        ASSERT_TRUE(root);
        installPlanScreens();
        // Set after installPlanScreens, so nothing the install does can overwrite these
        // replacements.
        PlanServices& s = PlanServices::instance();
        s.quota = [] { return TrafficQuotaState{}; };
        s.topUpAvailable = [] { return true; };
        s.topUpBusy = [this] { return controller.busy().value(); };
        s.watchTopUpBusy = [this](std::function<void()> fn) {
            // The new value is dropped: the callback only says that something changed, and the
            // current state is read through topUpBusy.
            return controller.busy().subscribe([fn = std::move(fn)](const bool&) { fn(); });
        };
        s.openPaywall = [this]() -> QCoro::Task<> {
            ++paywalls;
            co_return;
        };

        offer.packages = {{QStringLiteral("p5"), 5, QStringLiteral("149 ₽")},
                          {QStringLiteral("p10"), 10, QStringLiteral("279 ₽")}};
        // Not the first package, so a selected p10 shows that the default id was followed and not
        // the list order.
        offer.defaultId = QStringLiteral("p10");
        TopUpController::Parts parts;
        // Records path, a space and the compact JSON, for example /metered/topup
        // {"package_id":"p5"}, and answers at once with a made-up order.
        parts.post = [this](QString path, Json body) -> QCoro::Task<std::optional<Json>> {
            posts << path + QLatin1Char(' ') + QString::fromStdString(body.dump());
            co_return Json{{"order_id", "o1"}, {"payment_url", "https://bank.example/pay/o1"}};
        };
        parts.openExternal = [](const QString&) { return true; };
        parts.toast = [](const QString&) {};
        parts.log = [](const QString&) {};
        parts.onForeground = [](std::function<void()>) { return Subscription(); };
        parts.currentOffer = [this] { return std::optional(offer); };
        parts.topUpAvailable = [] { return true; };
        parts.openTopUpSheets = [] { return openPageCount(OpenPageKind::trafficTopUp); };
        parts.showSheet = [this](TopUpSheetRequest request) -> QCoro::Task<> {
            // Counted on entry, before the sheet is built, so an offer the controller refuses
            // leaves the number unchanged.
            ++sheetsShown;
            // The guard lives in the coroutine's frame until the awaited sheet has closed. That
            // keeps the count read by openTopUpSheets raised for as long as the sheet is open.
            const OpenPageGuard open(OpenPageKind::trafficTopUp);
            auto shown = showAppSheet(root->host(), topUpSheetContent()(std::move(request)), true);
            (void)co_await shown;
        };
        controller.setParts(std::move(parts));
    }
    // Pages go first and the event loop gets a short turn, so waiting sheet coroutines can finish
    // while the window and controller still exist. The services come back last, dropping the
    // lambdas that hold this fixture. root is null if SetUp stopped early.
    void TearDown() override {
        while (root && root->canPop()) root->pop();
        test::settle(5);
        window.close();
        PlanServices::instance() = saved_;
    }
    QQuickItem* top(const char* name) const { return shownIn(root->topItem(), QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the engine outlives the window that was shown
    // with it.
    QQmlEngine engine;
    test::QmlTestWindow window;
    Navigator* root = nullptr;
    TopUpController controller{TopUpController::Parts{}};
    TopUpOffer offer;
    QStringList posts;
    int sheetsShown = 0;
    int paywalls = 0;

private:
    PlanServices saved_;
};

}  // namespace

TEST_F(PlanScreensWiring, TopUpLinkAndHomeRequestShowThePlanTabThenTheSheet) {
    QObject pages;
    RouteTable table(
        root,
        [&pages](const RoutePage& page) {
            auto* item = new QQuickItem;
            item->setParent(&pages);
            item->setObjectName(page.screen);
            return item;
        },
        [](QQuickItem*) {});
    ScreenRoutes routes(table, ScreenRouteHooks{[] { return true; },
                                                [this](bool enable) { detach(controller.offerSheet(enable)); }});
    table.go(QStringLiteral("/home"));

    ASSERT_TRUE(routes.openScreenByName(QStringLiteral("topup")));
    EXPECT_EQ(table.location(), QStringLiteral("/plan"));
    EXPECT_TRUE(test::spinUntil([this] { return top("topup-sheet") != nullptr; }, 3000)) << "after the next frame";
    ASSERT_TRUE(top("topup-pkg-p10"));
    EXPECT_TRUE(top("topup-pkg-p10")->property("selected").toBool());

    // A second offer while the sheet is open opens none (the plan tab's plate offers it directly).
    detach(controller.offerSheet(true));
    test::settle(20);
    EXPECT_EQ(sheetsShown, 1);
    // The base page is not counted: 0 means no sheet, 1 a single sheet.
    EXPECT_EQ(root->depth(), 1);

    QMetaObject::invokeMethod(top("topup-pkg-p5"), "tap");
    QMetaObject::invokeMethod(top("topup-pay-card"), "run");
    EXPECT_TRUE(test::spinUntil([this] { return root->depth() == 0; }, 3000)) << "the started order closes the sheet";
    EXPECT_EQ(posts, QStringList{QStringLiteral("/metered/topup {\"package_id\":\"p5\"}")});
    ASSERT_TRUE(controller.order());
    // The refused offer above asked with true; the order still carries the first sheet's false.
    EXPECT_FALSE(controller.order()->enableMeteredAfterPay);

    // The home's request (and the network check's) asks for the mode after paying.
    routes.openTopUpSheet(true);
    EXPECT_TRUE(test::spinUntil([this] { return top("topup-sheet") != nullptr; }, 3000));
    QMetaObject::invokeMethod(top("topup-pay-card"), "run");
    EXPECT_TRUE(test::spinUntil([this] { return root->depth() == 0; }, 3000));
    ASSERT_TRUE(controller.order());
    EXPECT_TRUE(controller.order()->enableMeteredAfterPay);
}

TEST_F(PlanScreensWiring, TheLimitSheetIsSingleAndCannotSwitchOnWithoutAController) {
    QQuickItem* base = window.item("base");
    // The third argument decides whether the sheet offers to switch the mode on, and the null is
    // the absent controller.
    auto first = showMeteredInfoSheetOver(base, false, true, nullptr);
    test::settle(10);
    ASSERT_TRUE(top("limit-info-sheet"));
    EXPECT_FALSE(top("limit-info-enable")->property("active").toBool());
    EXPECT_TRUE(top("limit-info-not-now"));

    auto second = showMeteredInfoSheetOver(base, false, false, nullptr);
    // A refused sheet finishes at once with no value, without waiting for the first one.
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(test::resultOf(second), std::nullopt);
    EXPECT_EQ(root->depth(), 1);

    QMetaObject::invokeMethod(top("limit-info-not-now"), "run");
    EXPECT_TRUE(test::spinUntil([&first] { return first.isReady(); }, 3000));
    EXPECT_EQ(root->depth(), 0);

    // Without the offer only the acknowledgement.
    auto plain = showMeteredInfoSheetOver(base, false, false, nullptr);
    test::settle(10);
    EXPECT_FALSE(top("limit-info-enable"));
    ASSERT_TRUE(top("limit-info-understood"));
    QMetaObject::invokeMethod(top("limit-info-understood"), "run");
    EXPECT_TRUE(test::spinUntil([&plain] { return plain.isReady(); }, 3000));
}

TEST_F(PlanScreensWiring, KeepingEverythingOnTheTrialOfferOpensThePaywall) {
    // Hides the fixture's top-up offer of the same name.
    TrialOffer offer;
    offer.daysLeft = 3;
    offer.ordinaryCountries = 12;
    ShellUiHost host(window.item("base"));
    for (const char* button : {"vn-offer-dismiss", "vn-offer-keep"}) {
        auto showing = host.showTrialOfferSheet(offer);
        test::settle(10);
        ASSERT_TRUE(top("trial-offer-sheet")) << button;
        EXPECT_FALSE(top("vn-offer-body")->property("text").toString().isEmpty());
        QMetaObject::invokeMethod(top(button), "run");
        EXPECT_TRUE(test::spinUntil([&showing] { return showing.isReady(); }, 3000)) << button;
    }
    // One opening in total over both rounds, counted by the openPaywall replacement from SetUp.
    EXPECT_EQ(paywalls, 1);
}
