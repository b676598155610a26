// The sign-out clean-up on a temporary support folder with scripted neighbours: which steps run and
// in which order, the run folder and its guard records, the rule data and the cache (links planted
// in them included), the preferences, a failing step, and the state left behind.
#include "FolderFiles.h"
#include "support/TestSupport.h"

#include "common/AppPaths.h"
#include "connect/AccountDataCleaner.h"
#include "connect/AppStateStore.h"
#include "desktop/DnsPolicyGuard.h"
#include "desktop/HostRouteGuard.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vornak;

namespace {

const QList<HostRoute> kRoute = {{QStringLiteral("203.0.113.7"), QStringLiteral("192.168.1.1"), 4}};

}  // namespace

class AccountDataCleanerTest : public ::testing::Test {
protected:
    AccountDataCleanerTest() {
        AccountDataCleaner::Parts& p = parts;
        p.store = &store;
        p.prefs = &prefs;
        p.db = db.get();
        p.quota = &quota;
        p.refreshVpnStatus = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("status");
            co_return;
        };
        p.vpnUpOrStarting = [this] { return vpnUp; };
        p.stopVpn = [this](QString reason) -> QCoro::Task<VpnCommandResult> {
            calls << QStringLiteral("stop: ") + reason;
            if (stopThrows) throw std::runtime_error("host gone");
            co_return stopResult;
        };
        p.removeHostRoutes = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("routes");
            if (routesUndone) (void)HostRouteGuard::save({});
            co_return;
        };
        p.restoreDnsPolicy = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("dns");
            if (dnsUndone) (void)DnsPolicyGuard::save(std::nullopt);
            co_return;
        };
        p.disableLaunchAtLogin = [this]() -> QCoro::Task<bool> {
            calls << QStringLiteral("login");
            co_return launchAtLoginOff;
        };
        p.resetUserAgent = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("user-agent");
            co_return;
        };
        p.coreDataAssets = {QStringLiteral("assets/dat/geoip.dat"), QStringLiteral("assets/dat/timestamp.txt"),
                            QStringLiteral("assets/dat/missing.json")};
        p.readAsset = [](const QString& asset) -> std::optional<QByteArray> {
            if (asset.endsWith(QLatin1String("missing.json"))) return std::nullopt;
            return QByteArray("shipped ") + asset.toUtf8();
        };
        p.stopCoreMonitor = [this] { calls << QStringLiteral("monitor"); };
        p.clearSession = [this] { calls << QStringLiteral("session"); };
        p.publishSubscriptionCount = [this](int n) { calls << QStringLiteral("count %1").arg(n); };
        p.log = [this](const QString& line) { logs << line; };
        cleaner.setParts(parts);
    }

    bool clean() { return test::runTask(cleaner.clearAppData()); }
    QString file(const QString& name) const { return dir.file(name); }
    // A run folder as a connection leaves it, with both guard records.
    void connectionFiles() {
        test::writeFile(file(QStringLiteral("run/xray.json")));
        test::writeFile(file(QStringLiteral("run/error.log")));
        ASSERT_TRUE(DnsPolicyGuard::save(DnsPolicySnapshot{0, std::nullopt, true}));
        ASSERT_TRUE(HostRouteGuard::save(kRoute));
    }
    void running(qint64 id) {
        store.setRunningConfigId(id);
        store.setVpnActionState(VpnActionState::connected);
    }
    bool loggedStep(const QString& step) const {
        const QString start = QStringLiteral("clear app data: шаг «") + step + QStringLiteral("» упал (");
        for (const QString& line : logs)
            if (line.startsWith(start) && line.contains(QStringLiteral("\n    at clean-up step ") + step)) return true;
        return false;
    }

    test::TempAppDir dir;
    KeyValueStore kv{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{kv};
    AppStateStore store{&prefs, [](const QString&) {}};
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(dir.file(QStringLiteral("db.sqlite")));
    TrafficQuota quota{[](qint64) -> QCoro::Task<Expected<bool>> { co_return false; }};
    AccountDataCleaner::Parts parts;
    AccountDataCleaner cleaner;

    QStringList calls;
    QStringList logs;
    bool vpnUp = false;
    bool stopThrows = false;
    VpnCommandResult stopResult = VpnCommandResult::success();
    bool routesUndone = true;
    bool dnsUndone = true;
    bool launchAtLoginOff = true;
};

