// The real program started as a signed-in user with a stored session comes back to it: from the
// process start to the first frame that shows the home page, and its resident memory on that
// page after 30 s idle. Each figure stands beside its floor, measured in the same run: a bare Qt
// Quick window (one ApplicationWindow with a text and six buttons) started the same way, on the
// same display. The launches take turns (program, bare window, ...) so that a change of the
// machine's load falls on both; the counters are medians. The memory counters split the program's
// resident memory by what the pages of its mappings hold (heap and anonymous memory, fonts, the
// program's own code, Qt, other libraries, the software renderer with its shader compiler), the
// bare window's beside them.
//
// It needs a display: run it on a virtual one, for example
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bin/bench_ShellLaunchBench
// (or with QT_QPA_PLATFORM=offscreen).
#include "QtBenchMain.h"
#include "SessionEntriesRig.h"
#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "backend/SessionSync.h"
#include "common/AppPaths.h"
#include "storage/AppDatabase.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "storage/SecureStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>

using namespace vornak;

namespace {

constexpr int kLaunchPairs = 7;
constexpr int kMemoryPairs = 3;
constexpr int kIdleSeconds = 30;
constexpr int kFrameTimeoutMs = 60'000;

// A session answer of nine entries in three countries, as the backend gives it.
SessionData storedSessionAnswer() {
    struct Place {
        const char* code;
        const char* city;
    };
    const Place places[] = {{"nl", "Amsterdam"}, {"de", "Frankfurt"}, {"fi", "Helsinki"}};
    Json servers = Json::array();
    Json outbounds = Json::array();
    int n = 0;
    for (const Place& place : places) {
        for (int i = 0; i < 3; ++i, ++n) {
            const std::string tag = std::string(place.code) + "-" + std::to_string(i);
            servers.push_back(Json{{"tag", tag},
                                   {"title", std::string(place.city) + " " + std::to_string(i + 1)},
                                   {"country_code", place.code},
                                   {"protocol", "vless"},
                                   {"sort", 100 - n}});
            Json outbound = Json::parse(R"({"protocol":"vless","settings":{"vnext":[{"address":"node.example.net",
                "port":443,"users":[{"id":"11111111-2222-3333-4444-555555555555","encryption":"none",
                "flow":"xtls-rprx-vision"}]}]},"streamSettings":{"network":"raw","security":"reality",
                "realitySettings":{"serverName":"cdn.example.org","publicKey":"k3yk3yk3y","shortId":"ab",
                "fingerprint":"chrome"}}})");
            outbound["tag"] = tag;
            outbound["settings"]["vnext"][0]["address"] = tag + ".nodes.example.net";
            outbounds.push_back(std::move(outbound));
        }
    }
    return SessionData::fromJson(Json{{"session", {{"revision", 1}}},
                                      {"residence_country", "RU"},
                                      {"servers", servers},
                                      {"xray", {{"config", {{"outbounds", outbounds}}}}}});
}

// A data folder as a signed-in user leaves it: language and privacy settled, the tokens in the
// secure store (its encrypted container in the preference file: the programs run without a
// desktop secret service), the residence country and the session's entries stored.
bool prepareSignedInFolder(const QString& folder) {
    AppPaths::reset();
    AppPaths::setSupportDir(folder);
    KeyValueStore store;  // the program's own preference file in the support folder
    Preferences prefs(store);
    UnavailableSecureStorage noSecretService(QStringLiteral("benchmark"));
    SecureStore secure(noSecretService, store, nullptr);
    secure.setLogSink([](const QString&) {});
    ApiEndpointManager manager(store);
    ApiClient api(manager, store, &secure);
    AppDatabase db(QString{});
    SessionSync sync(api, db, prefs);
    bench::SessionEntriesRig entries(sync, api, db, prefs, [](const QString&) {});

    bool ok = prefs.write(prefkeys::vnInstallMarker, true) && prefs.write(prefkeys::languageChosen, true) &&
              prefs.write(prefkeys::languageCode, QStringLiteral("ru")) &&
              prefs.write(prefkeys::privacyAccepted04, true);
    ok = ok && QCoro::waitFor(api.saveTokens(AuthTokens{QStringLiteral("access-token"),
                                                        QStringLiteral("refresh-token")},
                                             QStringLiteral("user@example.org")));
    ok = ok && QCoro::waitFor(sync.apply(storedSessionAnswer())).status == SessionSyncStatus::success;
    QCoreApplication::processEvents();
    AppPaths::reset();
    return ok;
}

