#pragma once
// The desktop start-up page's state holder: the start-up controller over the application's start
// at login and the preference file, seen through the page's port.
#include "entry/DesktopStartupController.h"
#include "ui/screens/settings/DesktopStartupPort.h"

#include <memory>

namespace vornak {

class DesktopStartupHolder final : public DesktopStartupPort {
public:
    DesktopStartupHolder(LaunchAtLoginControl& service, KeyValueStore& prefs);

    DesktopStartupView view() const override;
    Subscription listen(std::function<void()> listener) override;
    QCoro::Task<bool> setLaunchAtLogin(bool enabled) override;
    QCoro::Task<> setStartHidden(bool hidden) override;
    void close() override { controller_.close(); }
    DesktopStartupController& controller() { return controller_; }

private:
    DesktopStartupController controller_;
};

// Installs the page's factory: holders over the application's start-up service and preferences.
void installDesktopStartupPage();

}  // namespace vornak
