/*
 * Chooses the services a page gets: current() calls the installed provider when there is one and
 * otherwise takes the process-wide singletons.
 */
#include "ui/screens/routing/RoutingScreenServices.h"

#include "routing/GeoPacks.h"
#include "routing/GeoRouting.h"
#include "routing/RoutingConnectionRelay.h"

namespace vornak {

// Returned by reference, so assigning to the result installs a provider.
std::function<RoutingScreenServices()>& RoutingScreenServices::provider() {
    static std::function<RoutingScreenServices()> installed;
    return installed;
}

RoutingScreenServices RoutingScreenServices::processWide() {
    RoutingScreenServices services;
    services.routing = &GeoRouting::instance();
    services.packs = &GeoPacks::instance();
    services.connection = &RoutingConnectionRelay::instance();
    return services;
}

// An empty std::function tests false.
RoutingScreenServices RoutingScreenServices::current() {
    const auto& installed = provider();
    return installed ? installed() : processWide();
}

}  // namespace vornak
