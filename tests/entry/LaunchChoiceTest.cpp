/*
 * Checks which screen the program opens at start, given the stored preferences, the tokens in
 * secure storage and the state of the tunnel. The fixture binds two sets of callbacks to one
 * preference store, one database and fakes for the secure storage, the clock and the VPN; the
 * launch choice passes control to the launch decision through its afterLanguage callback. A
 * typical test seeds preferences first, runs the choice to its end, then compares the route text
 * and the traces the callbacks left. A few tests call the residence check, the preference file
 * check, the router start or the purge directly.
 */
#include "StartupFakes.h"
#include "connect/AppStateStore.h"
#include "core/builder/XraySettings.h"
#include "desktop/TunSettings.h"
#include "entry/LaunchChoice.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"
#include "storage/SecureStore.h"
#include "support/FakeSecureStorage.h"
#include "support/TestSupport.h"
#include "ui/screens/onboarding/LaunchDestination.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vornak;
using namespace vornak::test;

namespace {

// A new instance is built for each test, so the directory, stores and recorded lists start empty.
// Within one test they persist, which lets a second choose() stand for the next launch.
class LaunchChoiceTest : public ::testing::Test {
protected:
    // The members declared further down are already constructed when this body runs, so their
    // addresses can be handed out here. The callbacks hold this and must not outlive the fixture.
    LaunchChoiceTest() {
        decision.prefs = &prefs;
        decision.loadConfigIds = [this] { state.loadConfigIds(); };
        decision.loadStoredSession = [this] { return hasTokens(); };
        decision.startNetworkModeWatching = [this] { steps << QStringLiteral("watch network"); };
        // The co_return makes this lambda a coroutine even though it awaits nothing, as the Task
        // return type needs.
        decision.refreshSubscriptionCounters = [this]() -> QCoro::Task<> {
            steps << QStringLiteral("counters");
            co_return;
        };
        decision.skipConnectOnLaunch = [this] { skipped = true; };
        decision.revealWindow = [this] { revealed = true; };
        // Returns a bundle of operations instead of acting itself. All three go to the recording
        // VPN, so their order can be read back from vpn.calls.
        decision.startWithoutSession = [this] {
            StartWithoutSession ops;
            ops.refreshStatus = [this] { return vpn.refreshStatus(); };
            ops.requestStop = [this]() -> QCoro::Task<> {
                // The reason text comes back in vpn.calls behind "stop: ", and tests compare it
                // letter for letter.
                co_await vpn.requestStop(QStringLiteral("запуск без сессии"));
            };
            ops.isUp = [this] { return vpn.isUpOrStarting(); };
            return ops;
        };
        decision.log = [this](const QString& line) { log << line; };

        choice.prefs = &prefs;
        choice.state = &state;
        choice.db = &db;
        choice.wipeAccountKeys = [this]() -> QCoro::Task<> {
            steps << QStringLiteral("wipe");
            // Key deletion is routed through the secure store, so a wipe shows up as entries
            // missing from the fake platform storage.
            co_await prefs.wipeAccountKeys([this](const QString& key) { return secure.deleteKey(key); });
        };
        choice.hasStoredTokens = [this] { return hasTokens(); };
        // These are taken from decision, so the assignments must stay below the ones that fill it.
        choice.refreshSubscriptionCounters = decision.refreshSubscriptionCounters;
        choice.skipConnectOnLaunch = decision.skipConnectOnLaunch;
        choice.revealWindow = decision.revealWindow;
        // Reads decision when it is called, not now, so a test may still change decision after
        // construction.
        choice.afterLanguage = [this] { return launchDestinationAfterLanguage(decision); };
        choice.log = decision.log;
    }

    // A session needs both tokens, present and not empty. An access token without a refresh token
    // counts as signed out.
    QCoro::Task<bool> hasTokens() {
        const auto access = co_await prefs.accessToken();
        const auto refresh = co_await prefs.refreshToken();
        co_return access && !access->isEmpty() && refresh && !refresh->isEmpty();
    }
    void storeTokens() {
        // Written straight into the platform storage, past the preferences, the way tokens from an
        // earlier installation would be found.
        platform.entries[QStringLiteral("vnAccessToken")] = QStringLiteral("access-1");
        platform.entries[QStringLiteral("vnRefreshToken")] = QStringLiteral("refresh-1");
    }
    // An installation that went through language and privacy before.
    void settled() {
        // A failed ASSERT leaves only this helper; the calling test would carry on with a
        // half-seeded store.
        ASSERT_TRUE(prefs.write(prefkeys::vnInstallMarker, true));
        ASSERT_TRUE(prefs.write(prefkeys::languageChosen, true));
        ASSERT_TRUE(prefs.write(prefkeys::privacyAccepted04, true));
    }
    QString choose() { return launchDestinationPath(awaitValue(chooseLaunchDestination(choice))); }

