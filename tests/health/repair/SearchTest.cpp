#include "health/choice/ProtocolBans.h"
#include "health/repair/HomeRepairSearch.h"
#include "health/repair/SearchRig.h"
#include "i18n/UiStrings.h"

namespace vornak::test {
namespace {

TEST(SearchTrialOrder, SameLabelFirstThenOthersThenTheUnmeasured) {
    const auto row = [](qint64 id, const QString& place, qint64 delay) {
        return choiceRow(spec(id, QStringLiteral("t%1").arg(id)).withLabel(labelOf(place)).withDelay(delay));
    };
    const QString nl = QStringLiteral("NL");
    const QString de = QStringLiteral("DE");
    struct Case {
        const char* name;
        QList<CoreConfigRow> ranked;
        QList<qint64> trials;
    };
    const Case cases[] = {
        {"two of the label, then another", {row(1, de, 50), row(2, nl, 80), row(3, nl, 90)}, {2, 3, 1}},
        {"at most two of the label up front",
         {row(1, nl, 50), row(2, nl, 60), row(3, nl, 70), row(4, de, 90)},
         {1, 2, 4}},
        {"the label's third when nothing else answered", {row(1, nl, 50), row(2, nl, 60), row(3, nl, 70)}, {1, 2, 3}},
        {"unmeasured last, dead never", {row(1, nl, 10000), row(2, de, 9000), row(3, nl, 40)}, {3, 2}},
    };
    for (const Case& c : cases) {
        QList<qint64> ids;
        for (const CoreConfigRow& r : searchTrialOrder(c.ranked, nl)) ids << r.id;
        EXPECT_EQ(ids, c.trials) << c.name;
    }
}

class SearchTest : public SearchTestBase {};

TEST_F(SearchTest, NoOtherEntryOfTheKindEndsWithoutMeasuring) {
    add(1, QStringLiteral("NL"), 80);
    add(2, QStringLiteral("NL"), 80, false, true);  // a limit entry is not of the same kind
    connectTo(1);
    search(1);
    EXPECT_TRUE(pinged.isEmpty());
    EXPECT_TRUE(vpn.calls.isEmpty());
    EXPECT_EQ(result(), FixResult::allDead);
    EXPECT_FALSE(repair->searchRunning);
    EXPECT_TRUE(repair->lastSearch.endedAtMs.has_value());
}

TEST_F(SearchTest, AutomaticModeMeasuresEverythingOutsideTheTunnel) {
    add(1, QStringLiteral("NL"), 80);
    add(2, QStringLiteral("NL"), 90);
    add(3, QStringLiteral("DE"), 90);
    measuredNow = {2, 3};
    pingDelay = {{2, 120}, {3, 60}};
    alive = {2, 3};
    rig.home->publish({.autoPick = true});
    connectTo(1);
    search(1);
    // The tunnel went down before anything was measured, and all candidates were measured again.
    EXPECT_EQ(vpn.calls.value(0), QStringLiteral("stop"));
    EXPECT_EQ(pinged, (QList<QList<qint64>>{{2, 3}}));
    // The entry of the failing label goes first even though the other answered faster.
    EXPECT_EQ(starts(), QStringList{QStringLiteral("start 2")});
    EXPECT_EQ(result(), FixResult::reconnected);
    EXPECT_EQ(switches, (QList<std::pair<qint64, qint64>>{{1, 2}}));
    EXPECT_EQ(rig.home->state().selectedEntryId, 2);
    EXPECT_TRUE(rig.home->state().pickedByAutomation);
    EXPECT_EQ(rig.home->state().tunnelVerifyState, TunnelVerifyState::verified);
}

TEST_F(SearchTest, ManualModeMeasuresReservesWhenNoTargetAnswers) {
    maxTargets = 2;
    add(1, QStringLiteral("NL"), 80);
    add(2, QStringLiteral("DE"));
    add(3, QStringLiteral("FR"));
    add(4, QStringLiteral("DE"), 9000, true);
    add(5, QStringLiteral("NL"), 9000, true);
    add(6, QStringLiteral("NL"), 9000, true);
    pingDelay = {{6, 70}};
    alive = {6};
    QList<FixProgress> seen;
    auto sub = repair->subscribeProgress([&](const std::optional<FixProgress>& p) {
        if (p) seen << *p;
    });
    connectTo(1);
    search(1);
    EXPECT_EQ(pinged, (QList<QList<qint64>>{{2, 3}, {5, 6}}));
    // The second phase counts on from the first.
    EXPECT_TRUE(seen.contains(FixProgress{FixStage::measuring, 4, 4}));
    EXPECT_EQ(starts(), QStringList{QStringLiteral("start 6")});
    EXPECT_EQ(result(), FixResult::reconnected);
}

TEST_F(SearchTest, AMeasuringPhaseIsCutOffAfterTwentySecondsAndKeepsWhatItMeasured) {
    maxTargets = 4;
    add(1, QStringLiteral("NL"), 80);
    for (qint64 id : {2, 3, 4, 5}) add(id, QStringLiteral("NL"));
    pingDelay = {{2, 50}, {3, 60}, {4, 70}, {5, 80}};
    alive = {3};
    loadStalls = {2};
    // Each entry takes 8 s to answer: two are in after 16 s, the third would be at 24 s.
    rig.repairParts.pingIds = [this](QList<qint64> ids, RepairPing pass) -> QCoro::Task<> {
        pinged << ids;
        int done = 0;
        for (qint64 id : ids) {
            co_await sleepFor(8000);
            if (pass.shouldStop && pass.shouldStop()) co_return;
            rig.entries.rows[id].delay = pingDelay.value(id, 10000);
            if (pass.onProgress) pass.onProgress(++done, int(ids.size()));
        }
    };
    repair = &rig.build();
    QList<FixProgress> seen;
    auto sub = repair->subscribeProgress([&](const std::optional<FixProgress>& p) {
        if (p && p->stage == FixStage::measuring) seen << *p;
    });
    connectTo(1);
    search(1);
    EXPECT_EQ(pinged.size(), 1);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.back(), (FixProgress{FixStage::measuring, 2, 4}));
    // The late pings were told to stop and wrote nothing.
    EXPECT_EQ(rig.entries.rows[4].delay, 9000);
    EXPECT_EQ(starts(), (QStringList{QStringLiteral("start 2"), QStringLiteral("start 3")}));
    EXPECT_EQ(result(), FixResult::reconnected);
}

TEST_F(SearchTest, FailedTrialsAreRememberedUnlessJustUnlocked) {
    add(1, QStringLiteral("NL"), 80);
    add(2, QStringLiteral("NL"));
    add(3, QStringLiteral("DE"));
    pingDelay = {{2, 50}, {3, 60}};
    LockedServer server;
    server.tag = QStringLiteral("t3");
    locked.markRecentlyUnlocked({server});
    locked.markRecentlyUnlocked({});
    time.clock.advance(20'000);
    vpn.refuses = {2};
    loadStalls = {3};
    alive = {3};
    connectTo(1);
    search(1);
    EXPECT_EQ(starts(), (QStringList{QStringLiteral("start 2"), QStringLiteral("start 3")}));
    // The refused start is a dead mark without evidence; the unlocked one is spared everything.
    EXPECT_EQ(penalised, QList<qint64>{2});
    EXPECT_EQ(repair->lastSearch.failedIds, (QSet<qint64>{1, 2}));
    EXPECT_TRUE(throttled.activeTags().isEmpty());
    EXPECT_EQ(result(), FixResult::allDead);
}

TEST_F(SearchTest, StopDuringATrialEndsTheSearchWithoutAResult) {
    add(1, QStringLiteral("NL"), 80);
    add(2, QStringLiteral("NL"));
    pingDelay = {{2, 50}};
    rig.repairParts.check = [this](qint64, std::function<bool()>) -> QCoro::Task<ConnectivityCheckResult> {
        // The person switches the tunnel off while the candidate is being tested.
        ++vpn.operation;
        rig.store.setVpnActionState(VpnActionState::idle);
        co_return ConnectivityCheckResult{};
    };
    repair = &rig.build();
    connectTo(1);
    search(1);
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(result(), FixResult::cancelled);
    EXPECT_EQ(rig.linesWith(QStringLiteral("закончилось без итога")).size(), 1);
    EXPECT_TRUE(penalised.isEmpty());
    EXPECT_FALSE(repair->searchRunning);
    EXPECT_EQ(repair->checksInFlight, 0);
}

TEST_F(SearchTest, APersonsCommandWhileATrialIsDecidedStartsNothing) {
    // The tray's stop while the trial selects its candidate, or while its start reads the row: the
    // trial is the search's own start and gives way, and the search ends there.
    enum class When { atTheSelection, atTheStartsRowRead };
    for (const When when : {When::atTheSelection, When::atTheStartsRowRead}) {
        SCOPED_TRACE(int(when));
        add(1, QStringLiteral("NL"), 80);
        add(2, QStringLiteral("NL"));
        add(3, QStringLiteral("DE"));
        pingDelay = {{2, 50}, {3, 60}};
        alive = {2, 3};
        vpn.calls.clear();
        Subscription watching = rig.home->subscribe([&](const HomeViewState& v) {
            if (when == When::atTheSelection && v.selectedEntryId == 2 && vpn.person == 0) vpn.notePersonCommand();
        });
        bool selected = false;
        rig.entries.onRead = [&](qint64 id) {
            selected = selected || rig.home->state().selectedEntryId == 2;
            if (when == When::atTheStartsRowRead && id == 2 && selected && vpn.person == 0 &&
                rig.home->state().startPending)
                vpn.notePersonCommand();
        };
        connectTo(1);
        search(1);
        EXPECT_EQ(starts(), QStringList{}) << "neither the candidate nor the next one";
        EXPECT_GE(vpn.person, 1);
        rig.entries.onRead = nullptr;
        vpn.person = 0;
    }
}

TEST_F(SearchTest, AThrowInsideATrialStillFreesTheNextSearch) {
    add(1, QStringLiteral("NL"), 80);
    add(2, QStringLiteral("NL"));
    pingDelay = {{2, 50}};
    alive = {2};
    vpn.onStart = [](qint64) { throw std::runtime_error("core gone"); };
    connectTo(1);
    search(1);
    EXPECT_FALSE(repair->searchRunning);
    EXPECT_EQ(repair->checksInFlight, 0);
    EXPECT_TRUE(repair->lastSearch.endedAtMs.has_value());
    vpn.onStart = nullptr;
    connectTo(1);
    search(1);
    EXPECT_EQ(result(), FixResult::reconnected);
}

TEST_F(SearchTest, OfflineNetworkNeitherMeasuresNorBlamesTheEntry) {
    add(1, QStringLiteral("NL"), 80);
    add(2, QStringLiteral("NL"));
    rig.mode = NetworkMode::offline;
    connectTo(1);
    search(1);
    EXPECT_TRUE(pinged.isEmpty());
    EXPECT_FALSE(repair->lastSearch.startEntryCounts);
    EXPECT_EQ(rig.linesWith(QStringLiteral("сети нет")).size(), 1);
}

TEST_F(SearchTest, AFailingLimitEntryTriesLimitEntriesOnlyAndEndsWithoutTheOffer) {
    rig.repairParts.meteredOffered = [] { return true; };
    repair = &rig.build();
    add(20, QStringLiteral("RU"), 80, false, true);
    add(21, QStringLiteral("RU"), 9000, false, true);
    add(2, QStringLiteral("NL"), 50);
    pingDelay = {{21, 60}};
    int loads = 0;
    rig.repairParts.loadProbe = [&loads](qint64) -> QCoro::Task<LoadProbe> {
        ++loads;
        co_return LoadProbe{};
    };
    repair = &rig.build();
    connectTo(20);
    search(20);
    EXPECT_EQ(pinged, (QList<QList<qint64>>{{21}}));
    EXPECT_EQ(starts(), QStringList{QStringLiteral("start 21")});
    // A limit entry is judged on generate_204 alone.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(result(), FixResult::allDead);
    EXPECT_EQ(repair->lastSearch.failedIds, (QSet<qint64>{20, 21}));
}

class SearchVerdictTest : public SearchTestBase {
protected:
    ProtocolBans bans{&rig.prefs, []() -> QCoro::Task<QString> { co_return QString(); }};
    QSet<qint64> loadNeverStarts;

    void SetUp() override {
        SearchTestBase::SetUp();
        rig.repairParts.bans = &bans;
        rig.repairParts.loadProbe = [this](qint64) -> QCoro::Task<LoadProbe> {
            LoadProbe p;
            if (!loadNeverStarts.contains(rig.store.state().runningConfigId)) {
                p.ok = true;
                p.bytes = 1 << 20;
                p.elapsedMs = 900;
            }
            co_return p;
        };
        repair = &rig.build();
        add(1, QStringLiteral("NL"), 80, false, false, QStringLiteral("reality"));
        add(2, QStringLiteral("NL"), 9000, false, false, QStringLiteral("tls"));
        pingDelay = {{2, 50}};
        alive = {2};
        connectTo(1);
    }
    void blame(const QString& label, bool strict) {
        repair->requestRepair();
        repair->pendingProtocolVerdict = PendingProtocolVerdict{label, currentLinkName(), strict};
    }
};

TEST_F(SearchVerdictTest, WorkingEntryOfTheBlamedProtocolLiftsTheBlame) {
    blame(QStringLiteral("raw/tls"), false);
    search(1);
    EXPECT_EQ(rig.linesWith(QStringLiteral("авто: протокол")),
              QStringList{QStringLiteral("авто: протокол raw/tls не запрещаю — вход с ним заработал")});
}

TEST_F(SearchVerdictTest, WorkingEntryOfAnotherProtocolBansTheBlamedOne) {
    struct Case {
        bool strict;
        bool loadStarts;
        bool banned;
    };
    for (const Case c : {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
        rig.lines.clear();
        (void)bans.save(std::make_shared<ProtocolBans::Bans>());
        loadNeverStarts = c.loadStarts ? QSet<qint64>{} : QSet<qint64>{2};
        connectTo(1);
        blame(QStringLiteral("raw/reality"), c.strict);
        search(1);
        const QStringList lines = rig.linesWith(QStringLiteral("режется"));
        // A candidate accepted on the probe alone proves nothing after a load failure.
        EXPECT_EQ(lines.size(), c.banned ? 1 : 0) << c.strict << c.loadStarts;
        if (c.banned)
            EXPECT_EQ(lines.front(), QStringLiteral("авто: протокол raw/reality на этой сети режется («Не грузит?»: "
                                                    "заработал raw/tls) — не выбираю его 30 мин"));
        EXPECT_FALSE(repair->pendingProtocolVerdict.has_value());
    }
}

TEST_F(SearchTest, SameCountrySearchTriesTwoOfTheCountry) {
    const auto inCountry = [this](qint64 id, const QString& cc, qint64 delay) {
        QStringList fields = labelOf(cc);
        while (fields.size() < 8) fields << QString();
        fields[7] = QStringLiteral("CC:") + cc;
        CoreConfigRow row = choiceRow(spec(id, QStringLiteral("t%1").arg(id))
                                          .withName(QStringLiteral("%1 #%2").arg(cc).arg(id))
                                          .withAddress(QStringLiteral("198.51.100.%1").arg(id))
                                          .withLabel(fields)
                                          .withDelay(delay));
        row.subId = 1;
        rig.entries.put(row);
    };
    inCountry(1, QStringLiteral("NL"), 80);
    inCountry(2, QStringLiteral("NL"), 50);
    inCountry(3, QStringLiteral("NL"), 60);
    inCountry(4, QStringLiteral("NL"), 70);
    inCountry(5, QStringLiteral("DE"), 40);
    inCountry(6, QStringLiteral("NL"), 10000);
    alive = {2, 3, 4, 5};
    loadStalls = {2, 3, 4};
    connectTo(1);

    // Balancing by server: the country search does not apply.
    EXPECT_FALSE(awaitValue(repair->searchInCountry(1)).has_value());
    (void)rig.prefs.write(prefkeys::vnBalanceByCountry, true);
    HomeRepair* r = repair;
    std::optional<SwitchOutcome> outcome;
    auto task = repair->runRepair([r, &outcome]() -> QCoro::Task<> {
        auto searching = r->searchInCountry(1);
        outcome = co_await searching;
    });
    ASSERT_TRUE(driveOnFakeClock(task, time.clock));
    EXPECT_EQ(outcome, SwitchOutcome::dead);
    EXPECT_EQ(starts().size(), 2);
    EXPECT_FALSE(starts().join(' ').contains(QStringLiteral("start 5")));
    EXPECT_EQ(throttled.activeTags().size(), 2);
    EXPECT_FALSE(repair->searchRunning);

    // One of them carries load now.
    loadStalls = {};
    throttled.resetAll();
    connectTo(1);
    auto again = repair->runRepair([r, &outcome]() -> QCoro::Task<> {
        auto searching = r->searchInCountry(1);
        outcome = co_await searching;
    });
    ASSERT_TRUE(driveOnFakeClock(again, time.clock));
    EXPECT_EQ(outcome, SwitchOutcome::works);
    EXPECT_EQ(result(), FixResult::reconnected);
}

}  // namespace
}  // namespace vornak::test
