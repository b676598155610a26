#include "backend/BackendTestSupport.h"
#include "core/bridge/LibXrayBridge.h"
#include "common/Base64Json.h"
#include "core/links/ShareLinkConversion.h"
#include "core/profile/OutboundProfile.h"
#include "servers/EntryLabels.h"
#include "servers/HomeControllerCalls.h"
#include "servers/ProfilesService.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"
#include "support/StoredOutbound.h"

#include <QFile>
#include <QLibrary>

using namespace vornak;

namespace {

const QString kAddress = QStringLiteral("https://sub.example.net/list");

// An Xray configuration body with one VLESS outbound per (tag, address).
QString configBody(const QList<std::pair<const char*, const char*>>& servers, const char* extraProtocol = nullptr) {
    Json outbounds = Json::array();
    for (const auto& [tag, address] : servers) outbounds.push_back(test::vlessOutbound(tag, address, 443));
    if (extraProtocol) outbounds.push_back(Json{{"protocol", extraProtocol}, {"tag", "other"}});
    return QString::fromStdString(dumpJson(Json{{"outbounds", outbounds}}));
}

class RecordingHome final : public HomeControllerCalls {
public:
    QCoro::Task<> syncSession() override {
        ++syncs;
        co_return;
    }
    bool isActive() const override { return true; }
    qint64 selectedEntryId() const override { return 0; }
    QCoro::Task<qint64> reconcileSelectedEntry() override {
        ++reconciles;
        co_return 0;
    }
    void publishSelectedEntry(qint64) override {}
    QCoro::Task<> refreshSelectedEntry(qint64) override { co_return; }
    int syncs = 0;
    int reconciles = 0;
};

}  // namespace

class ProfileImportTest : public ::testing::Test {
protected:
    ProfileImportTest() : prefs(env.store), db(env.dir.file(QStringLiteral("db.sqlite"))) {
        ProfilesNeighbours n;
        n.targetConfigId = [this] { return targetId; };
        n.setRefreshing = [this](bool on) { refreshing << on; };
        n.log = env.logSink();
        ProfilesService::setNeighbours(std::move(n));
    }
    ~ProfileImportTest() override { ProfilesService::setNeighbours({}); }

    // A service whose downloader answers with `body` (or `status`) and records the addresses.
    ProfilesService service(QString body, SubscriptionFetchStatus status = SubscriptionFetchStatus::ok,
                            QString title = {}) {
        auto download = [this, body, status, title](QString address) -> QCoro::Task<SubscriptionFetchResult> {
            downloads << address;
            if (status != SubscriptionFetchStatus::ok) co_return SubscriptionFetchResult{status, {}, {}, {}};
            co_return SubscriptionFetchResult{status, body, title, {}};
        };
        auto convert = [this](QString links) -> QCoro::Task<Expected<std::vector<Json>>> {
            conversions << links;
            co_return std::vector<Json>{test::vlessOutbound("Linked", "l.example.net", 443)};
        };
        return ProfilesService(convert, download, &db, &prefs);
    }

    ForeignImportResult importBody(const QString& body, const QString& address = kAddress) {
        ProfilesService s = service(body);
        return test::finish(s.importFromUrl(address));
    }
    ForeignImportResult refreshWith(const QString& body, qint64 subId) {
        ProfilesService s = service(body);
        return test::finish(s.refresh(subId));
    }

    QList<CoreConfigRow> rowsOf(qint64 subId) {
        auto rows =
            test::finish(db.coreConfigDao().selectAll(DbWhere::equals(QStringLiteral("core_config.sub_id"), subId)));
        QList<CoreConfigRow> out = rows.valueOr(QList<CoreConfigRow>{});
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return out;
    }
    const CoreConfigRow* rowNamed(const QList<CoreConfigRow>& rows, const QString& name) {
        for (const auto& r : rows)
            if (r.name == name) return &r;
        return nullptr;
    }
    qint64 lastConfigId() { return prefs.read(prefkeys::lastConfigId).valueOr(0); }
    QStringList staleRows() { return prefs.read(prefkeys::vnForeignStaleRows).valueOr(QStringList{}); }
    int subscriptionCount() { return int(test::finish(db.subscriptionDao().select()).valueOr({}).size()); }

    test::BackendEnv env;
    Preferences prefs;
    AppDatabase db;
    qint64 targetId = 0;
    QList<bool> refreshing;
    QStringList downloads;
    QStringList conversions;
};

