/*
 * Runs the xray-config-build program as a child process and checks its exit code, the JSON it
 * prints and its error text. The fixture stores entries in a temporary database, and each test
 * passes the tool that path, an entry id and sometimes a routing file. Test and tool share nothing
 * but files in that folder, so databases and preferences are opened in a scope that ends before
 * the tool starts. The tests expect 0 for a printed configuration, 1 for an entry or routing
 * content that is refused, and 2 for a file that does not exist or unusable arguments.
 */
#include "common/Text.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace vornak;

namespace {

// buildTool fills this by position. Both streams have the same type, so swapping out and err here
// would still compile and silently exchange them.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Uses EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. A failed start or a timeout is recorded and the function still
// returns a result.
ToolRun buildTool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VORNAK_BIN_DIR "/xray-config-build"), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Builds the text kept in an entry's data column: the outbound is wrapped as {"outbounds":
// [outbound]}, dumped and base64-encoded. Base64 is plain ASCII, so the Latin-1 conversion loses
// nothing.
QString storedData(const Json& outbound) {
    return QString::fromLatin1(encodeBase64(dumpJsonBytes(Json{{"outbounds", Json::array({outbound})}})));
}

// Keeps the tags in configuration order, so comparing the list checks the order of the rules as
// well as their presence. Xray takes the first rule that matches, which makes that order part of
// the behaviour.
QStringList ruleTags(const Json& config) {
    QStringList tags;
    for (const Json& rule : config["routing"]["rules"]) tags << qstr(rule["ruleTag"]);
    return tags;
}

