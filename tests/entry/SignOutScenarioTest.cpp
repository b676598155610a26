// The end of a session on the real road: a tunnel up on the stand-in core over the emulated Windows
// side, the account on the fake backend, and the clean-up that stops the tunnel, gives the network
// back and wipes the account's data — after a sign-out, and after the backend ended the session.
#include "backend/AccountFixture.h"
#include "connect/FolderFiles.h"
#include "entry/StandInVpnRoad.h"

#include "connect/AccountDataCleaner.h"
#include "desktop/DnsPolicyGuard.h"
#include "desktop/RunFolder.h"
#include "routing/GeoBundledManifest.h"
#include "support/LoopbackNode.h"
#include "support/StoredOutbound.h"
#include "support/WindowsChanges.h"

using namespace vornak;

class SignOutScenarioTest : public test::AccountFixture {
protected:
    SignOutScenarioTest() {
        resetAppLogFileForTests();
        road.run(road.service->initialize());
        road.windows.state.parallel = 0;  // as a fresh Windows has it
        before = test::changesOf(road.windows.state);

        VpnService& vpn = *road.service;
        parts.store = road.store.get();
        parts.prefs = &prefs;
        parts.db = db.get();
        parts.quota = &quota;
        parts.refreshVpnStatus = [&vpn]() -> QCoro::Task<> {
            auto reading = vpn.refreshStatus2();
            co_await reading;
        };
        parts.vpnUpOrStarting = [&vpn] { return vpn.isUpOrStarting(); };
        parts.stopVpn = [&vpn](QString reason) { return vpn.requestStop(std::move(reason)); };
        parts.disableLaunchAtLogin = []() -> QCoro::Task<bool> { co_return true; };
        parts.coreDataAssets = coreDataAssets();
        parts.readAsset = [](const QString& asset) -> std::optional<QByteArray> { return "shipped " + asset.toUtf8(); };
        parts.stopCoreMonitor = [] {};
        parts.clearSession = [this] { sync->clear(); };
        parts.publishSubscriptionCount = [](int) {};
        cleaner.setParts(parts);

        SessionSyncHooks hooks;
        hooks.clearAppData = [this] { return cleaner.clearAppData(); };
        hooks.vpnUpOrStarting = [&vpn] { return vpn.isUpOrStarting(); };
        hooks.stopVpn = [&vpn](QString reason) -> QCoro::Task<> {
            auto stopping = vpn.requestStop(std::move(reason));
            (void)co_await stopping;
        };
        hooks.runningConfigId = [this] { return road.store->state().runningConfigId; };
        hooks.targetConfigId = [this] { return road.store->state().targetConfigId; };
        sync->setHooks(std::move(hooks));
    }
    ~SignOutScenarioTest() override { resetAppLogFileForTests(); }

    // Signed in with a session whose one server leads to the loopback node, connected to it.
    void connect() {
        account.session = fake::FakeAccount::sessionWithServers({QStringLiteral("de-1")});
        account.session["xray"]["config"]["outbounds"] =
            Json::array({test::vlessOutbound("de-1", "127.0.0.1", node.port())});
        ASSERT_TRUE(signIn());
        ASSERT_EQ(road.run(sync->sync(true)).status, SessionSyncStatus::success);
        ASSERT_EQ(sessionRows().size(), 1);
        ASSERT_EQ(road.run(road.service->startEntry(sessionRows().first().id, false, QStringLiteral("тумблер"))).state,
                  NativeVpnCommandState::success);
        ASSERT_TRUE(road.connected());
        ASSERT_TRUE(networkChanged());
    }
    bool networkChanged() const {
        return road.windows.state.smart == 1 && road.windows.state.parallel == 1 && !road.windows.state.routes.empty();
    }
    QString runFolder() const { return *RunFolder::path(); }
    bool signOut() { return road.run(endAccountSession(*api, cleaner)); }
    bool logged(const QString& start) const {
        for (const QString& line : test::appLogTexts())
            if (line.startsWith(start)) return true;
        return false;
    }

    test::StandInVpnRoad road{prefs, *db};
    test::WindowsChanges before;
    test::LoopbackNode node;
    AccountDataCleaner::Parts parts;
    AccountDataCleaner cleaner;
};

