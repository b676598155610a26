// The core monitor's watchers of a running core: the balancer's active outbound, the core's memory
// and the rule packs' memory record of the connection.
#include "connect/AppStateStore.h"
#include "connect/BalancerDetector.h"
#include "connect/CoreMemoryMonitor.h"
#include "connect/CoreMonitor.h"
#include "connect/RoutingDiagHooks.h"
#include "routing/GeoStatus.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

constexpr qint64 kMiB = 1'048'576;

using Counters = QList<QPair<QString, qint64>>;

// A document with the tunnel's counters, the proxy members' downlinks, memory and probes.
Json document(const Counters& downlinks, std::optional<qint64> sys = {}, Json observatory = {}) {
    Json outbound = Json::object();
    for (const auto& [tag, down] : downlinks) outbound[tag.toStdString()] = {{"uplink", 0}, {"downlink", down}};
    Json doc = {{"stats", {{"inbound", {{"tunIn", {{"uplink", 1}, {"downlink", 1}}}}}, {"outbound", outbound}}}};
    if (sys)
        doc["memstats"] = {{"Sys", *sys + 8 * kMiB}, {"HeapReleased", 8 * kMiB}, {"HeapInuse", *sys / 2}, {"NumGC", 7}};
    if (!observatory.is_null()) doc["observatory"] = std::move(observatory);
    return doc;
}

class CoreWatchersTest : public ::testing::Test {
protected:
    CoreWatchersTest() {
        hooks.startConnectionMemory = [this](qint64 now) { geo.startConnection(now); };
        hooks.recordConnectionHeap = [this](qint64 heap, qint64 now) { geo.recordHeap(heap, now); };
        hooks.endConnectionMemory = [this] {
            const auto line = geo.connectionMemoryLine();
            geo.endConnection();
            return line;
        };
    }
    // Polls once a second for `seconds`, the documents growing by the given bytes per window of 6 s.
    void carry(const Counters& perWindow, int windows, Json observatory = {}) {
        for (int w = 0; w < windows; ++w) {
            for (int s = 1; s <= 6; ++s) {
                for (auto& [tag, total] : totals) {
                    for (const auto& [t, bytes] : perWindow)
                        if (t == tag) total += bytes / 6;
                }
                next = document(totals, std::nullopt, observatory);
                fake.clock.advance(1000);
            }
        }
    }
    const std::optional<QString>& activeTag() const { return store.state().activeOutboundTag; }
    QStringList linesStarting(const QString& head) const {
        QStringList out;
        for (const QString& line : lines)
            if (line.startsWith(head)) out << line;
        return out;
    }

    test::FakeClockFixture fake;
    test::TempAppDir dir;
    KeyValueStore kv{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{kv};
    AppStateStore store{&prefs, [](const QString&) {}};
    QStringList lines;
    CoreMemoryMonitor memory{[this](const QString& line) { lines << line; }};
    GeoStatus geo;
    RoutingDiagHooks hooks;
    Json next = document({});
    Counters totals;
    CoreMonitor monitor{{.store = &store,
                         .fetch = [this](QString) -> QCoro::Task<std::optional<Json>> {
                             // A copy: the compiler moves from a member named in co_return.
                             std::optional<Json> copy = next;
                             co_return copy;
                         },
                         .memory = &memory,
                         .routing = &hooks,
                         .log = [this](const QString& line) { lines << line; }}};
};

}  // namespace

