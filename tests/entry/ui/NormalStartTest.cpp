// The composition root in this process: the normal start shows the splash, chooses the first
// screen, and links inside the app open screens once the router stands; the main shell gets its
// home controller, which starts the services and takes the knob.
#include "backend/SessionSync.h"
#include "backend/SupportNotices.h"
#include "common/EnumTraits.h"
#include "connect/AppStateStore.h"
#include "connect/HomeController.h"
#include "entry/AppMain.h"
#include "entry/WindowSetup.h"
#include "entry/ServiceStartList.h"
#include "entry/ui/InstallRootApp.h"
#include "entry/ui/ShellUiHost.h"
#include "servers/EntryLabels.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"
#include "ui/screens/countries/CountryPickerModel.h"
#include "support/QtWarnings.h"
#include "support/TestSupport.h"
#include "ui/screens/account/TvLinkWatcher.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "ui/shell/RouteParams.h"
#include "ui/shell/Router.h"
#include "ui/shell/ScreenOpening.h"

#include <functional>
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>

using namespace vornak;

namespace {
QQuickItem* shownIn(QQuickItem* under, const QString& name) {
    for (QQuickItem* child : under->childItems()) {
        if (!child->isVisible()) continue;
        if (child->objectName() == name) return child;
        if (QQuickItem* found = shownIn(child, name)) return found;
    }
    return nullptr;
}
QQuickItem* shownItem(const QString& name) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* qw = qobject_cast<QQuickWindow*>(w))
            if (QQuickItem* found = shownIn(qw->contentItem(), name)) return found;
    return nullptr;
}

// The VPN service as the knob reaches it, without a tunnel behind it.
class RecordingVpn final : public HomeVpnControl {
public:
    QStringList calls;
    QCoro::Task<VpnCommandResult> startEntry(qint64 entryId, bool, QString reason) override {
        calls << QStringLiteral("start %1 %2").arg(entryId).arg(reason);
        co_return VpnCommandResult::success();
    }
    QCoro::Task<VpnCommandResult> requestStop(QString reason) override {
        calls << QStringLiteral("stop ") + reason;
        co_return VpnCommandResult::success();
    }
    QCoro::Task<VpnCommandResult> restart(QString reason) override {
        calls << QStringLiteral("restart ") + reason;
        co_return VpnCommandResult::success();
    }
    QCoro::Task<> refreshStatus() override { co_return; }
    bool automationBlocked() const override { return false; }
    int busyCount() const override { return 0; }
    int operationId() const override { return 0; }
};
}  // namespace

