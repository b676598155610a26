#include "routing/RoutingConnectionRelay.h"

#include "connect/AppStateStore.h"
#include "routing/GeoReconnect.h"

namespace vornak {

RoutingConnectionRelay& RoutingConnectionRelay::instance() {
    static RoutingConnectionRelay relay(AppStateStore::instance(), GeoReconnect::instance().restarting());
    return relay;
}

RoutingConnectionRelay::RoutingConnectionRelay(AppStateStore& appState, ObservableValue<bool>& restarting)
    : restarting_(restarting), connected_(appState.state().vpnActionState == VpnActionState::connected) {
    stateSub_ = appState.subscribe([this](const AppState& state) {
        const bool connected = state.vpnActionState == VpnActionState::connected;
        if (connected == connected_) return;
        connected_ = connected;
        changes_.publish(true);
    });
    restartingSub_ = restarting_.subscribe([this](bool) { changes_.publish(true); });
}

Subscription RoutingConnectionRelay::listen(std::function<void()> listener) {
    return changes_.subscribe([listener = std::move(listener)](bool) { listener(); });
}

}  // namespace vornak
