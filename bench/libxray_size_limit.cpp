// The size check of core-library texts on a 16 MiB text, next to encoding the same text.
#include "core/bridge/LibXraySizeLimit.h"

#include <benchmark/benchmark.h>
#include <QString>

namespace {

const QString& bigText() {
    static const QString text(8 * 1024 * 1024, QChar(0x00E9));  // exactly 16 MiB of UTF-8
    return text;
}

void BM_SizeCheckAtLimit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vornak::exceedsLibXrayTextLimit(QStringView(bigText())));
    state.SetBytesProcessed(state.iterations() * bigText().size() * 2);
}
BENCHMARK(BM_SizeCheckAtLimit)->Unit(benchmark::kMillisecond);

void BM_EncodeForComparison(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bigText().toUtf8().size());
    state.SetBytesProcessed(state.iterations() * bigText().size() * 2);
}
BENCHMARK(BM_EncodeForComparison)->Unit(benchmark::kMillisecond);

void BM_SizeCheckStopsEarly(benchmark::State& state) {
    static const QString over(8 * 1024 * 1024, QChar(0x20AC));  // 24 MiB of UTF-8; the count stops at 16
    for (auto _ : state) benchmark::DoNotOptimize(vornak::exceedsLibXrayTextLimit(QStringView(over)));
}
BENCHMARK(BM_SizeCheckStopsEarly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
