#pragma once
// The metered quota counts this device's own traffic through a limit entry: every state the app
// state store publishes becomes one sample of that count.
#include "common/Observable.h"
#include "connect/AppState.h"
#include "servers/TrafficQuota.h"

namespace vornak {

class AppStateStore;

QuotaTrafficSample quotaSampleOf(const AppState& state);

// The store's states fed to a quota for as long as this lives.
class QuotaFeed {
public:
    QuotaFeed(AppStateStore& store, TrafficQuota& quota);

private:
    EventStream<QuotaTrafficSample> samples_;
    Subscription states_;
};

// Once per process: the app state store's states reach the process-wide quota.
void installQuotaFeed();

}  // namespace vornak