TEST_F(ProfileImportTest, RefreshKeepsNamesTagsDelaysAndTheSelection) {
    const QString body = configBody({{"Frankfurt", "f.example.net"}, {"Paris", "p.example.net"}});
    const ForeignImportResult imported = importBody(body, kAddress + QStringLiteral("#My%20Nodes"));
    ASSERT_EQ(imported.status, ForeignImportStatus::success);
    EXPECT_EQ(imported.name, QStringLiteral("My Nodes"));
    EXPECT_EQ(imported.serverCount, 2);
    EXPECT_EQ(downloads, QStringList{kAddress});
    EXPECT_TRUE(env.logs.contains(QStringLiteral("профиль: импортирован (подписка, серверов 2)")));
    const auto before = rowsOf(imported.subscriptionId);
    ASSERT_EQ(before.size(), 2);
    EXPECT_EQ(before[0].name, QStringLiteral("Frankfurt"));
    const QString sep{QChar(kLabelSeparator)};
    EXPECT_EQ(before[0].tags,
              sep + protocolDisplayName(QStringLiteral("vless"), OutboundTransportInfo{"raw", "none"}) + sep);
    EXPECT_TRUE(firstOutboundTag(before[0].data).value_or(QString()).startsWith(QStringLiteral("ext-")));
    EXPECT_EQ(lastConfigId(), before[0].id);

    // Frankfurt was measured; Paris is the user's choice.
    CoreConfigRow measured = before[0];
    measured.delay = 120;
    ASSERT_TRUE(test::finish(db.coreConfigDao().upsert(measured)));
    (void)prefs.write(prefkeys::lastConfigId, before[1].id);

    const ForeignImportResult refreshed = refreshWith(body, imported.subscriptionId);
    ASSERT_EQ(refreshed.status, ForeignImportStatus::success);
    EXPECT_EQ(refreshed.subscriptionId, imported.subscriptionId);
    EXPECT_EQ(refreshed.name, QStringLiteral("My Nodes"));
    EXPECT_EQ(subscriptionCount(), 1);
    EXPECT_TRUE(env.logs.contains(QStringLiteral("профиль: обновлён (серверов 2)")));
    const auto after = rowsOf(imported.subscriptionId);
    ASSERT_EQ(after.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(after[i].id, before[i].id);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].tags, before[i].tags);
        EXPECT_EQ(firstOutboundTag(after[i].data), firstOutboundTag(before[i].data));
    }
    EXPECT_EQ(after[0].delay, 120);
    EXPECT_EQ(after[1].delay, 9000);
    EXPECT_EQ(lastConfigId(), after[1].id);

    // Paris moved to another address: the same name is chosen again; with neither, the first entry.
    const ForeignImportResult moved =
        refreshWith(configBody({{"Frankfurt", "f.example.net"}, {"Paris", "p2.example.net"}}), imported.subscriptionId);
    ASSERT_EQ(moved.status, ForeignImportStatus::success);
    const auto movedRows = rowsOf(imported.subscriptionId);
    ASSERT_NE(rowNamed(movedRows, QStringLiteral("Paris")), nullptr);
    EXPECT_EQ(lastConfigId(), rowNamed(movedRows, QStringLiteral("Paris"))->id);
    ASSERT_EQ(refreshWith(configBody({{"Berlin", "b.example.net"}, {"Rome", "r.example.net"}}), imported.subscriptionId)
                  .status,
              ForeignImportStatus::success);
    EXPECT_EQ(lastConfigId(), rowsOf(imported.subscriptionId).first().id);
}