TEST_F(AccountDataCleanerTest, AnIdleTunnelIsNotStoppedAndEveryStepRunsInOrder) {
    connectionFiles();
    (void)prefs.write(prefkeys::connectOnAppLaunch, true);
    (void)prefs.write(prefkeys::desktopStartHidden, true);
    (void)prefs.write(prefkeys::vnResidenceCountry, QStringLiteral("DE"));
    (void)prefs.write(prefkeys::xraySettingId, 7);
    (void)prefs.write(prefkeys::privacyAccepted04, true);
    (void)prefs.writeLanguageCode(LanguageCode::uk);
    quota.update(QuotaInfo{});
    int quotaNotices = 0;
    const Subscription quotaWatch = quota.subscribe([&](const TrafficQuotaState&) { ++quotaNotices; });
    store.setSelectedConfigId(5);

    EXPECT_TRUE(clean());
    EXPECT_EQ(calls, (QStringList{"status", "login", "user-agent", "count 0", "routes", "dns", "monitor", "session"}));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("run"))));

    // The account's keys are gone; what belongs to the device stays.
    for (const QString& key : resetPreferenceKeys()) {
        if (key == QLatin1String("runningConfigId") || key == QLatin1String("lastConfigId") ||
            key == QLatin1String("xraySettingId"))
            continue;
        EXPECT_FALSE(kv.contains(key).valueOr(true)) << key.toStdString();
    }
    EXPECT_EQ(prefs.read(prefkeys::runningConfigId).value(), 0);
    EXPECT_EQ(prefs.read(prefkeys::lastConfigId).value(), 0);
    EXPECT_EQ(prefs.read(prefkeys::xraySettingId).value(), std::optional<qint64>(-1));
    EXPECT_TRUE(prefs.read(prefkeys::privacyAccepted04).value());
    EXPECT_EQ(prefs.read(prefkeys::languageCode).value(), std::optional<QString>(QStringLiteral("uk")));

    const AppState& s = store.state();
    EXPECT_EQ(s.selectedConfigId, -2);
    EXPECT_EQ(s.runningConfigId, 0);
    EXPECT_EQ(s.vpnActionState, VpnActionState::idle);
    EXPECT_FALSE(quota.value().active);
    EXPECT_EQ(quotaNotices, 1);
    EXPECT_EQ(cleaner.dataClearedCounter().value(), 1);
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(AccountDataCleanerTest, ARunningTunnelIsStoppedFirst) {
    running(3);
    EXPECT_TRUE(clean());
    EXPECT_EQ(calls.first(), QStringLiteral("stop: выход из аккаунта: очистка данных"));

    // Not stopped: the clean-up goes on, but the run folder stays whole for the core and the guards.
    calls.clear();
    running(3);
    connectionFiles();
    stopResult = VpnCommandResult::failed(QStringLiteral("core did not stop"));
    EXPECT_FALSE(clean());
    EXPECT_EQ(test::entriesOf(file(QStringLiteral("run"))),
              (QStringList{"dns-guard.json", "error.log", "host-routes.json", "xray.json"}));
    EXPECT_FALSE(calls.contains(QStringLiteral("routes")));
    EXPECT_TRUE(logs.contains(QStringLiteral("clear app data: VPN не остановился, чистим данные всё равно")));
    EXPECT_TRUE(loggedStep(QStringLiteral("runtime-files")));
    EXPECT_EQ(store.state().runningConfigId, 0);
    EXPECT_EQ(cleaner.dataClearedCounter().value(), 2);

    logs.clear();
    running(3);
    stopThrows = true;
    EXPECT_FALSE(clean());
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_TRUE(logs.first().startsWith(QStringLiteral("clear app data: стоп VPN упал (")));
    EXPECT_TRUE(logs.first().endsWith(QStringLiteral("), чистим данные всё равно")));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("run/xray.json"))));

    // The idle test also asks the service: a tunnel it still reports up is stopped.
    calls.clear();
    stopThrows = false;
    stopResult = VpnCommandResult::success();
    store.setRunningConfigId(0);
    store.setVpnActionState(VpnActionState::idle);
    vpnUp = true;
    EXPECT_TRUE(clean());
    EXPECT_EQ(calls.mid(0, 2), (QStringList{"status", "stop: выход из аккаунта: очистка данных"}));
}

