// The session's entries as the program stores them, for benchmarks that apply a session answer:
// the session entries bound to the sync, with the locked servers, SNI pools and traffic quota
// they update, and no automatic measuring.
#pragma once

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"
#include "servers/LockedServers.h"
#include "servers/SessionEntries.h"
#include "servers/SniPools.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"

namespace vornak::bench {

struct SessionEntriesRig {
    SessionEntriesRig(SessionSync& sync, ApiClient& api, AppDatabase& db, Preferences& prefs,
                      std::function<void(const QString&)> log = {})
        : locked(&prefs),
          pools(&prefs),
          quota([](qint64) -> QCoro::Task<Expected<bool>> { co_return false; }),
          entries(sync, api, db, prefs, parts(std::move(log))) {
        entries.install();
    }

    LockedServers locked;
    SniPools pools;
    TrafficQuota quota;
    SessionEntries entries;

private:
    SessionEntriesParts parts(std::function<void(const QString&)> log) {
        SessionEntriesParts p;
        p.lockedServers = &locked;
        p.sniPools = &pools;
        p.trafficQuota = &quota;
        p.probeAuto = [] { return false; };
        if (log) p.log = std::move(log);
        return p;
    }
};

}  // namespace vornak::bench
