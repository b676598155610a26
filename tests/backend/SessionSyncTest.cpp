/*
 * Runs session loads end to end against a fake account backend and checks what they leave behind.
 * A load sends /session, refreshes the tokens if it gets a 401, publishes the decoded answer, and
 * then writes server rows and the revision. The tests change the fake account between loads and
 * look at the result status, rows, preferences, stored tokens, log lines and recorded requests.
 * Sign-in comes first wherever a request is expected. The account can change while a load waits,
 * so several tests reset it midway and expect the late answer to be dropped.
 */
#include "AccountFixture.h"
#include "servers/EntryLabels.h"

using namespace vornak;
using fake::FakeAccount;

namespace {

// A row without a readable tag shows as "?", so the list keeps its length and positions.
QStringList tagsOf(const QList<CoreConfigRow>& rows) {
    QStringList out;
    for (const auto& r : rows) out << firstOutboundTag(r.data).value_or(QStringLiteral("?"));
    return out;
}

// Ids tell a kept row from a rewritten one: a row written again gets a new id even if its content
// is the same.
QList<qint64> idsOf(const QList<CoreConfigRow>& rows) {
    QList<qint64> out;
    for (const auto& r : rows) out << r.id;
    return out;
}

}  // namespace

class SessionSyncTest : public test::AccountFixture {};

// Follows one account through three loads: a forced one that fills the tables, a conditional one
// that changes nothing, and a conditional one that still tidies superseded rows.
TEST_F(SessionSyncTest, StoredTokensForcedLoadWritesRowsThenConditionalLoadsKeepThem) {
    account.session = FakeAccount::sessionWithServers({"de-1", "nl-1"});
    account.revision = 7;
    ASSERT_TRUE(signIn());
    EXPECT_TRUE(logged("loadStoredSession: access=true refresh=true → сессия восстановлена"));

    const SessionSyncResult first = test::finish(sync->sync(true));
    ASSERT_EQ(first.status, SessionSyncStatus::success) << first.error.toStdString();
    ASSERT_TRUE(first.session);
    EXPECT_EQ(first.session->revision, 7);
    ASSERT_GT(sessionSubId(), 0);
    const auto rows = sessionRows();
    EXPECT_EQ(tagsOf(rows), (QStringList{"de-1", "nl-1"}));
    EXPECT_EQ(rows[0].name, QStringLiteral("Server de-1"));
    EXPECT_EQ(rows[0].type, QStringLiteral("outbound"));
    // A server with no earlier row starts at this delay. A later row of the same server takes over
    // the measured value.
    EXPECT_EQ(rows[0].delay, 9000);
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(prefs.read(prefkeys::vnSessionRevision).valueOr(0), 7);
    EXPECT_EQ(prefs.read(prefkeys::vnPipelineVersion).valueOr(0), 9);
    ASSERT_EQ(requests("/session"), 1);
    // Without the revision header the request is unconditional, so the backend has to send the
    // full session.
    EXPECT_TRUE(requestsTo("/session")[0].header("X-Session-Revision").isEmpty());
    EXPECT_EQ(sync->syncCounter().value(), 1);
    ASSERT_TRUE(sync->currentData());

    // Not forced: conditional on the stored revision; the backend has nothing new.
    const SessionSyncResult second = test::finish(sync->sync());
    EXPECT_EQ(second.status, SessionSyncStatus::success);
    ASSERT_EQ(requests("/session"), 2);
    EXPECT_EQ(requestsTo("/session")[1].header("X-Session-Revision"), QByteArray("7"));
    // Equal ids show that the rows were left in place and not written again with the same content.
    EXPECT_EQ(idsOf(sessionRows()), idsOf(rows));

    // Rows of a tag superseded under a running tunnel: the older ones go, unless running or being
    // started, and the last choice moves to the newest row of its tag.
    const qint64 running = addRow("de-1", "de running");
    // The order of these inserts matters, since the newest row of a tag is the one that survives.
    const qint64 newestDe = addRow("de-1", "de newest");
    const qint64 newestNl = addRow("nl-1", "nl newest");
    (void)prefs.write(prefkeys::runningConfigId, running);
    stateTargetId = rows[1].id;  // the old nl-1 row is being started
    (void)prefs.write(prefkeys::lastConfigId, rows[0].id);
    const SessionSyncResult third = test::finish(sync->sync());
    EXPECT_EQ(third.status, SessionSyncStatus::success);
    // Of five rows just rows[0] goes: it is not running, not being started, and de-1 has a newer
    // row. The old nl-1 row stays because it is the start target, although newestNl replaces it.
    EXPECT_EQ(idsOf(sessionRows()), (QList<qint64>{rows[1].id, running, newestDe, newestNl}));
    // The last choice pointed at the deleted row, so it must move or it would name a row that no
    // longer exists.
    EXPECT_EQ(prefs.read(prefkeys::lastConfigId).valueOr(0), newestDe);
    EXPECT_EQ(storedCount(), 4);
    EXPECT_TRUE(logged("/session: убрано строк-призраков 1 (вход сменился под туннелем)"));
    EXPECT_TRUE(stops.isEmpty());
}

