// The plan tab, the paywall and the plan's sheets in a real window (offscreen): Tab follows reading
// order, Enter and Space act, Escape closes the sheets and the paywall; the metered status card puts
// its manage action beside the note and bar from the label's width plus 148, below them under it;
// the purchase-list caption rebuilds its part with the same text.
#include "i18n/Locales.h"
#include "support/QmlTestWindow.h"
#include "PlanTestSupport.h"
#include "support/TestSupport.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Router.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

using FakeRouter = test::RecordingPlanRouter;

class PlanPagesInWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        saved_ = PlanServices::instance();
        savedAccount_ = AccountServices::instance();
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        setAppRouter(&router);
        PlanServices s;
        s.session = [this] { return session; };
        s.lockedServers = [] { return QList<LockedServer>{}; };
        s.catalog = [this] { return catalog; };
        s.quota = [] { return TrafficQuotaState{}; };
        s.topUpAvailable = [] { return false; };
        s.topUpBusy = [] { return false; };
        s.openExternal = [this](const QString& address) {
            log << QStringLiteral("open ") + address;
            return true;
        };
        s.openPaywall = [this]() -> QCoro::Task<> {
            log << QStringLiteral("paywall");
            co_return;
        };
        PlanServices::instance() = s;
        AccountServices a;
        a.session = [this] { return session; };
        AccountServices::instance() = a;
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    void TearDown() override {
        page.close();
        PlanServices::instance() = saved_;
        AccountServices::instance() = savedAccount_;
        setAppRouter(nullptr);
        setLanguageProvider({});
    }

    void show(const QString& body, int width = 460, int height = 880) {
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\nToastLayer {\n"
                                 "  id: frame; width: %1; height: %2\n  property var result: \"open\"\n"
                                 "  NavigatorHost { id: host; objectName: \"host\"; anchors.fill: parent\n"
                                 "    page: Item { objectName: \"base\" } }\n%3\n}\n")
                      .arg(width)
                      .arg(height)
                      .arg(body)
                      .toUtf8(),
                  width, height);
        test::settle(30);
    }
    // A sheet of `type` over the base page; its result lands in the frame's `result`.
    void showSheet(const QString& type, const QString& props = {}) {
        show(QStringLiteral("  Component { id: content; %1 { %2 } }\n"
                            "  Timer { interval: 0; running: true\n"
                            "    onTriggered: Overlays.showAppSheet(host.page, content,"
                            " function(r) { frame.result = r === undefined ? \"none\" : r }) }\n")
                 .arg(type, props));
        test::settle(30);
    }
    static QQuickItem* visualItem(QQuickItem* under, const QString& name) {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name && child->isVisible()) return child;
            if (QQuickItem* found = visualItem(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* shown(const char* name) {
        QQuickItem* found = visualItem(page.root(), QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString focusedName() const {
        for (QQuickItem* item = page.focused(); item; item = item->parentItem())
            if (!item->objectName().isEmpty() && item->objectName() != QLatin1String("vn-navigation-row"))
                return item->objectName();
        return QString();
    }
    QStringList tabs(int steps) { return page.tabWalk(steps, [this] { return focusedName(); }); }
    void focus(QQuickItem* item) {
        if (auto* wrapper = item->property("focusTarget").value<QQuickItem*>()) item = wrapper;
        item->forceActiveFocus(Qt::TabFocusReason);
        test::settle(5);
    }
    QString result() const { return page.root()->property("result").toString(); }

    static SessionData activePlan(const char* code, int days, std::optional<bool> autoRenew, bool metered) {
        SessionData s;
        s.subscription.status = QStringLiteral("active");
        s.subscription.planCode = QString::fromLatin1(code);
        s.subscription.planTitle = QStringLiteral("PRO");
        s.subscription.expiresAt = QDateTime::currentDateTimeUtc().addDays(days);
        s.subscription.autoRenew = autoRenew;
        s.showMeteredTab = metered;
        s.deviceLimit = 5;
        s.deviceUsed = 2;
        return s;
    }

    QQmlEngine engine;
    test::QmlTestWindow page;
    FakeRouter router;
    std::optional<SessionData> session;
    PlanCatalogState catalog;
    QStringList log;

private:
    PlanServices saved_;
    AccountServices savedAccount_;
};

}  // namespace

TEST_F(PlanPagesInWindow, PlanTabWalksInReadingOrderAndActs) {
    session = activePlan("free", 30, std::nullopt, false);
    show(QStringLiteral("  PlanScreen { anchors.fill: parent }"));
    EXPECT_EQ(shown("vn-plan-devices")->property("subtitle").toString(), QStringLiteral("2 of 5 devices"));
    focus(shown("vn-plan-status-action"));
    EXPECT_EQ(tabs(4), (QStringList{"vn-plan-status-action", "vn-plan-devices", "vn-plan-whats-included",
                                    "vn-plan-status-action"}));
    page.tap(Qt::Key_Return);
    focus(shown("vn-plan-devices"));
    page.tap(Qt::Key_Space);
    focus(shown("vn-plan-whats-included"));
    page.tap(Qt::Key_Return);
    test::settle(5);
    EXPECT_EQ(log, (QStringList{"paywall", "paywall"}));
    EXPECT_EQ(router.calls, QStringList{QStringLiteral("push /devices")});
}

TEST_F(PlanPagesInWindow, MeteredCardPutsTheManageActionBesideFromLabelPlus148) {
    session = activePlan("pro", 20, true, true);
    show(QStringLiteral("  PlanStatusCard { objectName: \"card\"; width: 400; metered: true;"
                        " plan: PlanScreenModel {} }"));
    QQuickItem* card = page.item("card");
    QQuickItem* manage = shown("vn-plan-manage");
    QQuickItem* bar = shown("vn-plan-progress");
    const qreal label = card->property("labelWidth").toReal();
    ASSERT_GT(label, 0);
    // The upper block is the card less 18 on each side.
    card->setWidth(label + 148 + 36);
    test::settle(5);
    EXPECT_TRUE(card->property("actionBeside").toBool());
    EXPECT_GT(manage->mapToItem(card, QPointF(0, 0)).x(), bar->mapToItem(card, QPointF(bar->width(), 0)).x());
    card->setWidth(label + 148 + 36 - 1);
    test::settle(5);
    EXPECT_FALSE(card->property("actionBeside").toBool());
    EXPECT_GE(manage->mapToItem(card, QPointF(0, 0)).y(), bar->mapToItem(card, QPointF(0, bar->height())).y());
    // The devices row ends the metered card and takes the keyboard after the action.
    focus(manage);
    EXPECT_EQ(tabs(2), (QStringList{"vn-plan-manage", "vn-plan-devices"}));
    focus(manage);
    page.tap(Qt::Key_Return);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("/lk/"))) << log[0].toStdString();
}

