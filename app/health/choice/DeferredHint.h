#pragma once
// A reconnect the mobile network mode asked for while a start or stop command was still running:
// carrying it out at once would race the command, so it waits until the tunnel settles.
#include "connect/MeteredSources.h"
#include "desktop/VpnActionState.h"

#include <QString>
#include <optional>
#include <utility>

namespace vornak {

struct MeteredMoveRequest {
    bool byAutomation = false;
    QString reason;  // the start reason
    bool operator==(const MeteredMoveRequest&) const = default;
};

// A reconnect is due only when a tunnel runs, is being started, or a command is in flight.
std::optional<MeteredMoveRequest> meteredSwitchHint(MeteredDisableSource source, VpnActionState state, bool busy);

// "режим для мобильной сети: туннель поднимается — переезд после исхода команды (<reason>)"
QString heldMoveLogText(const QString& reason);
// "режим для мобильной сети: туннель встал — переезжаю (<reason>)"
QString releasedMoveLogText(const QString& reason);

class DeferredHint {
public:
    // Busy: the request replaces any held one and none comes back. Otherwise the request is for
    // immediate use and an older held one is stale.
    std::optional<MeteredMoveRequest> holdOrPass(const MeteredMoveRequest& request, bool busy);
    // Once no command runs, the held request leaves the holder; only a connected tunnel uses it.
    std::optional<MeteredMoveRequest> takeIfConnected(bool busy, VpnActionState state);
    bool holds() const { return held_.has_value(); }
    // A person's stop ends any move the mode asked for.
    void clear() { held_.reset(); }

private:
    std::optional<MeteredMoveRequest> held_;
};

}  // namespace vornak
