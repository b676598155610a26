#include "routing/GeoPacks.h"
#include "routing/GeoRuleListText.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString hexOf(char c) { return QString(64, QLatin1Char(c)); }

// A stored-file object; `name` decides its validity.
Json fileJson(const QString& name, const QString& sha = hexOf('a')) {
    return Json{{"name", toStd(name)},
                {"sha256", toStd(sha)},
                {"bytes", 4},
                {"source", "panel"},
                {"at", "2026-01-10T08:00:00.000Z"}};
}

// A rule set whose site file differs for every `n`, as if made from another pack file.
GeoRuleSet ruleSet(int n) {
    GeoRuleSet set;
    set.storedHashes = {QString::number(n)};
    set.proxy = {{u("svc"), {GeoDomainEntry(GeoEntryType::domain, QStringLiteral("n%1.example").arg(n))}, {}}};
    set.settings = u("mode=ruDirect;profile=standard");
    return set;
}

struct Fixture : test::FakeClockFixture {
    Fixture()
        : packs(
              &prefs, [this](const QString& line) { log << line; },
              [this](QThread& thread) -> std::optional<QString> {
                  ++compiles;
                  if (refuseThreads) return u("refused by the test");
                  thread.start();
                  return std::nullopt;
              }) {}

    QString stored(const char* key) { return prefs.read(TextPref{key, ""}).valueOr(u("<unreadable>")); }
    void storeRecord(const Json& json) { ASSERT_TRUE(prefs.write(prefkeys::vnGeoPacks, fromStd(dumpJson(json, -1)))); }
    // Starts from a stored record with these pack states and remembered builds.
    void load(std::map<GeoPackId, GeoPackState> states, GeoRulesCache rules) {
        storeRecord(GeoPackRecord{std::move(states), std::move(rules)}.toJson());
        packs.readPackStates();
    }
    GeoRulesFiles write(const GeoRuleSet& set) {
        return test::awaitValue(packs.writeRulesFiles(set, packs.openStore()));
    }
    QStringList cachedKeys() const {
        QStringList keys;
        for (const auto& [key, files] : packs.rulesCache()) keys << key;
        return keys;
    }
    QString datDir() const { return dir.file(u("dat")); }

    test::TempAppDir dir;
    KeyValueStore store{dir.file(u("prefs.json"))};
    Preferences prefs{store};
    QStringList log;
    int compiles = 0;
    bool refuseThreads = false;
    GeoPacks packs;
};

}  // namespace

TEST(GeoPacksRecordTest, ReadsFieldByFieldAndWritesOnlyWhatIsSet) {
    Fixture f;
    const Json site = fileJson(u("vn-ru-site-0a1b2c3d.dat"), hexOf('B'));
    f.storeRecord(Json::parse(R"({
      "packs": {
        "ru": {"files": {"site": )" +
                              site.dump() + R"(, "ip": {"name": "vn-ru-ip-0a1b2c3d.dat", "sha256": "abc"},
                         "other": )" +
                              site.dump() + R"(},
               "version": "1", "builtAt": "2026-01-01T00:00:00Z",
               "counts": {"VN-DIRECT": {"domain": 3, "full": -1}},
               "categoryCounts": {"a": 5, "b": -1, "c": "x"},
               "dropped": {"a": {"dedup": 2}, "b": 5},
               "rejected": {"a": "anchors", "b": ""},
               "error": "", "partial": "yes", "stale": true, "source": "panel",
               "topLevelLabels": ["anquan", "XN--5TZM5G", "com.cn", 7, "bad label"]},
        "cn": {"error": "tooBig", "version": ""},
        "svc": {"version": "2"},
        "moon": {"error": "buildFailed"}
      },
      "rules": {
        "fp1": {"site": )" + site.dump() +
                              R"(, "counts": {"VN-PROXY": {"domain": 1}}},
        "fp2": {"site": {"name": "vn-rules-site-0a1b2c3d.dat"}},
        "fp3": 7
      }})"));
    f.packs.readPackStates();

    ASSERT_EQ(f.packs.packs().size(), 2u);
    const GeoPackState& ru = f.packs.packs().at(GeoPackId::ru);
    EXPECT_EQ(ru.toText(), u("GeoPackState(site, v=1, stale)"));
    EXPECT_EQ(ru.files.at(u("site")).sha256, hexOf('b'));
    EXPECT_EQ(ru.builtAt, 1767225600000000);
    EXPECT_EQ(ru.counts, (std::map<QString, GeoCodeStats>{{u("VN-DIRECT"), {.domain = 3}}}));
    EXPECT_EQ(ru.categoryCounts, (std::map<QString, qint64>{{u("a"), 5}}));
    EXPECT_EQ(ru.dropped, (std::map<QString, GeoDropped>{{u("a"), {.dedup = 2}}}));
    EXPECT_EQ(ru.rejected, (std::map<QString, QString>{{u("a"), u("anchors")}}));
    EXPECT_FALSE(ru.error);
    EXPECT_FALSE(ru.partial);
    EXPECT_EQ(ru.source, u("panel"));
    EXPECT_EQ(ru.topLevelLabels, (QStringList{u("anquan"), u("xn--5tzm5g")}));
    EXPECT_EQ(f.packs.packs().at(GeoPackId::cn).toText(), u("GeoPackState(, v=null, error=tooBig)"));
    EXPECT_EQ(f.cachedKeys(), QStringList{"fp1"});
    EXPECT_TRUE(f.log.isEmpty());

    f.packs.persistPackStates();
    Json siteLower = site;
    siteLower["sha256"] = toStd(hexOf('b'));
    const Json expected = Json::parse(R"({
      "packs": {
        "ru": {"files": {"site": )" + siteLower.dump() +
                                      R"(}, "version": "1", "builtAt": "2026-01-01T00:00:00.000Z",
               "counts": {"VN-DIRECT": {"domain": 3}}, "categoryCounts": {"a": 5}, "dropped": {"a": {"dedup": 2}},
               "rejected": {"a": "anchors"}, "stale": true, "source": "panel",
               "topLevelLabels": ["anquan", "xn--5tzm5g"]},
        "cn": {"error": "tooBig"}
      },
      "rules": {"fp1": {"site": )" + siteLower.dump() +
                                      R"(, "counts": {"VN-PROXY": {"domain": 1}}}}})");
    EXPECT_EQ(*parseJson(f.stored("vnGeoPacks").toUtf8()), expected);

    // Reading what was written gives the same maps.
    const auto packsBefore = f.packs.packs();
    f.packs.readPackStates();
    EXPECT_EQ(f.packs.packs(), packsBefore);
}

