#include "backend/AccountFixture.h"
#include "core/profile/OutboundProfile.h"
#include "servers/EntryLabels.h"
#include "support/StoredOutbound.h"

using namespace vornak;

namespace {

Json server(const char* tag, Json extra = Json::object()) {
    Json s{{"tag", tag}, {"title", std::string("Title ") + tag}, {"country_code", "de"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    return s;
}

Json outbound(const char* tag, const char* address = "node.example.net") {
    return test::vlessOutbound(tag, address, 443);
}

SessionData answer(qint64 revision, Json servers, Json outbounds, Json extra = Json::object()) {
    Json body{{"session", {{"revision", revision}}},
              {"servers", std::move(servers)},
              {"xray", {{"config", {{"outbounds", std::move(outbounds)}}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return SessionData::fromJson(body);
}

QStringList namesOf(const QList<CoreConfigRow>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.name;
    return out;
}

QList<qint64> idsOf(const QList<CoreConfigRow>& rows) {
    QList<qint64> out;
    for (const auto& r : rows) out << r.id;
    return out;
}

}  // namespace

class SessionEntriesTest : public test::AccountFixture {
protected:
    SessionSyncResult apply(SessionData data) { return test::finish(sync->apply(std::move(data))); }
    qint64 lastConfigId() { return prefs.read(prefkeys::lastConfigId).valueOr(0); }
    // Every stored row, whatever subscription it belongs to (a sign-out forgets the session's id).
    QList<qint64> allRowIds() {
        const auto rows =
            test::finish(db->select(QStringLiteral(R"(SELECT "id" FROM "core_config" ORDER BY "id";)"), {}));
        QList<qint64> out;
        for (const auto& r : rows.valueOr(DbRows{})) out << std::get<qint64>(*r.find(QStringLiteral("id")));
        return out;
    }
    qint64 rowIdOfTag(const QString& tag) {
        for (const auto& r : sessionRows())
            if (firstOutboundTag(r.data) == tag) return r.id;
        return 0;
    }
    // The tunnel runs the row of `tag`, which is also the chosen entry.
    void runRowOf(const QString& tag) {
        const qint64 id = rowIdOfTag(tag);
        ASSERT_GT(id, 0) << tag.toStdString();
        (void)prefs.write(prefkeys::runningConfigId, id);
        (void)prefs.write(prefkeys::lastConfigId, id);
        stateRunningId = id;
        vpnUp = true;
    }
};

TEST_F(SessionEntriesTest, RevisionsDecideBetweenTheQuickPathAFullImportAndAnEmptyAnswer) {
    const Json servers = Json::array({server("de-1"), server("nl-1")});
    const Json outbounds = Json::array({outbound("de-1"), outbound("nl-1")});
    ASSERT_EQ(apply(answer(5, servers, outbounds)).status, SessionSyncStatus::success);
    const auto first = sessionRows();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(prefs.read(prefkeys::vnPipelineVersion).valueOr(0), 9);
    EXPECT_EQ(lastConfigId(), first[0].id);
    EXPECT_TRUE(logged(QStringLiteral("/session: выбора не было — выбран первый вход «Title de-1»")));
    EXPECT_TRUE(prefs.read(prefkeys::vnPickedByAutomation).valueOr(false)) << "the sync chose, not the person";

    // The same revision again: nothing is imported. (A person picks the second entry.)
    (void)prefs.write(prefkeys::lastConfigId, first[1].id);
    (void)prefs.write(prefkeys::vnPickedByAutomation, false);
    EXPECT_EQ(apply(answer(5, servers, outbounds)).status, SessionSyncStatus::success);
    EXPECT_EQ(idsOf(sessionRows()), idsOf(first));
    EXPECT_EQ(lastConfigId(), first[1].id);

    // Rows of an older pipeline are imported again under the same revision; the choice follows its tag.
    (void)prefs.write(prefkeys::vnPipelineVersion, 8);
    EXPECT_EQ(apply(answer(5, servers, outbounds)).status, SessionSyncStatus::success);
    const auto second = sessionRows();
    ASSERT_EQ(second.size(), 2);
    EXPECT_NE(second[0].id, first[0].id);
    EXPECT_EQ(lastConfigId(), rowIdOfTag(QStringLiteral("nl-1")));
    EXPECT_FALSE(prefs.read(prefkeys::vnPickedByAutomation).valueOr(false));
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("/session: прежний выбранный вход")));
    EXPECT_EQ(prefs.read(prefkeys::vnPipelineVersion).valueOr(0), 9);

    // An answer without outbounds keeps only the running row and leaves the pipeline version.
    (void)prefs.write(prefkeys::vnPipelineVersion, 8);
    (void)prefs.write(prefkeys::runningConfigId, second[1].id);
    EXPECT_EQ(apply(answer(7, servers, Json::array())).status, SessionSyncStatus::noServers);
    EXPECT_EQ(idsOf(sessionRows()), QList<qint64>{second[1].id});
    EXPECT_EQ(prefs.read(prefkeys::vnPipelineVersion).valueOr(0), 8);
    EXPECT_EQ(prefs.read(prefkeys::vnSessionRevision).valueOr(0), 7);
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("/session: пусто (rev=7, подписка=")));

    // Force-logout signs out even with servers and leaves the rows alone.
    const SessionData logout = SessionData::fromJson(Json{{"session", {{"revision", 6}, {"force_logout", true}}},
                                                          {"servers", servers},
                                                          {"xray", {{"config", {{"outbounds", outbounds}}}}}});
    EXPECT_EQ(apply(logout).status, SessionSyncStatus::notLoggedIn);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(allRowIds(), QList<qint64>{second[1].id});
}

TEST_F(SessionEntriesTest, OutboundsWithoutAnEndpointAreRejectedAndReported) {
    ASSERT_TRUE(signIn());
    Json broken = outbound("nl-1");
    broken["settings"].erase("address");
    const SessionSyncResult result =
        apply(answer(3, Json::array({server("de-1"), server("nl-1")}), Json::array({outbound("de-1"), broken})));
    EXPECT_EQ(result.status, SessionSyncStatus::success);
    EXPECT_EQ(sessionRows().size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("/session: парсер отбросил 1 из 2 outbound (rev=3): nl-1")));
    test::spinUntil([this] { return !reporter.posts.isEmpty(); }, 2000);
    ASSERT_EQ(reporter.posts.size(), 1);
    EXPECT_EQ(reporter.posts[0].kind, QStringLiteral("parserReject"));
    const Json& results = reporter.posts[0].report["results"];
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["tag"], "parse:nl-1");
    EXPECT_EQ(results[0]["method"], "PARSE");
    EXPECT_EQ(results[0]["ok"], false);
    EXPECT_FALSE(sync->parserRejected());

