#include "storage/Preferences.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSet>

using namespace vornak;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    QString path() const { return dir.file("prefs.json"); }
    test::TempAppDir dir;
    KeyValueStore store{dir.file("prefs.json")};
    Preferences prefs{store};
};

QSet<QString> setOf(const QStringList& l) { return QSet<QString>(l.begin(), l.end()); }

// A fresh store reads every key as its absent value.
void expectFresh(Preferences& p, const BoolPref& k) { EXPECT_EQ(p.read(k).value(), k.absent) << k.name; }
void expectFresh(Preferences& p, const OptBoolPref& k) { EXPECT_FALSE(p.read(k).value()) << k.name; }
void expectFresh(Preferences& p, const IntPref& k) { EXPECT_EQ(p.read(k).value(), k.absent) << k.name; }
void expectFresh(Preferences& p, const OptIntPref& k) { EXPECT_FALSE(p.read(k).value()) << k.name; }
void expectFresh(Preferences& p, const TextPref& k) { EXPECT_EQ(p.read(k).value(), QString(k.absent)) << k.name; }
void expectFresh(Preferences& p, const OptTextPref& k) { EXPECT_FALSE(p.read(k).value()) << k.name; }
void expectFresh(Preferences& p, const TextListPref& k) { EXPECT_TRUE(p.read(k).value().isEmpty()) << k.name; }
void expectFresh(Preferences& p, const MsTimePref& k) { EXPECT_FALSE(p.read(k).value()) << k.name; }
void expectFresh(Preferences& p, const SecTimePref& k) { EXPECT_FALSE(p.read(k).value()) << k.name; }
void expectFresh(Preferences& p, const PackedJsonPref& k) { EXPECT_FALSE(p.read(k).value()) << k.name; }
void expectFresh(Preferences&, const RemovedPref&) {}

}  // namespace

TEST_F(PreferencesTest, FreshInstallationReadsEveryKeyAsItsAbsentValue) {
#define VN_PREF(Type, key, cleared, owner, ...) expectFresh(prefs, prefkeys::key);
#include "storage/PreferenceKeys.def"
#undef VN_PREF
    EXPECT_EQ(prefs.pushLastReadEventId().value(), 0);
    EXPECT_EQ(store.readInt("vnPushLastReadEventId").value(), 0);  // derived value is stored
}

TEST(PreferenceKeyTableTest, KindsAndAbsentValuesOfNotableKeys) {
    struct Row {
        const char* name;
        PrefKind kind;
        const char* absent;
        bool writable;
    };
    const Row rows[] = {
        {"connectOnAppLaunch", PrefKind::boolean, "false", true},
        {"downloadUserAgentMode", PrefKind::text, "\"system\"", true},
        {"hideIconInDock", PrefKind::boolean, "false", false},
        {"vnAccountKey", PrefKind::text, "\"\"", false},
        {"vnShowMeteredTab", PrefKind::boolean, "none", true},
        {"vnApiEndpointChosenAt", PrefKind::timeMs, "none", true},
        {"appUpdateLastCheckTimestamp", PrefKind::timeSeconds, "none", true},
        {"vpnStartTimestamp", PrefKind::timeSeconds, "now", true},
        {"xraySettingSimple", PrefKind::packedJson, "none", true},
        {"pingState", PrefKind::packedJson, "none", false},
        {"vnReviewDays", PrefKind::textList, "empty list", false},
        {"vnFakeDnsEnabled", PrefKind::boolean, "true", true},
        {"vnGeoBlockQuic", PrefKind::boolean, "true", true},
        {"localSubscriptionExpanded", PrefKind::boolean, "true", false},
        {"vnLiveActivityEnabled", PrefKind::boolean, "true", false},
        {"vnProtectedTodaySeconds", PrefKind::integer, "none", true},
        {"vnPushTokenSynced", PrefKind::removedOnly, "-", false},
    };
    const auto& table = preferenceKeyTable();
    QSet<QString> names;
    for (const auto& k : table) names.insert(k.name);
    EXPECT_EQ(names.size(), static_cast<qsizetype>(table.size())) << "a key is listed twice";
    for (const auto& row : rows) {
        auto it = std::find_if(table.begin(), table.end(), [&](const auto& k) { return k.name == row.name; });
        ASSERT_NE(it, table.end()) << row.name;
        EXPECT_EQ(it->kind, row.kind) << row.name;
        EXPECT_EQ(it->absent, row.absent) << row.name;
        EXPECT_EQ(it->writable, row.writable) << row.name;
    }
}

