#include "entry/ui/DesktopStartupPage.h"

#include "entry/AppStartupService.h"
#include "storage/KeyValueStore.h"

namespace vornak {
namespace {

LaunchAtLoginShown shown(LaunchAtLoginState state) {
    switch (state) {
        case LaunchAtLoginState::disabled:
            return LaunchAtLoginShown::disabled;
        case LaunchAtLoginState::enabled:
            return LaunchAtLoginShown::enabled;
        case LaunchAtLoginState::error:
            return LaunchAtLoginShown::error;
        case LaunchAtLoginState::requiresApproval:
            return LaunchAtLoginShown::requiresApproval;
        case LaunchAtLoginState::unavailable:
            break;
    }
    return LaunchAtLoginShown::unavailable;
}

// The application's start-up service as the controller's control, so the page switches the same
// start at login that the installer mode and the sign-out clean-up do.
class StartupServiceControl final : public LaunchAtLoginControl {
public:
    QCoro::Task<LaunchAtLoginResult> readLaunchAtLogin() override {
        return AppStartupService::instance().readLaunchAtLogin();
    }
    QCoro::Task<LaunchAtLoginResult> setLaunchAtLogin(bool enabled) override {
        return AppStartupService::instance().setLaunchAtLogin(enabled);
    }
};

// A holder that owns its control.
class OwningHolder final : public DesktopStartupPort {
public:
    OwningHolder() : holder_(control_, KeyValueStore::instance()) {}
    DesktopStartupView view() const override { return holder_.view(); }
    Subscription listen(std::function<void()> listener) override { return holder_.listen(std::move(listener)); }
    QCoro::Task<bool> setLaunchAtLogin(bool enabled) override { return holder_.setLaunchAtLogin(enabled); }
    QCoro::Task<> setStartHidden(bool hidden) override { return holder_.setStartHidden(hidden); }
    void close() override { holder_.close(); }

private:
    StartupServiceControl control_;
    DesktopStartupHolder holder_;
};

}  // namespace

DesktopStartupHolder::DesktopStartupHolder(LaunchAtLoginControl& service, KeyValueStore& prefs)
    : controller_(service, prefs) {}

DesktopStartupView DesktopStartupHolder::view() const {
    const DesktopStartupState& s = controller_.current();
    return DesktopStartupView{shown(s.launchAtLogin.state), s.startHidden, s.loading, s.updatingLaunchAtLogin};
}

Subscription DesktopStartupHolder::listen(std::function<void()> listener) {
    return controller_.state().subscribe([listener = std::move(listener)](const DesktopStartupState&) { listener(); });
}

QCoro::Task<bool> DesktopStartupHolder::setLaunchAtLogin(bool enabled) { return controller_.setLaunchAtLogin(enabled); }

QCoro::Task<> DesktopStartupHolder::setStartHidden(bool hidden) { return controller_.setStartHidden(hidden); }

void installDesktopStartupPage() {
    DesktopStartupPort::factory() = [] { return std::make_unique<OwningHolder>(); };
}

}  // namespace vornak
