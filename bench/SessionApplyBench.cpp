// A session answer of 500 outbounds applied to a fresh database: the whole apply, and the longest
// stretch in which the event loop could not turn (the goal is under 50 ms, so the window stays
// responsive while a large answer is imported).
#include "QtBenchMain.h"
#include "SessionEntriesRig.h"
#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "backend/SessionSync.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "storage/AppDatabase.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace vornak;

namespace {

SessionData recordedAnswer(int count) {
    Json servers = Json::array();
    Json outbounds = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string tag = "nl-" + std::to_string(i);
        servers.push_back(Json{{"tag", tag},
                               {"title", "NL · Amsterdam " + std::to_string(i)},
                               {"country_code", "nl"},
                               {"protocol", "vless"},
                               {"sort", count - i}});
        outbounds.push_back(
            Json::parse(R"({"protocol":"vless","settings":{"vnext":[{"address":"node.example.net","port":443,
            "users":[{"id":"11111111-2222-3333-4444-555555555555","encryption":"none","flow":"xtls-rprx-vision"}]}]},
            "streamSettings":{"network":"raw","security":"reality","realitySettings":{"serverName":"cdn.example.org",
            "publicKey":"k3yk3yk3y","shortId":"ab","fingerprint":"chrome"}}})"));
        outbounds.back()["tag"] = tag;
    }
    return SessionData::fromJson(
        Json{{"session", {{"revision", 1}}}, {"servers", servers}, {"xray", {{"config", {{"outbounds", outbounds}}}}}});
}

// Notes the time of every event-loop turn; the longest gap is the longest block.
struct LoopWatch {
    QElapsedTimer timer;
    qint64 last = 0;
    qint64 longest = 0;
    bool running = true;
    void turn() {
        const qint64 now = timer.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (running)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { turn(); }, Qt::QueuedConnection);
    }
};

void BM_ApplyFreshAnswer(benchmark::State& state) {
    const SessionData answer = recordedAnswer(int(state.range(0)));
    qint64 longestNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        AppPaths::reset();
        AppPaths::setSupportDir(dir.path());
        KeyValueStore store(dir.filePath(QStringLiteral("prefs.json")));
        Preferences prefs(store);
        ApiEndpointManager manager(store);
        ApiClient api(manager, store);
        AppDatabase db(dir.filePath(QStringLiteral("db.sqlite")));
        SessionSync sync(api, db, prefs);
        bench::SessionEntriesRig entries(sync, api, db, prefs);
        LoopWatch watch;
        state.ResumeTiming();

        watch.timer.start();
        watch.turn();
        const SessionSyncResult result = QCoro::waitFor(sync.apply(answer));
        watch.running = false;
        benchmark::DoNotOptimize(result.status);

        state.PauseTiming();
        QCoreApplication::processEvents();
        if (result.status != SessionSyncStatus::success) state.SkipWithError("the apply failed");
        longestNs = std::max(longestNs, watch.longest);
        AppPaths::reset();
        state.ResumeTiming();
    }
    state.counters["longest_loop_block_ms"] = double(longestNs) / 1e6;
}
BENCHMARK(BM_ApplyFreshAnswer)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

VORNAK_QT_BENCHMARK_MAIN()
