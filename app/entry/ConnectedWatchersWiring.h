#pragma once
// Joins the watchers of a connected session to the app: what they need of the routing policy, the
// IP and latency probes through the tunnel, and the TUN diagnostics after every connect of a home
// controller (and at its start when the tunnel is already up).
#include "connect/ConnectivityServices.h"
#include "connect/RoutingDiagHooks.h"

#include <functional>

class QObject;

namespace vornak {

class AppStateStore;
class NetClient;
class Preferences;

void installConnectedWatchers();

// What the watchers need of the routing policy, over the app's rule-pack service and routing
// settings (a dead direct path pauses the rule packs once, with a hint line).
RoutingDiagHooks appRoutingDiagHooks();

// The connection's two probes through the running core's ping inbound (its port and credentials
// from the start request; the latency address from the latency settings). Without a readable start
// request with a ping port they find nothing.
ConnectivityServices::IpCheck tunnelIpCheck(NetClient& client);
ConnectivityServices::LatencyProbe tunnelLatencyProbe(NetClient& client, Preferences& prefs);

// Calls `onConnected` each time the store's state changes to connected; deleting the returned
// object (a child of `parent`) ends the watch.
QObject* watchConnectsForDiagnostics(AppStateStore& store, std::function<void()> onConnected, QObject* parent);

}  // namespace vornak