TEST(PreferenceKeyTableTest, ResetAndSignOutKeyLists) {
    const QStringList reset = resetPreferenceKeys();
    EXPECT_EQ(reset.size(), 34);
    EXPECT_EQ(setOf(reset), setOf({"connectOnAppLaunch",
                                   "desktopStartHidden",
                                   "downloadUserAgentMode",
                                   "vnShowMeteredTab",
                                   "vnResidenceCountry",
                                   "vnResidenceLocked",
                                   "vnPushLastEventId",
                                   "vnPushLastReadEventId",
                                   "vnPushTokenSynced",
                                   "vnProbeShare",
                                   "vnProbeShareAt",
                                   "appUpdateLastCheckTimestamp",
                                   "appUpdateSkippedVersion",
                                   "autoUpdate",
                                   "xraySettingId",
                                   "xraySettingSimple",
                                   "coreRoutingMode",
                                   "lastConfigId",
                                   "localSubscriptionExpanded",
                                   "pingState",
                                   "vnRouteHealth",
                                   "vnThrottledTags",
                                   "runningConfigId",
                                   "vnMeteredMode",
                                   "vnMeteredByAuto",
                                   "vnMeteredInfoSeen",
                                   "vnMeteredFailoverConsent",
                                   "vnOfferAfterFirstShown",
                                   "vnReferralPromptShown",
                                   "vpnStartTimestamp",
                                   "vnPickedByAutomation",
                                   "vnOnboardingPassed",
                                   "vnRecentCountries",
                                   "vnNetCheckDoneAt"}));
    const QStringList signOut = signOutPreferenceKeys();
    EXPECT_EQ(signOut.size(), 18);
    QStringList tableSignOut;
    for (const auto& k : preferenceKeyTable())
        if (k.cleared & kSignOut) tableSignOut << k.name;
    EXPECT_EQ(setOf(signOut), setOf(tableSignOut));
    EXPECT_EQ(signOut.first(), "vnAccessToken");
    EXPECT_EQ(signOut.last(), "vnProbeShareAt");
}

TEST_F(PreferencesTest, WrongKindAndBrokenFileFailTheRead) {
    ASSERT_TRUE(store.writeInt("desktopStartHidden", 1));
    EXPECT_FALSE(prefs.read(prefkeys::desktopStartHidden));
    EXPECT_TRUE(prefs.read(prefkeys::connectOnAppLaunch));

    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    store.reload();
    EXPECT_FALSE(prefs.read(prefkeys::connectOnAppLaunch));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[1, 2]");  // valid JSON that is not an object: an empty store
    f.close();
    EXPECT_EQ(prefs.read(prefkeys::vnHeroRotation).value(), 0);  // read again on the next call
}

// A preference file that exists but cannot be read (here: a folder in its place) is never written
// over with a fresh object: the change fails, and once the file reads again its values are all there.
TEST_F(PreferencesTest, AChangeToAFileThatCannotBeReadFailsAndLosesNothing) {
    ASSERT_TRUE(QDir().mkpath(path()));
    EXPECT_FALSE(prefs.read(prefkeys::vnHeroRotation));
    EXPECT_FALSE(prefs.write(prefkeys::connectOnAppLaunch, true));
    EXPECT_FALSE(prefs.remove(prefkeys::vnHwid));
    EXPECT_FALSE(prefs.resetAll());

    ASSERT_TRUE(QDir(path()).removeRecursively());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"vnHeroRotation": 7, "vnHwid": "abc"})");
    f.close();
    EXPECT_EQ(prefs.read(prefkeys::vnHeroRotation).value(), 7);
    ASSERT_TRUE(prefs.write(prefkeys::connectOnAppLaunch, true));
    KeyValueStore again(path());
    EXPECT_EQ(again.readInt("vnHeroRotation").value(), std::optional<qint64>(7));
    EXPECT_EQ(again.readText("vnHwid").value(), std::optional<QString>("abc"));
    EXPECT_EQ(again.readBool("connectOnAppLaunch").value(), std::optional<bool>(true));
}

