#pragma once
// What the routing page needs to know of the connection in one place: whether the tunnel is
// connected, and whether the routing-change reconnect is restarting it. Listeners hear each flip of
// either; the routing page rebuilds and fetches the routing key again on every one.
#include "common/Observable.h"

#include <functional>

namespace vornak {

class AppStateStore;

class RoutingConnectionRelay {
public:
    // Over the process-wide app state and the process-wide reconnect's restarting flag.
    static RoutingConnectionRelay& instance();
    RoutingConnectionRelay(AppStateStore& appState, ObservableValue<bool>& restarting);

    bool connected() const { return connected_; }
    bool restarting() const { return restarting_.value(); }
    [[nodiscard]] Subscription listen(std::function<void()> listener);

private:
    ObservableValue<bool>& restarting_;
    bool connected_ = false;
    EventStream<bool> changes_;
    Subscription stateSub_;
    Subscription restartingSub_;
};

}  // namespace vornak