// A changed session writes new rows, but the row under the tunnel must keep its id, and measured
// delays must not be lost.
TEST_F(SessionSyncTest, NewRevisionKeepsTheRunningRowAndCarriesDelaysOver) {
    account.session = FakeAccount::sessionWithServers({"de-1", "nl-1"});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    const auto before = sessionRows();
    (void)prefs.write(prefkeys::runningConfigId, before[0].id);
    // A measured delay that differs from the starting value, so the check below can tell a carried
    // value from a fresh one.
    ASSERT_TRUE(test::finish(db->update(schema::coreConfig(), {{QStringLiteral("delay"), qint64(120)}},
                                  DbWhere::equals(QStringLiteral("id"), before[1].id))));

    account.revision = 2;
    // The label feeds the row name and not the outbound, so the new de-1 row is still a twin of
    // the running one.
    account.session["servers"][0]["label"] = "Frankfurt";
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    const auto after = sessionRows();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].id, before[0].id);  // the running row kept its id and took the new name
    EXPECT_EQ(after[0].name, QStringLiteral("Frankfurt"));
    // The nl-1 row is not in use, so it is replaced by a new one with a higher id, which inherits
    // the delay of 120.
    EXPECT_GT(after[1].id, before[1].id);
    EXPECT_EQ(after[1].delay, 120);
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(prefs.read(prefkeys::vnSessionRevision).valueOr(0), 2);
}

// A "not modified" answer normally means the stored rows are still right. With no rows left, it is
// taken as access withdrawn.
TEST_F(SessionSyncTest, NotModifiedWithoutRowsStopsARunningTunnel) {
    account.session = FakeAccount::sessionWithServers({"de-1"});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    // The rows vanish but the stored revision stays, so the next load is conditional and gets a
    // 304.
    ASSERT_TRUE(test::finish(db->remove(schema::coreConfig(), DbWhere::all())));
    vpnUp = true;
    // The load itself counts as a success; the withdrawal shows in the stop, the notice and the
    // log.
    EXPECT_EQ(test::finish(sync->sync()).status, SessionSyncStatus::success);
    EXPECT_EQ(stops, QStringList{"панель: доступ снят"});
    EXPECT_EQ(revokedNotices, 1);
    EXPECT_TRUE(logged("/session: доступ снят панелью (строк конфигов нет при 304) — туннель остановлен"));
}