TEST_F(SignOutScenarioTest, ASignOutStopsTheTunnelGivesTheNetworkBackAndWipesTheAccount) {
    connect();
    ASSERT_FALSE(test::entriesOf(runFolder()).isEmpty());
    test::writeFile(env.dir.file(QStringLiteral("dat/vn-x.dat")), "pack");
    test::writeFile(env.dir.file(QStringLiteral("dat/geoip.dat")), "old");
    test::writeFile(env.dir.file(QStringLiteral("dat/sub/file")), "old");
    (void)prefs.write(prefkeys::connectOnAppLaunch, true);
    (void)prefs.write(prefkeys::privacyAccepted04, true);

    EXPECT_TRUE(signOut());
    EXPECT_TRUE(logged(QStringLiteral("VPN: стоп — выход из аккаунта: очистка данных")));
    EXPECT_FALSE(road.connected());
    EXPECT_EQ(test::changesOf(road.windows.state), before);
    EXPECT_FALSE(QFileInfo::exists(runFolder()));
    EXPECT_EQ(test::entriesOf(env.dir.file(QStringLiteral("dat"))),
              (QStringList{"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt", "vn-x.dat"}));
    EXPECT_EQ(test::readFile(env.dir.file(QStringLiteral("dat/geoip.dat"))), QByteArray("shipped assets/dat/geoip.dat"));

    EXPECT_FALSE(api->isSignedIn());
    EXPECT_TRUE(sessionRows().isEmpty());
    EXPECT_EQ(storedCount(), -1);
    EXPECT_FALSE(prefs.read(prefkeys::connectOnAppLaunch).value());
    EXPECT_TRUE(prefs.read(prefkeys::privacyAccepted04).value());
    EXPECT_EQ(sync->currentData(), std::nullopt);
    EXPECT_EQ(road.store->state().selectedConfigId, -2);
    EXPECT_EQ(cleaner.dataClearedCounter().value(), 1);
}

TEST_F(SignOutScenarioTest, AnUnconfirmedRestoreKeepsItsRecordAndTheOtherRunFilesGo) {
    connect();
    road.windows.state.restoreFault = standin::ToolFault::silent;

    EXPECT_FALSE(signOut());
    EXPECT_FALSE(road.connected());
    EXPECT_TRUE(road.windows.state.routes.empty());
    EXPECT_EQ(road.windows.state.smart, 1);  // still changed, and still recorded
    EXPECT_EQ(test::entriesOf(runFolder()), QStringList{"dns-guard.json"});
    EXPECT_TRUE(logged(QStringLiteral("clear app data: шаг «runtime-files» упал (")));
    EXPECT_EQ(cleaner.dataClearedCounter().value(), 1);

    // The next restore finds the record and puts the policy back.
    road.windows.state.restoreFault = standin::ToolFault::none;
    road.run(DnsPolicyGuard::instance().restore());
    EXPECT_EQ(test::changesOf(road.windows.state), before);
}

TEST_F(SignOutScenarioTest, ATunnelThatDoesNotStopLeavesTheRunFolderWhole) {
    connect();
    const QStringList files = test::entriesOf(runFolder());
    // A stop the core does not carry out.
    parts.stopVpn = [](QString) -> QCoro::Task<VpnCommandResult> {
        co_return VpnCommandResult::failed(QStringLiteral("core did not stop"));
    };
    cleaner.setParts(parts);

    EXPECT_FALSE(signOut());
    EXPECT_EQ(test::entriesOf(runFolder()), files);
    EXPECT_TRUE(networkChanged());
    EXPECT_TRUE(logged(QStringLiteral("clear app data: VPN не остановился, чистим данные всё равно")));
    EXPECT_TRUE(sessionRows().isEmpty());
}

TEST_F(SignOutScenarioTest, TheBackendEndingTheSessionRunsTheWholeCleanUpOnce) {
    struct Case {
        const char* what;
        std::function<void(fake::FakeAccount&)> script;
    };
    const Case cases[] = {
        {"a forced logout in the answer",
         [](fake::FakeAccount& a) { a.session["session"]["force_logout"] = true; }},
        {"a refused refresh token",
         [](fake::FakeAccount& a) {
             a.accessToken = QStringLiteral("rotated-elsewhere");
             a.refreshVerdict = fake::FakeAccount::RefreshVerdict::refuse401;
         }},
    };
    qint64 cleanUps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        account.accessToken = QStringLiteral("access-1");
        account.refreshToken = QStringLiteral("refresh-1");
        account.refreshVerdict = fake::FakeAccount::RefreshVerdict::rotate;
        ++account.revision;
        connect();
        c.script(account);
        (void)road.run(sync->sync(true));
        EXPECT_EQ(cleaner.dataClearedCounter().value(), ++cleanUps);
        EXPECT_FALSE(api->isSignedIn());
        EXPECT_FALSE(road.connected());
        EXPECT_EQ(test::changesOf(road.windows.state), before);
        EXPECT_FALSE(QFileInfo::exists(runFolder()));
        EXPECT_TRUE(sessionRows().isEmpty());
    }
}
