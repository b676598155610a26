// The category compiler at pack scale: 1,000,000 domain lines and 100,000 address lines in two
// categories whose bounds admit them, with 100 protected names.
//  - BM_CompileVsSort: the compile and `LC_ALL=C sort -u --parallel=1` of the same text, each in
//    a child process of its own, one after the other, seven pairs. "ratio" is the median of the
//    pairs' compile time over sort's (goal: at most 2); "compile_s" and "sort_s" are medians;
//    "compile_peak_mib" and "sort_peak_mib" are each child's highest peak resident memory from
//    wait4 (goal for the compile: at most 256 MiB, what building the rules may occupy).
//  - BM_PackCompilerEventLoop: runPackCompiler of the same input from the UI thread's loop with a
//    5 ms timer; "late_ms_max" is the most any tick came late (goal: under 50).
#include "routing/GeoCategoryCompiler.h"
#include "routing/GeoPackBuild.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

using namespace vornak;

namespace {

constexpr int kDomainLines = 1'000'000;
constexpr int kRangeLines = 100'000;
constexpr qint64 kPeakGoal = 268'435'456;

// Host names of varied shape under a handful of zones, as "+." rules or full names.
QByteArray domainText() {
    static const char* zones[] = {"com", "net", "org", "io", "example", "co.uk", "de", "info"};
    QByteArray out;
    out.reserve(kDomainLines * 24);
    quint32 x = 2166136261u;
    for (int i = 0; i < kDomainLines; ++i) {
        x = x * 1664525u + 1013904223u;
        if (x % 4 != 0) out += "+.";
        if (x % 5 == 0) out += "cdn" + QByteArray::number(x % 31) + '.';
        out += 'h' + QByteArray::number(i) + '-' + QByteArray::number(x % 9973) + '.' + zones[x % 8] + '\n';
    }
    return out;
}

QByteArray rangeText() {
    QByteArray out;
    for (int i = 0; i < kRangeLines; ++i) {
        const quint32 base = 0x05000000u + static_cast<quint32>(i) * 256u;
        out += QByteArray::number(base >> 24) + '.' + QByteArray::number((base >> 16) & 255) + '.' +
               QByteArray::number((base >> 8) & 255) + ".0/24\n";
    }
    return out;
}

GeoCategory benchCategory(const QString& name, GeoKind kind, GeoSourceKind source, int expected) {
    GeoCategory c;
    c.name = name;
    c.pack = GeoPackId::ru;
    c.kind = kind;
    GeoSource from;
    from.kind = source;
    from.lists = {name};
    c.sources = {from};
    c.expectedCount = expected;
    c.bounds = {0.0, std::nullopt};
    if (kind == GeoKind::ip) c.code = QStringLiteral("BENCH");
    return c;
}

GeoCompileInputs inputsFrom(const QByteArray& domains, const QByteArray& ranges) {
    const GeoCategory site =
        benchCategory(QStringLiteral("bench-domains"), GeoKind::site, GeoSourceKind::metaList, kDomainLines);
    const GeoCategory ip =
        benchCategory(QStringLiteral("bench-ranges"), GeoKind::ip, GeoSourceKind::cidrText, kRangeLines);
    GeoCompileInputs in;
    in.pack = GeoPackId::ru;
    in.raws << GeoRawSource{site, site.sources.first(), {{site.name, QString::fromUtf8(domains)}}, {}, {}};
    in.raws << GeoRawSource{ip, ip.sources.first(), {{ip.name, QString::fromUtf8(ranges)}}, {}, {}};
    for (int i = 0; i < 100; ++i) in.protectedHosts.insert(QStringLiteral("h%1-%2.com").arg(i * 997).arg(i));
    return in;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ChildRun {
    double seconds = 0;
    qint64 peakBytes = 0;
    int status = -1;
};

// Runs a program as a child and waits for exactly that child, so its rusage is its own.
ChildRun runChild(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (auto& e : extraEnv) envText.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakBytes = qint64(usage.ru_maxrss) * 1024;
    run.status = status;
    return run;
}

QString& selfPath() {
    static QString path;
    return path;
}

struct Inputs {
    QTemporaryDir dir;
    QString domains = dir.filePath(QStringLiteral("domains.list"));
    QString ranges = dir.filePath(QStringLiteral("ranges.txt"));
    QString all = dir.filePath(QStringLiteral("all.txt"));
    Inputs() {
        const QByteArray d = domainText();
        const QByteArray r = rangeText();
        for (const auto& [path, bytes] : {std::pair{domains, d}, std::pair{ranges, r}, std::pair{all, d + r}}) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        }
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

// Medians of several pairs run one after the other, so that a moment of load on the machine
// weighs on one pair and not on the figure.
constexpr int kPairs = 7;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CompileVsSort(benchmark::State& state) {
    Inputs& in = inputs();
    std::vector<double> compileSeconds, sortSeconds, ratios;
    qint64 compilePeak = 0, sortPeak = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            const ChildRun compile = runChild(
                {selfPath().toStdString(), "--compile-child", in.domains.toStdString(), in.ranges.toStdString()});
            const ChildRun sort = runChild(
                {"/usr/bin/sort", "-u", "--parallel=1", "-o", "/dev/null", in.all.toStdString()}, {"LC_ALL=C"});
            failed = failed || compile.status != 0 || sort.status != 0;
            compileSeconds.push_back(compile.seconds);
            sortSeconds.push_back(sort.seconds);
            ratios.push_back(sort.seconds > 0 ? compile.seconds / sort.seconds : 0);
            compilePeak = std::max(compilePeak, compile.peakBytes);
            sortPeak = std::max(sortPeak, sort.peakBytes);
        }
    }
    if (failed) state.SkipWithError("a child process failed");
    state.counters["compile_s"] = median(compileSeconds);
    state.counters["sort_s"] = median(sortSeconds);
    state.counters["ratio"] = median(ratios);
    state.counters["compile_peak_mib"] = double(compilePeak) / (1024 * 1024);
    state.counters["sort_peak_mib"] = double(sortPeak) / (1024 * 1024);
    state.counters["peak_within_goal"] = compilePeak <= kPeakGoal ? 1 : 0;
}
BENCHMARK(BM_CompileVsSort)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PackCompilerEventLoop(benchmark::State& state) {
    Inputs& in = inputs();
    const QByteArray domains = readAll(in.domains);
    const QByteArray ranges = readAll(in.ranges);
    double lateMax = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GeoCompileInputs input = inputsFrom(domains, ranges);
        state.ResumeTiming();
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            lateMax = std::max(lateMax, double(sinceTick.nsecsElapsed()) / 1e6 - 5.0);
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
        auto compiling = runPackCompiler(std::move(input));
        while (!compiling.isReady()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
    }
    state.counters["late_ms_max"] = lateMax;
}
BENCHMARK(BM_PackCompilerEventLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

[[noreturn]] void compileChild(const QString& domainsPath, const QString& rangesPath) {
    GeoCompileInputs in = inputsFrom(readAll(domainsPath), readAll(rangesPath));
    const GeoCompileResult result = compileCategories(in.pack, in.raws, in.previousCounts, in.previousIpBytes,
                                                      in.previousSiteBytes, in.protectedHosts);
    // Something must come out, or the time would flatter an input the compiler refused. The child
    // ends as sort does, leaving its memory to the system rather than freeing the inputs and the
    // files piece by piece.
    std::_Exit(result.siteBytes && result.ipBytes && result.failed.empty() ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--compile-child")
        compileChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    selfPath() = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
