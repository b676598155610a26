#pragma once
// What the watchers of a connected session (the core monitor, the diagnostics after a connect, the
// report) need of the routing policy and its rule packs, which sit a layer above them. Each slot
// answers "nothing there" until the composition root installs the real ones.
#include <QString>
#include <functional>
#include <optional>

namespace vornak {

struct RoutingDiagHooks {
    // The rule-pack status of the last prepared core configuration ("geo=on(…)", "geo=off(…)").
    std::function<QString()> statusLine = [] { return QString(); };
    // A host the current routing sends past the tunnel (tested directly); none when there is none.
    std::function<std::optional<QString>()> reachabilityHost = [] { return std::optional<QString>(); };
    // `failures` direct-path checks in a row failed: pause the rule-pack routing for a dead direct
    // path unless it already is, and then log why.
    std::function<void(int failures)> pauseForDeadDirectPath = [](int) {};

    // The rule packs' memory record of one connection: begun when the core monitor starts (with the
    // routing input and rule counts in force), fed each heap sample, and ended with its log line
    // (none when the connection had no rule-pack rules or no sample).
    std::function<void(qint64 nowMs)> startConnectionMemory = [](qint64) {};
    std::function<void(qint64 heapBytes, qint64 nowMs)> recordConnectionHeap = [](qint64, qint64) {};
    std::function<std::optional<QString>()> endConnectionMemory = [] { return std::optional<QString>(); };
};

void installRoutingDiagHooks(RoutingDiagHooks hooks);
const RoutingDiagHooks& routingDiagHooks();

}  // namespace vornak