struct Launched {
    std::unique_ptr<QProcess> process;
    qint64 frameNs = -1;
};

QProcessEnvironment childEnvironment(const QString& folder, bool program) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No desktop secret service and no tray host: the tokens come from the preference file.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Instance locks of its own.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    if (program) {
        env.insert(QStringLiteral("VORNAK_DATA_DIR"), folder);
        env.insert(QStringLiteral("VORNAK_STANDIN_FIRST_FRAME"), QStringLiteral("home-page"));
    }
    return env;
}

// Starts the program (or the bare window) and waits for its first frame.
Launched launch(const QString& folder, bool program) {
    Launched l;
    l.process = std::make_unique<QProcess>();
    l.process->setProcessEnvironment(childEnvironment(folder, program));
    l.process->setProcessChannelMode(QProcess::SeparateChannels);
    l.process->setStandardErrorFile(QProcess::nullDevice());
    const QString bin = QCoreApplication::applicationDirPath() +
                        (program ? QStringLiteral("/vornak") : QStringLiteral("/vornak-bench-bare-window"));
    const QByteArray expected = program ? QByteArrayLiteral("first frame: home-page") : QByteArrayLiteral("first frame");
    QElapsedTimer timer;
    timer.start();
    l.process->start(bin, {});
    QByteArray out;
    while (timer.elapsed() < kFrameTimeoutMs && l.process->state() != QProcess::NotRunning) {
        l.process->waitForReadyRead(50);
        out += l.process->readAllStandardOutput();
        if (out.contains(expected)) {
            l.frameNs = timer.nsecsElapsed();
            break;
        }
    }
    return l;
}

void end(Launched& l) {
    if (!l.process) return;
    l.process->kill();
    l.process->waitForFinished(10'000);
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(0).toDouble();
}

// Resident kibibytes of a process by what its mappings hold.
std::map<std::string, double> residentByKind(qint64 pid) {
    std::map<std::string, double> kib;
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return kib;
    std::string kind = "other";
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-') && !parts[0].endsWith(':')) {
            const QByteArray name = parts.size() >= 6 ? parts.mid(5).join(' ') : QByteArray();
            if (name.isEmpty() || name == "[heap]" || name.startsWith("[anon")) kind = "heap_anon";
            else if (name.startsWith("[stack")) kind = "stack";
            else if (name.endsWith(".ttf") || name.endsWith(".otf") || name.endsWith(".ttc") ||
                     name.contains("/fonts/") || name.contains("fontconfig"))
                kind = "fonts";
            else if (name.contains("/dri") || name.contains("llvmpipe") || name.contains("libLLVM") ||
                     name.contains("memfd") || name.contains("SYSV") || name.contains("shader") ||
                     name.contains("/drm"))
                kind = "graphics";  // the software renderer, its shader compiler and buffers
            else if (name.contains("libQt6")) kind = "qt_libs";
            else if (name.contains("libvornak") || name.endsWith("/vornak")) kind = "own_code";
            else if (name.contains(".so") || name.contains("/bin/")) kind = "other_libs";
            else kind = "other";
        } else if (parts.size() >= 2 && parts[0] == "Rss:") {
            kib[kind] += parts[1].toDouble();
        }
    }
    return kib;
}

double residentMiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.simplified().split(' ').value(1).toDouble() / 1024.0;
    return 0;
}

