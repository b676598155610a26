// The composition root's part of the connected-session watchers: the routing policy's answers and
// the connect trigger of the TUN diagnostics.
#include "entry/ConnectedWatchersWiring.h"

#include "connect/AppStateStore.h"
#include "desktop/DesktopTestSupport.h"
#include "log/AppLog.h"
#include "routing/GeoPlan.h"
#include "routing/GeoRouting.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vornak;

TEST(ConnectedWatchersWiringTest, ADeadDirectPathPausesTheRulePacksOnceWithItsHint) {
    test::TempAppDir dir;
    resetAppLogFileForTests();
    GeoRouting& routing = GeoRouting::instance();
    routing.resume();
    const RoutingDiagHooks hooks = appRoutingDiagHooks();
    hooks.pauseForDeadDirectPath(2);
    hooks.pauseForDeadDirectPath(3);
    EXPECT_EQ(routing.pauseReason(), GeoPauseReason::windowsDirectDead);
    const QStringList texts = test::appLogTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), directDeadHintText(2)), 1);
    EXPECT_FALSE(texts.contains(directDeadHintText(3))) << "already paused for it";
    routing.resume();
    resetAppLogFileForTests();
}

TEST(ConnectedWatchersWiringTest, DiagnosticsRunOnEveryChangeToConnectedWhileTheWatchLives) {
    test::TempAppDir dir;
    KeyValueStore kv{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{kv};
    AppStateStore store{&prefs, [](const QString&) {}};
    int runs = 0;
    QObject owner;
    QObject* watch = watchConnectsForDiagnostics(
        store, [&runs] { ++runs; }, &owner);
    for (VpnActionState s : {VpnActionState::preparing, VpnActionState::connecting, VpnActionState::connected})
        store.setVpnActionState(s);
    store.setRunningConfigId(4);  // another change while connected
    EXPECT_EQ(runs, 1);
    store.setVpnActionState(VpnActionState::idle);
    store.setVpnActionState(VpnActionState::connected);
    EXPECT_EQ(runs, 2);
    delete watch;
    store.setVpnActionState(VpnActionState::idle);
    store.setVpnActionState(VpnActionState::connected);
    EXPECT_EQ(runs, 2);
}
