#pragma once
// Reads the helper core's metrics once a second while a tunnel runs: publishes the traffic totals
// and rates in the app state (the tunnel watchdog judges the tunnel from them) and the balancer's
// active outbound (logged with the core's own probes when it changes); hands the core's memory to
// the memory monitor and the rule packs' memory record. Failed reads show zero traffic and back off
// (2, 4, 8, 16, then 30 s); every start and stop begins a new generation, so a late answer of an
// older run changes nothing.
#include "common/Async.h"
#include "common/Clock.h"
#include "connect/BalancerDetector.h"
#include "connect/CoreMetrics.h"

#include <functional>
#include <optional>

namespace vornak {

class AppStateStore;
class CoreMemoryMonitor;
struct RoutingDiagHooks;
struct TrafficStats;

class CoreMonitor {
public:
    struct Parts {
        AppStateStore* store = nullptr;             // none: the process-wide store
        MetricsFetch fetch{};                       // none: fetchLocalJson
        CoreMemoryMonitor* memory = nullptr;        // none: the process-wide monitor
        const RoutingDiagHooks* routing = nullptr;  // none: the installed hooks
        std::function<void(const QString&)> log{};  // none: the app log
    };

    static CoreMonitor& instance();
    CoreMonitor();
    explicit CoreMonitor(Parts parts);

    // Polls at once, then every second; an empty port leaves the monitor stopped with zero traffic.
    void start(const std::optional<QString>& metricsPort);
    void stop(bool resetStats = true);
    QCoro::Task<> poll(quint64 generation, QString port);

    bool running() const { return timer_.isActive(); }
    quint64 generation() const { return generation_.current(); }
    int failures() const { return failures_; }
    std::optional<qint64> backOffUntilMs() const { return backOffUntil_; }

private:
    struct Sample {
        qint64 uplink = 0;
        qint64 downlink = 0;
        qint64 atMs = 0;
    };
    void failed();
    TrafficStats trafficOf(const CoreMetricsDocument& doc, qint64 nowMs);
    void followBalancer(const CoreMetricsDocument& doc, qint64 nowMs);
    AppStateStore& store() const;
    CoreMemoryMonitor& memory() const;
    const RoutingDiagHooks& routing() const;
    void log(const QString& line) const;

    Parts parts_;
    Generation generation_;
    PeriodicTimer timer_;
    bool busy_ = false;
    int failures_ = 0;
    std::optional<qint64> backOffUntil_;  // monotonic
    std::optional<Sample> previous_;
    BalancerDetector balancer_;
    std::optional<QString> reportedActive_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
