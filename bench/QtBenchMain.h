// What the benchmarks that run the app's Qt code share: an application object for the whole run,
// since sockets, timers and coroutines need one before the first benchmark starts.
#pragma once

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <vector>

namespace vornak::bench {

// The result of a task run to its end on a nested event loop (QCoro::waitFor needs a result type
// with a default constructor, which most of ours do not have).
template <typename T>
T finish(QCoro::Task<T>&& task) {
    auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> { co_return co_await t; };
    return *QCoro::waitFor(wrap(std::move(task)));
}

// The middle value (the mean of the two middle ones for an even count); 0 for none. Benchmarks
// that take turns with a floor report medians, so that a moment of load weighs on one run only.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

}  // namespace vornak::bench

#define VORNAK_QT_BENCHMARK_MAIN()                                        \
    int main(int argc, char** argv) {                                     \
        QCoreApplication app(argc, argv);                                 \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
