// The automatic choice and the repair as the composition root joins them: the choice trusts the
// mobile network mode that the search's fallback switched on moments ago, the fallback's undo leaves
// the mode through the same hook the choice leaves it with, and neither wiring loses the other's hooks.
#include "entry/HomeChoiceWiring.h"
#include "entry/HomeControllerAdapters.h"
#include "entry/RepairWiring.h"
#include "health/choice/DeferredHint.h"
#include "health/repair/SearchRig.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"

namespace vornak::test {
namespace {

const QString kFreshFallbackLine = QStringLiteral(
    "авто: на режим для мобильной сети «Авто» ушло в финале поиска меньше 10 мин назад — остаюсь, проверка "
    "обычных не нужна");
const QString kTunnelSkipLine = QStringLiteral("авто: туннель поднят — пинг пропущен, выбор по прежним замерам");

// Two dead ordinary entries and a limit entry, in the controller's store and in the database the
// choice reads; the mode's switches scripted as far as the fallback needs them.
class ChoiceRepairJoinTest : public SearchTestBase {
protected:
    AppDatabase db{rig.dir.file(QStringLiteral("db.sqlite"))};
    QStringList choiceLines;
    int leaves = 0;
    bool leaveSwitchesOff = true;

    void SetUp() override {
        SearchTestBase::SetUp();
        rig.repairParts.meteredOffered = [] { return true; };
        rig.repairParts.enterMetered = [this](MeteredEnableSource) -> QCoro::Task<std::optional<CoreConfigRow>> {
            const CoreConfigRow row = rig.entries.rows.value(3);
            rig.home->publish({.selectedEntryId = row.id, .meteredMode = true, .meteredByAuto = true});
            auto starting = vpn.startEntry(row.id, true, QStringLiteral("metered"));
            co_await starting;
            co_return row;
        };
        EntryChoiceServices services;
        services.autoChoice = [this](HomeController&) {
            AutoChoiceParts p;
            p.prefs = &rig.prefs;
            p.database = &db;
            p.throttled = &throttled;
            p.routeHealth = &health;
            p.networkMode = [] { return NetworkMode::unknown; };
            p.networkKind = [] { return NetworkKind::unknown; };
            p.log = [this](const QString& line) { choiceLines << line; };
            p.meteredTabShown = [] { return true; };
            p.quotaExhausted = [] { return false; };
            // A run that goes past the shortcuts stops at the next step, before any measuring.
            p.skipReason = [] { return std::optional<AutoPingSkip>(AutoPingSkip::tunnel); };
            return p;
        };
        addEntryChoiceHooks(rig.hooks, std::move(services));
        // No leaveMetered part: the repair's own way out of the mode is what is joined
        // (scripted over the mode's real switches).
        rig.hooks.leaveMeteredMode = [this](HomeController& home,
                                            MeteredDisableSource) -> QCoro::Task<std::optional<CoreConfigRow>> {
            ++leaves;
            if (leaveSwitchesOff) home.publish({.meteredMode = false, .meteredByAuto = false});
            co_return std::nullopt;
        };
        for (const CoreConfigRow& row : {add(1, QStringLiteral("NL"), 10000), add(2, QStringLiteral("DE"), 10000),
                                         add(3, QStringLiteral("RU"), 200, false, true)}) {
            ServerEntry e;
            e.name = row.name;
            e.type = row.type;
            e.tags = row.tags;
            e.data = std::optional<QString>(row.data);
            e.delay = row.delay;
            e.subId = 1;
            const auto id = awaitValue(db.coreConfigDao().insert(e));
            ASSERT_TRUE(id);
            ASSERT_EQ(*id, row.id);
        }
        freshHome();
    }

