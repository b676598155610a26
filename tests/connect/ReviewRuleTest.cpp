// The review prompt rule: its blockers in order, what asking reads and stores (nothing at all where
// the platform has no in-app review), and the trigger's timer after the connection started.
#include "connect/ReviewRule.h"
#include "storage/KeyValueStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {
constexpr qint64 kDay = 24LL * 3600 * 1000;
}

TEST(ReviewRuleTest, BlockersInTheirOrder) {
    const QDateTime now(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    ReviewPromptInputs allowed;
    allowed.days = 5;
    allowed.connects = 3;
    allowed.firstSeenAt = now.addDays(-8);
    allowed.screenOk = true;
    allowed.now = now;
    allowed.verifiedConnected = true;
    allowed.connectedForMs = 10'000;
    allowed.currentVersion = QStringLiteral("1.4.2");
    allowed.lastAskedVersion = QStringLiteral("1.4.1");
    struct Case {
        const char* name;
        std::function<void(ReviewPromptInputs&)> change;
        std::optional<QString> blocker;
    };
    const Case cases[] = {
        {"all good, never asked", [](ReviewPromptInputs&) {}, std::nullopt},
        {"never seen", [](ReviewPromptInputs& i) { i.firstSeenAt.reset(); }, QStringLiteral("age")},
        {"seen 7 days less a moment", [&](ReviewPromptInputs& i) { i.firstSeenAt = now.addMSecs(-7 * kDay + 1); },
         QStringLiteral("age")},
        {"4 days of use", [](ReviewPromptInputs& i) { i.days = 4; }, QStringLiteral("days")},
        {"2 connects", [](ReviewPromptInputs& i) { i.connects = 2; }, QStringLiteral("connects")},
        {"connected 9 s", [](ReviewPromptInputs& i) { i.connectedForMs = 9'000; }, QStringLiteral("verified")},
        {"not verified", [](ReviewPromptInputs& i) { i.verifiedConnected = false; }, QStringLiteral("verified")},
        {"screen covered", [](ReviewPromptInputs& i) { i.screenOk = false; }, QStringLiteral("screen")},
        {"problem", [](ReviewPromptInputs& i) { i.problemSinceStart = true; }, QStringLiteral("problem")},
        {"metered", [](ReviewPromptInputs& i) { i.meteredOn = true; }, QStringLiteral("metered")},
        {"this version asked", [](ReviewPromptInputs& i) { i.lastAskedVersion = i.currentVersion; },
         QStringLiteral("version")},
        {"asked 119 days ago", [&](ReviewPromptInputs& i) { i.lastAskedAt = now.addDays(-119); },
         QStringLiteral("every")},
        {"asked 120 days ago", [&](ReviewPromptInputs& i) { i.lastAskedAt = now.addDays(-120); }, std::nullopt},
        {"an earlier reason wins", [](ReviewPromptInputs& i) { i.days = 0, i.meteredOn = true; },
         QStringLiteral("days")},
    };
    for (const Case& c : cases) {
        ReviewPromptInputs in = allowed;
        c.change(in);
        EXPECT_EQ(reviewPromptBlocker(in), c.blocker) << c.name;
    }
}

class ReviewAskTest : public ::testing::Test, protected FakeClockFixture {
protected:
    ReviewAskTest() : store(dir.file(QStringLiteral("prefs.json"))), prefs(store) {}

    std::unique_ptr<ReviewRule> rule(bool available) {
        ReviewRule::Parts p;
        p.platform.available = [available] { return available; };
        p.platform.requestPrompt = [this]() -> QCoro::Task<bool> {
            storedWhenAsked = store.readInt(QStringLiteral("vnReviewLastAskedAt")).valueOr(std::nullopt).has_value();
            ++prompts;
            co_return true;
        };
        p.prefs = &prefs;
        p.appVersion = [] { return QStringLiteral("1.4.2"); };
        return std::make_unique<ReviewRule>(std::move(p));
    }
    void useFor(qint64 days, qint64 connects) {
        (void)prefs.write(prefkeys::vnReviewFirstSeenAt, clock.nowUtc().addDays(-days));
        QStringList list;
        for (qint64 i = 0; i < days; ++i) list << QString::number(i);
        (void)prefs.write(prefkeys::vnReviewDays, list);
        (void)prefs.write(prefkeys::vnReviewConnects, connects);
    }
    bool ask(ReviewRule& r) { return awaitValue(r.maybeAskReview(true, false, true, 12'000)); }

    TempAppDir dir;
    KeyValueStore store;
    Preferences prefs;
    int prompts = 0;
    bool storedWhenAsked = false;
};

TEST_F(ReviewAskTest, WithoutInAppReviewNothingIsReadOrWritten) {
    useFor(30, 10);
    const QByteArray before = [&] {
        QFile f(dir.file(QStringLiteral("prefs.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto r = rule(false);
    EXPECT_FALSE(ask(*r));
    EXPECT_EQ(prompts, 0);
    QFile f(dir.file(QStringLiteral("prefs.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(store.readText(QStringLiteral("vnReviewLastAskedVersion")).valueOr(std::nullopt));
}

TEST_F(ReviewAskTest, AllowedStoresTimeAndVersionBeforeAsking) {
    auto r = rule(true);
    useFor(4, 10);
    EXPECT_FALSE(ask(*r));  // days
    EXPECT_FALSE(store.readInt(QStringLiteral("vnReviewLastAskedAt")).valueOr(std::nullopt));
    useFor(8, 10);
    EXPECT_TRUE(ask(*r));
    EXPECT_TRUE(storedWhenAsked);
    EXPECT_EQ(prefs.read(prefkeys::vnReviewLastAskedVersion).valueOr(std::nullopt), QStringLiteral("1.4.2"));
    EXPECT_EQ((*prefs.read(prefkeys::vnReviewLastAskedAt).valueOr(std::nullopt)).toMSecsSinceEpoch(), clock.epochMs());
    EXPECT_FALSE(ask(*r));  // this version asked already
    EXPECT_EQ(prompts, 1);
}

TEST_F(ReviewAskTest, OnlyAProblemSinceThisProcessStartedBlocks) {
    useFor(8, 10);
    (void)prefs.write(prefkeys::vnReviewLastProblemAt, clock.nowUtc().addSecs(-1));
    auto r = rule(true);
    clock.advance(60'000);
    EXPECT_TRUE(ask(*r));
    (void)prefs.remove(prefkeys::vnReviewLastAskedVersion);
    (void)prefs.remove(prefkeys::vnReviewLastAskedAt);
    (void)prefs.write(prefkeys::vnReviewLastProblemAt, clock.nowUtc());
    EXPECT_FALSE(ask(*r));
    EXPECT_EQ(prompts, 1);
}

TEST(ReviewTriggerTest, FiresTenPointTwoSecondsAfterTheConnectionStarted) {
    FakeClock clock;
    FakeClock::Scope scope(clock);
    ObservableValue<bool> surface{false};
    bool verified = true;
    std::optional<QDateTime> started = clock.nowUtc().addSecs(-4);
    QList<qint64> fired;
    ReviewTrigger trigger(surface,
                          {[&] { return verified; }, [&] { return started; }, [&] { fired << clock.monotonicMs(); }});
    const qint64 t0 = clock.monotonicMs();

    surface.set(false);
    verified = false;
    surface.set(true);  // not verified: nothing
    EXPECT_FALSE(trigger.armed());
    verified = true;
    surface.set(true);
    clock.advance(6'199);
    EXPECT_TRUE(fired.isEmpty());
    surface.set(true);  // re-armed for the same moment, not later
    clock.advance(1);
    EXPECT_EQ(fired, QList<qint64>{t0 + 6'200});

    // The moment has passed: at once. Unknown start: nothing.
    surface.set(true);
    clock.runDue();
    EXPECT_EQ(fired.size(), 2);
    started.reset();
    surface.set(true);
    clock.advance(60'000);
    EXPECT_EQ(fired.size(), 2);
}
