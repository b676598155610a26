#include "health/choice/DeferredHint.h"

#include <QList>

#include <gtest/gtest.h>

namespace vornak {
namespace {

const MeteredMoveRequest kByPerson{false, QStringLiteral("режим для мобильной сети: «На безлимит»")};
const MeteredMoveRequest kByAutomation{true, QStringLiteral("авто: с режима для мобильной сети на безлимит")};

TEST(MeteredSwitchHint, OnlyWhileATunnelRunsOrACommandIsInFlight) {
    using S = VpnActionState;
    struct Case {
        S state;
        bool busy;
        bool due;
    };
    const QList<Case> cases = {
        {S::idle, false, false},
        {S::failed, false, false},
        {S::disconnecting, false, false},
        {S::waitingForPlatformPermission, false, false},
        {S::idle, true, true},
        {S::connected, false, true},
        {S::connecting, false, true},
        {S::preparing, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << enumText(c.state).toStdString() << " busy " << c.busy);
        const auto person = meteredSwitchHint(MeteredDisableSource::human, c.state, c.busy);
        const auto automation = meteredSwitchHint(MeteredDisableSource::automatic, c.state, c.busy);
        EXPECT_EQ(person.has_value(), c.due);
        if (c.due) {
            EXPECT_EQ(*person, kByPerson);
            EXPECT_EQ(*automation, kByAutomation);
        } else {
            EXPECT_FALSE(automation);
        }
    }
}

TEST(DeferredHint, HoldsTheLatestRequestUntilTheTunnelSettles) {
    DeferredHint hint;
    EXPECT_FALSE(hint.holdOrPass(kByPerson, true));
    EXPECT_FALSE(hint.holdOrPass(kByAutomation, true));
    EXPECT_FALSE(hint.takeIfConnected(true, VpnActionState::connected)) << "a command still runs";
    EXPECT_EQ(hint.takeIfConnected(false, VpnActionState::connected), kByAutomation) << "the later request stays";
    EXPECT_FALSE(hint.takeIfConnected(false, VpnActionState::connected)) << "taken once";
}

TEST(DeferredHint, AHeldRequestIsDroppedWhenTheTunnelDidNotComeUp) {
    DeferredHint hint;
    hint.holdOrPass(kByPerson, true);
    EXPECT_FALSE(hint.takeIfConnected(false, VpnActionState::idle));
    EXPECT_FALSE(hint.holds());
    EXPECT_FALSE(hint.takeIfConnected(false, VpnActionState::connected));
}

TEST(DeferredHint, APassedRequestDropsTheStaleHeldOne) {
    DeferredHint hint;
    hint.holdOrPass(kByPerson, true);
    EXPECT_EQ(hint.holdOrPass(kByAutomation, false), kByAutomation);
    EXPECT_FALSE(hint.takeIfConnected(false, VpnActionState::connected));
}

TEST(HeldMoveLogText, Lines) {
    EXPECT_EQ(heldMoveLogText(QStringLiteral("x")),
              QStringLiteral("режим для мобильной сети: туннель поднимается — переезд после исхода команды (x)"));
    EXPECT_EQ(releasedMoveLogText(QStringLiteral("x")),
              QStringLiteral("режим для мобильной сети: туннель встал — переезжаю (x)"));
}

}  // namespace
}  // namespace vornak
