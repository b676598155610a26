// One poll of the core monitor, as it runs every second while connected: a metrics document the
// size the core serves (about 40 KB, most of it the Go runtime's memory statistics) read for its
// traffic, memory and observatory parts, the balancer detector fed and the figures published.
// Goal: well under 0.5 ms per poll.
#include "QtBenchMain.h"

#include "connect/AppStateStore.h"
#include "connect/CoreMemoryMonitor.h"
#include "connect/CoreMonitor.h"
#include "connect/RoutingDiagHooks.h"

using namespace vornak;

namespace {

Json metricsDocument() {
    Json memstats = {
        {"Alloc", 48'000'000},    {"TotalAlloc", 9'000'000'000}, {"Sys", 140'000'000},         {"Lookups", 0},
        {"Mallocs", 90'000'000},  {"Frees", 89'000'000},         {"HeapAlloc", 48'000'000},    {"HeapSys", 120'000'000},
        {"HeapIdle", 60'000'000}, {"HeapInuse", 58'000'000},     {"HeapReleased", 40'000'000}, {"HeapObjects", 300'000},
        {"NumGC", 1200},          {"GCCPUFraction", 0.0031}};
    Json pauses = Json::array();
    Json ends = Json::array();
    for (int i = 0; i < 256; ++i) {
        pauses.push_back(120'000'000 + i * 37'513);
        ends.push_back(1'700'000'000'000'000'000LL + i * 1'000'000'007LL);
    }
    memstats["PauseNs"] = pauses;
    memstats["PauseEnd"] = ends;
    Json bySize = Json::array();
    for (int i = 0; i < 68; ++i)
        bySize.push_back({{"Size", i * 64}, {"Mallocs", 1'000'000 + i}, {"Frees", 999'000 + i}});
    memstats["BySize"] = bySize;

    Json outbound = Json::object();
    Json observatory = Json::object();
    for (int i = 0; i < 112; ++i) {
        const std::string tag = "proxy-" + std::to_string(i);
        outbound[tag] = {{"uplink", 1'000'000 * i}, {"downlink", 9'000'000 * i}};
        observatory[tag] = {
            {"alive", i % 3 != 0},
            {"delay", 80 + i},
            {"outbound_tag", tag},
            {"last_seen_time", 1'700'000'000 + i},
            {"last_try_time", 1'700'000'010 + i},
            {"health_ping",
             {{"all", 10}, {"fail", i % 3}, {"deviation", 12}, {"average", 90}, {"max", 140}, {"min", 60}}}};
    }
    for (const char* tag : {"anchorProxy", "direct", "block", "dns-out"})
        outbound[tag] = {{"uplink", 5000}, {"downlink", 7000}};
    Json doc = {{"cmdline", {"VornakCore", "run", "-config", "C:\\ProgramData\\Vornak\\run\\xray.json"}},
                {"memstats", memstats},
                {"stats",
                 {{"inbound",
                   {{"tunIn", {{"uplink", 30'000'000}, {"downlink", 700'000'000}}},
                    {"pingIn", {{"uplink", 20'000}, {"downlink", 90'000}}}}},
                  {"outbound", outbound}}},
                {"observatory", observatory}};
    return doc;
}

void BM_CoreMonitorPoll(benchmark::State& state) {
    Json doc = metricsDocument();
    state.counters["document_bytes"] = static_cast<double>(doc.dump().size());
    // The fetch hands over the document it parsed; the copy for the next poll is made off the clock.
    std::optional<Json> next;
    AppStateStore store{nullptr, [](const QString&) {}};
    CoreMemoryMonitor memory{[](const QString&) {}};
    RoutingDiagHooks routing;
    CoreMonitor monitor{{.store = &store,
                         .fetch = [&next](QString) -> QCoro::Task<std::optional<Json>> {
                             std::optional<Json> answer = std::move(next);
                             co_return answer;
                         },
                         .memory = &memory,
                         .routing = &routing,
                         .log = [](const QString&) {}}};
    next = doc;
    monitor.start(QStringLiteral("10085"));
    qint64 grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grown += 40'000;
        doc["stats"]["outbound"]["proxy-3"]["downlink"] = 27'000'000 + grown;
        next = doc;
        state.ResumeTiming();
        auto polling = monitor.poll(monitor.generation(), QStringLiteral("10085"));
        benchmark::DoNotOptimize(polling.isReady());
    }
    monitor.stop();
}
BENCHMARK(BM_CoreMonitorPoll)->Unit(benchmark::kMicrosecond);

}  // namespace

VORNAK_QT_BENCHMARK_MAIN()