    // The declaration order matters: store needs dir, secure needs platform and store, and prefs
    // needs store and secure. Destruction runs in reverse, so each object goes before the ones it
    // refers to.
    TempAppDir dir;
    FakeClockFixture time;
    KeyValueStore store{dir.file("prefs.json")};
    FakeSecureStorage platform;
    SecureStore secure{platform, store, nullptr};
    Preferences prefs{store, &secure};
    AppStateStore state{&prefs};
    AppDatabase db{dir.file("db.sqlite")};
    RecordingVpn vpn;
    LaunchDecision decision;
    LaunchChoice choice;
    QStringList steps;
    QStringList log;
    bool skipped = false;
    bool revealed = false;
};

}  // namespace

// Neither the install marker nor an accepted privacy notice is stored, and that is what counts as
// fresh. The run stops at the language screen, so the VPN is not even asked for its status.
TEST_F(LaunchChoiceTest, AFreshInstallWipesTokensLeftInTheSecureStore) {
    storeTokens();
    EXPECT_EQ(choose(), QStringLiteral("/language"));
    EXPECT_TRUE(steps.contains(QStringLiteral("wipe")));
    EXPECT_FALSE(platform.entries.contains(QStringLiteral("vnAccessToken")));
    EXPECT_TRUE(prefs.read(prefkeys::vnInstallMarker).valueOr(false));
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(revealed);
    EXPECT_TRUE(vpn.calls.isEmpty());
}

// An accepted privacy notice without a marker identifies an older installation. The languageChosen
// flag is missing too, yet the path is /residence and not /language; the tokens lead past login,
// and no country is stored.
TEST_F(LaunchChoiceTest, AnOlderInstallGetsTheMarkerAndKeepsItsTokens) {
    storeTokens();
    ASSERT_TRUE(prefs.write(prefkeys::privacyAccepted04, true));
    EXPECT_EQ(choose(), QStringLiteral("/residence"));
    EXPECT_FALSE(steps.contains(QStringLiteral("wipe")));
    EXPECT_TRUE(platform.entries.contains(QStringLiteral("vnAccessToken")));
    EXPECT_TRUE(prefs.read(prefkeys::vnInstallMarker).valueOr(false));
}

TEST_F(LaunchChoiceTest, PrivacyNotAcceptedLeadsToWelcome) {
    ASSERT_TRUE(prefs.write(prefkeys::vnInstallMarker, true));
    ASSERT_TRUE(prefs.write(prefkeys::languageChosen, true));
    // With tokens present, the result shows that the privacy question comes before the session
    // check.
    storeTokens();
    EXPECT_EQ(choose(), QStringLiteral("/welcome"));
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(revealed);
}

TEST_F(LaunchChoiceTest, NoSessionLeadsToLoginAndStopsARunningTunnel) {
    settled();
    vpn.up = true;
    EXPECT_EQ(choose(), QStringLiteral("/login"));
    // The list is compared whole, so the order is fixed: the status is refreshed first, and the
    // stop follows because the tunnel turned out to be up.
    EXPECT_EQ(vpn.calls, (QStringList{QStringLiteral("refresh"), QStringLiteral("stop: запуск без сессии")}));
    EXPECT_TRUE(log.contains(QStringLiteral("старт без сессии: туннель поднят — гасим")));
    EXPECT_TRUE(steps.contains(QStringLiteral("counters")));
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(revealed);
}

TEST_F(LaunchChoiceTest, NoSessionAndNoTunnelLogsNothing) {
    settled();
    EXPECT_EQ(choose(), QStringLiteral("/login"));
    EXPECT_EQ(vpn.calls, QStringList{QStringLiteral("refresh")});
    EXPECT_TRUE(log.isEmpty());
}