TEST_F(ProfileImportTest, TheRunningRowSurvivesAndIsTrackedWhileItsServerIsGone) {
    const QString both = configBody({{"Frankfurt", "f.example.net"}, {"Paris", "p.example.net"}});
    const ForeignImportResult imported = importBody(both);
    ASSERT_EQ(imported.status, ForeignImportStatus::success);
    const qint64 subId = imported.subscriptionId;
    const qint64 running = rowsOf(subId)[0].id;
    (void)prefs.write(prefkeys::runningConfigId, running);

    // Unchanged: the running row keeps its id in the new list.
    ASSERT_EQ(refreshWith(both, subId).status, ForeignImportStatus::success);
    auto rows = rowsOf(subId);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_NE(rowNamed(rows, QStringLiteral("Frankfurt")), nullptr);
    EXPECT_EQ(rowNamed(rows, QStringLiteral("Frankfurt"))->id, running);
    EXPECT_TRUE(staleRows().isEmpty());

    // Its server left: the row stays, counted out and remembered as stale.
    const ForeignImportResult without = refreshWith(configBody({{"Paris", "p.example.net"}}), subId);
    ASSERT_EQ(without.status, ForeignImportStatus::success);
    EXPECT_EQ(without.serverCount, 1);
    rows = rowsOf(subId);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, running);
    EXPECT_EQ(staleRows(), QStringList{QString::number(running)});
    auto sub = test::finish(db.subscriptionDao().byId(subId));
    ASSERT_TRUE(sub && *sub);
    EXPECT_EQ((*sub)->count, 1);

    // It came back: matched again and no longer stale (the key is gone).
    ASSERT_EQ(refreshWith(both, subId).status, ForeignImportStatus::success);
    EXPECT_EQ(rowsOf(subId).size(), 2);
    EXPECT_EQ(rowNamed(rowsOf(subId), QStringLiteral("Frankfurt"))->id, running);
    EXPECT_FALSE(env.store.contains(QStringLiteral("vnForeignStaleRows")).valueOr(true));

    // A row of another subscription being started is neither matched nor stale.
    targetId = 424242;
    ASSERT_EQ(refreshWith(both, subId).status, ForeignImportStatus::success);
    EXPECT_TRUE(staleRows().isEmpty());
}

TEST_F(ProfileImportTest, FailuresMapToStatusesAndTheirLogLines) {
    struct Case {
        const char* what;
        QString address;
        SubscriptionFetchStatus download;
        QString body;
        ForeignImportStatus status;
        const char* line;  // null: no log line
    };
    const Case cases[] = {
        {"http address",
         QStringLiteral("http://sub.example.net/list"),
         SubscriptionFetchStatus::ok,
         {},
         ForeignImportStatus::insecureUrl,
         nullptr},
        {"user info",
         QStringLiteral("https://a:b@sub.example.net/"),
         SubscriptionFetchStatus::ok,
         {},
         ForeignImportStatus::insecureUrl,
         nullptr},
        {"download failed",
         kAddress,
         SubscriptionFetchStatus::failed,
         {},
         ForeignImportStatus::downloadFailed,
         "профиль: подписка не загружена (downloadFailed)"},
        {"unsafe redirect",
         kAddress,
         SubscriptionFetchStatus::insecureRedirect,
         {},
         ForeignImportStatus::insecureUrl,
         "профиль: подписка не загружена (insecureUrl)"},
        {"too large",
         kAddress,
         SubscriptionFetchStatus::tooLarge,
         {},
         ForeignImportStatus::tooLarge,
         "профиль: подписка не загружена (tooLarge)"},
        {"device limit",
         kAddress,
         SubscriptionFetchStatus::hwidLimitReached,
         {},
         ForeignImportStatus::hwidLimitReached,
         "профиль: подписка не загружена (hwidLimitReached)"},
        {"device id needed",
         kAddress,
         SubscriptionFetchStatus::hwidRequired,
         {},
         ForeignImportStatus::hwidRequired,
         "профиль: подписка не загружена (hwidRequired)"},
        {"device refused",
         kAddress,
         SubscriptionFetchStatus::hwidRejected,
         {},
         ForeignImportStatus::hwidRejected,
         "профиль: подписка не загружена (hwidRejected)"},
        {"prose body", kAddress, SubscriptionFetchStatus::ok, QStringLiteral("hello there"),
         ForeignImportStatus::noServers, "профиль: в ответе подписки нет серверов"},
        {"only non-proxy outbounds", kAddress, SubscriptionFetchStatus::ok,
         QString::fromStdString(
             dumpJson(Json{{"outbounds", Json::array({Json{{"protocol", "freedom"}, {"tag", "d"}},
                                                      Json{{"protocol", "blackhole"}, {"tag", "b"}}})}})),
         ForeignImportStatus::noServers, nullptr},
    };
    for (const Case& c : cases) {
        env.logs.clear();
        ProfilesService s = service(c.body, c.download);
        const ForeignImportResult result = test::finish(s.importFromUrl(c.address));
        EXPECT_EQ(result, (ForeignImportResult{c.status, {}, 0, 0})) << c.what;
        EXPECT_EQ(env.logs, c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList{}) << c.what;
    }
    EXPECT_EQ(subscriptionCount(), 0);

    ProfilesService s = service({});
    EXPECT_EQ(test::finish(s.refresh(77)).status, ForeignImportStatus::invalid);
}

