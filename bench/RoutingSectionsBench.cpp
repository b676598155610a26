// One rebuild of the routing page's main column: every section's rows from one settings snapshot
// with 200 own rules (half direct, some under proxy parents, some over service hosts), 50
// programs, all five packs ready with counts for each of their categories, and the built-in
// catalogue. The page does this on every settings or pack change. Goal: median under 4 ms.
//   bench_RoutingSectionsBench --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include "routing/GeoPrograms.h"
#include "routing/GeoUserRules.h"
#include "ui/screens/routing/RoutingSections.h"

#include <benchmark/benchmark.h>

using namespace vornak;

namespace {

RoutingPageData pageData() {
    RoutingPageData data;
    data.mode = GeoMode::ruDirect;
    data.catalog = GeoCatalog::build(std::nullopt, std::nullopt);
    for (const auto& member : EnumTraits<GeoPackId>::members) {
        GeoPackReady ready;
        ready.version = QStringLiteral("2026.03.01");
        for (const GeoCategory& category : data.catalog.categoriesOf(member.value)) {
            GeoCodeStats stats;
            stats.domain = 1000 + category.expectedCount;
            stats.full = 17;
            ready.counts[category.codeOrName()] = stats;
        }
        data.ready.emplace(member.value, std::move(ready));
    }
    data.directions = {{QStringLiteral("tld-ru"), GeoDirection::proxy}, {QStringLiteral("vk"), GeoDirection::proxy}};
    data.services = std::set<QString>{QStringLiteral("youtube"), QStringLiteral("openai")};
    for (int i = 0; i < 100; ++i) data.serviceHosts.insert(QStringLiteral("edge%1.vornak.example").arg(i));
    for (int i = 0; i < kGeoMaxUserRules / 2; ++i) {
        // A parent through the tunnel; a direct rule under one parent in four, over a service host
        // in one of ten, or on its own.
        data.userRules << GeoUserRule{QStringLiteral("site%1.example.org").arg(i), GeoDirection::proxy, i % 7 == 0};
        const QString host = i % 4 == 0    ? QStringLiteral("cdn.site%1.example.org").arg(i)
                             : i % 10 == 1 ? QStringLiteral("edge%1.vornak.example").arg(i)
                                           : QStringLiteral("direct%1.example.net").arg(i);
        data.userRules << GeoUserRule{host, GeoDirection::direct, false};
    }
    for (int i = 0; i < kGeoMaxPrograms; ++i) data.programs << QStringLiteral("program%1.exe").arg(i);
    data.directDnsUrl = QStringLiteral("https://1.1.1.1/dns-query");
    return data;
}

void BM_RoutingSectionsRebuild(benchmark::State& state) {
    const RoutingPageData snapshot = pageData();
    const auto strings = stringsForLocale(VnLang::ru);
    for (auto _ : state) {
        const RoutingPageData data = snapshot;
        benchmark::DoNotOptimize(routingReconnectBar(data, *strings));
        benchmark::DoNotOptimize(routingModeSection(data, *strings));
        benchmark::DoNotOptimize(routingCategoriesSection(data, *strings));
        benchmark::DoNotOptimize(routingServicesSection(data, *strings));
        benchmark::DoNotOptimize(routingQuicCard(data, *strings));
        benchmark::DoNotOptimize(routingAdBlockSection(data, *strings));
        benchmark::DoNotOptimize(routingUserRulesSection(data, *strings));
        benchmark::DoNotOptimize(routingDirectDnsRows(data));
        benchmark::DoNotOptimize(routingProgramsSection(data, *strings));
    }
}
BENCHMARK(BM_RoutingSectionsRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