// The stored flag alone is enough to stop: vpn.up is not set here and no status is asked for.
// After a successful stop the flag is cleared, so the following start does not stop again.
TEST_F(LaunchChoiceTest, AStopLeftPendingIsCarriedOutWithoutARefresh) {
    settled();
    ASSERT_TRUE(prefs.write(prefkeys::vnVpnStopPending, true));
    EXPECT_EQ(choose(), QStringLiteral("/login"));
    EXPECT_EQ(vpn.calls, QStringList{QStringLiteral("stop: запуск без сессии")});
    EXPECT_TRUE(log.contains(QStringLiteral("старт без сессии: фон оставил флаг — гасим туннель")));
    EXPECT_FALSE(prefs.read(prefkeys::vnVpnStopPending).valueOr(true));
}

TEST_F(LaunchChoiceTest, AFailingStopIsLoggedAndTheChoiceGoesOn) {
    settled();
    ASSERT_TRUE(prefs.write(prefkeys::vnVpnStopPending, true));
    vpn.throwOnStop = true;
    EXPECT_EQ(choose(), QStringLiteral("/login"));
    // The first line announces the stop and the second reports its failure. The ASSERT also guards
    // the log[1] access below.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("старт без сессии: туннель не остановлен: "))) << log[1].toStdString();
    // The flag survives a failed stop, so the request is still there for the next start.
    EXPECT_TRUE(prefs.read(prefkeys::vnVpnStopPending).valueOr(false));
}

TEST_F(LaunchChoiceTest, SignedInWithAResidenceGoesHomeAndAHiddenStartStaysHidden) {
    settled();
    storeTokens();
    ASSERT_TRUE(prefs.write(prefkeys::vnResidenceCountry, QStringLiteral("DE")));
    EXPECT_EQ(choose(), QStringLiteral("/home"));
    EXPECT_FALSE(revealed);
    EXPECT_FALSE(skipped);
    EXPECT_TRUE(steps.contains(QStringLiteral("watch network")));
    EXPECT_TRUE(vpn.calls.isEmpty());
}

