// One start's core configuration: read the entry from a database of 200 entries and build the text
// of "xray.json" with a full routing input and programs that bypass the tunnel. The floor beside it
// is a plain parse and two-space dump of the same text; the build should stay within twice that
// floor on wall time and well under 5 ms. The build's own run also times the floor in turns with
// it and prints both medians and their ratio, so a change of the machine's load falls on both.
#include "QtBenchMain.h"
#include "common/AppPaths.h"
#include "common/Text.h"
#include "core/builder/CoreConfigDraft.h"
#include "core/builder/XrayConfigWriter.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace vornak;

namespace {

constexpr int kEntries = 200;

// The folder is the first member, so it is destroyed last, after the database and the store that
// keep their files in it. The constructor points the support folder at it, opens both and then
// waits until the entries are stored.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<KeyValueStore> store;
    qint64 entryId = 0;

    Fixture() {
        AppPaths::setSupportDir(dir.path());
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("db.sqlite")));
        store = std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("prefs.json")));
        QCoro::waitFor(fill());
    }

    // Stores entries that differ in tag, address, name and delay. An entry's data is a JSON
    // document with a single outbound, encoded as Base64, and buildOnce() has to decode it again
    // as part of the measured work.
    QCoro::Task<> fill() {
        for (int i = 0; i < kEntries; ++i) {
            Json outbound = Json::parse(R"({"protocol": "vless",
                "settings": {"address": "node.example.net", "port": 443, "id": "11111111-2222-3333-4444-555555555555",
                             "flow": "xtls-rprx-vision", "encryption": "none"},
                "streamSettings": {"network": "raw", "security": "reality",
                                   "realitySettings": {"serverName": "cdn.example.org", "fingerprint": "chrome",
                                                       "password": "PUBKEY", "shortId": "ab12"}}})");
            outbound["tag"] = "nl-" + std::to_string(i);
            // Replaces the address from the template above, so entry 7 points at
            // "nl7.nodes.example.net".
            outbound["settings"]["address"] = "nl" + std::to_string(i) + ".nodes.example.net";
            ServerEntry e;
            e.name = QStringLiteral("Нидерланды %1").arg(i);
            e.type = QStringLiteral("outbound");
            e.tags = QString();
            e.data = std::optional<QString>{
                QString::fromLatin1(encodeBase64(dumpJsonBytes(Json{{"outbounds", Json::array({outbound})}})))};
            e.delay = 100 + i;
            e.subId = 1;
            const auto id = co_await db->coreConfigDao().insert(e);
            // Picks the entry in the middle, i = 100 with the tag "nl-100". If that insert fails,
            // entryId stays 0.
            if (id && i == kEntries / 2) entryId = *id;
        }
    }
};

// Built on first use and shared by both benchmarks. Both call it ahead of their timed loop, so the
// 200 inserts happen once and stay out of the figures.
Fixture& fixture() {
    static Fixture f;
    return f;
}

GeoConfigInput fullRoutingInput() {
    GeoConfigInput in;
    in.directDomains = {QStringLiteral("ext:vn-site.dat:VN-DIRECT")};
    in.proxyDomains = {QStringLiteral("ext:vn-site.dat:VN-PROXY")};
    in.adDomains = {QStringLiteral("ext:vn-site.dat:VN-ADS")};
    in.directIps = {QStringLiteral("ext:vn-ip.dat:VN-DIRECT-IP")};
    in.proxyIps = {QStringLiteral("ext:vn-ip.dat:VN-PROXY-IP")};
    // Gives twelve exact names, api0 to api11.
    for (int i = 0; i < 12; ++i) in.tunnelDomains << QStringLiteral("full:api%1.vornak.example").arg(i);
    in.tunnelIps = {QStringLiteral("203.0.113.50"), QStringLiteral("203.0.113.51")};
    in.directDnsDomains = {QStringLiteral("ext:vn-site.dat:VN-DIRECT")};
    in.directDnsUrl = QStringLiteral("https://77.88.8.8/dns-query");
    in.directDnsAsFallback = true;
    in.ipOnDemand = true;
    in.catchAllDirect = true;
    in.blockQuicForProxy = true;
    return in;
}

