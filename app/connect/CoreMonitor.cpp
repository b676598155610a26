#include "connect/CoreMonitor.h"

#include "connect/AppStateStore.h"
#include "connect/CoreMemoryMonitor.h"
#include "connect/RoutingDiagHooks.h"
#include "log/AppLog.h"

#include <QStringList>
#include <cmath>

namespace vornak {

namespace {

bool isProxyTag(const QString& tag) {
    return tag == QLatin1String("proxy") || tag == QLatin1String("anchorProxy") ||
           tag.startsWith(QLatin1String("proxy-"));
}

qint64 rateOf(qint64 now, qint64 before, qint64 elapsedMs) {
    const qint64 growth = std::max<qint64>(0, now - before);
    return std::llround(static_cast<double>(growth) * 1000.0 / static_cast<double>(elapsedMs));
}

// "<tag> жив (120 мс)", "<tag> мёртв (провалов 2 из 2)", "<tag> проб нет".
QString probeDescription(const QString& tag, const CoreMetricsDocument& doc) {
    const ObservatoryEntry* entry = nullptr;
    for (const auto& [t, e] : doc.observatory)
        if (t == tag) entry = &e;
    if (!entry || entry->probes < 1) return tag + QStringLiteral(" проб нет");
    if (!entry->alive)
        return tag + QStringLiteral(" мёртв (провалов %1 из %2)").arg(entry->failures).arg(entry->probes);
    if (entry->failures == 0) return tag + QStringLiteral(" жив (%1 мс)").arg(entry->delayMs);
    return tag + QStringLiteral(" жив (%1 мс, провалов %2 из %3)")
                     .arg(entry->delayMs)
                     .arg(entry->failures)
                     .arg(entry->probes);
}

}  // namespace

CoreMonitor& CoreMonitor::instance() {
    static CoreMonitor monitor;
    return monitor;
}

CoreMonitor::CoreMonitor() : CoreMonitor(Parts{}) {}
CoreMonitor::CoreMonitor(Parts parts) : parts_(std::move(parts)) {}

AppStateStore& CoreMonitor::store() const { return parts_.store ? *parts_.store : AppStateStore::instance(); }
CoreMemoryMonitor& CoreMonitor::memory() const {
    return parts_.memory ? *parts_.memory : CoreMemoryMonitor::instance();
}
const RoutingDiagHooks& CoreMonitor::routing() const { return parts_.routing ? *parts_.routing : routingDiagHooks(); }
void CoreMonitor::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

void CoreMonitor::start(const std::optional<QString>& metricsPort) {
    stop(false);
    if (!metricsPort || metricsPort->isEmpty()) {
        store().resetTrafficStats();
        return;
    }
    const quint64 generation = generation_.advance();
    store().resetTrafficStats();
    balancer_.reset();
    reportedActive_.reset();
    memory().reset();
    routing().startConnectionMemory(clock().monotonicMs());
    const QString port = *metricsPort;
    detach(poll(generation, port));
    timer_.start(1000, [this, generation, port]() { detach(poll(generation, port)); });
}

void CoreMonitor::stop(bool resetStats) {
    generation_.advance();
    if (timer_.isActive()) {
        if (const auto line = routing().endConnectionMemory()) log(*line);
    }
    timer_.stop();
    busy_ = false;
    failures_ = 0;
    backOffUntil_.reset();
    previous_.reset();
    balancer_.reset();
    reportedActive_.reset();
    if (resetStats) store().resetTrafficStats();
}

QCoro::Task<> CoreMonitor::poll(quint64 generation, QString port) {
    if (busy_ || (backOffUntil_ && *backOffUntil_ > clock().monotonicMs())) co_return;
    busy_ = true;
    const auto alive = lifetime_.watch();
    std::optional<Json> document;
    try {
        auto fetching = parts_.fetch ? parts_.fetch(coreMetricsUrl(port)) : fetchLocalJson(coreMetricsUrl(port));
        document = co_await fetching;
    } catch (...) {
        document.reset();
    }
    if (!alive || !generation_.isCurrent(generation)) co_return;
    busy_ = false;
    try {
        const qint64 nowMs = clock().monotonicMs();
        if (const auto figures = document ? CoreMetricsDocument::readMemory(*document) : std::nullopt) {
            memory().record(*figures);
            routing().recordConnectionHeap(figures->heapInUse, nowMs);
        }
        const auto doc = document ? CoreMetricsDocument::read(*document) : std::nullopt;
        if (!doc || !doc->inbound.tunIn) {
            failed();
            co_return;
        }
        failures_ = 0;
        backOffUntil_.reset();
        const TrafficStats stats = trafficOf(*doc, nowMs);
        followBalancer(*doc, nowMs);
        store().setTrafficStats(stats);
    } catch (...) {
        failed();
    }
}

void CoreMonitor::followBalancer(const CoreMetricsDocument& doc, qint64 nowMs) {
    QList<QPair<QString, qint64>> downlinks;
    for (const auto& [tag, counter] : doc.outbound)
        if (isProxyTag(tag)) downlinks.append({tag, counter.downlink});
    balancer_.feed(downlinks, nowMs);
    const std::optional<QString>& active = balancer_.activeTag();
    if (active && active != reportedActive_) {
        QString line = QStringLiteral("балансировщик: активный outbound ") + *active;
        if (reportedActive_) line += QStringLiteral(" (был ") + *reportedActive_ + QLatin1Char(')');
        line += QStringLiteral(", %1 КБ за окно")
                    .arg(std::llround(static_cast<double>(balancer_.activeWindowBytes()) / 1024.0));
        if (!doc.observatory.isEmpty()) {
            QStringList probes;
            if (reportedActive_) probes << probeDescription(*reportedActive_, doc);
            probes << probeDescription(*active, doc);
            line += QStringLiteral("; пробы ядра: ") + probes.join(QStringLiteral(", "));
        }
        log(line);
    }
    if (active == reportedActive_ && active == store().state().activeOutboundTag) return;
    reportedActive_ = active;
    store().setActiveOutboundTag(active);
}

void CoreMonitor::failed() {
    static constexpr qint64 kBackOffSec[] = {2, 4, 8, 16, 30};
    const int f = failures_++;
    backOffUntil_ = clock().monotonicMs() + kBackOffSec[std::min(f, 4)] * 1000;
    previous_.reset();
    store().resetTrafficStats();
}

TrafficStats CoreMonitor::trafficOf(const CoreMetricsDocument& doc, qint64 nowMs) {
    const CoreCounter tun = *doc.inbound.tunIn;
    TrafficStats stats;
    stats.available = true;
    stats.uplinkTotal = tun.uplink;
    stats.downlinkTotal = tun.downlink;
    if (previous_ && nowMs - previous_->atMs > 0) {
        const qint64 e = nowMs - previous_->atMs;
        stats.uplinkRate = rateOf(tun.uplink, previous_->uplink, e);
        stats.downlinkRate = rateOf(tun.downlink, previous_->downlink, e);
    }
    previous_ = Sample{tun.uplink, tun.downlink, nowMs};
    qint64 up = 0;
    qint64 down = 0;
    for (const auto& [tag, counter] : doc.outbound) {
        if (!isProxyTag(tag)) continue;
        stats.hasProxyFigures = true;
        up += counter.uplink;
        down += counter.downlink;
    }
    stats.proxyUplink = stats.hasProxyFigures ? up : tun.uplink;
    stats.proxyDownlink = stats.hasProxyFigures ? down : tun.downlink;
    return stats;
}

}  // namespace vornak