// A locked residence is settled whatever else is stored. Otherwise a country must be stored, an
// owner, if there is one, must not be another account, and the country must differ from the
// refused one: DE with RU refused is settled, RU with RU refused is not.
TEST_F(LaunchChoiceTest, ResidenceSettledTable) {
    struct Case {
        const char* name;
        QString country;
        QString owner;
        QString rejected;
        bool locked;
        bool settled;
    };
    const Case cases[] = {
        {"none", "", "", "", false, false},
        {"none but locked", "", "", "", true, true},
        {"stored", "DE", "", "", false, true},
        {"another account's", "DE", "other@x.y", "", false, false},
        {"another account's but locked", "DE", "other@x.y", "", true, true},
        {"refused", "RU", "", "RU", false, false},
        {"refused but locked", "RU", "", "RU", true, true},
        {"an earlier refusal of another country", "DE", "", "RU", false, true},
    };
    ASSERT_TRUE(prefs.write(prefkeys::vnAccountEmail, QStringLiteral("me@x.y")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four keys are rewritten for every row, so nothing carries over from the row before.
        ASSERT_TRUE(prefs.write(prefkeys::vnResidenceCountry, c.country));
        ASSERT_TRUE(prefs.write(prefkeys::vnResidenceOwner, c.owner));
        ASSERT_TRUE(prefs.write(prefkeys::vnResidenceRejected, c.rejected));
        ASSERT_TRUE(prefs.write(prefkeys::vnResidenceLocked, c.locked));
        EXPECT_EQ(isResidenceSettled(prefs), c.settled);
    }
    // A refused country is asked again but stays stored.
    settled();
    storeTokens();
    ASSERT_TRUE(prefs.write(prefkeys::vnResidenceCountry, QStringLiteral("RU")));
    ASSERT_TRUE(prefs.write(prefkeys::vnResidenceOwner, QString()));
    ASSERT_TRUE(prefs.write(prefkeys::vnResidenceRejected, QStringLiteral("RU")));
    ASSERT_TRUE(prefs.write(prefkeys::vnResidenceLocked, false));
    EXPECT_EQ(choose(), QStringLiteral("/residence"));
    EXPECT_EQ(prefs.read(prefkeys::vnResidenceCountry).valueOr(QString()), QStringLiteral("RU"));
}

TEST_F(LaunchChoiceTest, ACorruptPreferenceFileIsMovedAside) {
    {
        // The inner scope closes the file, which flushes the broken text to disk before the store
        // reloads it.
        QFile file(dir.file("prefs.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{");
    }
    store.reload();
    // The suffix is this time in milliseconds: 1700000000123000 microseconds divided by 1000 gives
    // 1700000000123.
    time.clock.setEpochMicros(1'700'000'000'123'000);
    EXPECT_EQ(choose(), QStringLiteral("/language"));
    EXPECT_TRUE(QFile::exists(dir.file("prefs.json.corrupt-1700000000123")));
    ASSERT_FALSE(log.isEmpty());
    // Only the start and the end of the line are checked; the text between the parentheses is left
    // open.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("prefs повреждены (")));
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(") — файл отложен как .corrupt-1700000000123, настройки сброшены")))
        << log[0].toStdString();
    // The fallback is true, so a read that fails would fail the test as well: the store has to be
    // readable again after the reset.
    EXPECT_FALSE(prefs.read(prefkeys::privacyAccepted04).valueOr(true));
    EXPECT_EQ(state.state().languageCode, LanguageCode::ru);
}

TEST_F(LaunchChoiceTest, AValidFileThatIsNotAnObjectStays) {
    {
        QFile file(dir.file("prefs.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An array is well-formed JSON, so the file does not count as corrupt, although it holds
        // no keys.
        file.write("[1, 2]");
    }
    store.reload();
    checkPreferenceFile(prefs, choice.log);
    EXPECT_TRUE(QFile::exists(dir.file("prefs.json")));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*")}).size(), 0);
}

TEST_F(LaunchChoiceTest, AFailingChoiceLogsOneLineAndOpensWelcome) {
    settled();
    choice.afterLanguage = []() -> QCoro::Task<LaunchDestination> {
        throw std::runtime_error("migration broke");
        // Never reached, but it makes the lambda a coroutine. The exception is then kept in the
        // task and rethrown where it is awaited, not thrown by the call itself.
        co_return LaunchDestination::home;
    };
    QStringList published;
    runTask(initRouter(
        choice, [] { return true; }, [&](const QString& path) { published << path; }));
    EXPECT_EQ(published, QStringList{QStringLiteral("/welcome")});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("migration broke")));

    // A splash that went away publishes nothing.
    published.clear();
    // The working step is put back, so the missing path can only come from the callback that now
    // answers false.
    choice.afterLanguage = [this] { return launchDestinationAfterLanguage(decision); };
    runTask(initRouter(
        choice, [] { return false; }, [&](const QString& path) { published << path; }));
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(LaunchChoiceTest, MigrationsRunOnceAndKeepALaterChange) {
    TunSettings tun;
    // Both values start as false with no migration flag stored, so the first start has to turn
    // them on.
    tun.enableDot = false;
    tun.includeAllNetworks = false;
    ASSERT_TRUE(tun.save(prefs));
    settled();
    (void)choose();

    TunSettings migrated;
    ASSERT_TRUE(migrated.load(prefs));
    EXPECT_TRUE(migrated.enableDot);
    EXPECT_TRUE(migrated.includeAllNetworks);
    auto xray = XraySettings::load(prefs);
    ASSERT_TRUE(xray);
    EXPECT_EQ(xray->routing.directSet, SimpleCountry::ru);
    EXPECT_TRUE(xray->routing.enableIPRule);
    EXPECT_TRUE(prefs.read(prefkeys::vnEnableDotMigrated).valueOr(false));
    EXPECT_TRUE(prefs.read(prefkeys::vnIncludeAllNetworksMigrated).valueOr(false));
    EXPECT_TRUE(prefs.read(prefkeys::vnRoutingRuMigrated).valueOr(false));

    // The user switches both off again, and the direct set away: the next start keeps that.
    migrated.enableDot = false;
    migrated.includeAllNetworks = false;
    ASSERT_TRUE(migrated.save(prefs));
    xray->routing.directSet = SimpleCountry::other;
    // The routing choice is stored in its simple JSON form, the one XraySettings::load reads back
    // on the next start.
    ASSERT_TRUE(prefs.write(prefkeys::xraySettingSimple, xray->toSimple().toJson()));
    (void)choose();
    TunSettings kept;
    ASSERT_TRUE(kept.load(prefs));
    EXPECT_FALSE(kept.enableDot);
    EXPECT_FALSE(kept.includeAllNetworks);
    EXPECT_EQ(XraySettings::load(prefs)->routing.directSet, SimpleCountry::other);
}

TEST_F(LaunchChoiceTest, LanguageAndThemeCodesAreReadByTheirExactText) {
    struct Case {
        QString stored;
        LanguageCode expected;
    };
    // Only the spelling with an underscore is recognised; the hyphen and the empty text give ru.
    // The rows share one state object, so the second row also shows that an unknown code replaces
    // the zhHant loaded before it.
    const Case cases[] = {{"zh_Hant", LanguageCode::zhHant},
                          {"zh-Hant", LanguageCode::ru},
                          {"en", LanguageCode::en},
                          {"", LanguageCode::ru}};
    settled();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        ASSERT_TRUE(prefs.write(prefkeys::languageCode, c.stored));
        ASSERT_TRUE(prefs.write(prefkeys::themeCode, QStringLiteral("dark")));
        (void)choose();
        EXPECT_EQ(state.state().languageCode, c.expected);
        EXPECT_EQ(state.state().themeCode, ThemeCode::dark);
    }
}

// What survives is the session subscription with its entry, plus the running entry if its type is
// outbound. Such an entry stays even when it belongs to a foreign subscription whose own row is
// deleted.
TEST_F(LaunchChoiceTest, ThePurgeKeepsOnlyTheSessionsDataAndARunningOutbound) {
    struct Case {
        const char* runningType;
        bool runningInForeignSub;
        bool runningKept;
    };
    const Case cases[] = {{"outbound", false, true},
                          {"full", false, false},
                          {"raw", false, false},
                          {"outbound", true, true},
                          {"full", true, false}};
    settled();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runningType) + (c.runningInForeignSub ? " in a foreign subscription" : " local"));
        // The database is shared by all rows of the table, so both tables are emptied before each
        // round.
        ASSERT_TRUE(awaitValue(db.execute(QStringLiteral(R"(DELETE FROM "core_config";)"))));
        ASSERT_TRUE(awaitValue(db.execute(QStringLiteral(R"(DELETE FROM "subscription";)"))));
        auto sub = [this](const QString& url) {
            return *awaitValue(db.subscriptionDao().insert(
                SubscriptionValues::forInsert(url, url, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), 0)));
        };
        const qint64 session = sub(QStringLiteral("vornak://session"));
        const qint64 foreign = sub(QStringLiteral("https://elsewhere.example/sub"));
        auto entry = [this](qint64 subId, const char* type) {
            ServerEntry e;
            e.name = QStringLiteral("e");
            e.type = QString::fromLatin1(type);
            e.tags = QString();
            e.data = std::optional<QString>(QStringLiteral("{}"));
            e.delay = 0;
            e.subId = subId;
            return *awaitValue(db.coreConfigDao().insert(e));
        };
        const qint64 sessionEntry = entry(session, "outbound");
        const qint64 local = entry(0, "outbound");
        const qint64 foreignEntry = entry(foreign, "outbound");
        // Subscription id 0 marks a local entry that belongs to no subscription.
        const qint64 running = entry(c.runningInForeignSub ? foreign : 0, c.runningType);
        ASSERT_TRUE(prefs.write(prefkeys::vnSessionSubId, session));
        ASSERT_TRUE(prefs.write(prefkeys::runningConfigId, running));
        // Drops the "counters" entry of the round before; the check at the end expects exactly
        // one.
        steps.clear();

        runTask(purgeForeignData(choice));

        QList<qint64> left;
        const QList<CoreConfigRow> rows = *awaitValue(db.coreConfigDao().selectAll());
        for (const CoreConfigRow& row : rows) left << row.id;
        // Sorting makes the comparison independent of the query order. The running entry is
        // inserted after the session entry and has the larger id, so the expected list is already
        // ascending.
        std::sort(left.begin(), left.end());
        QList<qint64> expected{sessionEntry};
        if (c.runningKept) expected << running;
        EXPECT_EQ(left, expected);
        EXPECT_FALSE(left.contains(local));
        EXPECT_FALSE(left.contains(foreignEntry));
        const auto subs = *awaitValue(db.subscriptionDao().select());
        ASSERT_EQ(subs.size(), 1);
        EXPECT_EQ(subs[0].id, session);
        EXPECT_EQ(steps, QStringList{QStringLiteral("counters")});
    }
}