TEST(GeoPacksRecordTest, FileNamesThatAreNotStoredNamesAreRefused) {
    Fixture f;
    f.storeRecord(Json{
        {"packs",
         {{"ru",
           {{"files",
             {{"site", fileJson(u("../../Windows/System32/x.dat"))}, {"ip", fileJson(u("vn-ru-ip-0a1b2c3d.dat"))}}}}},
          {"svc", {{"files", {{"site", fileJson(u("C:\\evil.dat"))}}}}}}},
        {"rules", {{"fp", {{"site", fileJson(u("vn-rules-site-0A1B2C3D.dat"))}}}}}});
    f.packs.readPackStates();
    ASSERT_EQ(f.packs.packs().size(), 1u);
    EXPECT_EQ(f.packs.packs().at(GeoPackId::ru).toText(), u("GeoPackState(ip, v=null)"));
    EXPECT_TRUE(f.packs.rulesCache().isEmpty());
    EXPECT_EQ(f.log, QStringList{u("гео: в записи о наборах отброшено файлов с недопустимым именем: 3")});
}

TEST(GeoPacksRecordTest, AnUnreadableRecordIsKeptAndProtectsTheStoreForTheRun) {
    for (const char* text : {"{broken", "[1, 2]", "\"text\""}) {
        Fixture f;
        writeAll(f.datDir() + u("/vn-ru-site-0a1b2c3d.dat"), "pack");
        ASSERT_TRUE(f.prefs.write(prefkeys::vnGeoPacks, u(text)));
        f.packs.readPackStates();
        EXPECT_TRUE(f.packs.packs().empty()) << text;
        EXPECT_EQ(f.stored("vnGeoPacksBackup"), u(text));
        ASSERT_EQ(f.log.size(), 1) << text;
        EXPECT_TRUE(f.log[0].startsWith(u("гео: запись о наборах не читается")));

        f.packs.setPackState(GeoPackId::cn, GeoPackState{.error = u("tooBig")});
        f.packs.persistPackStates();
        f.packs.cleanStore();
        EXPECT_EQ(f.stored("vnGeoPacks"), u(text)) << text;
        EXPECT_EQ(filesIn(f.datDir()), QStringList{"vn-ru-site-0a1b2c3d.dat"}) << text;
    }

    // An absent record is an empty one: nothing is kept aside and housekeeping runs.
    Fixture f;
    writeAll(f.datDir() + u("/vn-ru-site-0a1b2c3d.dat"), "pack");
    f.packs.readPackStates();
    EXPECT_TRUE(f.log.isEmpty());
    f.packs.persistPackStates();
    f.packs.cleanStore();
    EXPECT_EQ(f.stored("vnGeoPacks"), u(R"({"packs":{},"rules":{}})"));
    EXPECT_EQ(f.stored("vnGeoPacksBackup"), QString());
    EXPECT_TRUE(filesIn(f.datDir()).isEmpty());
}

