#include "connect/RoutingDiagHooks.h"

namespace vornak {

namespace {
RoutingDiagHooks& installed() {
    static RoutingDiagHooks hooks;
    return hooks;
}
}  // namespace

void installRoutingDiagHooks(RoutingDiagHooks hooks) { installed() = std::move(hooks); }
const RoutingDiagHooks& routingDiagHooks() { return installed(); }

}  // namespace vornak