TEST(NormalStartTest, SplashThenTheFirstScreenThenScreenLinks) {
    test::TempAppDir dir;
    qputenv("VORNAK_DATA_DIR", dir.path().toUtf8());
    KeyValueStore::instance().reload();
    installRootApp();
    // The shell and its home controller stay for the rest of the process; so does what it reaches.
    static RecordingVpn vpn;
    vpn.calls.clear();
    installShellHomeController([](HomeUiHost& ui) {
        HomeController::Parts parts = processHomeParts(ui);
        parts.vpn = &vpn;
        return parts;
    });
    EXPECT_FALSE(followScreenLink(QStringLiteral("vornak://plan")));

    // Counts the choices of the first screen; the splash page is the only one that asks.
    int choices = 0;
    auto& choose = FirstRunPageModels::instance().chooseLaunchRoute;
    ASSERT_TRUE(choose);
    choose = [&choices, inner = choose] {
        ++choices;
        return inner();
    };

    // The walk's Qt warnings: the app logs each one as an error.
    test::QtWarnings warnings;
    appMain({});
    // A run left early is still ended here: the process's own clean-up would take the window down
    // after the registries its pages leave.
    const auto ending = qScopeGuard([] { endNormalRun(); });
    // Runs only while the shell is there, so a count of one also says the start saw it mounted.
    int shortcutStarts = 0;
    ServiceStartList::instance().setStep(QStringLiteral("ShortCutService"), [&shortcutStarts]() -> QCoro::Task<> {
        ++shortcutStarts;
        co_return;
    });
    Router* router = appRouter();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->location(), QStringLiteral("/splash"));
    EXPECT_NE(shownItem(QStringLiteral("splash-screen")), nullptr) << "the splash route shows the splash page";
    EXPECT_TRUE(test::spinUntil([router] { return router->location() != QLatin1String("/splash"); }, 10000));
    EXPECT_EQ(router->location(), QStringLiteral("/language"));
    QPointer<QQuickItem> language = shownItem(QStringLiteral("language-screen"));
    ASSERT_FALSE(language.isNull());
    // A second choice would open the language page anew.
    test::settle(500);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(shownItem(QStringLiteral("language-screen")), language.data());
    EXPECT_EQ(shownItem(QStringLiteral("splash-screen")), nullptr);
    EXPECT_TRUE(Preferences::instance().read(prefkeys::vnInstallMarker).valueOr(false));

    // A page pushed over another goes back through the router by its back control.
    router->go(QStringLiteral("/welcome"));
    router->push(QStringLiteral("/privacy"));
    EXPECT_EQ(router->location(), QStringLiteral("/privacy"));
    QQuickItem* back = nullptr;
    EXPECT_TRUE(test::spinUntil([&back] { return (back = shownItem(QStringLiteral("privacy-back"))) != nullptr; }, 5000));
    ASSERT_NE(back, nullptr);
    QMetaObject::invokeMethod(back, "leave");
    EXPECT_EQ(router->location(), QStringLiteral("/welcome"));
    // The sign-in page and the residence list (a flag on every row) on the way to the shell.
    router->go(QStringLiteral("/login"));
    EXPECT_TRUE(test::spinUntil([] { return shownItem(QStringLiteral("signin-language-chip")) != nullptr; }, 5000));
    // The pages with hero pictures rotate them by this start's launch number (the first start: 1).
    ASSERT_GT(currentHeroLaunch(), 0);
    QQuickItem* signIn = shownItem(QStringLiteral("LoginScreen"));
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->property("heroLaunch").toLongLong(), currentHeroLaunch());
    router->go(QStringLiteral("/residence"));
    EXPECT_TRUE(test::spinUntil([] { return shownItem(QStringLiteral("residence-list")) != nullptr; }, 5000));

    EXPECT_TRUE(followScreenLink(QStringLiteral("vornak://Plan")));
    EXPECT_EQ(router->location(), QStringLiteral("/plan"));
    {
        // The shell route shows the main shell, with the plan tab's page inside it.
        QQuickItem* shell = shownItem(QStringLiteral("MainShell"));
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->property("currentTab").toInt(), 2);
        EXPECT_NE(shell->property("branches").toList().size(), 0);
        QQuickItem* tabPage = nullptr;
        EXPECT_TRUE(test::spinUntil([&tabPage] { return (tabPage = shownItem(QStringLiteral("plan-screen"))); }, 5000))
            << "the plan tab shows the plan page";
        ASSERT_NE(tabPage, nullptr);
        EXPECT_TRUE(shell->isAncestorOf(tabPage));

        router->go(QStringLiteral("/home"));
        QQuickItem* home = shownItem(QStringLiteral("home-page"));
        ASSERT_NE(home, nullptr) << "the home tab shows the home page";
        EXPECT_TRUE(shell->isAncestorOf(home));
        EXPECT_EQ(home->property("appState").toMap().value("vpnActionState").toString(), QStringLiteral("idle"));
        EXPECT_EQ(home->property("heroLaunch").toLongLong(), currentHeroLaunch());
        EXPECT_EQ(shell->property("heroLaunch").toLongLong(), currentHeroLaunch());

        const QList<HomeController*> controllers = shell->findChildren<HomeController*>();
        ASSERT_EQ(controllers.size(), 1) << "the shell gets exactly one home controller";
        EXPECT_TRUE(controllers.front()->active());
        EXPECT_TRUE(home->property("viewState").isValid()) << "the page shows the controller's view";
        EXPECT_TRUE(test::spinUntil([] { return ServiceStartList::instance().done(); }, 10000));
        EXPECT_EQ(shortcutStarts, 1);

        // A tunnel that is up: the press is the knob's stop, and it reaches the VPN service.
        AppStateStore::instance().setVpnActionState(VpnActionState::connected);
        QMetaObject::invokeMethod(home, "knobPressed");
        EXPECT_TRUE(test::spinUntil([] { return !vpn.calls.isEmpty(); }, 5000));
        EXPECT_EQ(vpn.calls, QStringList{QStringLiteral("stop ") + HomeController::kKnobReason});
        AppStateStore::instance().setVpnActionState(VpnActionState::idle);

        // A refused permission is asked about in the window's dialog, and the answer reaches the
        // controller: declining stays put, confirming opens the settings.
        HomeController* controller = controllers.front();
        const VpnPermissionInfo refused{PlatformPermissionKind::androidVpn, PlatformPermissionState::denied, {}};
        for (const char* button : {"vn-confirm-no", "vn-confirm-yes"}) {
            auto handling = controller->handleStartResult(VpnCommandResult::waitingForPermission(refused),
                                                          controller->noticeCount());
            QQuickItem* answer = nullptr;
            EXPECT_TRUE(
                test::spinUntil([&] { return (answer = shownItem(QString::fromLatin1(button))) != nullptr; }, 5000))
                << "the dialog appears";
            ASSERT_NE(answer, nullptr);
            QMetaObject::invokeMethod(answer, "run");
            EXPECT_TRUE(test::spinUntil([&handling] { return handling.isReady(); }, 5000)) << button;
            EXPECT_TRUE(test::spinUntil([] { return !shownItem(QStringLiteral("vn-confirm-dialog")); }, 5000))
                << button << ": the dialog leaves";
        }
        EXPECT_EQ(router->location(), QStringLiteral("/more")) << "the settings page of this build";
        router->go(QStringLiteral("/home"));

        // The side data beside the knob: with nothing stored the account note stands in for the
        // place card; once the session's entries are stored, their countries are counted (a limit
        // entry is not a country).
        EXPECT_TRUE(test::spinUntil([home] { return home->property("showAccountNote").toBool(); }, 5000));
        EXPECT_EQ(home->property("plan").toMap().value("kind").toString(), QStringLiteral("none"));
        // The session's subscription row and labels as the session conversion stores them: the
        // country's flag first.
        auto subscribing = AppDatabase::instance().subscriptionDao().insert(SubscriptionValues::forInsert(
            QStringLiteral("session"), QStringLiteral("https://session.example"), vornak::clock().nowUtc(), 0));
        const auto subscribed = test::resultOf(subscribing);
        ASSERT_TRUE(subscribed.hasValue()) << subscribed.error().toStdString();
        const qint64 subId = *subscribed;
        ASSERT_TRUE(Preferences::instance().write(prefkeys::vnSessionSubId, subId));
        const auto label = [](const char* protocol, const char* code) {
            return QStringList{countryFlag(QString::fromLatin1(code)),
                               QString::fromUtf8(protocol),
                               QStringLiteral("Place"),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QStringLiteral("CC:") + QLatin1String(code)}
                .join(QChar(kLabelSeparator));
        };
        const QList<QString> labels{label("VLESS", "DE"), label("VLESS", "NL"), label("VLESS", "DE"),
                                    label("VLESS · Лимит", "FI")};
        QList<qint64> ids;
        for (const QString& tags : labels) {
            ServerEntry entry{.name = QStringLiteral("entry"),
                              .type = wireValue(CoreConfigType::outbound),
                              .tags = tags,
                              .data = std::optional<QString>(QStringLiteral("{}")),
                              .delay = 0,
                              .subId = subId};
            auto inserting = AppDatabase::instance().coreConfigDao().insert(entry);
            const auto inserted = test::resultOf(inserting);
            ASSERT_TRUE(inserted.hasValue()) << inserted.error().toStdString();
            ids << *inserted;
        }
        SessionSync::instance().dataVersion().set(SessionSync::instance().dataVersion().value() + 1);
        EXPECT_TRUE(test::spinUntil([home] { return home->property("openCountries").toInt() == 2; }, 5000));
        EXPECT_FALSE(home->property("showAccountNote").toBool());

        // The countries tab lists them; a tap on a country picks it and the home page shows it.
        router->go(QStringLiteral("/countries"));
        QQuickItem* countries = nullptr;
        EXPECT_TRUE(test::spinUntil(
            [&countries] { return (countries = shownItem(QStringLiteral("countries-page"))) != nullptr; }, 5000));
        ASSERT_NE(countries, nullptr) << "the countries tab shows its page, not a placeholder";
        auto* list = qobject_cast<CountryPickerModel*>(countries->property("model").value<QObject*>());
        ASSERT_NE(list, nullptr);
        const auto rowOf = [list](const QString& id) {
            for (int i = 0; i < list->rowList().size(); ++i)
                if (list->rowList()[i].id == id) return i;
            return -1;
        };
        EXPECT_TRUE(test::spinUntil([&] { return rowOf(QStringLiteral("all:iso:nl")) >= 0; }, 5000));
        list->tapRow(rowOf(QStringLiteral("all:iso:nl")));
        EXPECT_TRUE(test::spinUntil([router] { return router->location() == QLatin1String("/home"); }, 5000));
        EXPECT_TRUE(test::spinUntil([controller, &ids] { return controller->state().selectedEntryId == ids[1]; }, 5000));
        EXPECT_TRUE(test::spinUntil(
            [home, &ids] {
                const QVariantMap places = home->property("viewState").toMap().value("entryPlaces").toMap();
                return home->property("viewState").toMap().value("selectedEntryId").toLongLong() == ids[1] &&
                       places.value(QString::number(ids[1])).toMap().value("code") == QLatin1String("NL");
            },
            5000))
            << "the home page shows the picked country";

        // A support notice shows on the shell's banner; following it opens the chat in More.
        SupportNotices::instance().send({QStringLiteral("Support has replied"), QString(), QString()});
        QQuickItem* banner = nullptr;
        EXPECT_TRUE(
            test::spinUntil([&banner] { return (banner = shownItem(QStringLiteral("vn-in-app-push"))); }, 5000));
        ASSERT_NE(banner, nullptr);
        QMetaObject::invokeMethod(banner, "activated");
        EXPECT_TRUE(test::spinUntil([router] { return router->location() == QLatin1String("/more/support"); }, 5000));
        router->go(QStringLiteral("/home"));

        // The routing page opens under any tab, the built page rather than a placeholder.
        for (const char* path : {"/home/routing", "/more/routing"}) {
            router->go(QString::fromLatin1(path));
            QQuickItem* routing = nullptr;
            EXPECT_TRUE(test::spinUntil(
                [&routing] { return (routing = shownItem(QStringLiteral("RoutingScreen"))) != nullptr; }, 5000))
                << path;
            ASSERT_NE(routing, nullptr);
            EXPECT_TRUE(routing->property("model").value<QObject*>()) << path;
            EXPECT_TRUE(shell->isAncestorOf(routing)) << path;
        }
        router->go(QStringLiteral("/home"));

        // The account pages and the route error pages are the built pages, not placeholders; the
        // frame holds the TV link watcher.
        const struct {
            const char* path;
            const char* screen;
        } built[] = {{"/more/account", "AccountScreen"},
                     {"/devices", "DevicesScreen"},
                     {"/subscription", "PaywallScreen"},
                     {"/tv-confirm", "TvConfirmScreen"},
                     {"/nowhere", "RouterErrorPage"},
                     {"/app-update", "RouteParamsErrorPage"}};
        for (const auto& b : built) {
            // Over the shell, which stays.
            if (QLatin1String(b.path).startsWith(QLatin1String("/more")))
                router->go(QString::fromLatin1(b.path));
            else
                router->push(QString::fromLatin1(b.path));
            QQuickItem* page = nullptr;
            EXPECT_TRUE(test::spinUntil(
                [&page, &b] { return (page = shownItem(QString::fromLatin1(b.screen))) != nullptr; }, 5000))
                << b.path;
            ASSERT_NE(page, nullptr);
            EXPECT_FALSE(page->property("screenName").isValid()) << b.path << " shows a placeholder";
            if (router->location() == QLatin1String(b.path) && !QLatin1String(b.path).startsWith(QLatin1String("/more")))
                router->pop();
        }
        // The frame's objects belong to the root app, not to the window: walk the item tree.
        int watchers = 0;
        std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
            if (qobject_cast<TvLinkWatcher*>(item)) ++watchers;
            for (QQuickItem* child : item->childItems()) count(child);
        };
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (auto* qw = qobject_cast<QQuickWindow*>(w)) count(qw->contentItem());
        EXPECT_EQ(watchers, 1);
        // The settings pages are the built ones, each with its model, under the tab of the path.
        const std::pair<const char*, const char*> settingsPages[] = {{"/more/advanced", "AdvancedScreen"},
                                                                      {"/home/desktop-settings", "DesktopSettingsScreen"},
                                                                      {"/more/split-tunnel", "SplitTunnelScreen"}};
        for (const auto& [path, screen] : settingsPages) {
            router->go(QString::fromLatin1(path));
            QQuickItem* shownPage = nullptr;
            EXPECT_TRUE(test::spinUntil(
                [&shownPage, screen] { return (shownPage = shownItem(QString::fromLatin1(screen))) != nullptr; }, 5000))
                << path;
            ASSERT_NE(shownPage, nullptr);
            EXPECT_TRUE(shownPage->property("model").value<QObject*>()) << path;
            EXPECT_TRUE(shell->isAncestorOf(shownPage)) << path;
        }
        // The more tab is its built page inside the shell; the update dialog opens with the update
        // its route is handed; the frame's gate slot holds the mandatory update page, shut only
        // while the gate is blocked.
        router->go(QStringLiteral("/more"));
        QQuickItem* more = nullptr;
        EXPECT_TRUE(
            test::spinUntil([&more] { return (more = shownItem(QStringLiteral("more-screen"))) != nullptr; }, 5000));
        ASSERT_NE(more, nullptr);
        EXPECT_TRUE(shell->isAncestorOf(more));
        AppUpdateInfo offered;
        offered.version = QStringLiteral("99.0.0");
        router->push(QStringLiteral("/app-update"), QVariant::fromValue(AppUpdateDialogParams{offered}));
        QQuickItem* dialog = nullptr;
        EXPECT_TRUE(test::spinUntil(
            [&dialog] { return (dialog = shownItem(QStringLiteral("update-dialog"))) != nullptr; }, 5000));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->property("model").value<QObject*>()->property("version").toString(), offered.version);
        router->pop();
        EXPECT_TRUE(test::spinUntil([] { return !shownItem(QStringLiteral("update-dialog")); }, 5000));
        QQuickItem* frame = shownItem(QStringLiteral("vn-root-frame"));
        ASSERT_NE(frame, nullptr);
        EXPECT_NE(frame->property("updateGate").value<QObject*>(), nullptr);
        EXPECT_FALSE(frame->property("updateGateBlocked").toBool());
        router->go(QStringLiteral("/home"));

        router->go(QStringLiteral("/plan"));
        EXPECT_EQ(shell->findChildren<HomeController*>().size(), 1) << "a tab change keeps the controller";
    }
    EXPECT_EQ(shortcutStarts, 1) << "the services start once";
    // No text made before its size arrived, no call QML cannot make, all the way from the splash.
    for (const char* fault : {"size <= 0", "is not a function"}) {
        const QStringList seen = warnings.containing(QString::fromLatin1(fault));
        EXPECT_TRUE(seen.isEmpty()) << seen.size() << " times: " << seen.value(0).toStdString();
    }
    EXPECT_FALSE(followScreenLink(QStringLiteral("vornak://nowhere")));

    endNormalRun();
    EXPECT_EQ(appRouter(), nullptr);
    EXPECT_FALSE(followScreenLink(QStringLiteral("vornak://plan")));
    FirstRunPageModels::instance().chooseLaunchRoute = {};
    qunsetenv("VORNAK_DATA_DIR");
    KeyValueStore::instance().reload();
}
