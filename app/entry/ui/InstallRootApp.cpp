#include "entry/ui/InstallRootApp.h"
#include "entry/ui/CountryScreensWiring.h"
#include "entry/ui/NetCheckPage.h"

#include "common/Async.h"
#include "connect/TopUpController.h"
#include "connect/HomeHooks.h"
#include "entry/AppMain.h"
#include "entry/EngineHost.h"
#include "entry/ScreenHook.h"
#include "entry/StartupWiring.h"
#include "entry/WindowSetup.h"
#include "entry/ui/FirstRunWiring.h"
#include "entry/ui/HostFrameWindowOps.h"
#include "entry/ui/NotificationScreens.h"
#include "entry/ui/PlanScreensWiring.h"
#include "entry/ui/RouteTable.h"
#include "entry/ui/RoutingScreenWiring.h"
#include "entry/ui/ScreenRoutes.h"
#include "entry/ui/SettingsScreensWiring.h"
#include "entry/ui/ShellBinding.h"
#include "entry/ui/ShellHome.h"
#include "entry/ui/ShellUiHost.h"
#include "entry/ui/TopUpSheetHost.h"
#include "ui/screens/update/MandatoryUpdateModel.h"
#include "ui/shell/RootApp.h"
#include "ui/shell/Router.h"
#include "ui/shell/ScreenOpening.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

