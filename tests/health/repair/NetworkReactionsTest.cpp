// The tunnel checked again after the device network came back or changed kind, the mobile network
// mode left or kept on a fixed network, and the checks on the app's return to the screen.
#include "health/repair/HealthRig.h"

#include <gtest/gtest.h>

namespace vornak::test {
namespace {

const QString kBackLine = QStringLiteral("сеть вернулась под туннелем — проверяю проход трафика");

TEST(NetworkReactionsTest, APathLostLongEnoughIsCheckedThreeSecondsAfterItReturns) {
    struct Case {
        const char* what;
        qint64 lostMs;
        int checks;
    };
    const Case cases[] = {{"lost for 1.5 s", 1'500, 0}, {"lost for 5 s", 5'000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthRig rig;
        TunnelHealth& health = rig.make();
        rig.runs = {passed(1, 300)};
        health.onNetworkPathChanged(false);
        rig.time.clock.advance(c.lostMs / 2);
        health.onNetworkPathChanged(false);  // a second report keeps the first moment
        rig.time.clock.advance(c.lostMs - c.lostMs / 2);
        health.onNetworkPathChanged(true);
        rig.time.clock.advance(2'900);
        EXPECT_TRUE(rig.linesWith(kBackLine).isEmpty());
        rig.time.clock.advance(100);
        EXPECT_EQ(rig.linesWith(kBackLine).size(), c.checks);
        rig.settleAll();
        EXPECT_EQ(rig.settings.size(), c.checks) << "one probe run per check";
    }
}

TEST(NetworkReactionsTest, FixedNetworkLeavesAnAutomaticModeUnlessItFailedHereJustNow) {
    struct Case {
        const char* what;
        NetworkKind previous;
        NetworkKind next;
        VpnActionState vpn;
        bool byAutomation;
        std::optional<qint64> failedAgoMs;  // when the ordinary entries failed on `next`
        bool leaves;
        bool holdLine;
        bool hint;
    };
    const Case cases[] = {
        {"automatic mode from 12 min ago", NetworkKind::cellular, NetworkKind::wifi, VpnActionState::connected, true,
         12 * 60'000, true, false, false},
        {"automatic mode from 5 min ago on this network", NetworkKind::cellular, NetworkKind::wifi,
         VpnActionState::connected, true, 5 * 60'000, false, true, false},
        {"a person's mode with no tunnel", NetworkKind::cellular, NetworkKind::wifi, VpnActionState::idle, false,
         std::nullopt, false, false, true},
        {"a person's mode under a tunnel", NetworkKind::cellular, NetworkKind::wired, VpnActionState::connected, false,
         std::nullopt, true, false, false},
        {"back to the mobile network", NetworkKind::wifi, NetworkKind::cellular, VpnActionState::connected, true,
         std::nullopt, false, false, false},
        {"first known kind while disconnected", NetworkKind::unknown, NetworkKind::wifi, VpnActionState::idle, true,
         std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthRig rig;
        int leaves = 0;
        rig.hooks.leaveMeteredMode = [&leaves](HomeController&,
                                               MeteredDisableSource) -> QCoro::Task<std::optional<CoreConfigRow>> {
            ++leaves;
            co_return std::nullopt;
        };
        TunnelHealth& health = rig.make();
        rig.setVpn(c.vpn, c.vpn == VpnActionState::connected ? 1 : 0);
        rig.home->publish({.meteredMode = true, .meteredByAuto = c.byAutomation, .autoPick = true});
        if (c.failedAgoMs)
            rig.home->setMeteredAutomation(
                {.enteredAtMs = vornak::clock().epochMs() - *c.failedAgoMs, .kindAtEntry = c.next});
        auto reacting = health.onNetworkKindChanged(c.next, c.previous);
        EXPECT_EQ(rig.home->pingHintRunning(), c.hint) << "a change while disconnected suggests the sweep";
        rig.settleAll();
        EXPECT_EQ(leaves, c.leaves ? 1 : 0);
        EXPECT_EQ(rig.linesWith(QStringLiteral("снимаю режим для мобильной сети")).size(), c.leaves ? 1 : 0);
        EXPECT_EQ(rig.linesWith(QStringLiteral("остаюсь на режиме для мобильной сети")).size(), c.holdLine ? 1 : 0);
        if (c.holdLine)
            EXPECT_EQ(rig.linesWith(QStringLiteral("остаюсь")).front(),
                      QStringLiteral("авто: сеть снова wifi, но здесь обычные входы не держали меньше 10 мин назад — "
                                     "остаюсь на режиме для мобильной сети"));
        EXPECT_EQ(rig.linesWith(QStringLiteral("под туннелем — проверяю проход трафика")).size(),
                  c.vpn == VpnActionState::connected ? 1 : 0)
            << "a tunnel that stays is checked once more on the new network";
    }
}

TEST(NetworkReactionsTest, OnReturnADeferredCheckRunsInsteadOfTheRecheck) {
    const QString recheckLine =
        QStringLiteral("туннель: приложение на экране, проверка не подтверждена — проверяю заново");
    {
        HealthRig rig;
        TunnelHealth& health = rig.make();
        rig.home->publish({.tunnelVerifyState = TunnelVerifyState::failed});
        health.deferTunnelCheck(HealKind::dead, rig.vpn.operation, 1);
        rig.runs = {passed(1, 300)};
        detach(health.appShown());
        rig.settleAll();
        EXPECT_FALSE(rig.linesWith(QStringLiteral("повторяю отложенную проверку")).isEmpty());
        EXPECT_TRUE(rig.linesWith(recheckLine).isEmpty());
    }
    {
        HealthRig rig;
        TunnelHealth& health = rig.make();
        rig.home->publish({.tunnelVerifyState = TunnelVerifyState::failed});
        rig.runs = {passed(1, 300)};
        detach(health.appShown());
        rig.time.clock.advance(1'900);
        EXPECT_TRUE(rig.linesWith(recheckLine).isEmpty());
        rig.time.clock.advance(100);
        EXPECT_EQ(rig.linesWith(recheckLine).size(), 1);
        rig.settleAll();
        EXPECT_EQ(rig.verify(), TunnelVerifyState::verified);
    }
}

}  // namespace
}  // namespace vornak::test
