#include "servers/TunnelReaction.h"

namespace vornak {

TunnelReaction decideTunnelReaction(bool vpnAllowed, const QSet<QString>& availableTags, bool hasServers,
                                    const std::optional<QString>& runningTag) {
    if (!vpnAllowed || !hasServers) return TunnelReaction::stop;
    if (runningTag && !runningTag->isEmpty() && !availableTags.contains(*runningTag)) return TunnelReaction::reconnect;
    return TunnelReaction::keep;
}

bool isExceededStatus(bool isLimitEntry, const TrafficQuotaState& quota) { return isLimitEntry && quota.isExhausted(); }

}  // namespace vornak
