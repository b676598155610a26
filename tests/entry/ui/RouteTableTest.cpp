#include "connect/CountryListController.h"
#include "entry/ui/RouteTable.h"
#include "entry/ui/ScreenRoutes.h"
#include "support/TestSupport.h"
#include "ui/screens/account/TvDeepLink.h"
#include "ui/shell/RouteParams.h"
#include "ui/shell/ScreenOpening.h"

#include <gtest/gtest.h>
#include <QPointer>
#include <QQuickItem>

using namespace vornak;
using namespace vornak::test;

namespace {

class RouterTest : public ::testing::Test {
protected:
    RouterTest()
        : table(
              &root,
              [this](const RoutePage& page) {
                  made << page.screen;
                  return item(page.screen);
              },
              [this](QQuickItem* page) { base = page ? page->objectName() : QString(); }),
          routes(table, ScreenRouteHooks{[this] { return metered; }, [this](bool flag) { offers << flag; }}) {}

    ~RouterTest() override {
        while (root.canPop()) root.pop();
    }

    QQuickItem* item(const QString& name) {
        auto* page = new QQuickItem();
        page->setParent(&pages);
        page->setObjectName(name);
        return page;
    }

    QObject pages;  // owns what the factory made; the table deletes what it drops
    Navigator root;
    RouteTable table;
    ScreenRoutes routes;
    QStringList made;
    QString base;
    bool metered = false;
    QList<bool> offers;
};

}  // namespace

