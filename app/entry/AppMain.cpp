#include "entry/AppMain.h"

#include "entry/HomeReactionsWiring.h"

#include "bridge/BridgeAppApi.h"
#include "common/AppPaths.h"
#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "core/builder/ObservatorySettings.h"
#include "entry/AccountServicesWiring.h"
#include "entry/AppStartupService.h"
#include "entry/ConnectedWatchersWiring.h"
#include "entry/ConnectionControlWiring.h"
#include "entry/ErrorHooks.h"
#include "entry/HomeControllerAdapters.h"
#include "entry/HomeReactionsWiring.h"
#include "entry/MainWindow.h"
#include "entry/NotificationWiring.h"
#include "entry/QuotaFeedWiring.h"
#include "entry/RepairFlowWiring.h"
#include "entry/RepairWiring.h"
#include "entry/RoutingWiring.h"
#include "entry/ScreenHook.h"
#include "entry/SessionEntriesWiring.h"
#include "entry/StartModes.h"
#include "entry/StartupServices.h"
#include "entry/StartupWiring.h"
#include "entry/TunnelHealthWiring.h"
#include "entry/UpdateWiring.h"
#include "entry/VpnServiceWiring.h"
#include "entry/WindowSetup.h"
#include "log/AppLog.h"
#include "storage/Preferences.h"

#include <QCoreApplication>

#ifdef VORNAK_TEST_BUILD
#include "entry/FirstFrameMark.h"
#include "entry/StandInBackend.h"

#include <cstdio>
#include <cstdlib>
#endif

namespace vornak {
namespace {

struct NormalRun {
    std::unique_ptr<QuickMainWindow> window;
    std::unique_ptr<QObject> root;
};
std::unique_ptr<NormalRun> g_run;
RootAppFactory g_rootFactory;

// QCoreApplication::exit before exec() is lost, so the exit is posted to the loop.
QCoro::Task<> endEventLoopWith(QCoro::Task<int> job) {
    const int code = co_await job;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code]() { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

QCoro::Task<int> networkCleanupJob(QStringList arguments, std::unique_ptr<NetworkCleanupSteps> steps) {
    co_return co_await runNetworkCleanup(arguments, *steps);
}

void startNormal() {
    // First: the services the next steps create may bind to their files at once (the Windows secure
    // storage opens its file when it is made).
    AppPaths::resolveFromPlatform();
    installErrorHandlers();
    registerBridgeHandlers();
    installObservatoryDescription();
    installConnectionControl();
    installTunnelHealth();
    installHomeChoice();
    installHomeRepair();
    installRepairFlow();
    installHomeReactions();
    installQuotaFeed();
    installConnectedWatchers();
    installRoutingPolicy();
    installVpnService();
    installSessionEntries();
    installNotifications();
    installAccountServices();
    installUpdateServices();
    appLog(QStringLiteral("запуск: версия ") + QStringLiteral(VORNAK_VERSION));

    Preferences& prefs = Preferences::instance();
    const AppearanceFacts appearance = appearanceFacts();
    countHeroLaunch(prefs, appearance.heroImages);
    AppStartupService& startup = AppStartupService::instance();
    startup.readLaunchSettings(prefs);

    g_run = std::make_unique<NormalRun>();
    g_run->window = std::make_unique<QuickMainWindow>();
    startup.setWindow(g_run->window.get());
    WindowOptions options;
    options.size = initialWindowSize(currentDisplayInfo());
    options.background = windowBackgroundColor(prefs, platformPrefersDark(), appearance);
    g_run->window->waitUntilReadyToShow(options, []() { AppStartupService::instance().onWindowReadyGuarded(); });
    installStartupFlow(g_run->window->window());

    QQuickWindow* window = g_run->window->window();
#ifdef VORNAK_TEST_BUILD
    watchFirstFrameFromEnvironment(window);
#endif
    feedAppLifecycle(window);
    if (g_rootFactory) g_run->root = g_rootFactory(window);
    // Last: the root object registers how screens open (its route table).
    setScreenHook(screenOpener());
    // The app state store closes once, and its closing releases the services.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, []() {
        AppStateStore::instance().close([] { shutdownServices(); });
        endNormalRun();
    });
}

}  // namespace

void setRootAppFactory(RootAppFactory factory) { g_rootFactory = std::move(factory); }

QQuickWindow* mainQuickWindow() { return g_run && g_run->window ? g_run->window->window() : nullptr; }

void endNormalRun() {
    if (!g_run) return;
    AppStartupService::instance().setWindow(nullptr);
    setScreenHook({});
    uninstallStartupFlow();
    g_run->root.reset();
    g_run->window.reset();
    g_run.reset();
}

void appMain(const QStringList& arguments) {
#ifdef VORNAK_TEST_BUILD
    // Before anything reads the build settings or opens a connection.
    if (const StandInBackendResult standIn = applyStandInBackend(); !standIn.ok) {
        std::fprintf(stderr, "stand-in: %s\n", standIn.problem.toUtf8().constData());
        std::_Exit(2);
    }
#endif
    switch (chooseStartMode(arguments)) {
        case StartMode::installerAutostart:
            // The logon task's definition is handed over in the run folder.
            AppPaths::resolveFromPlatform();
            detach(endEventLoopWith(runInstallerAutostart(AppStartupService::instance())));
            return;
        case StartMode::networkCleanup:
            // The guards find their records in the support folder by themselves.
            AppPaths::resolveFromPlatform();
            detach(endEventLoopWith(networkCleanupJob(arguments, makeNetworkCleanupSteps())));
            return;
        case StartMode::normal:
            startNormal();
            return;
    }
}

}  // namespace vornak
