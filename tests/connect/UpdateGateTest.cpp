// The update gate: its rule on the fake clock, the refresh that keeps the newest release's facts
// (stored byte for byte), and what blocking and lifting do (marker file, stop, log lines, the
// offer of a soft update).
#include "common/Base64Json.h"
#include "connect/UpdateGate.h"
#include "storage/KeyValueStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

// Milliseconds, the unit addMSecs takes; the LL suffix makes every product built from it 64-bit.
constexpr qint64 kHour = 3600LL * 1000;
constexpr qint64 kDay = 24 * kHour;

}  // namespace

TEST(UpdateGateRuleTest, LevelsByTheFacts) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // Times are given as ages before now, so a negative age lies in the future. A missing
    // publication age leaves publishedAt empty, which is what makes the rule count from first
    // sight.
    auto facts = [&](bool mandatory, qint64 grace, std::optional<qint64> publishedAgoMs, qint64 firstSeenAgoMs) {
        UpdateFacts f;
        f.version = QStringLiteral("2.0.0");
        f.updateAvailable = true;
        f.mandatory = mandatory;
        f.graceDays = grace;
        if (publishedAgoMs) f.publishedAt = now.addMSecs(-*publishedAgoMs);
        f.firstSeenAt = now.addMSecs(-firstSeenAgoMs);
        return f;
    };
    struct Case {
        const char* name;
        std::optional<UpdateFacts> facts;
        ApkGateVerdict verdict;
    };
    UpdateFacts notAvailable = facts(true, 20, std::nullopt, 0);
    notAvailable.updateAvailable = false;
    // Two limits must both run out before a non-mandatory release blocks: the grace days since
    // publication, and one day since first sight. Published 25 days ago with grace 20 but seen an
    // hour ago still gives soft with 1 day; seen 25 hours ago it blocks. Elapsed days are whole
    // days: 7 days less a millisecond counts as 6, so 7 - 6 = 1 is left, while 7 full days block.
    // Grace of 0 or below is read as 20, so -5 at 19 days leaves 1.
    const Case cases[] = {
        {"no facts", std::nullopt, ApkGateVerdict::ok()},
        {"no update", notAvailable, ApkGateVerdict::ok()},
        {"mandatory at once", facts(true, 20, std::nullopt, 0), ApkGateVerdict::blockedMandatory()},
        {"grace 0 is 20, but first seen an hour ago", facts(false, 0, 25 * kDay, kHour), {ApkGateLevel::soft, 1, {}}},
        {"a day later", facts(false, 0, 26 * kDay, 25 * kHour), ApkGateVerdict::blockedGrace()},
        {"published in the future", facts(false, 7, -3 * kDay, kHour), {ApkGateLevel::soft, 7, {}}},
        {"by first sight when unpublished",
         facts(false, 7, std::nullopt, 3 * kDay + kHour),
         {ApkGateLevel::soft, 4, {}}},
        {"whole days only", facts(false, 7, 7 * kDay - 1, 30 * kDay), {ApkGateLevel::soft, 1, {}}},
        {"grace reached", facts(false, 7, 7 * kDay, 30 * kDay), ApkGateVerdict::blockedGrace()},
        {"negative grace is 20", facts(false, -5, 19 * kDay, 30 * kDay), {ApkGateLevel::soft, 1, {}}},
    };
    // The text form carries level, days left and reason together, so one comparison covers the
    // whole verdict; the line after the loop pins that form itself.
    for (const Case& c : cases) EXPECT_EQ(updateGateRule(c.facts, now).text(), c.verdict.text()) << c.name;
    EXPECT_EQ(ApkGateVerdict::blockedGrace().text(),
              QStringLiteral("ApkGateVerdict(ApkGateLevel.blocked, daysLeft=0, grace)"));
}