TEST_F(ProfileImportTest, ShareLinksGoThroughTheConverterAndPastedProfilesSayInsertion) {
    ProfilesService s = service(QStringLiteral("vless://u@l.example.net:443#Linked\n"), SubscriptionFetchStatus::ok,
                                QStringLiteral("Title From Header"));
    const ForeignImportResult imported = test::finish(s.importFromUrl(kAddress + QStringLiteral("#Fragment")));
    ASSERT_EQ(imported.status, ForeignImportStatus::success);
    EXPECT_EQ(imported.name, QStringLiteral("Title From Header"));
    EXPECT_EQ(conversions.size(), 1);

    // Neither title nor fragment: the host names it.
    EXPECT_EQ(importBody(configBody({{"Oslo", "o.example.net"}}), QStringLiteral("https://other.example.org/x")).name,
              QStringLiteral("other.example.org"));

    env.logs.clear();
    const auto entries = test::finish(buildImportEntries(
        {OutboundCandidate{test::vlessOutbound("proxy", "q.example.net", 443), QStringLiteral("Remark")}}));
    ASSERT_EQ(entries.entries.size(), 1);
    EXPECT_EQ(entries.entries[0].name, QStringLiteral("Remark"));
    const ForeignImportResult pasted =
        test::finish(s.store(QStringLiteral("Pasted"), entries.entries, QString(), std::nullopt));
    EXPECT_EQ(pasted.status, ForeignImportStatus::success);
    EXPECT_TRUE(env.logs.contains(QStringLiteral("профиль: импортирован (вставка, серверов 1)")));
}

TEST_F(ProfileImportTest, TheCoreLibrarysOwnAnswerGivesEntriesNamedByTheirRemarks) {
    // The library's answer as it comes: each link's remark in "sendThrough", an empty tag, flat
    // settings and null members.
    QFile fixture(QStringLiteral(VORNAK_SOURCE_DIR "/tests/core/data/share-links/libxray-answer.json"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString library = QStringLiteral(VORNAK_BIN_DIR "/libScriptedXray.so");
    QLibrary scripted(library);
    ASSERT_TRUE(scripted.load()) << qPrintable(scripted.errorString());
    auto setNextAnswer = reinterpret_cast<void (*)(const char*)>(scripted.resolve("ScriptedSetNextAnswer"));
    ASSERT_TRUE(setNextAnswer);
    setNextAnswer(fixture.readAll().constData());

    LibXrayBridge bridge(library);
    auto convert = [&bridge](QString links) { return convertShareLinks(bridge, std::move(links)); };
    auto download = [](QString) -> QCoro::Task<SubscriptionFetchResult> {
        co_return SubscriptionFetchResult{SubscriptionFetchStatus::ok, QStringLiteral("vless://a@b:1\n"), {}, {}};
    };
    ProfilesService s(convert, download, &db, &prefs);
    const ForeignImportResult imported = test::finish(s.importFromUrl(kAddress));
    ASSERT_EQ(imported.status, ForeignImportStatus::success);
    EXPECT_EQ(imported.serverCount, 3);

    QStringList names;
    for (const CoreConfigRow& row : rowsOf(imported.subscriptionId)) {
        names << row.name;
        // What the entry hands the core: no remark where a local address belongs.
        const auto data = decodeBase64Json(row.data.value_or(QString()));
        ASSERT_TRUE(data) << qPrintable(row.name);
        const Json& outbound = (*data)["outbounds"][0];
        EXPECT_FALSE(outbound.contains("sendThrough")) << dumpJson(outbound);
        EXPECT_TRUE(qstr(outbound["tag"]).startsWith(QLatin1String("ext-"))) << dumpJson(outbound);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Амстердам 1"), QStringLiteral("1"), QStringLiteral("ss.example.com")}));
}

TEST_F(ProfileImportTest, ShadowsocksKeepsUdpOverTcpAndTheDroppedKeysAreNamed) {
    // A Shadowsocks 2022 client outbound in the core's published array form.
    const QString body = QStringLiteral(R"({"outbounds": [{"protocol": "shadowsocks", "tag": "proxy",
        "settings": {"servers": [{"address": "ss.example.com", "port": 8388, "method": "2022-blake3-aes-128-gcm",
            "password": "xNrWZ8aN4G0ZE9z9u0R6Yw==", "uot": true, "UoTVersion": 2, "level": 0, "email": "a@b"}]}},
        {"protocol": "freedom", "tag": "direct"}]})");
    const ForeignImportResult imported = importBody(body);
    ASSERT_EQ(imported.status, ForeignImportStatus::success);
    EXPECT_TRUE(env.logs.contains(QStringLiteral("профиль: при импорте отброшены ключи настроек: email, level")))
        << qPrintable(env.logs.join(QLatin1Char('\n')));
    const auto rows = rowsOf(imported.subscriptionId);
    ASSERT_EQ(rows.size(), 1);

    // Stored, and written again by every start.
    const auto data = decodeBase64Json(rows[0].data.value_or(QString()));
    ASSERT_TRUE(data);
    const Json& stored = (*data)["outbounds"][0]["settings"];
    EXPECT_EQ(stored["uot"], true);
    EXPECT_EQ(stored["UoTVersion"], 2);
    OutboundProfile profile;
    const Expected<bool> loaded = profile.loadFromRow(rows[0], false);
    ASSERT_TRUE(loaded && *loaded);
    const Json started = profile.toOutbound().toJsonWithExtras()["settings"];
    EXPECT_EQ(started["uot"], true);
    EXPECT_EQ(started["UoTVersion"], 2);
    EXPECT_FALSE(started.contains("level"));
}

