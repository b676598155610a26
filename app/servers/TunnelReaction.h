#pragma once
// How a running tunnel reacts to a new session answer.
#include "servers/TrafficQuota.h"

#include <QSet>
#include <QString>
#include <optional>

namespace vornak {

enum class TunnelReaction { keep, stop, reconnect };

// Stop when the session forbids the VPN or lists no servers; reconnect when the running entry's tag
// is known and no longer offered; keep otherwise.
TunnelReaction decideTunnelReaction(bool vpnAllowed, const QSet<QString>& availableTags, bool hasServers,
                                    const std::optional<QString>& runningTag);

// The running entry is a limit entry and the metered quota is spent: the move is logged and shown
// as the mobile limit's end rather than a plan change.
bool isExceededStatus(bool isLimitEntry, const TrafficQuotaState& quota);

}  // namespace vornak