// Runs a real gate and real preferences on a temporary store, with every outside effect replaced
// by a lambda that records into a member. A test sets result and state, calls refresh(), then
// reads stops, offered, marker and logs. These lists grow through the whole test, so a count
// includes the earlier steps.
class UpdateGateTest : public ::testing::Test, protected FakeClockFixture {
protected:
    UpdateGateTest() : store(dir.file(QStringLiteral("prefs.json"))), prefs(store) {
        UpdateGate::Parts p;
        p.check = [this]() -> QCoro::Task<UpdateCheckResult> {
            // Counted before the possible wait, so checks tells how many were started, even while
            // one is held. The result is read only after the wait, so it is the value at release
            // time that counts.
            ++checks;
            if (holdCheck) co_await release.wait();
            co_return UpdateCheckResult(result);  // a copy: the coroutine's return moves from what it is given
        };
        p.prefs = &prefs;
        p.connectionState = [this] { return state; };
        p.stopVpn = [this](const QString& reason) { stops << reason; };
        // An empty optional is recorded as well, so withdrawing an offer would also lengthen this
        // list.
        p.setAvailableUpdate = [this](const std::optional<AppUpdateInfo>& u) { offered << u; };
        p.writeMarker = [this](const QString& reason) {
            marker = reason;
            return true;
        };
        p.removeMarker = [this] { marker.reset(); };
        p.log = [this](const QString& line) { logs << line; };
        gate = std::make_unique<UpdateGate>(std::move(p));
    }

    static UpdateCheckResult available(const QString& version, bool mandatory, qint64 graceDays,
                                       std::optional<QDateTime> publishedAt = std::nullopt) {
        AppUpdateInfo info;
        info.version = version;
        info.build = 204;
        info.mandatory = mandatory;
        info.minBuild = 200;
        info.graceDays = graceDays;
        info.publishedAt = publishedAt;
        return {AppUpdateCheckStatus::available, info};
    }
    // The assertion leaves only this helper: if the task does not finish, the test is marked
    // failed but the caller goes on.
    void refresh() {
        auto task = gate->refreshOnce();
        ASSERT_TRUE(drain(task));
    }
    // Gives nullopt both when the read fails and when the key is absent. Text that is present must
    // decode, since the decoded result is dereferenced unchecked.
    std::optional<Json> stored() {
        auto text = store.readText(QStringLiteral("apkReleaseFacts"));
        if (!text || !*text) return std::nullopt;
        return *decodeBase64Json(**text);
    }

    // Declaration order matters: store is built from dir and prefs from store, and the
    // constructor's initializers rely on that.
    TempAppDir dir;
    KeyValueStore store;
    Preferences prefs;
    UpdateCheckResult result;
    bool holdCheck = false;
    AsyncEvent release;
    int checks = 0;
    VpnActionState state = VpnActionState::connected;
    QStringList stops;
    QList<std::optional<AppUpdateInfo>> offered;
    std::optional<QString> marker;
    QStringList logs;
    // Declared last so that it is destroyed first, while the members its lambdas reach through
    // this are still alive.
    std::unique_ptr<UpdateGate> gate;
};

TEST_F(UpdateGateTest, BlockingAndLifting) {
    const QString blocked =
        QStringLiteral("обновление: приложение заблокировано (mandatory) — VPN не включится, пока не обновят");
    result = available(QStringLiteral("2.0.0"), true, 0);
    refresh();
    EXPECT_EQ(gate->status.value(), ApkGateVerdict::blockedMandatory());
    EXPECT_TRUE(gate->blockActive());
    EXPECT_EQ(marker, QStringLiteral("mandatory"));
    EXPECT_EQ(stops, QStringList{QStringLiteral("обновление: блок")});
    EXPECT_EQ(logs, QStringList{blocked});
    ASSERT_TRUE(gate->release.value());
    // A blocking release is kept in gate->release instead of going through the offer callback.
    EXPECT_TRUE(offered.isEmpty());

    // Still blocked: logged once; an idle or failed tunnel is not stopped.
    for (VpnActionState s : {VpnActionState::idle, VpnActionState::failed, VpnActionState::connecting}) {
        state = s;
        refresh();
    }
    EXPECT_EQ(logs, QStringList{blocked});
    // One stop came from the first block while connected and one from connecting; idle and failed
    // added none.
    EXPECT_EQ(stops.size(), 2);

    // A failed check keeps everything.
    result = {};
    refresh();
    EXPECT_EQ(gate->status.value(), ApkGateVerdict::blockedMandatory());
    EXPECT_TRUE(gate->release.value());

    // Up to date lifts the block once and forgets the facts.
    result = {AppUpdateCheckStatus::upToDate, std::nullopt};
    refresh();
    // The second pass finds the gate already at ok, so the log below must still hold a single line
    // about lifting.
    refresh();
    EXPECT_EQ(gate->status.value(), ApkGateVerdict::ok());
    EXPECT_FALSE(gate->blockActive());
    EXPECT_FALSE(marker);
    EXPECT_FALSE(gate->release.value());
    EXPECT_FALSE(stored());
    EXPECT_EQ(logs, (QStringList{blocked, QStringLiteral("обновление: блок снят (ok)")}));

    // Soft: the release is offered, nothing is blocked or logged.
    result = available(QStringLiteral("2.0.1"), false, 10);
    refresh();
    EXPECT_EQ(gate->status.value().level, ApkGateLevel::soft);
    EXPECT_EQ(gate->status.value().daysLeft, 10);
    // The list spans the whole test, so a size of one also shows that neither the block nor its
    // lifting made an offer.
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0]->version, QStringLiteral("2.0.1"));
    EXPECT_EQ(logs.size(), 2);
}

