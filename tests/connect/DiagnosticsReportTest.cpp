// The diagnostics report as support receives it: what it holds, how it is split, and that nothing
// secret this device knows leaves in it.
#include "connect/DiagnosticsReport.h"

#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "backend/AuthTokens.h"
#include "common/Text.h"
#include "connect/AppStateStore.h"
#include "connect/ConnectTestSupport.h"
#include "connect/CoreMemoryMonitor.h"
#include "connect/DiagnosticsSummaryText.h"
#include "connect/RoutingDiagHooks.h"
#include "desktop/RunFolder.h"
#include "desktop/StartRequest.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "log/DiagnosticsReportText.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The secrets the device holds, each of a kind the redactor's own rules do not (all) catch.
const QString kAccessToken = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1c2VyLTQyIn0.c2lnbmF0dXJlLXZhbHVlLTk");
const QString kRefreshToken = QStringLiteral("rt_9f3K2mQx7LpZ8vB1");
const QString kEmail = QStringLiteral("ivan.petrov@mail.example");
const QString kDeviceId = QStringLiteral("4f2c1d3eaaaabbbbcccc0123456789ab");
const QString kUuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
const QString kTrojan = QStringLiteral("tr0jan-Pass-2024");
const QString kShadowsocks = QStringLiteral("ss/Pa+ss=word99");
const QString kSocksUser = QStringLiteral("sockuser1");
const QString kSocksPass = QStringLiteral("s0cks-pass");
const QString kRealityKey = QStringLiteral("Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw");
const QString kShortId = QStringLiteral("6ba85179e30d4fc2");
const QString kPingUser = QStringLiteral("pX3nQ9aLw2Rt7VbK1mZc8HdF");
const QString kPingPass = QStringLiteral("Qw9_eRt-Yu1IoP2AsD3fGh4JkL5ZxC6vBn7Mq8Wp9Ez");

const QStringList kSecrets = {kAccessToken, kRefreshToken, kEmail,      kDeviceId, kUuid,     kTrojan,  kShadowsocks,
                              kSocksUser,   kSocksPass,    kRealityKey, kShortId,  kPingUser, kPingPass};

// The servers of two stored entries: one stored the usual way (base64 of JSON), one as plain JSON.
Json storedOutbounds() {
    return Json::parse(QStringLiteral(R"({"outbounds": [
        {"tag": "proxy", "protocol": "vless", "settings": {"vnext": [{"address": "de1.node.example", "port": 443,
            "users": [{"id": "%1", "flow": "xtls-rprx-vision"}]}]},
         "streamSettings": {"security": "reality", "realitySettings": {"serverName": "www.microsoft.com",
            "publicKey": "%2", "shortId": "%3"}}},
        {"tag": "proxy-1", "protocol": "trojan", "settings": {"servers": [{"address": "tr.node.example", "port": 443,
            "password": "%4"}]}},
        {"tag": "proxy-2", "protocol": "shadowsocks", "settings": {"servers": [{"address": "198.51.100.23",
            "port": 8388, "method": "chacha20-ietf-poly1305", "password": "%5"}]}}]})")
                           .arg(kUuid, kRealityKey, kShortId, kTrojan, kShadowsocks)
                           .toStdString());
}
Json plainSocksEntry() {
    return Json::parse(QStringLiteral(R"({"outbounds": [{"tag": "proxy", "protocol": "socks", "settings":
        {"servers": [{"address": "socks.node.example", "port": 1080, "users": [{"user": "%1", "pass": "%2"}]}]}}]})")
                           .arg(kSocksUser, kSocksPass)
                           .toStdString());
}

class DiagnosticsReportTest : public ::testing::Test {
protected:
    DiagnosticsReportTest() {
        resetAppLogFileForTests();
        setDeviceInfo(&device);
        EXPECT_TRUE(RunFolder::prepare());
        routing.statusLine = [this] { return status; };
    }
    ~DiagnosticsReportTest() override {
        setDeviceInfo(nullptr);
        resetAppLogFileForTests();
    }