// Two requests meet an expired access token at the same moment. A second refresh would present a
// refresh token that the first one has already replaced, so both must wait for the same one.
TEST_F(SessionSyncTest, ConcurrentUnauthorizedAnswersShareOneRefresh) {
    account.session = FakeAccount::sessionWithServers({"de-1"});
    ASSERT_TRUE(signIn(QStringLiteral("access-expired")));
    // Holding the refresh answer keeps the window open until both requests have failed with 401.
    account.holdRefreshes = true;

    auto loading = sync->sync(true);
    auto sending = api->sendResidence(QStringLiteral("DE"));
    ASSERT_TRUE(test::spinUntil([&] { return requests("/auth/refresh") == 1 && requests("/session") == 1 &&
                                             requests("/me/residence") == 1; }));
    // The condition is never true, so this simply runs the event loop for 400 ms; its result is
    // ignored on purpose.
    test::spinUntil([] { return false; }, 400);  // both 401s reach the client while the refresh waits
    account.releaseRefreshes();
    ASSERT_TRUE(test::spinUntil([&] { return loading.isReady() && sending.isReady(); }));

    EXPECT_EQ(test::resultOf(loading).status, SessionSyncStatus::success);
    EXPECT_EQ(test::resultOf(sending), ResidenceSaveResult::ok);
    EXPECT_EQ(requests("/auth/refresh"), 1);
    EXPECT_EQ(requestsTo("/auth/refresh")[0].json().value_or(Json()), (Json{{"refresh_token", "refresh-1"}}));
    // The refresh token travels in the body, and the expired access token is not sent along.
    EXPECT_TRUE(requestsTo("/auth/refresh")[0].header("Authorization").isEmpty());
    // Both requests are repeated once after the refresh, with the new access token.
    ASSERT_EQ(requests("/session"), 2);
    EXPECT_EQ(requestsTo("/session")[1].header("Authorization"), QByteArray("Bearer access-2"));
    EXPECT_EQ(requestsTo("/me/residence")[1].header("Authorization"), QByteArray("Bearer access-2"));
    // Both tokens are replaced in storage; keeping the old refresh token would break the next
    // refresh.
    EXPECT_EQ(platform.entries.value("vnAccessToken"), QStringLiteral("access-2"));
    EXPECT_EQ(platform.entries.value("vnRefreshToken"), QStringLiteral("refresh-2"));
    EXPECT_EQ(api->accountEmail(), std::optional<QString>(QStringLiteral("a@b.c")));
}

// A refresh answered with 401 or 403 ends the session. An update demand or a server error must
// not, because the tokens may still be good.
TEST_F(SessionSyncTest, RefusedRefreshSignsOutUnlessTheBackendAsksForAnUpdate) {
    struct Case {
        FakeAccount::RefreshVerdict verdict;
        bool signsOut;
        const char* line;
    };
    // The log line is null where no sign-out is expected, and the loop reads it in the sign-out
    // branch alone.
    const Case cases[] = {
        {FakeAccount::RefreshVerdict::refuse401, true, "VORNAK refresh отклонён (401) — сессия сброшена, уйдём на форму входа"},
        {FakeAccount::RefreshVerdict::refuse403, true, "VORNAK refresh отклонён (403) — сессия сброшена, уйдём на форму входа"},
        {FakeAccount::RefreshVerdict::updateRequired, false, nullptr},
        {FakeAccount::RefreshVerdict::serverError, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.verdict));
        // The fixture is shared by all the cases in the loop, so logs and the cleanup count are
        // cleared to keep one case from satisfying the next.
        env.logs.clear();
        cleanups = 0;
        // Signs in again each time, since the refused cases leave the account signed out.
        ASSERT_TRUE(signIn(QStringLiteral("access-expired")));
        account.refreshVerdict = c.verdict;
        // Taken after signing in, so the comparison below covers what the load does and nothing
        // before it.
        const quint64 generation = api->sessionGeneration();

        const SessionSyncResult result = test::finish(sync->sync(true));
        if (c.signsOut) {
            EXPECT_EQ(result.status, SessionSyncStatus::notLoggedIn);
            EXPECT_TRUE(logged(QString::fromUtf8(c.line)));
            EXPECT_TRUE(logged("/session: refresh отозван панелью — выходим из аккаунта"));
            EXPECT_EQ(cleanups, 1);
            EXPECT_TRUE(sync->takeSignedOutByServer());
            EXPECT_FALSE(api->isSignedIn());
            EXPECT_EQ(api->sessionGeneration(), generation + 1);
            EXPECT_FALSE(platform.entries.contains("vnAccessToken"));
            EXPECT_FALSE(platform.entries.contains("vnRefreshToken"));
            EXPECT_FALSE(env.store.contains("vnAccountEmail").value());
        } else {
            EXPECT_EQ(result.status, SessionSyncStatus::network);
            EXPECT_EQ(cleanups, 0);
            EXPECT_FALSE(sync->takeSignedOutByServer());
            EXPECT_TRUE(api->isSignedIn());
            EXPECT_EQ(api->sessionGeneration(), generation);
            EXPECT_EQ(platform.entries.value("vnRefreshToken"), QStringLiteral("refresh-1"));
            // The line reports http 401 for both verdicts, so a refresh that fails without a
            // refusal is treated as a network failure with the session kept.
            EXPECT_TRUE(loggedStartingWith("/session: провал (сеть/сервер, http 401)"));
        }
    }
}