TEST(BalancerDetectorTest, AMemberMustCarryMostOfTwoWindowsInARow) {
    struct Case {
        const char* what;
        qint64 winner;  // downlink of proxy-0 per window
        qint64 other;   // of proxy-1
        bool active;
    };
    const Case cases[] = {
        {"70,000 of 80,000", 70'000, 10'000, true},
        {"60,000 of 60,000: too little", 60'000, 0, false},
        {"70,000 of 100,000: too small a share", 70'000, 30'000, false},
    };
    for (const Case& c : cases) {
        BalancerDetector d;
        d.feed({{QStringLiteral("proxy-0"), 0}, {QStringLiteral("proxy-1"), 0}}, 0);
        d.feed({{QStringLiteral("proxy-0"), c.winner}, {QStringLiteral("proxy-1"), c.other}}, 6000);
        EXPECT_EQ(d.activeTag(), std::nullopt) << c.what << ": one window is not enough";
        d.feed({{QStringLiteral("proxy-0"), 2 * c.winner}, {QStringLiteral("proxy-1"), 2 * c.other}}, 12'000);
        EXPECT_EQ(d.activeTag().has_value(), c.active) << c.what;
        if (c.active) {
            EXPECT_EQ(d.activeWindowBytes(), c.winner) << c.what;
        }
    }
}

TEST(BalancerDetectorTest, CountersThatGoBackOrAnActiveMemberThatLeftStartOver) {
    BalancerDetector d;
    const auto feed = [&d](qint64 a, qint64 b, qint64 at) {
        d.feed({{QStringLiteral("proxy-0"), a}, {QStringLiteral("proxy-1"), b}}, at);
    };
    feed(0, 0, 0);
    feed(70'000, 0, 6000);
    feed(140'000, 0, 12'000);
    ASSERT_EQ(d.activeTag(), QStringLiteral("proxy-0"));
    feed(5'000, 0, 13'000);  // the core restarted
    EXPECT_EQ(d.activeTag(), std::nullopt);
    feed(75'000, 0, 19'000);
    EXPECT_EQ(d.activeTag(), std::nullopt) << "the restart opened a fresh window, so one win so far";

    BalancerDetector gone;
    gone.feed({{QStringLiteral("proxy-0"), 0}}, 0);
    gone.feed({{QStringLiteral("proxy-0"), 70'000}}, 6000);
    gone.feed({{QStringLiteral("proxy-0"), 140'000}}, 12'000);
    ASSERT_EQ(gone.activeTag(), QStringLiteral("proxy-0"));
    gone.feed({{QStringLiteral("proxy-1"), 1}}, 13'000);
    EXPECT_EQ(gone.activeTag(), std::nullopt);
    gone.feed({}, 14'000);
    EXPECT_EQ(gone.activeTag(), std::nullopt);
}

TEST_F(CoreWatchersTest, TheActiveOutboundIsPublishedAndLoggedWithTheCoresProbes) {
    totals = {{QStringLiteral("proxy-0"), 0}, {QStringLiteral("proxy-1"), 0}, {QStringLiteral("anchorProxy"), 0}};
    next = document(totals);
    monitor.start(QStringLiteral("1"));
    const Json probes = Json::parse(R"({"proxy-0": {"alive": false, "delay": 0, "health_ping": {"all": 2, "fail": 2}},
                                        "proxy-1": {"alive": true, "delay": 80, "health_ping": {"all": 3, "fail": 1}},
                                        "anchorProxy": {"alive": true, "delay": 40}})");
    carry({{QStringLiteral("proxy-0"), 72'000}, {QStringLiteral("proxy-1"), 6'000}}, 2);
    EXPECT_EQ(activeTag(), QStringLiteral("proxy-0"));
    EXPECT_EQ(linesStarting(QStringLiteral("балансировщик")),
              QStringList{QStringLiteral("балансировщик: активный outbound proxy-0, 70 КБ за окно")})
        << "no probes in the document, no probe part";

    carry({{QStringLiteral("proxy-1"), 90'000}}, 2, probes);
    EXPECT_EQ(activeTag(), QStringLiteral("proxy-1"));
    EXPECT_EQ(linesStarting(QStringLiteral("балансировщик")).value(1),
              QStringLiteral("балансировщик: активный outbound proxy-1 (был proxy-0), 88 КБ за окно; пробы ядра: "
                             "proxy-0 мёртв (провалов 2 из 2), proxy-1 жив (80 мс, провалов 1 из 3)"));

    // A failed poll forgets the tag in the app state; the next good one brings it back unlogged.
    next = Json::object();
    fake.clock.advance(1000);
    EXPECT_EQ(activeTag(), std::nullopt);
    next = document(totals);
    fake.clock.advance(2000);
    EXPECT_EQ(activeTag(), QStringLiteral("proxy-1"));
    EXPECT_EQ(linesStarting(QStringLiteral("балансировщик")).size(), 2);

    // A restarted core starts the detector over.
    for (auto& [tag, total] : totals) total = 0;
    next = document(totals);
    fake.clock.advance(1000);
    EXPECT_EQ(activeTag(), std::nullopt);

    monitor.stop();
    EXPECT_EQ(activeTag(), std::nullopt);
}

TEST_F(CoreWatchersTest, ProbeDescriptionsOfEveryShape) {
    const Json probes = Json::parse(R"({"proxy-0": {"alive": true, "delay": 120, "health_ping": {"all": 4, "fail": 0}},
                                        "proxy-1": {"alive": true, "delay": 95}})");
    totals = {{QStringLiteral("proxy-0"), 0}, {QStringLiteral("proxy-1"), 0}};
    next = document(totals, std::nullopt, probes);
    monitor.start(QStringLiteral("1"));
    carry({{QStringLiteral("proxy-0"), 80'000}}, 2, probes);
    carry({{QStringLiteral("proxy-1"), 80'000}}, 2, probes);
    EXPECT_EQ(linesStarting(QStringLiteral("балансировщик")),
              (QStringList{QStringLiteral("балансировщик: активный outbound proxy-0, 78 КБ за окно; пробы ядра: "
                                          "proxy-0 жив (120 мс)"),
                           QStringLiteral("балансировщик: активный outbound proxy-1 (был proxy-0), 78 КБ за окно; "
                                          "пробы ядра: proxy-0 жив (120 мс), proxy-1 проб нет")}));
}

TEST_F(CoreWatchersTest, MemoryIsLoggedAtGrowingMarksAndKeptForTheStopLine) {
    monitor.start(QStringLiteral("1"));
    EXPECT_EQ(memory.sample(), std::nullopt);
    const qint64 figures[] = {100 * kMiB, 130 * kMiB, 150 * kMiB, 120 * kMiB, 160 * kMiB, 170 * kMiB};
    for (qint64 sys : figures) {
        next = document({}, sys);
        fake.clock.advance(1000);
    }
    EXPECT_EQ(linesStarting(QStringLiteral("ядро: память")),
              (QStringList{QStringLiteral("ядро: память Go 130.0 МБ (куча 65.0 МБ, GC 7)"),
                           QStringLiteral("ядро: память Go 160.0 МБ (куча 80.0 МБ, GC 7)")}));
    EXPECT_EQ(coreMemoryText(memory.sample()), QStringLiteral("CoreMem: 170.0/170.0 MB (now/peak)"));

    next = document({}, 90 * kMiB);
    fake.clock.advance(1000);
    EXPECT_EQ(coreMemoryText(memory.sample()), QStringLiteral("CoreMem: 90.0/170.0 MB (now/peak)"));

    // A document without traffic counters still gives its memory; one without "memstats" none.
    next = Json{{"memstats", {{"Sys", 95 * kMiB}}}};
    fake.clock.advance(2000);
    EXPECT_EQ(memory.last()->runtimeBytes, 95 * kMiB);
    EXPECT_EQ(monitor.failures(), 1);

    monitor.stop();
    EXPECT_TRUE(memory.sample()) << "the stop line still reads it";
    next = document({});
    monitor.start(QStringLiteral("1"));
    EXPECT_EQ(memory.sample(), std::nullopt) << "a new connection starts afresh";
}

TEST_F(CoreWatchersTest, TheRulePacksMemoryLineComesAtTheStopOfAConnectionWithRules) {
    CoreMonitor never{
        {.store = &store, .memory = &memory, .routing = &hooks, .log = [this](const QString& line) { lines << line; }}};
    never.stop();
    EXPECT_TRUE(lines.isEmpty()) << "a monitor that never started logs nothing";

    geo.input = GeoConfigInput{};
    geo.input->directDomains = {QStringLiteral("domain:ru")};
    struct Case {
        const char* what;
        qint64 firstHeapAfterSec;
        QString line;
    };
    const Case cases[] = {
        {"heap within 10 s", 3,
         QStringLiteral("гео: память — куча 24,0 МБ через 3 с после подключения, пик за сессию 48,0 МБ (%1)")},
        {"first heap after 12 s", 12,
         QStringLiteral("гео: память — куча — нет замера в первые 10 с после подключения, пик за сессию 48,0 МБ (%1)")},
    };
    for (const Case& c : cases) {
        lines.clear();
        next = document({});
        monitor.start(QStringLiteral("1"));
        fake.clock.advance((c.firstHeapAfterSec - 1) * 1000);
        next = document({}, 48 * kMiB);  // heap 24 MiB
        fake.clock.advance(1000);
        next = document({}, 96 * kMiB);  // heap 48 MiB
        fake.clock.advance(1000);
        monitor.stop();
        EXPECT_EQ(linesStarting(QStringLiteral("гео: память")), QStringList{c.line.arg(geo.describe())}) << c.what;
    }

    geo.input.reset();
    lines.clear();
    monitor.start(QStringLiteral("1"));
    next = document({}, 48 * kMiB);
    fake.clock.advance(2000);
    monitor.stop();
    EXPECT_TRUE(linesStarting(QStringLiteral("гео: память")).isEmpty()) << "no rules, no line";
}

TEST(CoreMetricsDocumentTest, MemoryAndProbesAreReadLeniently) {
    const Json doc = Json::parse(R"({
        "memstats": {"Sys": 1000, "HeapReleased": 300, "HeapInuse": "many", "NumGC": 4.9},
        "observatory": {"proxy-0": {"alive": "yes", "delay": 50},
                        "proxy-1": {"alive": true, "delay": 70.6, "health_ping": {"all": 5, "fail": "x"}},
                        "proxy-2": 3},
        "stats": {"inbound": {"tunIn": {"uplink": 1, "downlink": 2}}}})");
    const auto read = CoreMetricsDocument::read(doc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->memory, (CoreMemoryFigures{700, 0, 4}));
    EXPECT_EQ(read->observatory,
              (QList<QPair<QString, ObservatoryEntry>>{{QStringLiteral("proxy-0"), ObservatoryEntry{false, 50, 0, 0}},
                                                       {QStringLiteral("proxy-1"), ObservatoryEntry{true, 70, 5, 0}}}));
    EXPECT_EQ(CoreMetricsDocument::readMemory(Json::parse(R"({"memstats": {"Sys": 0}})")), std::nullopt);
    EXPECT_EQ(CoreMetricsDocument::readMemory(Json::parse(R"({"memstats": 5})")), std::nullopt);
}