TEST_F(PreferencesTest, TimesAndPackedJsonRoundTrip) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1797425499204LL, Qt::UTC);
    ASSERT_TRUE(prefs.write(prefkeys::vnLastPingSweepAt, t));
    EXPECT_EQ(store.readInt("vnLastPingSweepAt").value(), 1797425499204LL);
    EXPECT_EQ(prefs.read(prefkeys::vnLastPingSweepAt).value()->toMSecsSinceEpoch(), 1797425499204LL);
    EXPECT_EQ(prefs.read(prefkeys::vnLastPingSweepAt).value()->timeSpec(), Qt::LocalTime);

    ASSERT_TRUE(prefs.write(prefkeys::vpnStartTimestamp, t));
    EXPECT_EQ(store.readInt("vpnStartTimestamp").value(), 1797425499LL);  // rounded down to seconds
    ASSERT_TRUE(prefs.write(prefkeys::vpnStartTimestamp, QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)));
    EXPECT_EQ(store.readInt("vpnStartTimestamp").value(), -2LL);

    Json tun = Json::object();
    tun["mtu"] = 1500;
    tun["имя"] = "Вornak";
    ASSERT_TRUE(prefs.write(prefkeys::tunSetting, tun));
    EXPECT_EQ(store.readText("tunSetting").value(),
              QString::fromLatin1(QByteArray(dumpJson(tun, 2).c_str()).toBase64()));
    EXPECT_EQ(prefs.read(prefkeys::tunSetting).value(), tun);
    ASSERT_TRUE(store.writeText("pingState", QString::fromLatin1(QByteArray("[1]").toBase64())));
    EXPECT_FALSE(prefs.read(prefkeys::pingState));  // not an object
    ASSERT_TRUE(store.writeText("pingState", QString::fromLatin1(QByteArray("null").toBase64())));
    auto null = prefs.read(prefkeys::pingState);
    ASSERT_TRUE(null) << qPrintable(null.error());
    EXPECT_FALSE(*null);
}