namespace vornak {
namespace {

ScreenRoutes*& currentRoutes() {
    static ScreenRoutes* routes = nullptr;
    return routes;
}

// The component's item, owned by `owner`; null, with nothing left behind, when it makes no item.
QQuickItem* ownedItem(QQmlComponent& component, QQmlEngine* engine, QObject* owner) {
    QObject* object = component.create(engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    item->setParent(owner);
    return item;
}

// A screen that is not built yet shows its name on an otherwise empty page.
QQuickItem* placeholderPage(QQmlEngine* engine, const RoutePage& page, QObject* owner) {
    if (!engine) return nullptr;
    QQmlComponent component(engine);
    component.setData(
        QByteArrayLiteral("import QtQuick\n"
                          "Item {\n"
                          "  property string screenName\n"
                          "  property string detail\n"
                          "  Column {\n"
                          "    anchors.centerIn: parent\n"
                          "    spacing: 6\n"
                          "    Text { anchors.horizontalCenter: parent.horizontalCenter; text: screenName;"
                          " color: '#8a8f98'; font.pixelSize: 18 }\n"
                          "    Text { anchors.horizontalCenter: parent.horizontalCenter; text: detail;"
                          " color: '#8a8f98'; font.pixelSize: 12 }\n"
                          "  }\n"
                          "}\n"),
        QUrl(QStringLiteral("qrc:/vornak/placeholder-page.qml")));
    QQuickItem* item = ownedItem(component, engine, owner);
    if (!item) return nullptr;
    item->setObjectName(page.screen);
    item->setProperty("screenName", page.screen);
    item->setProperty("detail", page.error.isEmpty() ? page.path : page.error);
    return item;
}

// A built screen of the Vornak.Screens module, as the page of its route.
QQuickItem* screenPage(QQmlEngine* engine, const QString& type, const RoutePage& page, QObject* owner) {
    if (!engine) return nullptr;
    QQmlComponent component(engine);
    component.setData(QStringLiteral("import Vornak.Screens\n%1 {}\n").arg(type).toUtf8(),
                      QUrl(QStringLiteral("qrc:/vornak/screen-page.qml")));
    QQuickItem* item = ownedItem(component, engine, owner);
    if (!item) {
        // A page that does not load must not leave the window empty; its errors go to the console.
        qWarning("%s: %s", qPrintable(type), qPrintable(component.errorString()));
        return placeholderPage(engine, page, owner);
    }
    item->setObjectName(page.screen);
    return item;
}

// The first-run screens that are built.
QQuickItem* firstRunPage(QQmlEngine* engine, const RoutePage& page, QObject* owner) {
    static const QStringList kBuilt = {"SplashScreen",  "LanguageScreen",  "WelcomeScreen",
                                       "PrivacyScreen", "ResidenceScreen", "PrimingScreen"};
    if (!engine || !kBuilt.contains(page.screen)) return nullptr;
    const bool takesPushed =
        page.screen == QLatin1String("PrivacyScreen") || page.screen == QLatin1String("ResidenceScreen");
    QQmlComponent component(engine);
    component.setData(
        QStringLiteral("import QtQuick\nimport Vornak.Screens\n%1 { %2 }\n")
            .arg(page.screen,
                 takesPushed ? QStringLiteral("pushed: %1").arg(page.pushed ? "true" : "false") : QString())
            .toUtf8(),
        QUrl(QStringLiteral("qrc:/vornak/first-run-page.qml")));
    return ownedItem(component, engine, owner);
}

// The account pages and the route error pages, with what their routes hand them.
QQuickItem* accountOrErrorPage(QQmlEngine* engine, const RoutePage& page, QObject* owner) {
    static const QStringList kBuilt = {"AccountScreen", "DevicesScreen", "TvConfirmScreen", "RouteParamsErrorPage",
                                       "RouterErrorPage"};
    if (!engine || !kBuilt.contains(page.screen)) return nullptr;
    QVariantMap properties;
    if (page.screen == QLatin1String("TvConfirmScreen"))
        properties.insert(QStringLiteral("code"), page.extra.typeId() == QMetaType::QString ? page.extra.toString() : QString());
    else if (page.screen == QLatin1String("RouteParamsErrorPage"))
        properties.insert(QStringLiteral("expected"), page.error);
    else if (page.screen == QLatin1String("RouterErrorPage"))
        properties.insert(QStringLiteral("error"), page.error);
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/") + page.screen + QStringLiteral(".qml")));
    QObject* object = component.createWithInitialProperties(properties, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        qWarning("%s: %s", qPrintable(page.screen), qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParent(owner);
    item->setObjectName(page.screen);
    return item;
}

// Pages with hero pictures rotate them by this start's launch number; they are handed it before
// they are laid out, so the picture they decode first is the right one.
void giveHeroLaunch(QQuickItem* page) {
    if (page && page->property("heroLaunch").isValid()) page->setProperty("heroLaunch", currentHeroLaunch());
}

// A page of the screens module; null when it cannot be made.
QQuickItem* screensPage(QQmlEngine* engine, const QString& type, QObject* owner) {
    if (!engine) return nullptr;
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/") + type + QStringLiteral(".qml")));
    QQuickItem* item = ownedItem(component, engine, owner);
    if (!item && component.isError()) qWarning("%s", qPrintable(component.errorString()));
    return item;
}

// The update dialog in its dialog page, with the update its route was handed.
QQuickItem* updateDialogPage(QQmlEngine* engine, const RoutePage& page, QObject* owner) {
    if (!engine) return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/UpdateDialogPage.qml")));
    QObject* object =
        component.createWithInitialProperties({{QStringLiteral("params"), page.extra}}, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        qWarning("UpdateDialogPage: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParent(owner);
    item->setObjectName(page.screen);
    return item;
}

// The routed pages that are built, each a Vornak.Screens type of the route's screen name.
const QStringList kBuiltPages = {QStringLiteral("RoutingScreen"), QStringLiteral("AdvancedScreen"),
                                 QStringLiteral("DesktopSettingsScreen"), QStringLiteral("SplitTunnelScreen"),
                                 // The support chat and the notifications feed.
                                 QStringLiteral("SupportChatScreen"), QStringLiteral("NotificationsScreen")};

// The root object of the normal start: the app frame with its routes.
class RoutedRoot final : public QObject {
public:
    RoutedRoot(QQuickWindow* window, QQmlEngine* engine, std::unique_ptr<WindowOps> ops)
        : root_(std::make_unique<RootApp>(window, engine, std::move(ops))) {
        QQmlEngine* pages = engine ? engine : (root_->frame() ? qmlEngine(root_->frame()) : nullptr);
        RootApp* root = root_.get();
        table_ = std::make_unique<RouteTable>(
            root->navigator(),
            [this, pages](const RoutePage& page) {
                if (page.screen == QLatin1String("MainShell")) {
                    QQuickItem* item = screensPage(pages, QStringLiteral("MainShell"), this);
                    if (!item)
                        item = placeholderPage(pages, page, this);
                    else
                        new ShellBinding(item, *table_);
                    shell_ = item;
                    giveHeroLaunch(item);
                    createHomeController(item);
                    return item;
                }
                QQuickItem* item = page.screen == QLatin1String("TabRoot") && page.tab == 0
                                       ? screensPage(pages, QStringLiteral("HomeScreen"), this)
                                       : nullptr;
                if (!item && page.screen == QLatin1String("TabRoot") && page.tab == 3)
                    item = screensPage(pages, QStringLiteral("MoreScreen"), this);
                if (!item && page.screen == QLatin1String("UpdateDialog")) item = updateDialogPage(pages, page, this);
                if (!item && page.screen == QLatin1String("LoginScreen"))
                    item = screenPage(pages, QStringLiteral("SignInScreen"), page, this);
                else if (!item && page.screen == QLatin1String("RegisterScreen"))
                    item = screenPage(pages, QStringLiteral("RegisterScreen"), page, this);
                else if (!item && kBuiltPages.contains(page.screen))
                    item = screenPage(pages, page.screen, page, this);
                if (!item) item = planPage(pages, page, this);
                if (!item) item = accountOrErrorPage(pages, page, this);
                if (!item) item = firstRunPage(pages, page, this);
                if (!item) item = netCheckPage(pages, page, this, shell_);
                if (!item) item = countriesTabPage(pages, page, this, shell_);
                if (!item) item = placeholderPage(pages, page, this);
                giveHeroLaunch(item);
                if (page.screen == QLatin1String("TabRoot"))
                    if (ShellBinding* binding = shellBindingOf(shell_)) binding->placeTabRoot(page.tab, item);
                return item;
            },
            [root](QQuickItem* page) { root->setPage(page); });
        ScreenRouteHooks hooks;
        hooks.meteredTopUpAvailable = [] { return meteredTopUpOffered(); };
        hooks.offerTopUpSheet = [](bool enableMeteredAfterPay) {
            detach(TopUpController::instance().offerSheet(enableMeteredAfterPay));
        };
        installTopUpSheetHost(root->navigator());
        routes_ = std::make_unique<ScreenRoutes>(*table_, hooks);
        setAppRouter(table_.get());
        currentRoutes() = routes_.get();
        installTvLinkWatcher(root->frame());
        bindUpdateGate(root->frame(), UpdateGate::instance());
        setScreenOpener([](const QString& name) {
            if (ScreenRoutes* routes = currentRoutes()) routes->openScreenByName(name);
        });
        // The controller navigates by route ("/login" after a sign-out, "/settings"), which the
        // screen-name opener does not know; the router does.
        installAppNavigator([](const QString& route) {
            if (Router* router = appRouter()) router->go(route);
        });

        // The splash page chooses the first screen itself, once its first frame is on screen.
        table_->go(QStringLiteral("/splash"));
        preloadShellTypes(pages);
    }

    // Most starts show the shell next: while the splash chooses, the engine's loader thread reads
    // the shell's and the home page's types, and the pages are made from them when asked for.
    void preloadShellTypes(QQmlEngine* engine) {
        if (!engine) return;
        for (const char* type : {"MainShell", "HomeScreen"}) {
            auto* component = new QQmlComponent(
                engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/%1.qml").arg(QLatin1String(type))),
                QQmlComponent::Asynchronous, this);
            QTimer::singleShot(5'000, component, [component] { component->deleteLater(); });
        }
    }

    // The frame's last layer opens the TV approval page when a link waits (it watches the router,
    // so it comes once the router is in force).
    void installTvLinkWatcher(QQuickItem* frame) {
        QQmlEngine* engine = frame ? qmlEngine(frame) : nullptr;
        if (!engine) return;
        auto* watcher = new QQmlComponent(engine, this);
        watcher->setData(QByteArrayLiteral("import Vornak.Screens\nTvLinkWatcher {}\n"),
                         QUrl(QStringLiteral("qrc:/vornak/tv-link-watcher.qml")));
        frame->setProperty("tvLinkWatcher", QVariant::fromValue(watcher));
    }

    ~RoutedRoot() override {
        if (appRouter() == table_.get()) setAppRouter(nullptr);
        if (currentRoutes() == routes_.get()) currentRoutes() = nullptr;
        setScreenOpener({});
        installAppNavigator({});
    }

private:
    std::unique_ptr<RootApp> root_;
    std::unique_ptr<RouteTable> table_;
    std::unique_ptr<ScreenRoutes> routes_;
    QPointer<QQuickItem> shell_;
};

}  // namespace

ScreenRoutes* currentScreenRoutes() { return currentRoutes(); }

void installRootApp() {
    fillLaunchDecision(launchDecision());
    installFirstRunPageModels();
    installRoutingScreenServices();
    installSettingsScreens();
    installShellHomeController();
    installCountryScreens();
    installNotificationScreens();
    installPlanScreens();
    setRootAppFactory([](QQuickWindow* window) -> std::unique_ptr<QObject> {
        EngineHost* host = EngineHost::current();
        // In the runner's frame (Windows) the app's title bar acts on the frame.
        std::unique_ptr<WindowOps> ops;
        if (host && host->frame()) ops = std::make_unique<HostFrameWindowOps>(*host->frame());
        return std::make_unique<RoutedRoot>(window, host ? host->engine() : nullptr, std::move(ops));
    });
    // The start-up's hook is empty until the normal start has built the router: read it per call.
    setScreenOpeningHook([](const QString& name) {
        if (!screenHook()) return false;
        ScreenRoutes* routes = currentRoutes();
        return routes && routes->openScreenByName(name);
    });
}

}  // namespace vornak