TEST_F(PlanPagesInWindow, PaywallByKeyboard) {
    catalog.offers = {PlanOffer{QStringLiteral("month"), QStringLiteral("299"), {}, {}, QStringLiteral("https://pay.example/m")},
                      PlanOffer{QStringLiteral("year"), QStringLiteral("2990"), QStringLiteral("249"), {}, {}}};
    show(QStringLiteral("  PaywallScreen { objectName: \"paywall\"; anchors.fill: parent }"), 460, 900);
    EXPECT_EQ(shown("vn-paywall-photo")->height(), 300);
    EXPECT_TRUE(shown("vn-paywall-plan-year")->property("selected").toBool());
    focus(shown("vn-paywall-close"));
    EXPECT_EQ(tabs(6), (QStringList{"vn-paywall-close", "vn-paywall-plan-month", "vn-paywall-plan-year",
                                    "vn-paywall-continue", "vn-paywall-privacy", "vn-paywall-close"}));
    focus(shown("vn-paywall-plan-month"));
    page.tap(Qt::Key_Space);
    EXPECT_TRUE(shown("vn-paywall-plan-month")->property("selected").toBool());
    focus(shown("vn-paywall-continue"));
    page.tap(Qt::Key_Return);
    focus(shown("vn-paywall-privacy"));
    page.tap(Qt::Key_Return);
    page.tap(Qt::Key_Escape);
    focus(shown("vn-paywall-close"));
    page.tap(Qt::Key_Return);
    EXPECT_EQ(log, QStringList{QStringLiteral("open https://pay.example/m")});
    EXPECT_EQ(router.calls, (QStringList{"push /privacy", "pop", "pop"}));
}