TEST(GeoPacksStoreTest, VerifyDropsChangedFilesAndMarksTheirPack) {
    Fixture f;
    GeoPackStore& store = f.packs.openStore();
    const GeoStoredFile site = store.write(u("vn-ru-site"), "ru site", u("panel"));
    const GeoStoredFile ip = store.write(u("vn-ru-ip"), "ru ip", u("panel"));
    const GeoStoredFile cnSite = store.write(u("vn-cn-site"), "cn site", u("panel"));
    const GeoStoredFile rules = store.write(u("vn-rules-site"), "rules", u("rules"));
    f.load({{GeoPackId::ru, {.files = {{u("site"), site}, {u("ip"), ip}}, .version = u("1")}},
            {GeoPackId::cn, {.files = {{u("site"), cnSite}}}}},
           {{u("fp"), {.site = rules}}});
    writeAll(store.pathOf(site.name), "RU SITE");  // same size, other bytes
    QFile::remove(store.pathOf(rules.name));

    f.packs.verifyStoredFiles();
    EXPECT_EQ(f.packs.packs().at(GeoPackId::ru).toText(), u("GeoPackState(ip, v=1, error=corrupt)"));
    EXPECT_EQ(f.packs.packs().at(GeoPackId::cn).toText(), u("GeoPackState(site, v=null)"));
    EXPECT_TRUE(f.packs.rulesCache().isEmpty());
    EXPECT_EQ(f.log, QStringList{u("гео: файл ") + site.name + u(" не прошёл сверку — убран из набора")});
    EXPECT_EQ(GeoPackRecord::fromJson(*parseJson(f.stored("vnGeoPacks").toUtf8())).packs, f.packs.packs());
}

TEST(GeoPacksStoreTest, CleaningKeepsEveryNamedFile) {
    Fixture f;
    GeoPackStore& store = f.packs.openStore();
    const GeoStoredFile pack = store.write(u("vn-ru-site"), "pack", u("panel"));
    const GeoStoredFile cached = store.write(u("vn-rules-ip"), "cached", u("rules"));
    const GeoStoredFile running = store.write(u("vn-rules-site"), "running", u("rules"));
    const GeoStoredFile orphan = store.write(u("vn-svc-site"), "orphan", u("panel"));
    f.load({{GeoPackId::ru, {.files = {{u("site"), pack}}}}}, {{u("fp"), {.ip = cached}}});
    f.packs.setConfigFiles({running.name, running.name});
    EXPECT_EQ(f.prefs.read(prefkeys::vnGeoLastConfigFiles).value(), QStringList{running.name});

    f.packs.setDownloadRunning(true);
    f.packs.cleanStore();
    EXPECT_EQ(filesIn(f.datDir()).size(), 4);

    f.packs.setDownloadRunning(false);
    f.packs.cleanStore();
    QStringList expected = {pack.name, cached.name, running.name};
    expected.sort();
    EXPECT_EQ(filesIn(f.datDir()), expected);
    EXPECT_FALSE(store.verify(orphan));
}

TEST(GeoPacksStoreTest, LeftoversOlderThanFiveMinutesGo) {
    Fixture f;
    const QString geo = f.packs.openStore().workDir();
    EXPECT_EQ(f.packs.inFlightFile(), geo + u("/in-flight.json"));
    f.packs.removeLeftovers();  // no folder yet

    struct File {
        const char* name;
        int ageMinutes;
        bool stays;
    };
    const File files[] = {{"vn-rules-site-0a1b2c3d.tmp", 2, true},
                          {"vn-rules-site-11111111.tmp", 10, false},
                          {"vn-ru-vendor-geosite.part", 10, false},
                          {"vn-ru-vendor-geosite-b.part", 4, true},
                          {"in-flight.json", 10, true}};
    for (const auto& file : files) {
        const QString path = geo + QLatin1Char('/') + u(file.name);
        writeAll(path, "x");
        QFile opened(path);
        ASSERT_TRUE(opened.open(QIODevice::ReadWrite));
        opened.setFileTime(f.clock.nowUtc().addSecs(-60 * file.ageMinutes), QFileDevice::FileModificationTime);
    }
    f.packs.removeLeftovers();
    QStringList expected;
    for (const auto& file : files)
        if (file.stays) expected << u(file.name);
    expected.sort();
    EXPECT_EQ(filesIn(geo), expected);
}