TEST_F(AccountDataCleanerTest, AGuardRecordThatStillHoldsAChangeStays) {
    struct Case {
        const char* what;
        bool routesUndone;
        bool dnsUndone;
        QStringList left;
    };
    const Case cases[] = {
        {"the DNS policy not put back", true, false, {"dns-guard.json"}},
        {"a route not removed", false, true, {"host-routes.json"}},
        {"both put back", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        logs.clear();
        connectionFiles();
        test::writeFile(file(QStringLiteral("run/sub/start.json")));
        routesUndone = c.routesUndone;
        dnsUndone = c.dnsUndone;
        EXPECT_EQ(clean(), c.left.isEmpty());
        EXPECT_EQ(calls.indexOf(QStringLiteral("routes")) + 1, calls.indexOf(QStringLiteral("dns")));
        EXPECT_EQ(QFileInfo::exists(file(QStringLiteral("run"))), !c.left.isEmpty());
        EXPECT_EQ(test::entriesOf(file(QStringLiteral("run"))), c.left);
        EXPECT_EQ(loggedStep(QStringLiteral("runtime-files")), !c.left.isEmpty());
    }
}

TEST_F(AccountDataCleanerTest, RuleDataKeepsThePackFilesAndGetsTheShippedFilesBack) {
    test::writeFile(file(QStringLiteral("dat/vn-ru.dat")), "pack");
    test::writeFile(file(QStringLiteral("dat/vn-folder.dat/inside")));
    test::writeFile(file(QStringLiteral("dat/geoip.dat")), "downloaded");
    test::writeFile(file(QStringLiteral("dat/notes.txt")));
    test::writeFile(file(QStringLiteral("dat/sub/deeper/file")));
    test::writeFile(file(QStringLiteral("cache/img/a.png")));
    test::writeFile(file(QStringLiteral("cache/b.json")));

    EXPECT_TRUE(clean());
    EXPECT_EQ(test::entriesOf(file(QStringLiteral("dat"))), (QStringList{"geoip.dat", "timestamp.txt", "vn-ru.dat"}));
    EXPECT_EQ(test::readFile(file(QStringLiteral("dat/vn-ru.dat"))), QByteArray("pack"));
    EXPECT_EQ(test::readFile(file(QStringLiteral("dat/geoip.dat"))), QByteArray("shipped assets/dat/geoip.dat"));
    EXPECT_TRUE(test::entriesOf(file(QStringLiteral("cache"))).isEmpty());

    // A missing "dat" is made and filled.
    QDir(file(QStringLiteral("dat"))).removeRecursively();
    EXPECT_TRUE(clean());
    EXPECT_EQ(test::entriesOf(file(QStringLiteral("dat"))), (QStringList{"geoip.dat", "timestamp.txt"}));
}

TEST_F(AccountDataCleanerTest, PlantedLinksLoseOnlyThemselves) {
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("precious.txt"));
    test::writeFile(target, "keep me");
    test::writeFile(outside.filePath(QStringLiteral("folder/inner.txt")), "keep me too");
    connectionFiles();
    test::writeFile(file(QStringLiteral("dat/vn-ru.dat")), "pack");
    QDir().mkpath(file(QStringLiteral("cache")));
    ASSERT_TRUE(QFile::link(target, file(QStringLiteral("run/link.txt"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("folder")), file(QStringLiteral("run/linked-folder"))));
    ASSERT_TRUE(QFile::link(target, file(QStringLiteral("dat/geosite.dat"))));
    ASSERT_TRUE(QFile::link(target, file(QStringLiteral("dat/vn-planted.dat"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("folder")), file(QStringLiteral("cache/linked"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("gone")), file(QStringLiteral("cache/dangling"))));

    EXPECT_TRUE(clean());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("run"))));
    EXPECT_EQ(test::entriesOf(file(QStringLiteral("dat"))), (QStringList{"geoip.dat", "timestamp.txt", "vn-ru.dat"}));
    EXPECT_TRUE(test::entriesOf(file(QStringLiteral("cache"))).isEmpty());
    EXPECT_EQ(test::readFile(target), QByteArray("keep me"));
    EXPECT_EQ(test::readFile(outside.filePath(QStringLiteral("folder/inner.txt"))), QByteArray("keep me too"));
}