TEST_F(PreferencesTest, StartTimeReadsAsNowWhenAbsent) {
    test::FakeClockFixture fake;
    EXPECT_EQ(prefs.readVpnStartTime().value().toMSecsSinceEpoch(), fake.clock.epochMs());
    ASSERT_TRUE(prefs.write(prefkeys::vpnStartTimestamp, QDateTime::fromSecsSinceEpoch(1'700'000'000)));
    EXPECT_EQ(prefs.readVpnStartTime().value().toSecsSinceEpoch(), 1'700'000'000);
}

TEST_F(PreferencesTest, PushReadMarkerFallsBackToTheLastEventAndIsStored) {
    ASSERT_TRUE(prefs.write(prefkeys::vnPushLastEventId, 41));
    EXPECT_EQ(prefs.pushLastReadEventId().value(), 41);
    ASSERT_TRUE(prefs.write(prefkeys::vnPushLastEventId, 50));
    EXPECT_EQ(prefs.pushLastReadEventId().value(), 41);
}

TEST_F(PreferencesTest, CorePortsNeedBothPortsAndDropAStoredPassword) {
    EXPECT_FALSE(prefs.corePorts().value());
    ASSERT_TRUE(prefs.write(prefkeys::vnPingPort, 10800));
    EXPECT_FALSE(prefs.corePorts().value());
    ASSERT_TRUE(prefs.writeCorePorts({10800, 10801}));
    EXPECT_EQ(prefs.corePorts().value(), (StoredCorePorts{10800, 10801}));

    // An earlier version kept the ping inbound's password here.
    ASSERT_TRUE(store.writeText("vnPingAuth", "user:password"));
    EXPECT_EQ(prefs.corePorts().value(), (StoredCorePorts{10800, 10801}));
    KeyValueStore reread(path());
    EXPECT_FALSE(reread.contains("vnPingAuth").value());
    EXPECT_EQ(reread.readInt("vnMetricsPort").value(), 10801);
}

TEST_F(PreferencesTest, ProtectedTodayNeedsADateAndSeconds) {
    EXPECT_FALSE(prefs.protectedToday().value());
    ASSERT_TRUE(prefs.writeProtectedToday({"", 30}));
    EXPECT_FALSE(prefs.protectedToday().value());
    ASSERT_TRUE(prefs.writeProtectedToday({"2026-12-16", -5}));
    EXPECT_EQ(prefs.protectedToday().value(), (ProtectedToday{"2026-12-16", 0}));
}

TEST_F(PreferencesTest, AccountKeyAndEnumerationTexts) {
    EXPECT_EQ(prefs.accountKey().value(), "");
    ASSERT_TRUE(store.writeText("vnAccountKey", "legacy-key"));
    EXPECT_EQ(prefs.accountKey().value(), "legacy-key");
    ASSERT_TRUE(prefs.write(prefkeys::vnAccountEmail, "  "));
    EXPECT_EQ(prefs.accountKey().value(), "legacy-key");
    ASSERT_TRUE(prefs.write(prefkeys::vnAccountEmail, " Ivan@Example.COM "));
    EXPECT_EQ(prefs.accountKey().value(), "ivan@example.com");

    ASSERT_TRUE(prefs.write(prefkeys::downloadUserAgentMode, "App"));
    EXPECT_EQ(prefs.downloadUserAgentMode().value(), DownloadUserAgentMode::system);
    ASSERT_TRUE(prefs.writeDownloadUserAgentMode(DownloadUserAgentMode::app));
    EXPECT_EQ(prefs.downloadUserAgentMode().value(), DownloadUserAgentMode::app);

    EXPECT_EQ(prefs.themeCode().value(), ThemeCode::system);
    EXPECT_EQ(prefs.languageCode().value(), LanguageCode::ru);
    ASSERT_TRUE(prefs.writeLanguageCode(LanguageCode::zhHant));
    EXPECT_EQ(store.readText("languageCode").value(), "zh_Hant");
    EXPECT_EQ(prefs.languageCode().value(), LanguageCode::zhHant);
    ASSERT_TRUE(prefs.write(prefkeys::themeCode, "Dark"));
    EXPECT_EQ(prefs.themeCode().value(), ThemeCode::system);
}

TEST_F(PreferencesTest, ForeignStaleRowsSkipNonIntegersAndAnEmptyListRemovesTheKey) {
    ASSERT_TRUE(prefs.write(prefkeys::vnForeignStaleRows, QStringList{"12", "x", "7", "3.5"}));
    EXPECT_EQ(prefs.foreignStaleRows().value(), (QList<qint64>{12, 7}));
    ASSERT_TRUE(prefs.writeForeignStaleRows({}));
    EXPECT_FALSE(store.contains("vnForeignStaleRows").value());
}

TEST_F(PreferencesTest, ResetThenItsFollowUpWritesThenWipe) {
    for (const QString& key : resetPreferenceKeys()) ASSERT_TRUE(store.writeBool(key, true));
    for (const QString& key : signOutPreferenceKeys()) ASSERT_TRUE(store.writeText(key, "x"));
    ASSERT_TRUE(store.writeText("vnHwid", "device"));

    ASSERT_TRUE(prefs.resetAll());
    ASSERT_TRUE(prefs.write(prefkeys::runningConfigId, 5));
    ASSERT_TRUE(prefs.write(prefkeys::lastConfigId, 0));
    ASSERT_TRUE(prefs.write(prefkeys::xraySettingId, -1));
    KeyValueStore reread(path());
    for (const QString& key : resetPreferenceKeys()) {
        const bool rewritten = key == "runningConfigId" || key == "lastConfigId" || key == "xraySettingId";
        EXPECT_EQ(reread.contains(key).value(), rewritten) << key.toStdString();
    }
    EXPECT_EQ(reread.readInt("xraySettingId").value(), -1);
    EXPECT_EQ(reread.readInt("lastConfigId").value(), 0);
    EXPECT_TRUE(reread.contains("vnResidenceOwner").value());
    EXPECT_TRUE(reread.contains("vnHwid").value());

    QStringList deleted;
    auto wipe = prefs.wipeAccountKeys([&deleted](const QString& key) -> QCoro::Task<> {
        deleted << key;
        co_return;
    });
    EXPECT_TRUE(test::runTask(std::move(wipe)));
    EXPECT_EQ(deleted, (QStringList{"vnAccessToken", "vnRefreshToken"}));
    KeyValueStore afterWipe(path());
    for (const QString& key : signOutPreferenceKeys())
        EXPECT_FALSE(afterWipe.contains(key).value()) << key.toStdString();
    EXPECT_TRUE(afterWipe.contains("vnHwid").value());
}

TEST_F(PreferencesTest, AFailingSecureDeletionDoesNotStopTheWipe) {
    ASSERT_TRUE(prefs.write(prefkeys::vnAccountEmail, "a@b.c"));
    QStringList deleted;
    auto wipe = prefs.wipeAccountKeys([&deleted](const QString& key) -> QCoro::Task<> {
        deleted << key;
        if (key == "vnAccessToken") throw std::runtime_error("keychain locked");
        co_return;
    });
    const Status result = test::runTask(std::move(wipe));
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.error().contains("keychain locked"));
    EXPECT_EQ(deleted.size(), 2);
    EXPECT_FALSE(store.contains("vnAccountEmail").value());
}

namespace {
// A preference file inside what is a plain file, so no write reaches it until that file goes.
QString unwritablePrefsPath(const test::TempAppDir& dir, const QString& plainFile) {
    QFile blocker(dir.file(plainFile));
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    return dir.file(plainFile + QStringLiteral("/prefs.json"));
}
}  // namespace

TEST(PreferencesWriteFailureTest, AFailedFileWriteIsReportedAndTheValueIsHeld) {
    test::TempAppDir dir;
    KeyValueStore store(unwritablePrefsPath(dir, QStringLiteral("not-a-folder")));
    Preferences prefs(store);
    const Status written = prefs.write(prefkeys::connectOnAppLaunch, true);
    EXPECT_FALSE(written);
    EXPECT_TRUE(prefs.read(prefkeys::connectOnAppLaunch).value());
    EXPECT_FALSE(prefs.resetAll());
}

// A value held after a failed write is not yet in the file: writing it again writes it, even
// though the store already holds it.
TEST(PreferencesWriteFailureTest, TheSameValueAfterAFailedWriteReachesTheFile) {
    test::TempAppDir dir;
    KeyValueStore store(unwritablePrefsPath(dir, QStringLiteral("later-a-folder")));
    Preferences prefs(store);
    EXPECT_FALSE(prefs.write(prefkeys::vnHeroRotation, 3));
    ASSERT_TRUE(QFile::remove(dir.file("later-a-folder")));
    ASSERT_TRUE(prefs.write(prefkeys::vnHeroRotation, 3));
    EXPECT_EQ(KeyValueStore(dir.file("later-a-folder/prefs.json")).readInt("vnHeroRotation").value(),
              std::optional<qint64>(3));
}

TEST_F(PreferencesTest, IntPreferenceByNameIsNoneWhenAbsentOrNotANumber) {
    ASSERT_TRUE(store.writeInt(QStringLiteral("n"), 7));
    ASSERT_TRUE(store.writeText(QStringLiteral("t"), QStringLiteral("7")));
    EXPECT_EQ(prefs.readIntPreference(QStringLiteral("n")), 7);
    EXPECT_EQ(prefs.readIntPreference(QStringLiteral("t")), std::nullopt);
    EXPECT_EQ(prefs.readIntPreference(QStringLiteral("absent")), std::nullopt);
}