double threadCount(qint64 pid) { return double(QDir(QStringLiteral("/proc/%1/task").arg(pid)).count() - 2); }

struct Folder {
    QTemporaryDir dir;
    bool ready = false;
    Folder() {
        ready = dir.isValid() && prepareSignedInFolder(dir.path());
        // Once in, as the first start after a sign-in: what it settles for good is not timed.
        if (ready) {
            Launched first = launch(dir.path(), true);
            ready = first.frameNs > 0;
            QThread::msleep(2000);
            end(first);
        }
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

// The prepared folder, or nothing (the benchmark is skipped) when it could not be prepared.
Folder* readyFolder(benchmark::State& state) {
    Folder& f = folder();
    if (f.ready) return &f;
    state.SkipWithError("the signed-in data folder could not be prepared");
    return nullptr;
}

// What a benchmark's turns of the program and the bare window collect.
struct Turns {
    QTemporaryDir bareFolder;
    std::vector<double> program;
    std::vector<double> bare;
    double load = loadAverage();

    void report(benchmark::State& state, const std::string& unit) const {
        state.counters["program_" + unit] = bench::median(program);
        state.counters["bare_window_" + unit] = bench::median(bare);
        state.counters["ratio"] = bench::median(program) / bench::median(bare);
        state.counters["load_1min"] = (load + loadAverage()) / 2;
    }
};

void BM_LaunchToHomeFrame(benchmark::State& state) {
    Folder* ready = readyFolder(state);
    if (!ready) return;
    Folder& f = *ready;
    Turns turns;
    for (auto _ : state) {
        // One launch each to warm the file caches, then the timed pairs.
        for (int i = -1; i < kLaunchPairs; ++i) {
            Launched p = launch(f.dir.path(), true);
            end(p);
            Launched b = launch(turns.bareFolder.path(), false);
            end(b);
            if (p.frameNs < 0 || b.frameNs < 0) {
                state.SkipWithError("no first frame");
                return;
            }
            if (i < 0) continue;
            turns.program.push_back(double(p.frameNs) / 1e6);
            turns.bare.push_back(double(b.frameNs) / 1e6);
        }
    }
    turns.report(state, "ms");
}
BENCHMARK(BM_LaunchToHomeFrame)->Unit(benchmark::kSecond)->Iterations(1);

void BM_HomeResidentAfterIdle(benchmark::State& state) {
    Folder* ready = readyFolder(state);
    if (!ready) return;
    Folder& f = *ready;
    Turns turns;
    std::vector<double> threads;
    std::map<std::string, std::vector<double>> programKinds;
    std::map<std::string, std::vector<double>> bareKinds;
    for (auto _ : state) {
        for (int i = 0; i < kMemoryPairs; ++i) {
            Launched p = launch(f.dir.path(), true);
            Launched b = launch(turns.bareFolder.path(), false);
            if (p.frameNs < 0 || b.frameNs < 0) {
                end(p);
                end(b);
                state.SkipWithError("no first frame");
                return;
            }
            QThread::sleep(kIdleSeconds);
            turns.program.push_back(residentMiB(p.process->processId()));
            turns.bare.push_back(residentMiB(b.process->processId()));
            threads.push_back(threadCount(p.process->processId()));
            for (const auto& [kind, kib] : residentByKind(p.process->processId())) programKinds[kind].push_back(kib / 1024);
            for (const auto& [kind, kib] : residentByKind(b.process->processId())) bareKinds[kind].push_back(kib / 1024);
            end(p);
            end(b);
        }
    }
    turns.report(state, "MiB");
    state.counters["program_threads"] = bench::median(threads);
    for (auto& [kind, values] : programKinds) state.counters["program_" + kind + "_MiB"] = bench::median(values);
    for (auto& [kind, values] : bareKinds) state.counters["bare_" + kind + "_MiB"] = bench::median(values);
}
BENCHMARK(BM_HomeResidentAfterIdle)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

VORNAK_QT_BENCHMARK_MAIN()
