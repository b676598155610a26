// The network check page: its steps and back rules, the person's answer and its log line, the one
// press that records the check, the mode's switch-on asked once, and the top-up offered while the
// quota is spent.
#include "../../connect/HomeTestKit.h"
#include "connect/CountryListController.h"
#include "support/QmlTestWindow.h"
#include "ui/screens/home/NoticeRulesObject.h"
#include "ui/screens/onboarding/NetCheckPageModel.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace vornak;

namespace {

// A country list controller whose mode switch-on answers when the test says so.
class FakeListController : public QObject, public CountryListController {
public:
    const HomeViewState& viewState() const override { return state_; }
    // The empty subscription means that the listener is not kept and gets no call; these tests
    // need no view state changes.
    Subscription subscribeViewState(std::function<void(const HomeViewState&)>) override { return {}; }
    QCoro::Task<> pickEntry(CoreConfigRow, bool, bool) override { co_return; }
    QCoro::Task<> chooseAutomatic(CoreConfigRow) override { co_return; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<> checkAllCountries() override { co_return; }
    // The source is recorded before the wait, so a test can count the requests while the answer is
    // still open. Both fail and chosen are read after it.
    QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode(MeteredEnableSource source) override {
        sources << source;
        co_await answered.wait();
        if (fail) throw std::runtime_error("the mode failed");
        co_return chosen;
    }
    double sheetHeight() const override { return 0; }
    void setSheetHeight(double) override {}
    void notice(const QString&) override {}

    QList<MeteredEnableSource> sources;
    AsyncEvent answered;
    std::optional<CoreConfigRow> chosen;
    bool fail = false;

private:
    HomeViewState state_;
};

// Builds the page model with links that count or record each call. The links and the model refer
// to members of this object, so it has to stay where it was built.
struct PageRig {
    FakeListController controller;
    int closes = 0;
    int marks = 0;
    int topUps = 0;
    int errors = 0;
    QStringList lines;
    QStringList opened;
    bool browserWorks = true;
    TrafficQuotaState quota;
    std::function<void()> quotaChanged;
    // Declared last and so destroyed first, while the controller and the counters it refers to
    // still exist.
    std::unique_ptr<NetCheckPageModel> model;