TEST_F(UpdateGateTest, FirstSightIsKeptForTheSameVersionAndStoredByteForByte) {
    const QDateTime published(QDate(2026, 1, 1), QTime(9, 30), Qt::UTC);
    const QDateTime firstSeen = clock.nowUtc();
    // Grace is 3 days and publication lies 14 whole days back, so by publication alone this would
    // block; first sight at this moment holds it at soft with 1 day.
    result = available(QStringLiteral("2.0.0"), false, 3, published);
    refresh();
    // Published 14 days before the fake clock's start, but first seen just now: soft.
    EXPECT_EQ(gate->status.value(), (ApkGateVerdict{ApkGateLevel::soft, 1, {}}));
    const QString text = store.readText(QStringLiteral("apkReleaseFacts"))->value();
    const QByteArray json = QByteArray::fromBase64(text.toLatin1());
    // Compared as raw bytes, not as parsed JSON, because key order, the two-space indent and the
    // UTC times with milliseconds are part of the stored form.
    EXPECT_EQ(json, QByteArray("{\n"
                               "  \"version\": \"2.0.0\",\n"
                               "  \"build\": 204,\n"
                               "  \"updateAvailable\": true,\n"
                               "  \"firstSeenAt\": \"2026-01-15T12:00:00.000Z\",\n"
                               "  \"publishedAt\": \"2026-01-01T09:30:00.000Z\",\n"
                               "  \"mandatory\": false,\n"
                               "  \"minBuild\": 200,\n"
                               "  \"graceDays\": 3\n"
                               "}"));

    // Exactly 24 hours after first sight the extra day is used up. This works only if the second
    // refresh keeps the stored firstSeenAt; renewing it would leave the gate soft for good.
    clock.advance(kDay);
    refresh();
    EXPECT_EQ(gate->facts()->firstSeenAt, firstSeen);
    EXPECT_EQ(gate->status.value(), ApkGateVerdict::blockedGrace());
    EXPECT_EQ(marker, QStringLiteral("grace"));

    // Another version is first seen now: soft again, without "publishedAt" when unknown.
    result = available(QStringLiteral("2.0.1"), false, 0);
    refresh();
    EXPECT_EQ(gate->facts()->firstSeenAt, clock.nowUtc());
    // The grace of 0 becomes 20 before storing, as graceDays in the text below shows, and with no
    // days elapsed since first sight all 20 are left.
    EXPECT_EQ(gate->status.value(), (ApkGateVerdict{ApkGateLevel::soft, 20, {}}));
    EXPECT_EQ(
        stored()->dump(),
        R"({"version":"2.0.1","build":204,"updateAvailable":true,"firstSeenAt":"2026-01-16T12:00:00.000Z","mandatory":false,"minBuild":200,"graceDays":20})");
}

TEST_F(UpdateGateTest, ConcurrentRefreshesShareOneCheck) {
    holdCheck = true;
    result = available(QStringLiteral("2.0.0"), true, 0);
    auto a = gate->refreshOnce();
    auto b = gate->refreshOnce();
    // Lets both tasks run up to the held check, so the count proves that the second joined the
    // first and did not merely start late.
    settle(20);
    EXPECT_EQ(checks, 1);
    release.set();
    ASSERT_TRUE(drain(a));
    ASSERT_TRUE(drain(b));
    EXPECT_EQ(checks, 1);
    // Both callers finish, yet the block is logged once.
    EXPECT_EQ(logs.size(), 1);
    holdCheck = false;
    // Sharing lasts only while a check is running; a refresh after it has finished starts a new
    // one.
    refresh();
    EXPECT_EQ(checks, 2);
}

TEST_F(UpdateGateTest, ARepeatedApplyAtOkLogsNothing) {
    gate->apply();
    gate->apply();
    EXPECT_TRUE(logs.isEmpty());
    EXPECT_EQ(gate->status.value(), ApkGateVerdict::ok());
}
