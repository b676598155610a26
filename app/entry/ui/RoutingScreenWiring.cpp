#include "entry/ui/RoutingScreenWiring.h"

#include "desktop/VpnService.h"
#include "entry/ErrorHooks.h"
#include "ui/screens/routing/RoutingScreenServices.h"

namespace vornak {

void installRoutingScreenServices() {
    RoutingScreenServices::provider() = [] {
        RoutingScreenServices services = RoutingScreenServices::processWide();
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