    PageRig() {
        NetCheckPageModel::Links links;
        links.closePage = [this] { ++closes; };
        links.markDone = [this] { ++marks; };
        links.openTopUp = [this] { ++topUps; };
        links.log = [this](const QString& line) { lines << line; };
        links.openUrl = [this](const QString& address) {
            opened << address;
            return browserWorks;
        };
        // The quota is converted on each call, so the model gets whatever the test has put into
        // the field by then.
        links.quota = [this] { return quotaStateToVariant(quota); };
        // Keeps the listener so that the test can call it by hand. There is no real watch to end,
        // hence the empty handle.
        links.watchQuota = [this](std::function<void()> changed) -> std::shared_ptr<void> {
            quotaChanged = std::move(changed);
            return {};
        };
        links.reportError = [this](std::exception_ptr) { ++errors; };
        model = std::make_unique<NetCheckPageModel>(controller, std::move(links));
    }
};

}  // namespace

TEST(NetCheckScreen, AnswersLeadToTheirViewsAndBackReturnsToTheSteps) {
    PageRig rig;
    EXPECT_EQ(rig.model->stepName(), QStringLiteral("steps"));
    rig.model->recordAnswer(true);
    EXPECT_EQ(rig.model->stepName(), QStringLiteral("ok"));
    // The result tells whether the page used the press itself: true for a return to the steps,
    // false once the page has been asked to close.
    EXPECT_TRUE(rig.model->back());
    EXPECT_EQ(rig.model->stepName(), QStringLiteral("steps"));
    rig.model->recordAnswer(false);
    EXPECT_EQ(rig.model->stepName(), QStringLiteral("limited"));
    EXPECT_EQ(rig.closes, 0);
    EXPECT_EQ(rig.marks, 0) << "only «Понятно» records the check";
    EXPECT_TRUE(rig.model->back());
    EXPECT_FALSE(rig.model->back()) << "back from the steps leaves the page";
    EXPECT_EQ(rig.closes, 1);
    // One line per answer, in the order given; going back adds nothing to the log.
    EXPECT_EQ(rig.lines, (QStringList{"проверка мобильной сети: открылся", "проверка мобильной сети: не открылся"}));

    // A fresh page, so its counters start from zero and are not mixed with the closing above.
    PageRig done;
    done.model->recordAnswer(true);
    done.model->markDone();
    EXPECT_EQ(done.marks, 1);
    EXPECT_EQ(done.closes, 1);

    PageRig browser;
    browser.browserWorks = false;
    browser.model->openGoogle();
    EXPECT_EQ(browser.opened, QStringList{"https://www.google.com/"});
    EXPECT_EQ(browser.model->stepName(), QStringLiteral("steps")) << "a browser that did not open changes nothing";
}

TEST(NetCheckScreen, TheModeIsAskedOnceAndThePageClosesOnlyWhenItCameOn) {
    struct Case {
        const char* what;
        bool chosen;
        bool fail;
        int closes;
        int errors;
    };
    const Case cases[] = {
        {"an entry was chosen", true, false, 1, 0},
        {"the mode did not come on", false, false, 0, 0},
        {"the switch-on failed", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        PageRig rig;
        rig.model->recordAnswer(false);
        // An empty row is enough here, since the outcome hangs on whether an entry came back at
        // all.
        if (c.chosen) rig.controller.chosen = CoreConfigRow{};
        rig.controller.fail = c.fail;
        rig.model->enableMetered();
        // The second press comes while the first request is unanswered. It must be dropped, which
        // the single entry in sources confirms.
        rig.model->enableMetered();
        EXPECT_TRUE(rig.model->busy()) << c.what;
        EXPECT_EQ(rig.controller.sources, QList<MeteredEnableSource>{MeteredEnableSource::netCheck}) << c.what;
        rig.controller.answered.set();
        // Gives work queued by the answer a chance to finish before the flag and counters are
        // read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(rig.model->busy()) << c.what;
        EXPECT_EQ(rig.closes, c.closes) << c.what;
        EXPECT_EQ(rig.errors, c.errors) << c.what;
        // The view stays the same in all three cases, also when the page closes, so it does not
        // jump back to the steps on its way out.
        EXPECT_EQ(rig.model->stepName(), QStringLiteral("limited")) << c.what;
    }
}

TEST(NetCheckScreen, ASpentQuotaOffersTheTopUpAndFollowsItsChanges) {
    PageRig rig;
    rig.model->recordAnswer(false);
    EXPECT_FALSE(rig.model->quotaExhausted());
    // The spy is attached after the answer, so the count of one belongs to the quota change alone.
    QSignalSpy changes(rig.model.get(), &NetCheckPageModel::quotaChanged);
    // Both fields are set before the listener is called. Changing them by itself tells the model
    // nothing.
    rig.quota.active = true;
    rig.quota.state = QStringLiteral("exceeded");
    rig.quotaChanged();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(rig.model->quotaExhausted());
    rig.model->topUp();
    EXPECT_EQ(rig.topUps, 1);
    EXPECT_EQ(rig.closes, 0) << "the page stays open for the payment";
}

namespace {

class NetCheckInWindow : public ::testing::Test {
protected:
    // Qt takes the graphics backend before the first window is set up, so it is chosen once for
    // the suite. Software drawing needs no graphics card.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        // Without animations a view is in its final state after the short waits these tests use.
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        page.show(engine, R"(
import QtQuick
import Vornak.Screens
NetCheckScreen { width: 460; height: 880 }
)");
        // The model is handed over once the page is loaded, as a plain QObject pointer. The rig
        // keeps ownership, and the wait below lets the page take up the new value.
        page.root()->setProperty("model", QVariant::fromValue(static_cast<QObject*>(rig.model.get())));
        QTest::qWait(30);
    }
    void TearDown() override { page.close(); }

    // Destroyed in reverse order: the window, then the engine, then the rig whose model the page
    // uses.
    PageRig rig;
    QQmlEngine engine;
    test::QmlTestWindow page;
};

}  // namespace

TEST_F(NetCheckInWindow, TheKeyboardAnswersAndGoesBack) {
    // Items are found by name, and a missing one must stop the test before it is given the focus.
    QQuickItem* opened = page.item("net-check-opened");
    ASSERT_TRUE(opened);
    opened->forceActiveFocus();
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(page.focused(), page.item("net-check-not-opened")) << "the answers in reading order";
    page.tap(Qt::Key_Space);
    EXPECT_EQ(rig.model->stepName(), QStringLiteral("limited"));
    // The model has changed already, but the new view needs a moment to appear before its items
    // can be looked up.
    QTest::qWait(20);
    ASSERT_TRUE(page.item("net-check-enable"));
    rig.quota.active = true;
    rig.quota.state = QStringLiteral("exceeded");
    // The quota runs out while the view is open, and the purchase button has to appear there
    // without leaving it.
    rig.quotaChanged();
    QTest::qWait(20);
    EXPECT_TRUE(page.item("net-check-buy"));
    // Escape acts like the model's back(): from this view it leads to the steps, and the page
    // stays open.
    page.tap(Qt::Key_Escape);
    EXPECT_EQ(rig.model->stepName(), QStringLiteral("steps"));
    EXPECT_EQ(rig.closes, 0);
}