TEST_F(AccountDataCleanerTest, FoldersThatAreLinksAreRefused) {
    QTemporaryDir outside;
    test::writeFile(outside.filePath(QStringLiteral("cache/photo.jpg")), "keep");
    test::writeFile(outside.filePath(QStringLiteral("dat/geoip.dat")), "keep");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("cache")), file(QStringLiteral("cache"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("dat")), file(QStringLiteral("dat"))));

    EXPECT_FALSE(clean());
    EXPECT_TRUE(loggedStep(QStringLiteral("cache")));
    EXPECT_TRUE(loggedStep(QStringLiteral("dat")));
    EXPECT_EQ(test::readFile(outside.filePath(QStringLiteral("cache/photo.jpg"))), QByteArray("keep"));
    EXPECT_EQ(test::readFile(outside.filePath(QStringLiteral("dat/geoip.dat"))), QByteArray("keep"));

    // A cache root set to the support folder would take everything with it.
    QFile::remove(file(QStringLiteral("cache")));
    QFile::remove(file(QStringLiteral("dat")));
    AppPaths::setCacheDir(dir.path());
    test::writeFile(file(QStringLiteral("keep.txt")));
    logs.clear();
    EXPECT_FALSE(clean());
    EXPECT_TRUE(loggedStep(QStringLiteral("cache")));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("prefs.json"))));
}

TEST_F(AccountDataCleanerTest, AFailingStepStillRunsTheOthersAndTheFinish) {
    // A database that cannot be opened: its file's place is taken by a folder.
    QDir().mkpath(file(QStringLiteral("broken/db.sqlite")));
    AppDatabase broken(file(QStringLiteral("broken/db.sqlite")));
    parts.db = &broken;
    cleaner.setParts(parts);
    connectionFiles();
    test::writeFile(file(QStringLiteral("cache/a")));
    launchAtLoginOff = false;
    running(4);

    EXPECT_FALSE(clean());
    EXPECT_TRUE(loggedStep(QStringLiteral("db")));
    EXPECT_FALSE(calls.contains(QStringLiteral("count 0")));
    // The steps after it and the finish ran all the same.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("run"))));
    EXPECT_EQ(test::entriesOf(file(QStringLiteral("dat"))), (QStringList{"geoip.dat", "timestamp.txt"}));
    EXPECT_TRUE(test::entriesOf(file(QStringLiteral("cache"))).isEmpty());
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"monitor", "session"}));
    EXPECT_EQ(store.state().selectedConfigId, -2);
    EXPECT_EQ(store.state().runningConfigId, 0);
    EXPECT_EQ(cleaner.dataClearedCounter().value(), 1);
    // Start at login still on is a failure of its own, without a line.
    EXPECT_EQ(logs.size(), 1);
}
