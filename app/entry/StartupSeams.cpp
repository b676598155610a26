#include "entry/StartupSeams.h"

#include "entry/LaunchAtLogin.h"
#include "entry/RecordingStandIns.h"

namespace vornak {
namespace {

struct Registry {
    std::function<std::unique_ptr<LaunchAtLoginControl>()> launchAtLogin;
    std::function<std::unique_ptr<NetworkCleanupSteps>()> networkCleanup;
    std::function<AppearanceFacts()> appearance;
};
Registry& registry() {
    static Registry r;
    return r;
}

// The platform's launch-at-login service; the answer is the resulting state's member name.
class ServiceLaunchAtLogin final : public LaunchAtLoginControl {
public:
    QCoro::Task<QString> setLaunchAtLogin(bool enabled) override {
        const LaunchAtLoginResult result = co_await LaunchAtLoginService::instance().setLaunchAtLogin(enabled);
        co_return toString(result.state).section(QLatin1Char('.'), 1);
    }
};

// Without the desktop VPN service's guards no run recorded any network change to undo.
class NothingToUndo final : public NetworkCleanupSteps {
public:
    QCoro::Task<Status> cleanupStaleCore() override { co_return Status{}; }
    QCoro::Task<Status> removeHostRoutes() override { co_return Status{}; }
    QCoro::Task<Status> restoreDnsPolicy() override { co_return Status{}; }
};

}  // namespace

void setLaunchAtLoginFactory(std::function<std::unique_ptr<LaunchAtLoginControl>()> factory) {
    registry().launchAtLogin = std::move(factory);
}
void setNetworkCleanupFactory(std::function<std::unique_ptr<NetworkCleanupSteps>()> factory) {
    registry().networkCleanup = std::move(factory);
}
void setAppearanceSource(std::function<AppearanceFacts()> source) { registry().appearance = std::move(source); }

std::unique_ptr<LaunchAtLoginControl> makeLaunchAtLoginControl() {
    if (auto standIn = launchAtLoginStandInFromEnvironment()) return standIn;
    if (registry().launchAtLogin) return registry().launchAtLogin();
    return std::make_unique<ServiceLaunchAtLogin>();
}

std::unique_ptr<NetworkCleanupSteps> makeNetworkCleanupSteps() {
    if (auto standIn = networkCleanupStandInFromEnvironment()) return standIn;
    if (registry().networkCleanup) return registry().networkCleanup();
    return std::make_unique<NothingToUndo>();
}

AppearanceFacts appearanceFacts() { return registry().appearance ? registry().appearance() : AppearanceFacts{}; }

}  // namespace vornak