    // Every outbound rejected: the stored rows stay.
    const auto kept = idsOf(sessionRows());
    EXPECT_EQ(apply(answer(4, Json::array(), Json::array({broken}))).status, SessionSyncStatus::parserRejected);
    EXPECT_TRUE(sync->parserRejected());
    EXPECT_EQ(idsOf(sessionRows()), kept);
}

TEST_F(SessionEntriesTest, HiddenServersGiveNoEntryAndTheRestFollowTheSortValue) {
    const Json servers = Json::array({server("a", {{"sort", 2}}), server("b"), server("c", {{"sort", 1}}),
                                      server("off", {{"available", false}}), server("lock", {{"locked", true}})});
    const Json outbounds =
        Json::array({outbound("free"), outbound("a"), outbound("off"), outbound("b"), outbound("lock"), outbound("c")});
    ASSERT_EQ(apply(answer(1, servers, outbounds)).status, SessionSyncStatus::success);
    // Rows come in id order, which is the order they were written in.
    QStringList order;
    for (const auto& row : sessionRows()) order << firstOutboundTag(row.data).value_or(QStringLiteral("?"));
    EXPECT_EQ(order, (QStringList{"b", "c", "a", "free"}));
    EXPECT_EQ(namesOf(sessionRows()), (QStringList{"Title b", "Title c", "Title a", "free"}));
}

