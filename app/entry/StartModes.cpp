#include "entry/StartModes.h"

namespace vornak {
namespace {

QCoro::Task<bool> stepSucceeded(QCoro::Task<Status> step) {
    try {
        const Status s = co_await step;
        co_return s.hasValue();
    } catch (...) {
        co_return false;
    }
}

}  // namespace

StartMode chooseStartMode(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--enable-autostart"))) return StartMode::installerAutostart;
    if (arguments.contains(QStringLiteral("--network-cleanup"))) return StartMode::networkCleanup;
    return StartMode::normal;
}

QCoro::Task<int> runInstallerAutostart(AppStartupService& startup) {
    try {
        const QString state = co_await startup.setLaunchAtLogin(true);
        co_return state == QLatin1String("enabled") ? kExitSuccess : kExitFailure;
    } catch (...) {
        co_return kExitFailure;
    }
}

QCoro::Task<int> runNetworkCleanup(const QStringList& arguments, NetworkCleanupSteps& steps) {
    bool ok = true;
    // A fresh process holds no core, so any helper core of this session is stale; with
    // "--after-pid" the guard waited for its own app, whose core the job object already ended.
    if (!arguments.contains(QStringLiteral("--after-pid"))) ok = co_await stepSucceeded(steps.cleanupStaleCore()) && ok;
    ok = co_await stepSucceeded(steps.removeHostRoutes()) && ok;
    ok = co_await stepSucceeded(steps.restoreDnsPolicy()) && ok;
    co_return ok ? kExitSuccess : kExitFailure;
}

}  // namespace vornak