TEST(GeoPacksRulesTest, TheSameRuleSetCompilesOnceAndMovesToTheNewestPlace) {
    Fixture f;
    const GeoRulesFiles first = f.write(ruleSet(1));
    ASSERT_TRUE(first.site);
    EXPECT_FALSE(first.ip);
    EXPECT_EQ(first.site->source, u("rules"));
    EXPECT_TRUE(first.site->name.startsWith(u("vn-rules-site-")));
    EXPECT_EQ(first.counts, (std::map<QString, GeoCodeStats>{{u("VN-PROXY"), {.domain = 1}}}));
    f.write(ruleSet(2));
    EXPECT_EQ(f.compiles, 2);
    EXPECT_EQ(GeoPackRecord::fromJson(*parseJson(f.stored("vnGeoPacks").toUtf8())).rules, f.packs.rulesCache());

    EXPECT_EQ(f.write(ruleSet(1)), first);
    EXPECT_EQ(f.compiles, 2);
    EXPECT_EQ(f.cachedKeys(), (QStringList{ruleSet(2).fingerprint(), ruleSet(1).fingerprint()}));

    // A remembered build whose file changed is built again.
    writeAll(f.packs.openStore().pathOf(first.site->name), "changed");
    EXPECT_EQ(f.write(ruleSet(1)), first);
    EXPECT_EQ(f.compiles, 3);
    EXPECT_EQ(f.cachedKeys().size(), 2);
}

TEST(GeoPacksRulesTest, AFifthRuleSetEvictsTheOldestWhoseFilesGoUnlessTheCoreStillUsesThem) {
    for (bool running : {false, true}) {
        Fixture f;
        const GeoRulesFiles oldest = f.write(ruleSet(1));
        if (running) f.packs.setConfigFiles(rulesFilesNames(oldest));
        for (int n = 2; n <= 4; ++n) f.write(ruleSet(n));
        EXPECT_TRUE(QFile::exists(f.packs.openStore().pathOf(oldest.site->name)));

        f.write(ruleSet(5));
        EXPECT_EQ(f.cachedKeys().size(), kGeoRulesCacheSize);
        EXPECT_FALSE(f.cachedKeys().contains(ruleSet(1).fingerprint()));
        EXPECT_EQ(QFile::exists(f.packs.openStore().pathOf(oldest.site->name)), running);
        EXPECT_EQ(filesIn(f.datDir()).size(), running ? 5 : 4);
    }
}

TEST(GeoPacksRulesTest, BuildsInPlaceWhenNoThreadStarts) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) warnings << text;
        });
    Fixture f;
    f.refuseThreads = true;
    const GeoRulesFiles files = f.write(ruleSet(1));
    qInstallMessageHandler(previous);
    ASSERT_TRUE(files.site);
    EXPECT_TRUE(f.packs.openStore().verify(*files.site));
    EXPECT_EQ(warnings.filter(u("rules files: no worker thread (refused by the test)")).size(), 1);
}

TEST(GeoPacksRulesTest, AFailedBuildIsPassedOnAndRemembersNothing) {
    Fixture f;
    GeoRuleSet set;
    set.proxy = {{u("svc"), {GeoDomainEntry(GeoEntryType::domain, u("x.example"), {u("CN")})}, {}}};
    auto task = f.packs.writeRulesFiles(set, f.packs.openStore());
    EXPECT_TRUE(test::taskThrows(task));
    EXPECT_TRUE(f.packs.rulesCache().isEmpty());
    EXPECT_TRUE(filesIn(f.datDir()).isEmpty());
}

TEST(GeoPacksRulesTest, ReportsWhatTheBuildLeftOut) {
    Fixture f;
    GeoRuleSet set = ruleSet(1);
    set.direct = {
        {u("ru"),
         {GeoDomainEntry(GeoEntryType::domain, u("vornak.example")), GeoDomainEntry(GeoEntryType::domain, u("corp"))},
         {}}};
    set.directIp = {{u("RU"), {}, {*parseCidrEntry(u("0.0.0.0/2"))}}};
    set.protectedNames = {u("api.vornak.example")};
    set.userDirect = {GeoDomainEntry(GeoEntryType::domain, u("mine.example"))};
    f.write(set);
    EXPECT_EQ(f.log, (QStringList{u("гео: защищённых записей вычтено из правил: 1"),
                                  u("гео: последний рубеж правил выбросил — одиночных меток 1, широких адресов 1"),
                                  u("гео: свои правила — напрямую 1, через туннель 0")}));
}
