#include "entry/QuotaFeedWiring.h"

#include "connect/AppStateStore.h"

namespace vornak {

QuotaTrafficSample quotaSampleOf(const AppState& state) {
    QuotaTrafficSample sample;
    sample.runningEntryId = state.runningConfigId;
    sample.operationEntryId = state.targetConfigId;
    sample.connecting =
        state.vpnActionState == VpnActionState::preparing || state.vpnActionState == VpnActionState::connecting;
    sample.connected = state.vpnActionState == VpnActionState::connected;
    // Both directions count against the quota; without figures the sample only says which entry runs.
    if (state.trafficStats.available)
        sample.proxyTotalBytes = state.trafficStats.proxyUplink + state.trafficStats.proxyDownlink;
    return sample;
}

QuotaFeed::QuotaFeed(AppStateStore& store, TrafficQuota& quota) {
    quota.listen(samples_);
    states_ = store.subscribe([this](const AppState& state) { samples_.publish(quotaSampleOf(state)); });
}

void installQuotaFeed() { static QuotaFeed feed(AppStateStore::instance(), TrafficQuota::instance()); }

}  // namespace vornak