// A 409 is a failed load, but its details are kept so that the screens can explain it.
TEST_F(SessionSyncTest, DeviceLimitIsRecordedAndTheLoadFails) {
    ASSERT_TRUE(signIn());
    // The pair is the limit followed by the devices in use, here 5 of 3.
    account.deviceLimit = std::make_pair(3, 5);
    const SessionSyncResult result = test::finish(sync->sync(true));
    EXPECT_EQ(result.status, SessionSyncStatus::network);
    const SessionFetchDiagnostics& fetch = api->lastSessionFetch();
    EXPECT_EQ(fetch.status, 409);
    EXPECT_EQ(fetch.deviceLimit, 3);
    EXPECT_EQ(fetch.devicesUsed, 5);
    EXPECT_EQ(fetch.messageText, QStringLiteral("Too many devices"));
    EXPECT_TRUE(loggedStartingWith("/session: провал (сеть/сервер, http 409) [точка direct"));
    EXPECT_FALSE(sync->currentData());
    // No subscription, rows or counter step may come from a failed answer.
    EXPECT_EQ(sessionSubId(), 0);
    EXPECT_EQ(sync->syncCounter().value(), 0);
}

// The limit is read from session data when there is some, and from the status of the last answer
// otherwise.
TEST_F(SessionSyncTest, PlanLimitComesFromTheSessionElseFromTheLastAnswersStatus) {
    ASSERT_TRUE(signIn());
    EXPECT_FALSE(sync->isPlanLimitReached());
    account.deviceLimit = std::make_pair(3, 5);
    (void)test::finish(sync->forceSync());
    EXPECT_EQ(sync->lastSessionStatus(), 409);
    EXPECT_TRUE(sync->isPlanLimitReached()) << "no session data: the 409 answer says so";
    // The answer belonged to the account the data was cleared for.
    sync->clear();
    // -1 stands for no answer yet, so the old 409 cannot mark the next account as over its limit.
    EXPECT_EQ(sync->lastSessionStatus(), -1);
    EXPECT_FALSE(sync->isPlanLimitReached());
    (void)test::finish(sync->forceSync());
    // Puts the 409 back in place, so the cases below start from "reached" and show that real
    // session data overrides it.
    ASSERT_TRUE(sync->isPlanLimitReached());

    account.deviceLimit.reset();
    struct Case {
        int limit;
        int used;
        bool reached;
    };
    // A limit of 0 means no limit, so 4 devices do not reach it. Otherwise the limit is reached
    // when used equals it: 1 of 2 is below, 2 of 2 is reached.
    for (const Case c : {Case{0, 4, false}, Case{2, 1, false}, Case{2, 2, true}}) {
        account.session = FakeAccount::sessionWithServers({"de-1"});
        account.session["device"] = {{"limit", c.limit}, {"used", c.used}};
        ASSERT_EQ(test::finish(sync->forceSync()).status, SessionSyncStatus::success);
        EXPECT_EQ(sync->isPlanLimitReached(), c.reached) << c.limit << "/" << c.used;
    }
}

