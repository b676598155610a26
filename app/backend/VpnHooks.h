#pragma once
// What the endpoint manager needs to know about the VPN. The VPN service installs real answers
// when it starts; until then the defaults say that no VPN runs.
#include <QString>
#include <functional>

namespace vornak {

struct ApiEndpoint;

struct VpnHooks {
    // The VPN state is changing (or changed at most 10 s ago).
    std::function<bool()> isVpnSwitching = [] { return false; };
    // The VPN is connected.
    std::function<bool()> isVpnUp = [] { return false; };
    // The endpoint's requests leave outside the tunnel.
    std::function<bool(const ApiEndpoint&)> bypassesTunnel = [](const ApiEndpoint&) { return false; };
    // Changes whenever the VPN state or the network kind changes.
    std::function<QString()> networkPathKey = [] { return QString(); };
};

}  // namespace vornak