    void freshHome() {
        repair = &rig.build();
        rig.home->publish({.autoPick = true});
        connectTo(1);
    }
    void fallback() {
        HomeRepair* r = repair;
        const qint64 start = time.clock.epochMs();
        auto task = repair->runRepair([r, start]() { return r->meteredFallback(start); });
        ASSERT_TRUE(driveOnFakeClock(task, time.clock));
    }
    void choose() {
        choiceLines.clear();
        auto task = rig.home->hooks().autoChoice(*rig.home);
        ASSERT_TRUE(driveOnFakeClock(task, time.clock, [this] { return db.statementsInFlight() > 0; }));
    }
};

TEST_F(ChoiceRepairJoinTest, OnlyAFreshFallbackStillOnIsTrustedWithoutACheck) {
    struct Case {
        const char* name;
        std::function<void(HomeController&)> between;
        qint64 laterMs;
        bool trusted;
    };
    const Case cases[] = {
        {"nine minutes after the fallback", {}, 9 * 60'000, true},
        {"eleven minutes after it", {}, 11 * 60'000, false},
        {"left and switched on again by automation",
         [](HomeController& home) {
             home.publish({.meteredMode = false, .meteredByAuto = false});
             home.publish({.meteredMode = true, .meteredByAuto = true});
         },
         60'000, false},
        {"a person took the mode over", [](HomeController& home) { home.publish({.meteredByAuto = false}); }, 60'000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshHome();
        fallback();
        ASSERT_EQ(result(), FixResult::switched);
        ASSERT_TRUE(rig.home->state().meteredMode);
        if (c.between) c.between(*rig.home);
        time.clock.advance(c.laterMs);
        choose();
        EXPECT_EQ(choiceLines.contains(kFreshFallbackLine), c.trusted) << choiceLines.join('\n').toStdString();
        // A mode by automation that is not trusted is checked: the run goes on past the shortcuts.
        EXPECT_EQ(choiceLines.contains(kTunnelSkipLine), !c.trusted && rig.home->state().meteredByAuto);
    }
}

TEST_F(ChoiceRepairJoinTest, TheFallbacksUndoLeavesTheModeThroughTheChoicesLeave) {
    vpn.refuses = {3};
    // Until the mode's switches exist the leave changes nothing; the choice must not take the
    // mode that stays on for a fresh fallback.
    leaveSwitchesOff = false;
    fallback();
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(rig.linesWith(QStringLiteral("не поднялся — снимаю")).size(), 1);
    ASSERT_TRUE(rig.home->state().meteredMode);
    time.clock.advance(60'000);
    choose();
    EXPECT_FALSE(choiceLines.contains(kFreshFallbackLine));
    EXPECT_TRUE(choiceLines.contains(kTunnelSkipLine));
}

TEST(EntryChoiceHooks, TheHeldMoveHooksKeepWhatWasInstalledBefore) {
    FakeClockFixture time;
    HomeRig rig;
    int checks = 0;
    int clears = 0;
    bool heldElsewhere = false;
    rig.hooks.heldMoveCheck = [&checks](HomeController&) -> QCoro::Task<> {
        ++checks;
        co_return;
    };
    rig.hooks.clearHeldMove = [&clears](HomeController&) { ++clears; };
    rig.hooks.moveHeld = [&heldElsewhere](HomeController&) { return heldElsewhere; };
    addEntryChoiceHooks(rig.hooks);
    rig.hooks.makeHealthSlots = [](HomeController&) {
        HomeHealthSlots health;
        health.heldMove = std::make_shared<DeferredHint>();
        return health;
    };
    auto home = rig.make(false);
    const HomeHooks& hooks = home->hooks();

    auto checking = hooks.heldMoveCheck(*home);
    ASSERT_TRUE(driveOnFakeClock(checking, time.clock));
    EXPECT_EQ(checks, 1);

    EXPECT_FALSE(hooks.moveHeld(*home));
    heldElsewhere = true;
    EXPECT_TRUE(hooks.moveHeld(*home));
    heldElsewhere = false;
    (void)home->healthSlots().heldMove->holdOrPass({true, QStringLiteral("move")}, true);
    EXPECT_TRUE(hooks.moveHeld(*home)) << "the choice's own holder";

    hooks.clearHeldMove(*home);
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(hooks.moveHeld(*home));
    home->dispose();
}

TEST(EntryChoiceHooks, EitherInstallOrderGivesEachControllerItsRepairAndItsHolder) {
    FakeClockFixture time;
    const HomeHooks saved = homeHooks();
    const std::function<void()> steps[2][2] = {{installHomeChoice, installHomeRepair},
                                               {installHomeRepair, installHomeChoice}};
    for (const auto& order : steps) {
        installHomeHooks(saved);
        order[0]();
        order[1]();
        HomeRig rig;
        auto home = rig.makeOnProcessHooks();
        EXPECT_NE(HomeRepair::of(*home), nullptr);
        EXPECT_TRUE(home->healthSlots().heldMove);
        EXPECT_TRUE(home->healthSlots().unlockClock);
        home->dispose();
    }
    installHomeHooks(saved);
}

}  // namespace
}  // namespace vornak::test
