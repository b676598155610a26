#include "entry/ui/SettingsScreensWiring.h"

#include "desktop/VpnService.h"
#include "entry/ErrorHooks.h"
#include "entry/ui/DesktopStartupPage.h"
#include "ui/screens/settings/SplitTunnelScreenModel.h"

namespace vornak {

void installSettingsScreens() {
    installDesktopStartupPage();
    SplitTunnelScreenServices::provider() = [] {
        SplitTunnelScreenServices services;
        // The page awaits the restart and does not look at its result.
        services.restart = [](QString reason) -> QCoro::Task<> {
            auto restarting = VpnService::instance().restart(std::move(reason));
            (void)co_await restarting;
        };
        services.reportError = [](std::exception_ptr error) { reportAsyncError(error); };
        return services;
    };
}

}  // namespace vornak