TEST_F(ProfileImportTest, ParametersTheCoreLibraryConvertsReachEveryStart) {
    // Through the stand-in core library: port hopping, obfuscation and bandwidth of a Hysteria 2
    // link, the xhttp extras and the certificate name of a VLESS link.
    LibXrayBridge bridge(QStringLiteral(VORNAK_BIN_DIR "/libXray.so"));
    auto convert = [&bridge](QString links) { return convertShareLinks(bridge, std::move(links)); };
    auto download = [](QString) -> QCoro::Task<SubscriptionFetchResult> {
        co_return SubscriptionFetchResult{
            SubscriptionFetchStatus::ok,
            QStringLiteral("hy2://auth@hy.example.com:443,5000-5002?sni=hy.example.com&obfs=salamander"
                           "&obfs-password=secret1&fp=chrome&up=50%20mbps#Hop\n"
                           "vless://id@x.example.com:443?type=xhttp&security=tls&sni=x.example.com"
                           "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D&vcn=cdn.example.com#XHTTP\n"),
            {},
            {}};
    };
    ProfilesService s(convert, download, &db, &prefs);
    const ForeignImportResult imported = test::finish(s.importFromUrl(kAddress));
    ASSERT_EQ(imported.status, ForeignImportStatus::success);
    const auto rows = rowsOf(imported.subscriptionId);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("Hop"));
    EXPECT_EQ(rows[1].name, QStringLiteral("XHTTP"));

    std::vector<Json> started;
    for (const CoreConfigRow& row : rows) {
        OutboundProfile profile;
        const Expected<bool> loaded = profile.loadFromRow(row, false);
        ASSERT_TRUE(loaded && *loaded) << qPrintable(row.name);
        started.push_back(profile.toOutbound().toJsonWithExtras()["streamSettings"]);
    }
    EXPECT_EQ(started[0]["finalmask"]["udp"][0]["type"], "salamander");
    EXPECT_EQ(started[0]["finalmask"]["udp"][1]["settings"]["remotePorts"], "443,5000-5002");
    EXPECT_EQ(started[0]["finalmask"]["quicParams"]["brutalUp"], "50 mbps");
    EXPECT_EQ(started[0]["tlsSettings"]["fingerprint"], "chrome");
    EXPECT_EQ(started[1]["xhttpSettings"]["extra"], Json::parse(R"({"xPaddingBytes":"100-1000"})"));
    EXPECT_EQ(started[1]["tlsSettings"]["verifyPeerCertByName"], "cdn.example.com");
}

TEST_F(ProfileImportTest, RefreshAllSyncsTheSessionAndStopsWithoutListedSubscriptions) {
    ASSERT_EQ(importBody(configBody({{"Oslo", "o.example.net"}})).status, ForeignImportStatus::success);
    RecordingHome home;
    QCoro::waitFor(ProfilesService::refreshAll(home));
    EXPECT_EQ(home.syncs, 1);
    EXPECT_EQ(home.reconciles, 0);
    EXPECT_TRUE(refreshing.isEmpty());
}