TEST_F(PlanPagesInWindow, TrialOfferSheetByKeyboard) {
    const QString offer = QStringLiteral(
        "sheet: TrialOfferSheetModel { offer: ({daysLeft: 3, countries: 12, devices: 5, reminder: true,"
        " freeCountries: 1, freeCountry: \"Germany\"}) }");
    showSheet(QStringLiteral("TrialOfferSheet"), offer);
    EXPECT_EQ(shown("vn-offer-remind")->property("head").toString(), QStringLiteral("In 2 days"));
    focus(shown("vn-offer-keep"));
    EXPECT_EQ(tabs(3), (QStringList{"vn-offer-keep", "vn-offer-dismiss", "vn-offer-keep"}));
    page.tap(Qt::Key_Return);
    test::settle(10);
    EXPECT_EQ(result(), QStringLiteral("true"));

    showSheet(QStringLiteral("TrialOfferSheet"), offer);
    focus(shown("vn-offer-dismiss"));
    page.tap(Qt::Key_Space);
    test::settle(10);
    EXPECT_EQ(result(), QStringLiteral("false"));

    showSheet(QStringLiteral("TrialOfferSheet"), offer);
    focus(shown("vn-offer-keep"));
    page.tap(Qt::Key_Escape);
    test::settle(10);
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST_F(PlanPagesInWindow, TopUpSheetByKeyboard) {
    showSheet(QStringLiteral("TopUpSheet"),
              QStringLiteral("sheet: TopUpSheetModel { offer: ({defaultId: \"p10\", packages: ["
                             "{id: \"p5\", gb: 5, priceText: \"149 ₽\"}, {id: \"p10\", gb: 10, priceText: \"279 ₽\"},"
                             "{id: \"p25\", gb: 25, priceText: \"\"}]}) }"));
    EXPECT_TRUE(shown("topup-pkg-p10")->property("selected").toBool());
    focus(shown("vn-sheet-close"));
    EXPECT_EQ(tabs(6), (QStringList{"vn-sheet-close", "topup-pkg-p5", "topup-pkg-p10", "topup-pkg-p25",
                                    "topup-pay-card", "vn-sheet-close"}));
    focus(shown("topup-pkg-p25"));
    page.tap(Qt::Key_Space);
    EXPECT_TRUE(shown("topup-pkg-p25")->property("selected").toBool());
    EXPECT_EQ(shown("topup-pay-card")->property("label").toString(), QStringLiteral("Pay with a Russian card"));
    page.tap(Qt::Key_Escape);
    test::settle(10);
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST_F(PlanPagesInWindow, LimitSheetInBothButtonForms) {
    // With the offer but no controller: the enable button stays out of reach.
    showSheet(QStringLiteral("LimitInfoSheet"), QStringLiteral("sheet: LimitInfoSheetModel { offerEnable: true }"));
    EXPECT_FALSE(shown("limit-info-enable")->property("active").toBool());
    focus(shown("vn-sheet-close"));
    EXPECT_EQ(tabs(3), (QStringList{"vn-sheet-close", "limit-info-not-now", "vn-sheet-close"}));
    focus(shown("limit-info-not-now"));
    page.tap(Qt::Key_Return);
    test::settle(10);
    EXPECT_EQ(result(), QStringLiteral("none"));

    showSheet(QStringLiteral("LimitInfoSheet"), QStringLiteral("sheet: LimitInfoSheetModel { offerEnable: false }"));
    EXPECT_FALSE(visualItem(page.root(), QStringLiteral("limit-info-enable")));
    focus(shown("vn-sheet-close"));
    EXPECT_EQ(tabs(3), (QStringList{"vn-sheet-close", "limit-info-understood", "vn-sheet-close"}));
    page.tap(Qt::Key_Escape);
    test::settle(10);
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST_F(PlanPagesInWindow, CaptionBuilderWorksOnAnEmptyStoreList) {
    show(QStringLiteral("  ListenableTextBuilder { objectName: \"builder\"; width: 300\n"
                        "    builder: Component { Text { objectName: \"caption\"; property string caption; text: caption } } }"));
    QQuickItem* caption = shown("caption");
    EXPECT_EQ(caption->property("text").toString(), QStringLiteral("All countries come with a paid plan"));
}