// The unit of work being measured, from the database read to the finished text. Nothing is kept
// between calls: the row, the preferences and the draft are made anew. An empty result means that
// the row was missing or could not be loaded, or that the configuration could not be finished.
QCoro::Task<QByteArray> buildOnce(Fixture& f) {
    const auto row = co_await f.db->coreConfigDao().byId(f.entryId);
    OutboundProfile profile;
    // The order matters: first whether the query worked, then whether it found a row, and after
    // that the row is dereferenced.
    if (!row || !*row || !profile.loadFromRow(**row, false).valueOr(false)) co_return {};
    Preferences prefs(*f.store);
    // Settings that fail to load do not stop the build; a default XraySettings takes their place
    // further down.
    const auto settings = XraySettings::load(prefs);
    const auto paths = CoreFilePaths::underSupportFolder(AppPaths::supportDir());
    DraftInputs in;
    in.paths = *paths;
    in.routingInput = fullRoutingInput();
    in.processRules = {QStringLiteral("steam"),    QStringLiteral("Steam"),   QStringLiteral("telegram"),
                       QStringLiteral("Telegram"), QStringLiteral("discord"), QStringLiteral("Discord")};
    // Reads the address while the profile is still whole; it is moved into the draft a few lines
    // below.
    in.nodeHosts = {QStringLiteral("full:") + profile.address};
    in.ownDomains = {QStringLiteral("api.vornak.example"), QStringLiteral("vornak.example")};
    CoreConfigDraft draft = buildDraft(settings.valueOr(XraySettings{}), in);
    // Set before the move, since the profile must not be used after it. It replaces whatever tag
    // the profile had from the stored entry.
    profile.tag = QStringLiteral("proxy");
    draft.outbounds.profiles.push_back(std::move(profile));
    PingAuth auth;
    auth.user = QStringLiteral("ping-user");
    auth.pass = QStringLiteral("ping-pass");
    CorePortsInput ports{QStringLiteral("20801"), QStringLiteral("20802"), auth};
    auto config = finishCoreConfig(draft, CoreTunInput{}, ports);
    co_return config ? writeXrayConfigJson(std::move(*config), *paths) : QByteArray();
}

void BM_BuildXrayJsonForStoredEntry(benchmark::State& state) {
    Fixture& f = fixture();
    // Built once before the loop, so the floor works on the very kind of text the build produces,
    // and the fixture is already filled when timing starts.
    const std::string floorText = QCoro::waitFor(buildOnce(f)).toStdString();
    std::vector<double> builds;
    std::vector<double> floors;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const QByteArray text = QCoro::waitFor(buildOnce(f));
        // The samples are kept by hand because the library reports an average, while the counters
        // need medians. Nanoseconds divided by 1e3 give microseconds.
        builds.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (text.isEmpty()) state.SkipWithError("the build failed");
        benchmark::DoNotOptimize(text);
        // Keeps the floor out of the library's own time for this benchmark; the separate timer
        // still measures it, right after the build it is compared with.
        state.PauseTiming();
        timer.start();
        benchmark::DoNotOptimize(Json::parse(floorText).dump(2));
        floors.push_back(double(timer.nsecsElapsed()) / 1e3);
        state.ResumeTiming();
    }
    state.counters["build_us"] = bench::median(builds);
    state.counters["floor_us"] = bench::median(floors);
    // A ratio of two medians, not the median of the ratios of single turns: 900 us against 600 us
    // gives 1.5. One slow turn hardly moves it.
    state.counters["ratio"] = bench::median(builds) / bench::median(floors);
}
BENCHMARK(BM_BuildXrayJsonForStoredEntry)->Unit(benchmark::kMicrosecond);

void BM_ParseAndDumpFloor(benchmark::State& state) {
    const std::string text = QCoro::waitFor(buildOnce(fixture())).toStdString();
    // The text is made before the loop, so parsing and dumping are all that is timed.
    // DoNotOptimize keeps the compiler from dropping the unused result.
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text).dump(2));
    // The size of the input, to read the time against: the floor grows with the length of the
    // text.
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ParseAndDumpFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

VORNAK_QT_BENCHMARK_MAIN()