    DiagnosticsSources sources() {
        return {.store = &store,
                .prefs = &prefs,
                .database = &db,
                .endpoints = &endpoints,
                .memory = &memory,
                .routing = &routing,
                .api = &api,
                .package = [this] { return device.package; },
                .xrayVersion = []() -> QCoro::Task<QString> { co_return QStringLiteral("25.3.6"); }};
    }
    QStringList collect() { return test::runTask(collectDiagnosticsReport(sources())); }
    QString report() { return collect().join(QStringLiteral("\n")); }

    // The app log and the core's error log, each line stamped `minutesAgo` before now.
    void writeAppLog(const QStringList& texts, qint64 minutesAgo = 1) {
        QFile f(dir.file(QStringLiteral("vornak-diag.log")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        for (const QString& text : texts)
            f.write(formatLogLine(vornak::clock().epochMicros() - minutesAgo * 60'000'000, text).toUtf8() + '\n');
    }
    void writeCoreLog(const QStringList& texts) {
        QFile f(*RunFolder::filePath(QStringLiteral("error.log")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QString stamp =
            vornak::clock().nowLocal().addSecs(-60).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
        for (const QString& text : texts) f.write((stamp + QLatin1Char(' ') + text).toUtf8() + '\n');
    }
    qint64 storeEntry(qint64 id, const QString& name, const QString& data) {
        ServerEntry entry;
        entry.id = id;
        entry.name = name;
        entry.type = QStringLiteral("outbound");
        entry.tags = name;
        entry.data = std::optional<QString>{data};
        entry.delay = 100;
        entry.subId = 0;
        const auto stored = test::awaitValue(db.coreConfigDao().insert(entry));
        EXPECT_TRUE(stored) << (stored ? QString() : stored.error()).toStdString();
        return id;
    }

    test::FakeClockFixture fake;
    test::TempAppDir dir;
    KeyValueStore kv{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{kv};
    AppStateStore store{&prefs, [](const QString&) {}};
    AppDatabase db{dir.file(QStringLiteral("db.sqlite"))};
    ApiEndpointManager endpoints{kv};
    ApiClient api{endpoints, kv};
    CoreMemoryMonitor memory{[](const QString&) {}};
    RoutingDiagHooks routing;
    QString status;
    test::PackageOnlyDeviceInfo device;
};

}  // namespace

TEST_F(DiagnosticsReportTest, AnIdleAppWithEmptyLogsGivesOnePart) {
    const auto strings = currentStrings();
    const QStringList parts = collect();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0], strings->diagMessageTitle() +
                            QStringLiteral("\nApp: 1.4.2+142\nXray: 25.3.6\nOS: windows\n"
                                           "VPN: idle · Server: - · Mode: server · Uptime: - · CoreLog: warning\n"
                                           "--- app diag ---\n(пусто)\n") +
                            strings->diagLogSeparator() + QLatin1Char('\n') + strings->diagLogEmpty() +
                            QStringLiteral("\n--- end ---"));

    device.package.reset();
    EXPECT_TRUE(report().contains(QStringLiteral("\nApp: \nXray: \nOS: windows\n")))
        << "no app version, so no core version either";
}

TEST_F(DiagnosticsReportTest, TheSummaryOfARunningConnection) {
    const qint64 id = storeEntry(7, QStringLiteral("🇩🇪 Frankfurt"), QString());
    (void)prefs.write(prefkeys::vnBalanceByCountry, true);
    (void)prefs.write(prefkeys::vnServiceDiagnostics, false);
    (void)prefs.write(prefkeys::vpnStartTimestamp, vornak::clock().nowLocal().addSecs(-(2 * 3600 + 5 * 60 + 59)));
    store.setRunningConfigId(id);
    store.setVpnActionState(VpnActionState::connected);
    store.setTrafficStats({true, 3 * 1'048'576 + 100'000, 52'428'800, 0, 0, 0, 0, false});
    memory.record({130 * 1'048'576, 60 * 1'048'576, 3});
    status = QStringLiteral("geo=on(ru,ruDirect,site=ok,ip=ok)");
    EXPECT_EQ(test::runTask(diagnosticsSummaryLines(sources())),
              QStringLiteral("VPN: connected · Server: 🇩🇪 Frankfurt · Mode: country · Uptime: 2h5m · CoreLog: none · "
                             "CoreMem: 130.0/130.0 MB (now/peak) · Traffic: ↑3.1/↓50.0 MB · "
                             "geo=on(ru,ruDirect,site=ok,ip=ok)"));

    store.setVpnActionState(VpnActionState::idle);
    EXPECT_TRUE(test::runTask(diagnosticsSummaryLines(sources()))
                    .startsWith(QStringLiteral("VPN: idle · Server: 🇩🇪 Frankfurt · Mode: country · Uptime: - ·")));
    EXPECT_FALSE(test::runTask(diagnosticsSummaryLines(sources())).contains(QStringLiteral("Traffic")));
}

TEST_F(DiagnosticsReportTest, TheLogsOfTheLastHourUpToTheirCaps) {
    writeAppLog({QStringLiteral("two hours ago")}, 120);
    QStringList recent;
    for (int i = 0; i < 130; ++i) recent << QStringLiteral("line %1 of the hour").arg(i);
    writeAppLog(recent);
    writeCoreLog({QStringLiteral("[Error] app/dispatcher: failed to route")});
    const QString text = report();
    EXPECT_FALSE(text.contains(QStringLiteral("two hours ago")));
    EXPECT_FALSE(text.contains(QStringLiteral("line 29 of the hour")));
    EXPECT_TRUE(text.contains(QStringLiteral("line 30 of the hour")));
    EXPECT_TRUE(text.contains(QStringLiteral("line 129 of the hour")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Error] app/dispatcher: failed to route")));
    EXPECT_GT(text.size(), kReportSinglePartLimit);
    EXPECT_TRUE(collect()[0].startsWith(currentStrings()->messagePartLabel(1, 2) + QLatin1Char('\n')));
}

TEST_F(DiagnosticsReportTest, HostsBecomeAliasesByPriorityAndStoredEntriesNodes) {
    storeEntry(1, QStringLiteral("de"), QString::fromLatin1(encodeBase64(dumpJsonBytes(storedOutbounds()))));
    storeEntry(2, QStringLiteral("socks"), QString::fromStdString(plainSocksEntry().dump()));
    const QList<ApiEndpoint> byPriority = endpoints.sortedEndpoints();
    ASSERT_GE(byPriority.size(), 2);
    writeAppLog(
        {QStringLiteral("API: %1 failed, then %2 answered").arg(byPriority[1].urlHost(), byPriority[0].urlHost()),
         QStringLiteral("dial de1.node.example:443, then tr.node.example and socks.node.example"),
         QStringLiteral("check cp.cloudflare.com via 198.51.100.23, read xray.json")});
    const QString text = report();
    EXPECT_TRUE(text.contains(QStringLiteral("API: [api-2] failed, then [api-1] answered"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dial [node-1]:443, then [node-2] and [node-3]")))
        << "the first entry's servers read from its base64 data, the second's from plain JSON";
    EXPECT_TRUE(text.contains(QStringLiteral("check cp.cloudflare.com via [node-4]"))) << "a node's address too";
    EXPECT_TRUE(text.contains(QStringLiteral("read xray.json")));
}

// Every secret the device holds, written every way a log may hold it, in every source the report
// reads: none may leave.
TEST_F(DiagnosticsReportTest, NoSecretSurvivesInAnySourceOrForm) {
    (void)test::runTask(api.saveTokens(AuthTokens{kAccessToken, kRefreshToken}, kEmail));  // kept in memory
    (void)prefs.write(prefkeys::vnAccountEmail, kEmail);
    (void)prefs.write(prefkeys::vnHwid, kDeviceId);
    DesktopStartRequest start;
    start.pingPort = QStringLiteral("10811");
    start.pingAuth = PingAuth{};
    start.pingAuth->user = kPingUser;
    start.pingAuth->pass = kPingPass;
    ASSERT_TRUE(start.write());
    storeEntry(1, QStringLiteral("de"), QString::fromLatin1(encodeBase64(dumpJsonBytes(storedOutbounds()))));
    storeEntry(2, QStringLiteral("socks"), QString::fromStdString(plainSocksEntry().dump()));

    QStringList planted;
    for (const QString& s : kSecrets) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(s));
        planted << QStringLiteral("plain %1 end").arg(s) << QStringLiteral("value=%1&next=1").arg(s)
                << QStringLiteral(R"({"field": "%1"})")
                       .arg(QString::fromStdString(Json(s.toStdString()).dump()).mid(1).chopped(1))
                << QStringLiteral("GET https://cp.cloudflare.com/x?q=%1 at 12:34:56").arg(encoded);
    }
    planted << QStringLiteral("the core wrote error.log from xray.json at 12:34:56");
    writeAppLog(planted);
    writeCoreLog(planted);
    const qint64 running = storeEntry(3, QStringLiteral("🇩🇪 %1 %2").arg(kTrojan, kShortId), QString());
    store.setRunningConfigId(running);
    status = QStringLiteral("geo=on(%1)").arg(kPingPass);

    const QString text = report();
    for (const QString& s : kSecrets) {
        EXPECT_FALSE(text.contains(s)) << s.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(QUrl::toPercentEncoding(s)))) << s.toStdString();
    }
    for (const char* kept :
         {"GET https://cp.cloudflare.com/x?q=", "the core wrote error.log from xray.json at 12:34:56"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(kept))) << kept;
    EXPECT_TRUE(text.contains(QStringLiteral("[email]")));
    EXPECT_TRUE(text.contains(QStringLiteral("[secret]")));
}

TEST(DiagnosticsSummaryTextTest, EightLinesWithDashesForWhatTheCardLacks) {
    const auto s = currentStrings();
    const auto line = [](const QString& label, const QString& value) { return label + QStringLiteral(": ") + value; };
    struct Case {
        const char* what;
        DiagnosticsSummary card;
        QString kind;
        QString version;
        QStringList values;  // in the order of the lines
    };
    const Case cases[] = {
        {"a full card",
         {QStringLiteral("Germany, Frankfurt"), QStringLiteral("🇩🇪 Frankfurt 2"), QStringLiteral("VLESS · Reality"),
          QStringLiteral("48 ms"), QStringLiteral("Protected for"), 3 * 3600 + 4 * 60 + 5},
         QStringLiteral("wifi"),
         QStringLiteral("1.4.2+142"),
         {QStringLiteral("Germany, Frankfurt"), QStringLiteral("Frankfurt 2"), QStringLiteral("VLESS · Reality"),
          QStringLiteral("48 ms"), QStringLiteral("03:04:05"), QStringLiteral("1.4.2+142"), QStringLiteral("windows"),
          QStringLiteral("wifi")}},
        {"an empty card",
         {},
         QStringLiteral("any"),
         QString(),
         {QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
          QStringLiteral("—"), QStringLiteral("windows"), QStringLiteral("any")}},
    };
    for (const Case& c : cases) {
        const QStringList labels{s->countryLabel(),
                                 s->serverLabel(),
                                 s->protocolLabel(),
                                 s->pingLabel(),
                                 c.card.timeLabel.isEmpty() ? QStringLiteral("—") : c.card.timeLabel,
                                 s->versionLabel(),
                                 s->devicePlatformLabel(),
                                 s->networkLabel()};
        QStringList expected;
        for (qsizetype i = 0; i < labels.size(); ++i) expected << line(labels[i], c.values[i]);
        EXPECT_EQ(diagnosticsSummaryText(c.card, c.kind, c.version), expected.join(QLatin1Char('\n'))) << c.what;
    }
}
