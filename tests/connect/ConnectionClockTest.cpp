// The protected-time counter against a fixed zone and one with summer time: what a day counts
// across midnight, entry switches, brief zero ids and second fractions, the figures the screen
// reads, and that the count is stored when the app leaves the screen or quits.
#include "common/FakeClock.h"
#include "connect/AppStateStore.h"
#include "connect/ConnectionClock.h"
#include "storage/KeyValueStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace vornak;

namespace {

// The process's local zone for one test.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : saved_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope() {
        if (saved_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved_);
        ::tzset();
    }

private:
    QByteArray saved_;
};

constexpr const char* kFixedZone = "<+03>-3";
// Central Europe: clocks jump from 02:00 to 03:00 on the last Sunday of March.
constexpr const char* kSummerZone = "CET-1CEST,M3.5.0,M10.5.0/3";

qint64 localMicros(const char* text) {
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    return QDateTime(at.date(), at.time(), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

struct Rig {
    explicit Rig(std::function<Status(const ProtectedToday&)> write = {}) {
        ConnectionClock::Parts parts{.prefs = &prefs, .lifecycle = &lifecycle};
        parts.write = write ? std::move(write) : [this](const ProtectedToday& v) {
            writes.push_back(v);
            return prefs.writeProtectedToday(v);
        };
        parts.onQuit = [this](std::function<void()> fn) { return quit.subscribe([fn](const int&) { fn(); }); };
        clock = std::make_unique<ConnectionClock>(std::move(parts));
    }
    void at(const char* local) { fake.clock.setEpochMicros(localMicros(local)); }

    test::FakeClockFixture fake;
    KeyValueStore kv = KeyValueStore::inMemory();
    Preferences prefs{kv};
    AppLifecycle lifecycle;
    EventStream<int> quit;
    std::vector<ProtectedToday> writes;
    std::unique_ptr<ConnectionClock> clock;
};

enum class Do { connect, disconnect, flush };
struct Step {
    const char* at;
    Do what;
    qint64 id = 0;
};
struct CountCase {
    const char* what;
    const char* zone;
    std::optional<ProtectedToday> stored;
    std::vector<Step> steps;
    QString dayKey;
    qint64 seconds;
};

}  // namespace

TEST(ConnectionClockTest, CountsTheConnectedSecondsOfTheLocalDay) {
    const CountCase cases[] = {
        {"a count of yesterday starts the new day at zero",
         kFixedZone,
         ProtectedToday{QStringLiteral("2026-03-27"), 500},
         {{"2026-03-28T10:00:00", Do::flush}},
         QString(),
         0},
        {"today's stored count is taken and added to",
         kFixedZone,
         ProtectedToday{QStringLiteral("2026-03-28"), 500},
         {{"2026-03-28T10:00:00", Do::connect, 1}, {"2026-03-28T10:01:00", Do::disconnect}},
         QStringLiteral("2026-03-28"),
         560},
        {"a connection over midnight counts on the new day only from midnight",
         kFixedZone,
         ProtectedToday{QStringLiteral("2026-03-28"), 100},
         {{"2026-03-28T23:59:30", Do::connect, 1}, {"2026-03-29T00:00:45", Do::disconnect}},
         QStringLiteral("2026-03-29"),
         45},
        {"a switch to another entry closes one period and opens the next without a gap",
         kFixedZone,
         std::nullopt,
         {{"2026-03-28T10:00:00", Do::connect, 1},
          {"2026-03-28T10:00:10", Do::connect, 2},
          {"2026-03-28T10:00:25", Do::disconnect}},
         QStringLiteral("2026-03-28"),
         25},
        {"a running id briefly 0 keeps the period",
         kFixedZone,
         std::nullopt,
         {{"2026-03-28T10:00:00", Do::connect, 1},
          {"2026-03-28T10:00:05", Do::connect, 0},
          {"2026-03-28T10:00:08", Do::connect, 1},
          {"2026-03-28T10:00:20", Do::disconnect}},
         QStringLiteral("2026-03-28"),
         20},
        {"fractions of a second carry to the next addition",
         kFixedZone,
         std::nullopt,
         {{"2026-03-28T10:00:00.000", Do::connect, 1},
          {"2026-03-28T10:00:00.600", Do::flush},
          {"2026-03-28T10:00:01.200", Do::flush},
          {"2026-03-28T10:00:02.100", Do::disconnect}},
         QStringLiteral("2026-03-28"),
         2},
        {"the hour that summer time skips is not counted",
         kSummerZone,
         std::nullopt,
         {{"2026-03-29T01:59:00", Do::connect, 1}, {"2026-03-29T03:01:00", Do::disconnect}},
         QStringLiteral("2026-03-29"),
         120},
        {"a connection into the first day of summer time counts from its midnight",
         kSummerZone,
         std::nullopt,
         {{"2026-03-28T23:30:00", Do::connect, 1}, {"2026-03-29T03:00:00", Do::disconnect}},
         QStringLiteral("2026-03-29"),
         2 * 3600},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneScope zone(c.zone);
        Rig rig;
        if (c.stored) (void)rig.prefs.writeProtectedToday(*c.stored);  // kept in memory, never persisted
        rig.at(c.steps.front().at);
        rig.clock->start();
        for (const Step& s : c.steps) {
            rig.at(s.at);
            if (s.what == Do::connect)
                rig.clock->onState(VpnActionState::connected, s.id);
            else if (s.what == Do::disconnect)
                rig.clock->onState(VpnActionState::idle, 0);
            else
                rig.clock->flush();
        }
        EXPECT_EQ(rig.clock->dayKey(), c.dayKey);
        EXPECT_EQ(rig.clock->secondsToday(), c.seconds);
        if (!rig.writes.empty()) {
            EXPECT_EQ(rig.writes.back(), (ProtectedToday{c.dayKey, c.seconds})) << "the last write is the count";
        }
    }
}

TEST(ConnectionClockTest, FractionsAndTheOldDayAsStored) {
    ZoneScope zone(kFixedZone);
    Rig rig;
    (void)rig.prefs.writeProtectedToday({QStringLiteral("2026-03-28"), 100});
    rig.at("2026-03-28T23:59:30");
    rig.clock->start();
    rig.clock->onState(VpnActionState::connected, 1);
    rig.at("2026-03-28T23:59:30.600");
    rig.clock->flush();
    EXPECT_EQ(rig.clock->secondsToday(), 100) << "0.6 s adds nothing";
    EXPECT_FALSE(rig.clock->countedUntilMicros());
    rig.at("2026-03-28T23:59:31.200");
    rig.clock->flush();
    EXPECT_EQ(rig.clock->secondsToday(), 101);
    EXPECT_EQ(rig.clock->countedUntilMicros(), localMicros("2026-03-28T23:59:31"));
    rig.at("2026-03-29T00:00:45");
    rig.clock->onState(VpnActionState::idle, 0);
    ASSERT_GE(rig.writes.size(), 3u);
    EXPECT_EQ(rig.writes[1], (ProtectedToday{QStringLiteral("2026-03-28"), 101}))
        << "the old day keeps what was stored before midnight, nothing of the last 29 s";
    EXPECT_EQ(rig.writes.back(), (ProtectedToday{QStringLiteral("2026-03-29"), 45}));
    EXPECT_EQ(rig.prefs.protectedToday().value(), (ProtectedToday{QStringLiteral("2026-03-29"), 45}));
}

TEST(ConnectionClockTest, FiguresTheScreenReads) {
    ZoneScope zone(kFixedZone);
    Rig rig;
    rig.at("2026-03-28T23:00:00");
    rig.clock->start();
    EXPECT_EQ(rig.clock->protectedTodayRefreshDelayMs(localMicros("2026-03-28T23:00:00")), 3600 * 1000)
        << "without a connection: the time to midnight";
    EXPECT_FALSE(rig.clock->periodElapsedRefreshDelayMs(localMicros("2026-03-28T23:00:00")));
    rig.clock->onState(VpnActionState::connected, 1);

    const qint64 late = localMicros("2026-03-28T23:59:30");
    EXPECT_EQ(rig.clock->protectedTodayMs(late), (59 * 60 + 30) * 1000);
    EXPECT_EQ(rig.clock->protectedTodayRefreshDelayMs(late), 30 * 1000) << "the next minute and midnight coincide";
    EXPECT_EQ(rig.clock->protectedTodayMs(localMicros("2026-03-29T00:00:10")), 10 * 1000)
        << "after midnight only the time since midnight";
    EXPECT_EQ(rig.clock->periodElapsedRefreshDelayMs(localMicros("2026-03-28T23:00:12.250")), 750);
    EXPECT_EQ(rig.clock->periodElapsedMs(localMicros("2026-03-28T22:59:00")), 0) << "a clock moved back";
}

TEST(ConnectionClockTest, AFailingWriteDoesNotStopTheNext) {
    ZoneScope zone(kFixedZone);
    std::vector<ProtectedToday> tried;
    Rig rig([&tried](const ProtectedToday& v) -> Status {
        tried.push_back(v);
        if (tried.size() == 1) return unexpected(QStringLiteral("disk full"));
        return {};
    });
    rig.at("2026-03-28T10:00:00");
    rig.clock->start();
    rig.clock->onState(VpnActionState::connected, 1);
    rig.at("2026-03-28T10:00:05");
    rig.clock->flush();
    rig.at("2026-03-28T10:00:09");
    rig.clock->flush();
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_EQ(tried[1].seconds, 9);
}

TEST(ConnectionClockTest, FollowsTheAppStateAndStoresWhenTheAppLeavesOrQuits) {
    ZoneScope zone(kFixedZone);
    Rig rig;
    AppStateStore store(&rig.prefs, [](const QString&) {});
    ConnectionClock::Parts parts{.prefs = &rig.prefs, .store = &store, .lifecycle = &rig.lifecycle};
    std::vector<ProtectedToday> writes;
    parts.write = [&writes](const ProtectedToday& v) -> Status {
        writes.push_back(v);
        return {};
    };
    parts.onQuit = [&rig](std::function<void()> fn) { return rig.quit.subscribe([fn](const int&) { fn(); }); };
    rig.at("2026-03-28T10:00:00");
    store.setRunningConfigId(4);
    store.setVpnActionState(VpnActionState::connected);
    ConnectionClock clock(std::move(parts));
    clock.start();
    clock.start();
    EXPECT_EQ(clock.periodEntryId(), 4) << "the state at start is applied once";
    EXPECT_EQ(rig.lifecycle.listenerCount(), 1) << "a second start does nothing";

    int ticks = 0;
    Subscription listening = clock.todayTicker().addListener([&ticks] { ++ticks; });
    rig.at("2026-03-28T10:00:30");
    rig.lifecycle.report(AppLifecycleState::resumed);
    EXPECT_TRUE(writes.empty()) << "coming to the front stores nothing";
    rig.lifecycle.report(AppLifecycleState::hidden);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.back().seconds, 30);
    rig.at("2026-03-28T10:00:40");
    rig.quit.publish(1);
    EXPECT_EQ(writes.back().seconds, 40);

    store.setVpnActionState(VpnActionState::disconnecting);
    EXPECT_FALSE(clock.periodStartMicros());
    EXPECT_EQ(ticks, 1) << "the period's end refreshed the listened ticker";
    rig.lifecycle.report(AppLifecycleState::paused);
    EXPECT_EQ(writes.size(), 3u) << "with no period a flush stores nothing";
}