// The backend can end a session inside a normal answer. This has to leave the same state as a
// refused refresh: no tokens, no data and one cleanup.
TEST_F(SessionSyncTest, ForcedLogoutResetsTheSessionAndCleansUp) {
    account.session = FakeAccount::sessionWithServers({"de-1"});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    ASSERT_TRUE(sync->currentData());

    account.revision = 2;
    account.session["session"] = Json{{"force_logout", true}, {"logout_reason", "blocked by admin"}};
    // Taken before the load, because the reset moves the generation on by exactly one.
    const quint64 generation = api->sessionGeneration();
    const SessionSyncResult result = test::finish(sync->sync(true));
    EXPECT_EQ(result.status, SessionSyncStatus::notLoggedIn);
    EXPECT_TRUE(logged("VORNAK /session: force_logout (blocked by admin) — выходим из аккаунта"));
    EXPECT_EQ(cleanups, 1);
    EXPECT_TRUE(sync->takeSignedOutByServer());
    EXPECT_FALSE(sync->currentData());
    EXPECT_FALSE(api->isSignedIn());
    EXPECT_EQ(api->sessionGeneration(), generation + 1);
    // A revision left behind would make the first load of the next account conditional on the
    // wrong session.
    EXPECT_FALSE(env.store.contains("vnSessionRevision").value());
    EXPECT_FALSE(platform.entries.contains("vnRefreshToken"));

    // Signed out: the next load sends nothing.
    EXPECT_EQ(test::finish(sync->sync()).status, SessionSyncStatus::notLoggedIn);
    EXPECT_TRUE(logged("/session: не залогинены"));
    // The two requests are the first load and the one that brought the forced logout.
    EXPECT_EQ(requests("/session"), 2);
}