TEST_F(SessionEntriesTest, TheChosenEntryFollowsItsTagOrMovesToTheFirstAndTheTunnelFollows) {
    const Json servers = Json::array({server("de-1"), server("nl-1"), server("fi-1")});
    ASSERT_EQ(apply(answer(1, servers, Json::array({outbound("de-1"), outbound("nl-1")}))).status,
              SessionSyncStatus::success);
    runRowOf(QStringLiteral("nl-1"));
    env.logs.clear();

    // nl-1 is gone: the first entry is chosen by automation and the tunnel is moved off it.
    ASSERT_EQ(apply(answer(2, servers, Json::array({outbound("de-1"), outbound("fi-1")}))).status,
              SessionSyncStatus::success);
    EXPECT_EQ(lastConfigId(), rowIdOfTag(QStringLiteral("de-1")));
    EXPECT_TRUE(prefs.read(prefkeys::vnPickedByAutomation).valueOr(false));
    EXPECT_TRUE(logged(
        QStringLiteral("/session: прежний выбранный вход в списке не найден — выбран первый «Title de-1» (строк 2)")));
    ASSERT_EQ(replacements.size(), 1);
    EXPECT_EQ(replacements[0], (Replacement{stateRunningId, QStringLiteral("nl-1"), false}));
    EXPECT_TRUE(stops.isEmpty());
}

TEST_F(SessionEntriesTest, WithdrawnAccessStopsTheTunnelOnce) {
    const Json servers = Json::array({server("de-1")});
    ASSERT_EQ(apply(answer(1, servers, Json::array({outbound("de-1")}))).status, SessionSyncStatus::success);
    runRowOf(QStringLiteral("de-1"));
    const SessionData revoked =
        answer(2, servers, Json::array({outbound("nl-1")}), {{"access", {{"vpn_enabled", false}, {"reason", ""}}}});
    EXPECT_EQ(apply(revoked).status, SessionSyncStatus::success);
    EXPECT_EQ(stops.size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("/session: доступ снят панелью (vpn_enabled=false) — туннель остановлен")));
    EXPECT_TRUE(replacements.isEmpty());
}

TEST_F(SessionEntriesTest, ALongAnswerYieldsEvery64OutboundsAndAnAutoPolicySweeps) {
    Json servers = Json::array();
    Json outbounds = Json::array();
    for (int i = 0; i < 130; ++i) {
        const std::string tag = "n-" + std::to_string(i);
        servers.push_back(server(tag.c_str()));
        outbounds.push_back(outbound(tag.c_str()));
    }
    probeAuto = true;
    ASSERT_EQ(apply(answer(1, servers, outbounds)).status, SessionSyncStatus::success);
    EXPECT_EQ(yields, 2);
    EXPECT_EQ(sessionRows().size(), 130);
    // The apply did not wait for the sweep; the entry probes are reported once it ends.
    EXPECT_EQ(sweeps, QList<qint64>{sessionSubId()});
    test::settle(50);
    EXPECT_TRUE(reporter.entryReports.isEmpty());
    sweepDone.set();
    test::spinUntil([this] { return !reporter.entryReports.isEmpty(); }, 2000);
    EXPECT_EQ(reporter.entryReports, QList<qint64>{sessionSubId()});
}

TEST_F(SessionEntriesTest, WhiteSpaceLeavesSecretsWholeAndTagsComparable) {
    Json trojan{
        {"protocol", "trojan"},
        {"tag", "tr 1"},
        {"settings",
         {{"servers", Json::array({Json{{"address", " t.example.net"}, {"port", 443}, {"password", "a b "}}})}}}};
    const Json servers = Json::array({server("tr 1")});
    ASSERT_EQ(apply(answer(1, servers, Json::array({trojan}))).status, SessionSyncStatus::success);
    const auto rows = sessionRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("Title tr 1"));
    OutboundProfile profile;
    ASSERT_TRUE(profile.loadFromRow(rows[0], false).valueOr(false));
    EXPECT_EQ(profile.trojanPassword, QStringLiteral("a b"));
    EXPECT_EQ(profile.address, QStringLiteral("t.example.net"));
    EXPECT_EQ(firstOutboundTag(rows[0].data), QStringLiteral("tr1"));

    // The running entry's server is still offered under its blank-holding tag: the tunnel stays.
    runRowOf(QStringLiteral("tr1"));
    ASSERT_EQ(apply(answer(2, servers, Json::array({trojan}))).status, SessionSyncStatus::success);
    EXPECT_TRUE(replacements.isEmpty());
    EXPECT_TRUE(stops.isEmpty());
    EXPECT_EQ(lastConfigId(), rows[0].id);
}
