#include "DesktopTestSupport.h"
#include "desktop/CommandLineSplit.h"
#include "desktop/CoreProcessRecord.h"
#include "desktop/RunFiles.h"
#include "desktop/RunFolder.h"
#include "desktop/StartRequest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vornak;

namespace {

class RunFilesTest : public ::testing::Test {
protected:
    RunFilesTest() { resetAppLogFileForTests(); }
    ~RunFilesTest() override { resetAppLogFileForTests(); }

    QString runFile(const QString& name) const { return dir.file(QStringLiteral("run/") + name); }
    QByteArray read(const QString& name) const {
        QFile f(runFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put(const QString& name, const QByteArray& text) const {
        QDir().mkpath(dir.file(QStringLiteral("run")));
        QFile f(runFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    test::TempAppDir dir;
};

DesktopStartRequest tunRequest() {
    TunOptions tun;
    tun.tunDnsIPv4 = QStringLiteral("172.19.0.2");
    tun.enableDot = true;
    tun.tunName = QStringLiteral("VornakTun");
    tun.autoOutboundsInterface = QStringLiteral("Ethernet 2");
    OnDemandRule wifi;
    wifi.mode = QStringLiteral("connect");
    wifi.interfaceType = QStringLiteral("wifi");
    wifi.ssid = QStringList{QStringLiteral("Home")};
    tun.onDemandRules = std::vector<OnDemandRule>{wifi};
    tun.disallowAppList = QStringList{QStringLiteral("C:\\Games\\game.exe")};
    DesktopStartRequest r;
    r.tun = tun;
    r.pingPort = QStringLiteral("43127");
    r.pingAuth = PingAuth{{}, QStringLiteral("u"), QStringLiteral("p")};
    r.metricsPort = QStringLiteral("43128");
    r.coreInvokeText = QStringLiteral(R"({"apiVersion": 3, "method": "runXray", "payload": {"xrayJson": "{}"}})");
    return r;
}

}  // namespace

TEST_F(RunFilesTest, StartRequestWritesOnlyWhatIsSetWithPortsAsText) {
    const DesktopStartRequest tun = tunRequest();
    ASSERT_TRUE(tun.write());
    const QByteArray text = read(QStringLiteral("start.json"));
    EXPECT_TRUE(text.startsWith("{\n  \"tun\": {\n    \"tunDnsIPv4\": \"172.19.0.2\",\n    \"enableDot\": true,"))
        << text.constData();
    EXPECT_TRUE(text.contains("\"pingPort\": \"43127\"")) << "a port travels as text";
    EXPECT_FALSE(QFile::exists(runFile(QStringLiteral("start.json.tmp"))));
    auto back = readStartRequest();
    ASSERT_TRUE(back) << qPrintable(back.error());
    EXPECT_EQ(*back, tun);

    DesktopStartRequest proxy = tun;
    proxy.tun.reset();
    proxy.pingPort.reset();
    proxy.metricsPort.reset();
    ASSERT_TRUE(proxy.write());
    const QByteArray proxyText = read(QStringLiteral("start.json"));
    for (const char* absent : {"\"tun\"", "\"pingPort\"", "\"metricsPort\"", "null"})
        EXPECT_FALSE(proxyText.contains(absent)) << absent << " in " << proxyText.constData();
}

TEST_F(RunFilesTest, StartRequestReaderIsStrictAboutTypes) {
    struct Case {
        const char* text;
        bool ok;
        bool hasTun;
    };
    const Case cases[] = {
        {R"({"pingPort": "43127"})", true, false},
        {R"({"pingPort": 43127})", false, false},
        {R"({"tun": null, "pingPort": null})", true, false},
        {R"({"tun": {"enableIPv6": false}})", true, true},
        {R"({"tun": {"enableIPv6": "no"}})", false, false},
        {R"({"tun": {"onDemandRules": [{"ssid": ["Home", 7]}]}})", false, false},
        {R"({"pingAuth": {"user": 5}})", false, false},
        {R"([1, 2])", false, false},
        {R"({"pingPort": )", false, false},
    };
    for (const Case& c : cases) {
        put(QStringLiteral("start.json"), c.text);
        const auto read = readStartRequest();
        EXPECT_EQ(bool(read), c.ok) << c.text;
        if (read) {
            EXPECT_EQ(read->tun.has_value(), c.hasTun) << c.text;
        }
    }
    QFile::remove(runFile(QStringLiteral("start.json")));
    EXPECT_FALSE(readStartRequest()) << "a missing file is an error";
}

TEST_F(RunFilesTest, LaunchRequestComesFromTheStoredInvokeText) {
    auto launch = coreLaunchRequestFromStartRequest(tunRequest());
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->payload.xrayJson, QStringLiteral("{}"));

    DesktopStartRequest none;
    none.coreInvokeText = QString();
    auto empty = coreLaunchRequestFromStartRequest(none);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->payload.xrayJson);

    none.coreInvokeText = QStringLiteral("not json");
    EXPECT_FALSE(coreLaunchRequestFromStartRequest(none));
}

TEST_F(RunFilesTest, PingAuthIsGeneratedUrlSafeAndCompleteOnlyWithBothParts) {
    const auto a = PingAuth::generate();
    const auto b = PingAuth::generate();
    ASSERT_TRUE(a && b);
    const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    EXPECT_EQ(a->user->size(), 24);
    EXPECT_EQ(a->pass->size(), 43);
    EXPECT_TRUE(urlSafe.match(*a->user).hasMatch() && urlSafe.match(*a->pass).hasMatch());
    EXPECT_NE(a->pass, b->pass);
    EXPECT_TRUE(a->isComplete());
    EXPECT_FALSE((PingAuth{{}, QStringLiteral("u"), QString()}).isComplete());
    EXPECT_FALSE((PingAuth{{}, std::nullopt, QStringLiteral("p")}).isComplete());
    EXPECT_EQ(a->toJson().dump(),
              R"({"user":")" + a->user->toStdString() + R"(","pass":")" + a->pass->toStdString() + "\"}");
}

TEST_F(RunFilesTest, ProcessRecordReadsWholePidsAndDropsBrokenFiles) {
    CoreProcessRecordFile file;
    EXPECT_FALSE(file.read()) << "no file, no record";
    ASSERT_TRUE(file.write({4120}));
    EXPECT_EQ(read(QStringLiteral("core-process.json")), "{\n  \"pid\": 4120\n}");

    put(QStringLiteral("core-process.json"), R"({"pid": 4120.0})");
    EXPECT_EQ(file.read(), CoreProcessRecord{4120});

    for (const char* broken : {"not json", R"({"pid": "4120"})", R"({"other": 1})", "[]"}) {
        put(QStringLiteral("core-process.json"), broken);
        EXPECT_FALSE(file.read()) << broken;
        EXPECT_FALSE(QFile::exists(runFile(QStringLiteral("core-process.json")))) << broken << " is deleted";
    }
}

TEST_F(RunFilesTest, ProcessRecordClearKeepsAnotherProcesssRecord) {
    CoreProcessRecordFile file;
    ASSERT_TRUE(file.write({200}));
    file.clear(100);
    EXPECT_EQ(file.read(), CoreProcessRecord{200});
    file.clear(200);
    EXPECT_FALSE(QFile::exists(runFile(QStringLiteral("core-process.json"))));
    ASSERT_TRUE(file.write({200}));
    file.clear();
    EXPECT_FALSE(QFile::exists(runFile(QStringLiteral("core-process.json"))));
    file.clear();  // nothing there: nothing happens
}

TEST_F(RunFilesTest, AtomicWriteMakesRoomWhenTheRenameFails) {
    put(QStringLiteral("start.json"), "old");
    int renames = 0;
    const RenameFileFn failingOnce = [&](const QString& from, const QString& to) -> Status {
        if (++renames == 1) return failure(QStringLiteral("refused"));
        EXPECT_FALSE(QFile::exists(to)) << "the old file is gone before the second try";
        return renameFile(from, to);
    };
    ASSERT_TRUE(writeFileAtomically(runFile(QStringLiteral("start.json")), "new", failingOnce));
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(read(QStringLiteral("start.json")), "new");
    EXPECT_FALSE(QFile::exists(runFile(QStringLiteral("start.json.tmp"))));

    const RenameFileFn alwaysFailing = [](const QString&, const QString&) -> Status {
        return failure(QStringLiteral("refused"));
    };
    const Status failed = writeFileAtomically(runFile(QStringLiteral("start.json")), "newer", alwaysFailing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), QStringLiteral("refused"));
}