TEST_F(SessionSyncTest, LoadsRunOneAtATime) {
    account.session = FakeAccount::sessionWithServers({"de-1"});
    ASSERT_TRUE(signIn());
    // Two plain callers share one load; three forced callers during it share one more load.
    auto a = sync->sync();
    auto b = sync->sync();
    auto c = sync->sync(true);
    auto d = sync->sync(true);
    auto e = sync->sync(true);
    // Real HTTPS and database work: on a busy machine it may take longer than the default wait.
    ASSERT_TRUE(test::spinUntil([&] { return a.isReady() && b.isReady() && c.isReady() && d.isReady() && e.isReady(); },
                                30'000));
    // Five callers lead to two requests: one plain and one forced load.
    EXPECT_EQ(requests("/session"), 2);
    EXPECT_EQ(sync->syncCounter().value(), 2);
    for (auto* t : {&a, &b, &c, &d, &e}) EXPECT_EQ(test::resultOf(*t).status, SessionSyncStatus::success);

    // A sign-out during a load: the next caller starts its own load, and the old answer is dropped.
    auto old = sync->sync(true);
    // The reset finishes while the old load is still under way, so its answer belongs to an
    // earlier session generation.
    QCoro::waitFor(api->resetSession());
    auto fresh = sync->sync();
    ASSERT_TRUE(test::spinUntil([&] { return old.isReady() && fresh.isReady(); }, 30'000));
    // The dropped load reports a network failure, while the fresh one finds no tokens and reports
    // that nobody is signed in.
    EXPECT_EQ(test::resultOf(old).status, SessionSyncStatus::network);
    EXPECT_TRUE(logged("/session: ответ для прошлого аккаунта — отброшен"));
    EXPECT_EQ(test::resultOf(fresh).status, SessionSyncStatus::notLoggedIn);
    EXPECT_FALSE(sync->currentData());
}

// An expired subscription sends no servers. The rows must go, but a config that is in use is not
// deleted under its tunnel.
TEST_F(SessionSyncTest, AnswerWithoutOutboundsRemovesTheSessionRowsButTheRunningOne) {
    account.session = FakeAccount::sessionWithServers({"de-1", "nl-1"});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    const auto rows = sessionRows();
    (void)prefs.write(prefkeys::runningConfigId, rows[1].id);
    account.revision = 3;
    // The answer is valid but has neither servers nor outbounds, which makes the load end as
    // noServers and not as a failure.
    account.session = Json{{"subscription", {{"status", "expired"}}}, {"device", {{"limit", 2}, {"used", 1}}}};
    EXPECT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::noServers);
    EXPECT_EQ(idsOf(sessionRows()), QList<qint64>{rows[1].id});
    EXPECT_TRUE(logged("/session: пусто (rev=3, подписка=expired, устройства=1/2)"));
    // The revision is stored even for an empty answer, since that answer was applied in full.
    EXPECT_EQ(prefs.read(prefkeys::vnSessionRevision).valueOr(0), 3);
}

// A 2xx status alone does not make a session. If such a body were decoded, it would look like an
// empty session and delete the rows.
TEST_F(SessionSyncTest, A2xxBodyThatIsNotAnObjectIsNoAnswerAndLeavesTheRows) {
    account.session = FakeAccount::sessionWithServers({"de-1", "nl-1"});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    const auto rows = sessionRows();
    struct Case {
        const char* what;
        QByteArray contentType;
        QByteArray body;
    };
    // The bodies cover text that is not JSON, JSON that breaks off, and valid JSON whose top level
    // is not an object.
    const Case cases[] = {
        {"maintenance page", "text/html; charset=utf-8", "<html><body>Maintenance</body></html>"},
        {"cut-off object", "application/json", R"({"session":{"revision":2},"servers":[{"tag":"de-1")"},
        {"null", "application/json", "null"},
        {"array", "application/json", "[]"},
        {"string", "application/json", R"("ok")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.logs.clear();
        // Replaces the normal /session answer of the fake backend. The case is captured by value
        // because the handler stays registered after this pass of the loop.
        backend.routeApi("GET", QStringLiteral("/session"), [c](const fake::FakeRequest&) {
            fake::FakeResponse r = fake::FakeResponse::text(200, c.body);
            r.contentType = c.contentType;
            return r;
        });
        EXPECT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::network);
        EXPECT_EQ(idsOf(sessionRows()), idsOf(rows));
        // Still the revision of the first load; the cut-off body names 2, and that must not leak
        // through.
        EXPECT_EQ(prefs.read(prefkeys::vnSessionRevision).valueOr(0), 1);
        EXPECT_TRUE(loggedStartingWith("/session: провал (сеть/сервер, http 200) — "));
        // The counter stays at the one successful load.
        EXPECT_EQ(sync->syncCounter().value(), 1);
    }
}

// The answer is published before its rows are written, and a sign-out can fall between the two.
// The session must be checked again before storing, or rows of the old account would appear after
// the sign-out.
TEST_F(SessionSyncTest, ASignOutWhileTheAnswerIsAppliedStoresNoEntries) {
    account.session = FakeAccount::sessionWithServers({"de-1"});
    ASSERT_TRUE(signIn());
    // The user signs out just as the screens learn of the new answer.
    auto signingOut = sync->dataVersion().subscribe([this](const qint64&) { detach(api->resetSession()); });
    EXPECT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::network);
    EXPECT_TRUE(logged("/session: ответ для прошлого аккаунта — отброшен"));
    EXPECT_EQ(sessionSubId(), 0);
    // Reads the whole table, because with no session subscription a search limited to its rows
    // would miss stray ones.
    const auto rows = test::finish(db->select(QStringLiteral(R"(SELECT "id" FROM "core_config";)"), {}));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

// The stored flag bridges the time before the first answer, so the tab does not flicker at start.
TEST_F(SessionSyncTest, StoredMeteredTabShowsUntilTheFirstAnswer) {
    (void)prefs.write(prefkeys::vnShowMeteredTab, false);
    sync->restoreShowMeteredTab();
    EXPECT_EQ(sync->showMeteredTab(), std::optional<bool>(false));
    account.session = FakeAccount::sessionWithServers({"de-1"});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
    // The answer takes over from the stored false.
    EXPECT_EQ(sync->showMeteredTab(), std::optional<bool>(true));
    EXPECT_EQ(sync->dataVersion().value(), 1);
    // Once the account is reset, nothing of its session shows.
    QCoro::waitFor(api->resetSession());
    // Checks that the optional is empty, not that it holds false: after the reset the flag is
    // unknown again.
    EXPECT_FALSE(sync->showMeteredTab());
    EXPECT_FALSE(sync->currentData());
    sync->clear();
    // The reset hides the data by itself, and clearing it moves the version from 1 to 2 so that
    // subscribers read again.
    EXPECT_EQ(sync->dataVersion().value(), 2);
}

// A refresh can be refused during a request other than a load. The tokens go at once, but the
// cleanup waits for the next load.
TEST_F(SessionSyncTest, RefreshRefusedOutsideALoadSignsOutAtTheNextLoad) {
    ASSERT_TRUE(signIn(QStringLiteral("access-expired")));
    account.refreshVerdict = FakeAccount::RefreshVerdict::refuse401;
    EXPECT_EQ(test::finish(api->sendResidence(QStringLiteral("DE"))), ResidenceSaveResult::network);
    EXPECT_FALSE(api->isSignedIn());
    // Nothing has been cleaned up yet; the refusal is remembered until a load picks it up.
    EXPECT_EQ(cleanups, 0);

    EXPECT_EQ(test::finish(sync->sync()).status, SessionSyncStatus::notLoggedIn);
    EXPECT_TRUE(logged("/session: refresh отозван панелью — выходим из аккаунта"));
    EXPECT_EQ(cleanups, 1);
    EXPECT_TRUE(sync->takeSignedOutByServer());
    // The load ends before sending anything, as there is no token left to send.
    EXPECT_EQ(requests("/session"), 0);
}

// These getters give the view usable values even with no session, and must not show values of a
// session that was reset.
TEST_F(SessionSyncTest, TheHomeViewReadsRefreshIntervalAccessAndMeteredTabOfTheCurrentSession) {
    EXPECT_EQ(sync->refreshInterval(), 300) << "no session";
    EXPECT_TRUE(sync->showMeteredTabForView()) << "nothing known yet";
    EXPECT_EQ(sync->access(), AccessInfo{});
    (void)prefs.write(prefkeys::vnShowMeteredTab, false);
    sync->restoreShowMeteredTab();
    EXPECT_FALSE(sync->showMeteredTabForView()) << "the cached flag of this account";

    ASSERT_TRUE(signIn());
    struct Case {
        std::optional<int> ttl;
        qint64 interval;
    };
    // The ttl in seconds is kept between 300 and 1800: 60 is raised to 300, 3600 is lowered to
    // 1800, and 900 passes unchanged. A missing ttl gives 300.
    const Case cases[] = {{60, 300}, {3600, 1800}, {900, 900}, {std::nullopt, 300}};
    for (const Case& c : cases) {
        account.session = FakeAccount::sessionWithServers({"de-1"});
        // The key is left out when there is no ttl, so that case tests an absent value.
        if (c.ttl) account.session["session"]["ttl"] = *c.ttl;
        account.session["access"] = Json{{"vpn_enabled", false}, {"reason", "expired"}};
        account.session["show_metered_tab"] = false;
        ASSERT_EQ(test::finish(sync->sync(true)).status, SessionSyncStatus::success);
        EXPECT_EQ(sync->refreshInterval(), c.interval) << c.ttl.value_or(-1);
    }
    // The last member is the banner, empty because the answer has none.
    EXPECT_EQ(sync->access(), (AccessInfo{false, QStringLiteral("expired"), {}}));
    EXPECT_FALSE(sync->showMeteredTabForView());

    QCoro::waitFor(api->resetSession());
    // The answer is still for the earlier generation, so the getters fall back to their defaults
    // without a call to clear.
    EXPECT_EQ(sync->refreshInterval(), 300) << "the session of another account does not count";
    EXPECT_EQ(sync->access(), AccessInfo{});
}
