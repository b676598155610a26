#include "entry/StartupSeams.h"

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

// Until the platform's own launch-at-login service is registered there is nothing to enable.
class UnavailableLaunchAtLogin final : public LaunchAtLoginControl {
public:
    QCoro::Task<QString> setLaunchAtLogin(bool) override { co_return QStringLiteral("unavailable"); }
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
    return std::make_unique<UnavailableLaunchAtLogin>();
}

std::unique_ptr<NetworkCleanupSteps> makeNetworkCleanupSteps() {
    if (auto standIn = networkCleanupStandInFromEnvironment()) return standIn;
    if (registry().networkCleanup) return registry().networkCleanup();
    return std::make_unique<NothingToUndo>();
}

AppearanceFacts appearanceFacts() { return registry().appearance ? registry().appearance() : AppearanceFacts{}; }

}  // namespace vornak