// gtest builds a new fixture object for each test, so every test has its own folder, database and
// ids.
class XrayConfigBuildToolTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so dbPath() already points into the
    // temporary folder. The local db is closed when the constructor ends, before a test starts the
    // tool.
    XrayConfigBuildToolTest() {
        AppDatabase db(dbPath());
        const Json outbound = Json::parse(R"({"protocol": "trojan", "tag": "fi-1",
            "settings": {"address": "fi1.nodes.test", "port": 443, "password": "secret"}})");
        entryId = add(db, QStringLiteral("outbound"), storedData(outbound));
        // Same data as the entry above and only the type differs, so a refusal of this id can be
        // put down to the type alone.
        settingId = add(db, QStringLiteral("setting"), storedData(outbound));
    }

    // Inserts one entry, waits for the asynchronous insert and returns the new id. If the insert
    // fails, the failure is recorded and 0 is returned, so the caller goes on with an id that was
    // not handed out.
    qint64 add(AppDatabase& db, const QString& type, const QString& data) {
        ServerEntry e;
        e.name = QStringLiteral("Finland");
        e.type = type;
        e.tags = QString();
        e.data = std::optional<QString>{data};
        e.delay = 9000;
        e.subId = 0;
        const auto id = test::awaitValue(db.coreConfigDao().insert(e));
        EXPECT_TRUE(id);
        return id ? *id : 0;
    }

    QString dbPath() const { return dir.filePath(QStringLiteral("db.sqlite")); }
    // The file name is fixed, so a second call in the same test replaces the first text. The QFile
    // is closed when the function returns, which flushes the text before the tool reads it.
    QString writeRoutingInput(const QByteArray& text) const {
        const QString path = dir.filePath(QStringLiteral("routing.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QTemporaryDir dir;
    qint64 entryId = 0;
    qint64 settingId = 0;
};

}  // namespace

TEST_F(XrayConfigBuildToolTest, PrintsTheStartsConfigurationForAnEntry) {
    const ToolRun run = buildTool({dbPath(), QString::number(entryId)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Json config = Json::parse(run.out.toStdString());
    // The entry was stored with the tag "fi-1", so the tool renames the chosen outbound.
    EXPECT_EQ(config["outbounds"][0]["tag"], "proxy");
    EXPECT_EQ(config["outbounds"][0]["settings"]["address"], "fi1.nodes.test");
    EXPECT_EQ(config["inbounds"][1]["port"], "10808");
    // Only the length of the password is checked, not its value.
    EXPECT_EQ(config["inbounds"][1]["settings"]["users"][0]["pass"].get<std::string>().size(), 43u);
    // The server's own address comes back as an exact-match DNS domain: "fi1.nodes.test" becomes
    // "full:fi1.nodes.test".
    EXPECT_EQ(config["dns"]["servers"][1]["domains"], Json::array({"full:fi1.nodes.test"}));
    // The asset folder is "dat" beside the database, written with the platform's separators.
    EXPECT_EQ(qstr(config["env"]["xray.location.asset"]),
              QDir::toNativeSeparators(dir.filePath(QStringLiteral("dat"))));
    EXPECT_EQ(ruleTags(config), QString("dnsQuery lanDnsDirect dnsOut dnsDoT ping defaultDnsProxy panelDnsDirect "
                                        "fakeIpBlock IPDirect IPv6Block geoQuicBlock")
                                    .split(QLatin1Char(' ')));
}

// Compared with the run without a routing file, geoTunnel, geoProcessDirect, geoProxy and
// geoCatchAllDirect are added, and geoQuicBlock moves from the end to just before geoProxy. It is
// present although blockQuic is false, because blockQuicForProxy is true. The two spellings of
// "steam" still give a single geoProcessDirect rule.
TEST_F(XrayConfigBuildToolTest, TakesARoutingInputWithProgramsAndTheQuicSwitch) {
    const QString routing = writeRoutingInput(R"({"proxyDomains": ["ext:site.dat:VN-PROXY"], "catchAllDirect": true,
        "blockQuicForProxy": true, "processRules": ["steam", "Steam"], "blockQuic": false})");
    const ToolRun run = buildTool({dbPath(), QString::number(entryId), routing});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Json config = Json::parse(run.out.toStdString());
    EXPECT_EQ(ruleTags(config),
              QString("dnsQuery lanDnsDirect dnsOut dnsDoT ping defaultDnsProxy panelDnsDirect "
                      "geoTunnel fakeIpBlock geoProcessDirect geoQuicBlock geoProxy IPDirect IPv6Block "
                      "geoCatchAllDirect")
                  .split(QLatin1Char(' ')));
}

TEST_F(XrayConfigBuildToolTest, PrintsAStartsCountryGroupAndLeavesTheRunFolderAlone) {
    // Balancing by country is on in the preferences beside the database: the start runs the
    // group's members with the chosen entry once more as the anchor, and the core resolves the
    // members' names itself.
    const qint64 session = 7;
    qint64 chosen = 0;
    {
        AppDatabase db(dbPath());
        // Eight fields joined by the 0x1F separator. The empty ones must stay, since they keep
        // "CC:NL" in the eighth place.
        QStringList label{QString(), QStringLiteral("VLESS"), QStringLiteral("Amsterdam"), QString(), QString(),
                          QString(), QString(), QStringLiteral("CC:NL")};
        const QString nl = label.join(QChar(0x1F));
        for (int i = 1; i <= 2; ++i) {
            ServerEntry e;
            e.name = QStringLiteral("NL %1").arg(i);
            e.type = QStringLiteral("outbound");
            e.tags = nl;
            e.data = storedData(Json{{"protocol", "vless"},
                                     {"tag", "nl-" + std::to_string(i)},
                                     {"settings", {{"address", "nl" + std::to_string(i) + ".nodes.test"},
                                                   {"port", 443},
                                                   {"id", "u"}}}});
            e.delay = 100 * i;
            // Matches the session id written to the preferences below. The fixture's own entry has
            // subId 0 and so lies outside this session.
            e.subId = session;
            const auto id = test::awaitValue(db.coreConfigDao().insert(e));
            ASSERT_TRUE(id);
            if (i == 1) chosen = *id;
        }
    }
    {
        KeyValueStore store(dir.filePath(QStringLiteral("vornak-prefs.json")));
        Preferences prefs(store);
        ASSERT_TRUE(prefs.write(prefkeys::vnBalanceByCountry, true));
        ASSERT_TRUE(prefs.write(prefkeys::vnSessionSubId, session));
    }

    const ToolRun run = buildTool({dbPath(), QString::number(chosen)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Json config = Json::parse(run.out.toStdString());
    QStringList tags;
    for (const Json& outbound : config["outbounds"]) {
        tags << qstr(outbound["tag"]);
        // The dash limits the check to the numbered members, so "anchorProxy" is not covered by
        // it. The loop would pass if no tag matched, which is why the next check demands the tags
        // by name.
        if (qstr(outbound["tag"]).startsWith(QLatin1String("proxy-")))
            EXPECT_EQ(outbound["streamSettings"]["sockopt"]["domainStrategy"], "ForceIPv4") << dumpJson(outbound);
    }
    for (const char* tag : {"proxy-0", "proxy-1", "anchorProxy"}) EXPECT_TRUE(tags.contains(QLatin1String(tag))) << tag;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("run/xray.json"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("run/members.json"))));
}

TEST_F(XrayConfigBuildToolTest, ReportsWhatItCannotUse) {
    const QString entry = QString::number(entryId);
    EXPECT_EQ(buildTool({dbPath(), QString::number(entryId + 100)}).exitCode, 1);
    EXPECT_EQ(buildTool({dbPath(), QString::number(settingId)}).exitCode, 1);
    // One letter short of the real key "proxyDomains". An unknown key is refused, not ignored, and
    // the error has to name it.
    const ToolRun unknownKey = buildTool({dbPath(), entry, writeRoutingInput(R"({"proxyDomain": []})")});
    EXPECT_EQ(unknownKey.exitCode, 1);
    EXPECT_TRUE(unknownKey.err.contains("proxyDomain")) << unknownKey.err.toStdString();
    EXPECT_EQ(buildTool({dbPath(), entry, writeRoutingInput(R"({"catchAllDirect": "yes"})")}).exitCode, 1);
    // From here on the code is 2: a database or routing file that does not exist, no entry id, or
    // an id that is not a number.
    EXPECT_EQ(buildTool({dir.filePath(QStringLiteral("missing.sqlite")), entry}).exitCode, 2);
    EXPECT_EQ(buildTool({dbPath(), entry, dir.filePath(QStringLiteral("missing.json"))}).exitCode, 2);
    EXPECT_EQ(buildTool({dbPath()}).exitCode, 2);
    EXPECT_EQ(buildTool({dbPath(), QStringLiteral("x")}).exitCode, 2);
}
