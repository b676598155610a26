// The held mobile-network move as the composition root joins it to a controller on the scripted
// VPN service: held while a knob command runs, carried out after it only when the tunnel stands on
// an entry of the wrong kind, dropped when the tunnel ends down or the person stops.
#include "../connect/HomeTestKit.h"
#include "desktop/DesktopTestSupport.h"
#include "entry/HomeChoiceWiring.h"
#include "health/choice/HeldMove.h"
#include "log/AppLog.h"
#include "servers/EntryLabels.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

const MeteredMoveRequest kMove{true, QStringLiteral("авто: с режима для мобильной сети на безлимит")};
const QString kHeldLine = QStringLiteral(
    "режим для мобильной сети: туннель поднимается — переезд после исхода команды (авто: с режима для "
    "мобильной сети на безлимит)");
const QString kMovingLine = QStringLiteral(
    "режим для мобильной сети: туннель встал — переезжаю (авто: с режима для мобильной сети на безлимит)");

CoreConfigRow row(qint64 id, bool limit) {
    CoreConfigRow r;
    r.id = id;
    r.name = QStringLiteral("e%1").arg(id);
    r.type = QStringLiteral("outbound");
    r.tags = QStringLiteral("\x1FVLESS") + (limit ? QStringLiteral(" ") + limitMarker() : QString()) +
             QStringLiteral("\x1F") + r.name;
    r.subId = 1;
    return r;
}

struct MoveRig {
    FakeClockFixture time;
    HomeRig rig;
    std::unique_ptr<HomeController> home;

    MoveRig() {
        resetAppLogFileForTests();
        rig.entries.put(row(1, false));
        rig.entries.put(row(2, true));
        (void)rig.prefs.write(prefkeys::lastConfigId, 1);
        addEntryChoiceHooks(rig.hooks);
        rig.hooks.makeHealthSlots = [previous = rig.hooks.makeHealthSlots](HomeController& h) {
            HomeHealthSlots health = previous(h);
            health.heldMove = std::make_shared<DeferredHint>();
            return health;
        };
        home = rig.make(false);
        auto initing = home->init();
        EXPECT_TRUE(drain(initing));
        home->publish({.exactEntry = true});
    }
    ~MoveRig() { resetAppLogFileForTests(); }

    // A knob start left in flight, with a move asked for meanwhile.
    QCoro::Task<> startWithHeldMove() {
        rig.vpn.hold = true;
        auto pressing = home->pressKnob();
        EXPECT_TRUE(home->state().startPending);
        auto moving = runMove(*home, kMove);
        EXPECT_TRUE(moving.isReady());
        return pressing;
    }
    void finish(QCoro::Task<>& task) {
        for (int i = 0; i < 200 && !task.isReady(); ++i) {
            QCoreApplication::processEvents();
            (void)time.clock.advanceToNextTimer();
            while (rig.vpn.pending()) rig.vpn.answer(VpnCommandResult::success());
        }
        EXPECT_TRUE(task.isReady());
    }
    bool logged(const QString& line) const { return rig.lines.contains(line); }
};

TEST(HeldMeteredMove, RunsAfterTheStartWhenTheTunnelStandsOnTheWrongKind) {
    MoveRig m;
    auto pressing = m.startWithHeldMove();
    EXPECT_TRUE(m.logged(kHeldLine));
    EXPECT_TRUE(m.home->hooks().moveHeld(*m.home));

    // The tunnel came up on a limit entry while the mode is off: the move follows.
    m.rig.setVpn(VpnActionState::connected, 2);
    m.finish(pressing);
    EXPECT_TRUE(m.logged(kMovingLine));
    ASSERT_EQ(m.rig.vpn.calls.size(), 2u);
    EXPECT_EQ(m.rig.vpn.calls[1]->reason, kMove.reason);
    EXPECT_TRUE(m.rig.vpn.calls[1]->automation);
    EXPECT_FALSE(m.home->hooks().moveHeld(*m.home));
}

TEST(HeldMeteredMove, NoMoveWhenTheTunnelAlreadyMatchesOrEndedDown) {
    struct Case {
        const char* name;
        VpnActionState state;
        qint64 running;
    };
    const Case cases[] = {
        {"ordinary entry with the mode off", VpnActionState::connected, 1},
        {"the start failed", VpnActionState::failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveRig m;
        auto pressing = m.startWithHeldMove();
        m.rig.setVpn(c.state, c.running);
        m.finish(pressing);
        EXPECT_EQ(m.rig.vpn.calls.size(), 1u);
        EXPECT_FALSE(m.logged(kMovingLine));
        EXPECT_FALSE(m.home->hooks().moveHeld(*m.home)) << "taken and dropped";
    }
}

TEST(HeldMeteredMove, APersonsStopDropsTheHeldMove) {
    MoveRig m;
    auto pressing = m.startWithHeldMove();
    // The person's stop comes before the start's result.
    m.home->hooks().clearHeldMove(*m.home);
    m.rig.setVpn(VpnActionState::connected, 2);
    m.finish(pressing);
    EXPECT_EQ(m.rig.vpn.calls.size(), 1u);
    EXPECT_FALSE(m.logged(kMovingLine));
}

TEST(HeldMeteredMove, WithNothingInFlightTheMoveStartsAtOnce) {
    MoveRig m;
    m.rig.setVpn(VpnActionState::connected, 2);
    auto moving = runMove(*m.home, kMove);
    m.finish(moving);
    EXPECT_FALSE(m.logged(kHeldLine));
    ASSERT_EQ(m.rig.vpn.calls.size(), 1u);
    EXPECT_EQ(m.rig.vpn.calls[0]->reason, kMove.reason);
}

}  // namespace