TEST_F(RunFilesTest, XrayJsonReplacesTheOldFileOrLeavesItAloneWithoutText) {
    put(QStringLiteral("xray.json"), "old");
    CoreLaunchRequest empty;
    empty.payload.xrayJson = QString();
    auto none = writeXrayJson(empty);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(read(QStringLiteral("xray.json")), "old");

    CoreLaunchRequest launch;
    launch.payload.xrayJson = QStringLiteral(R"({"log": {}})");
    const RenameFileFn checked = [](const QString& from, const QString& to) -> Status {
        EXPECT_FALSE(QFile::exists(to)) << "deleted before the rename";
        return renameFile(from, to);
    };
    auto path = writeXrayJson(launch, checked);
    ASSERT_TRUE(path) << qPrintable(path.error());
    ASSERT_TRUE(*path);
    EXPECT_EQ(**path, runFile(QStringLiteral("xray.json")));
    EXPECT_EQ(read(QStringLiteral("xray.json")), R"({"log": {}})");
}

TEST_F(RunFilesTest, RunFolderIsOwnerOnlyAndReplacesALinkInItsPlace) {
    ASSERT_TRUE(RunFolder::prepare());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file(QStringLiteral("run"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    ::chmod(QFile::encodeName(dir.file(QStringLiteral("run"))).constData(), 0777);
    ASSERT_TRUE(RunFolder::prepare());
    ASSERT_EQ(::stat(QFile::encodeName(dir.file(QStringLiteral("run"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "applied again to an existing folder";

    QDir(dir.file(QStringLiteral("run"))).removeRecursively();
    QDir().mkpath(dir.file(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("elsewhere")), dir.file(QStringLiteral("run"))));
    ASSERT_TRUE(DesktopStartRequest{}.write());
    EXPECT_FALSE(QFileInfo(dir.file(QStringLiteral("run"))).isSymLink());
    EXPECT_TRUE(QFile::exists(runFile(QStringLiteral("start.json"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("elsewhere/start.json")))) << "nothing written through the link";
}

// The core's data files as the machine's run folder receives them before a start: regular files
// only (a link in the user's folder could name anything), changed ones replaced, stale ones gone.
TEST_F(RunFilesTest, CoreDataFilesAreMirroredWithoutLinksOrFolders) {
    const QString from = dir.file(QStringLiteral("dat"));
    const QString to = dir.file(QStringLiteral("run/dat"));
    QDir().mkpath(from + QStringLiteral("/sub"));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write(from + QStringLiteral("/geosite.dat"), "sites");
    write(from + QStringLiteral("/geoip.dat"), "addresses");
    write(from + QStringLiteral("/sub/inner.dat"), "inner");
    write(dir.file(QStringLiteral("secret")), "secret");
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("secret")), from + QStringLiteral("/linked.dat")));
    ASSERT_TRUE(mirrorDataFiles(from, to));
    EXPECT_EQ(QDir(to).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"geoip.dat", "geosite.dat"}));

    QFile::remove(from + QStringLiteral("/geoip.dat"));
    write(from + QStringLiteral("/geosite.dat"), "new sites");
    write(to + QStringLiteral("/left-over.dat"), "old");
    ASSERT_TRUE(mirrorDataFiles(from, to));
    EXPECT_EQ(QDir(to).entryList(QDir::Files), QStringList{"geosite.dat"});
    QFile copy(to + QStringLiteral("/geosite.dat"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "new sites");
    // Off Windows the core reads the support folder's own.
    EXPECT_EQ(RunFolder::coreDataFolder(), QDir::toNativeSeparators(from));
    EXPECT_TRUE(RunFolder::stageCoreData());
}

TEST(RunFolderTest, NoPathWhileTheSupportFolderIsUnknown) {
    test::TempAppDir logDir;
    resetAppLogFileForTests();
    appLog(QStringLiteral("start"));  // the log keeps this file after the folder is forgotten
    AppPaths::reset();
    EXPECT_FALSE(startRequestPath());
    EXPECT_FALSE(CoreProcessRecordFile::path());
    EXPECT_FALSE(RunFolder::prepare());
    CoreLaunchRequest launch;
    launch.payload.xrayJson = QStringLiteral("{}");
    EXPECT_FALSE(writeXrayJson(launch));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("run"))));
    const QStringList texts = test::appLogTexts();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("VPN: папка приложения ещё не известна — путь к run/start.json не строится")))
        << qPrintable(texts.join('\n'));
    EXPECT_EQ(
        texts.count(QStringLiteral("VPN: папка приложения ещё не известна — путь к run/core-process.json не строится")),
        1);
    resetAppLogFileForTests();
}

TEST(CommandLineSplitTest, SplitsLikeTheWindowsRuntime) {
    using List = std::vector<std::string>;
    const std::pair<const char*, List> cases[] = {
        {R"(run -config "C:\Users\A B\AppData\run\xray.json")",
         {"run", "-config", R"(C:\Users\A B\AppData\run\xray.json)"}},
        {R"(run -config "/tmp/a \"q\"/xray.json")", {"run", "-config", R"(/tmp/a "q"/xray.json)"}},
        {R"(a\\"b c" d)", {R"(a\b c)", "d"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {"  spaced\targs  ", {"spaced", "args"}},
        {R"("")", {""}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(splitWindowsParameters(text), expected) << text;
}