TEST(RouteResolutionTest, EveryPathAndRedirect) {
    struct Case {
        QString path;
        QVariant extra;
        QString endsOn;
        QString screen;
    };
    AppUpdateDialogParams params;
    params.info.version = QStringLiteral("2.0.0");
    const Case cases[] = {
        {"/splash", {}, "/splash", "SplashScreen"},
        {"/language", {}, "/language", "LanguageScreen"},
        {"/privacy", {}, "/privacy", "PrivacyScreen"},
        {"/login", {}, "/login", "LoginScreen"},
        {"/devices", {}, "/devices", "DevicesScreen"},
        {"/welcome", {}, "/welcome", "WelcomeScreen"},
        {"/residence", {}, "/residence", "ResidenceScreen"},
        {"/vpn-priming", {}, "/vpn-priming", "PrimingScreen"},
        {"/subscription", {}, "/subscription", "PaywallScreen"},
        {"/settings", {}, "/more", "MoreScreen"},
        {"/notifications", {}, "/more/notifications", "NotificationsScreen"},
        {"/support", {}, "/more/support", "SupportChatScreen"},
        {"/register", {}, "/login", "LoginScreen"},
        {"/net-check", {}, "/home", "HomeScreen"},
        {"/net-check", QVariant::fromValue<QObject*>(new QObject(qApp)), "/home", "HomeScreen"},
        {"/tv-confirm", QStringLiteral("AB12CD"), "/tv-confirm", "TvConfirmScreen"},
        {"/app-update", QVariant::fromValue(params), "/app-update", "UpdateDialog"},
        {"/app-update", QStringLiteral("2.0.0"), "/app-update", "RouteParamsErrorPage"},
        {"/home", {}, "/home", "HomeScreen"},
        {"/countries", {}, "/countries", "CountriesScreen"},
        {"/plan", {}, "/plan", "PlanScreen"},
        {"/home/routing", {}, "/home/routing", "RoutingScreen"},
        {"/plan/split-tunnel", {}, "/plan/split-tunnel", "SplitTunnelScreen"},
        {"/more/desktop-settings", {}, "/more/desktop-settings", "DesktopSettingsScreen"},
        {"/more/advanced", {}, "/more/advanced", "AdvancedScreen"},
        {"/more/account", {}, "/more/account", "AccountScreen"},
        {"/home/account", {}, "/home/account", "RouterErrorPage"},
        {"/nowhere", {}, "/nowhere", "RouterErrorPage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " → " + c.endsOn.toStdString());
        const RoutePage page = resolveRoute(c.path, c.extra);
        EXPECT_EQ(page.path, c.endsOn);
        EXPECT_EQ(page.screen, c.screen);
    }
    EXPECT_EQ(resolveRoute(QStringLiteral("/app-update"), 7).error, QStringLiteral("AppUpdateDialogParams"));
    EXPECT_TRUE(resolveRoute(QStringLiteral("/app-update"), QVariant::fromValue(params)).dialogPage);
    EXPECT_TRUE(resolveRoute(QStringLiteral("/subscription")).fullScreenDialog);
    EXPECT_EQ(resolveRoute(QStringLiteral("/tv-confirm"), QStringLiteral("AB12CD")).extra.toString(),
              QStringLiteral("AB12CD"));
    EXPECT_EQ(resolveRoute(QStringLiteral("/tv-confirm"), 42).extra.toString(), QString());
    EXPECT_EQ(resolveRoute(QStringLiteral("/tv-confirm")).extra.toString(), QString());
}

namespace {

// A country list controller that is also an object, as the home controller is.
class ListControllerObject : public QObject, public CountryListController {
public:
    const HomeViewState& viewState() const override { return state_; }
    Subscription subscribeViewState(std::function<void(const HomeViewState&)>) override { return {}; }
    QCoro::Task<> pickEntry(CoreConfigRow, bool, bool) override { co_return; }
    QCoro::Task<> chooseAutomatic(CoreConfigRow) override { co_return; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<> checkAllCountries() override { co_return; }
    QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode(MeteredEnableSource) override { co_return std::nullopt; }
    double sheetHeight() const override { return 0; }
    void setSheetHeight(double) override {}
    void notice(const QString&) override {}

private:
    HomeViewState state_;
};

}  // namespace

TEST(RouteResolutionTest, OnlyACountryListControllerOpensTheNetworkCheck) {
    ListControllerObject home;
    CountryListController* binding = &home;
    struct Case {
        const char* what;
        QVariant extra;
        const char* endsOn;
    };
    const Case cases[] = {
        {"no controller", QVariant(), "/home"},
        {"another object", QVariant::fromValue<QObject*>(new QObject(qApp)), "/home"},
        {"a controller that is an object", QVariant::fromValue<QObject*>(&home), "/net-check"},
        // The countries tab's binding is no QObject: it comes as the interface itself.
        {"the countries tab's binding", QVariant::fromValue(binding), "/net-check"},
        {"a null interface", QVariant::fromValue(static_cast<CountryListController*>(nullptr)), "/home"},
    };
    for (const Case& c : cases) {
        const RoutePage page = resolveRoute(QStringLiteral("/net-check"), c.extra);
        EXPECT_EQ(page.path, QString::fromLatin1(c.endsOn)) << c.what;
        if (page.path == QLatin1String("/net-check")) {
            EXPECT_EQ(page.screen, QStringLiteral("NetCheckScreen")) << c.what;
            EXPECT_EQ(countryListControllerOf(page.extra), &home) << c.what;
        }
    }
}

TEST_F(RouterTest, EachTabKeepsItsStackAcrossTabSwitches) {
    table.go(QStringLiteral("/more/account"));
    EXPECT_EQ(table.location(), QStringLiteral("/more/account"));
    EXPECT_EQ(base, QStringLiteral("MainShell"));

    table.go(QStringLiteral("/home"));
    table.push(QStringLiteral("/home/routing"));
    EXPECT_EQ(table.location(), QStringLiteral("/home/routing"));

    table.switchTab(3);
    EXPECT_EQ(table.location(), QStringLiteral("/more/account"));
    table.switchTab(0);
    EXPECT_EQ(table.location(), QStringLiteral("/home/routing"));
    EXPECT_TRUE(table.pop());
    EXPECT_EQ(table.location(), QStringLiteral("/home"));
    EXPECT_FALSE(table.canPop());

    // Switching tabs keeps the one shell; leaving it ends it, and coming back makes a new one with
    // fresh stacks.
    EXPECT_EQ(made.count(QStringLiteral("MainShell")), 1);
    table.go(QStringLiteral("/login"));
    EXPECT_EQ(base, QStringLiteral("LoginScreen"));
    QPointer<QQuickItem> login = pages.findChild<QQuickItem*>(QStringLiteral("LoginScreen"));
    settle(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pages.findChild<QQuickItem*>(QStringLiteral("MainShell")), nullptr);
    table.go(QStringLiteral("/more"));
    EXPECT_EQ(made.count(QStringLiteral("MainShell")), 2);
    EXPECT_EQ(table.location(), QStringLiteral("/more"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(login.isNull());
}

// Listeners hear of every change of location, also when a pushed page leaves by its own back
// control rather than through the table. (A change may be told twice; listeners only look again.)
TEST_F(RouterTest, ListenersHearEveryChangeOfLocation) {
    QStringList heard;
    Subscription listening = table.onChanged([&] {
        if (heard.isEmpty() || heard.last() != table.location()) heard << table.location();
    });
    table.go(QStringLiteral("/home"));
    table.push(QStringLiteral("/home/routing"));
    table.switchTab(3);
    table.switchTab(0);
    table.pop();
    table.push(QStringLiteral("/devices"));
    EXPECT_EQ(heard, (QStringList{"/home", "/home/routing", "/more", "/home/routing", "/home", "/devices"}));

    heard.clear();
    root.pop();  // the page's own back control
    settle(5);
    EXPECT_EQ(heard, (QStringList{"/home"}));

    heard.clear();
    listening = Subscription();
    table.go(QStringLiteral("/plan"));
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(RouterTest, OpenScreenByName) {
    struct Case {
        QString name;
        bool opened;
        QString endsOn;
    };
    const Case cases[] = {
        {"Support", false, "/login"},      {"support", true, "/more/support"},
        {"servers", true, "/home"},        {"settings", true, "/more"},
        {"countries", true, "/countries"}, {"notifications", true, "/more/notifications"},
        {"topup", true, "/plan"},          {"nothing", false, "/login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        table.go(QStringLiteral("/login"));
        EXPECT_EQ(routes.openScreenByName(c.name), c.opened);
        EXPECT_EQ(table.location(), c.endsOn);
    }
    EXPECT_TRUE(offers.isEmpty());
}

TEST_F(RouterTest, SubscriptionStacksThePaywallOverThePlanAfterTheFrame) {
    table.go(QStringLiteral("/home"));
    EXPECT_TRUE(routes.openScreenByName(QStringLiteral("subscription")));
    EXPECT_EQ(table.location(), QStringLiteral("/plan"));
    settle(20);
    EXPECT_EQ(table.location(), QStringLiteral("/subscription"));
    EXPECT_EQ(root.topName(), QStringLiteral("/subscription"));
    EXPECT_TRUE(table.pop());
    EXPECT_EQ(table.location(), QStringLiteral("/plan"));
}

TEST_F(RouterTest, TopUpWithMeteredPackagesOffersTheSheetOnThePlanTab) {
    metered = true;
    table.go(QStringLiteral("/home"));
    (void)root.push(QStringLiteral("vn-sheet"), item(QStringLiteral("sheet")));
    EXPECT_TRUE(routes.openScreenByName(QStringLiteral("topup")));
    EXPECT_EQ(table.location(), QStringLiteral("/plan"));
    EXPECT_FALSE(root.canPop());
    EXPECT_TRUE(offers.isEmpty());
    settle(20);
    EXPECT_EQ(offers, QList<bool>{false});
}

TEST_F(RouterTest, CloseAllSheetsStopsAtTheFirstOtherPage) {
    table.go(QStringLiteral("/home"));
    (void)root.push(QStringLiteral("vn-sheet"), item(QStringLiteral("a")));
    (void)root.push(QStringLiteral("dialog"), item(QStringLiteral("b")));
    (void)root.push(QStringLiteral("vn-sheet"), item(QStringLiteral("c")));
    (void)root.push(QStringLiteral("vn-sheet"), item(QStringLiteral("d")));
    table.closeAllSheets(nullptr);
    EXPECT_EQ(root.depth(), 2);
    EXPECT_EQ(root.topName(), QStringLiteral("dialog"));
}

TEST_F(RouterTest, ScreenLinksFollowTheHookOnceItIsSet) {
    table.go(QStringLiteral("/home"));
    setScreenOpeningHook({});
    EXPECT_FALSE(followScreenLink(QStringLiteral("vornak://plan")));
    EXPECT_EQ(table.location(), QStringLiteral("/home"));

    setScreenOpeningHook([this](const QString& name) { return routes.openScreenByName(name); });
    EXPECT_TRUE(followScreenLink(QStringLiteral("vornak://Plan")));
    EXPECT_EQ(table.location(), QStringLiteral("/plan"));
    EXPECT_FALSE(followScreenLink(QStringLiteral("vornak://unknown")));
    EXPECT_FALSE(followScreenLink(QStringLiteral("https://vornak.example/plan")));
    EXPECT_EQ(table.location(), QStringLiteral("/plan"));
    setScreenOpeningHook({});
}

TEST(TvDeepLinkTest, Shapes) {
    struct Case {
        QString link;
        std::optional<QStringList> segments;
    };
    const QString site = QStringLiteral("vornak.example");
    const Case cases[] = {
        {"vornak://tv/AB12CD", QStringList{"AB12CD"}},
        {"VORNAK://TV/ab12cd", QStringList{"ab12cd"}},
        {"vornak://tv/AB12CD/EXTRA", QStringList{"AB12CD", "EXTRA"}},
        {"vornak://tv", QStringList{}},
        {"  vornak:///tv/AB12CD  ", QStringList{"AB12CD"}},
        {"vornak://vornak.example/tv/AB12CD", QStringList{"AB12CD"}},
        {"vornak://plan/tv/AB12CD", std::nullopt},
        {"https://vornak.example/tv/AB12CD", QStringList{"AB12CD"}},
        {"https://www.vornak.example/TV/AB12CD", QStringList{"AB12CD"}},
        {"https://user@vornak.example/tv/AB12CD", std::nullopt},
        {"http://vornak.example/tv/AB12CD", std::nullopt},
        {"https://vornak.example.evil.test/tv/AB12CD", std::nullopt},
        {"https://vornak.example/login/AB12CD", std::nullopt},
        {"https://vornak.example/tv/A%ZZ", std::nullopt},
        {"https://vornak.example/tv/%FF", std::nullopt},
        {"https://vornak.example/tv/A%42", QStringList{"AB"}},
        {"not a link", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(tvDeepLinkParse(c.link, site), c.segments);
    }
    // Without a site address only the "vornak://tv" shape and the empty host remain.
    EXPECT_EQ(tvDeepLinkParse(QStringLiteral("https://vornak.example/tv/X"), QString()), std::nullopt);
    EXPECT_EQ(tvDeepLinkParse(QStringLiteral("vornak:///tv/X"), QString()), QStringList{"X"});
}
