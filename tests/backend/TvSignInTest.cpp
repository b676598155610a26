// Approving a TV sign-in: the code rules, the answer tables, and the calls over TLS against the fake
// backend (look-up, approve, deny, the token refresh, the configuration refresh after a broken
// connection) with their log lines.
#include "AccountFixture.h"
#include "backend/TvSignIn.h"

using namespace vornak;
using fake::FakeRequest;
using fake::FakeResponse;

namespace {

std::optional<Json> answer(const char* text) {
    if (!text) return std::nullopt;
    auto parsed = parseJson(QByteArray(text));
    return parsed ? std::optional<Json>(*parsed) : std::nullopt;
}

}  // namespace

TEST(TvCodeTest, NormalisedAndChecked) {
    struct Case {
        const char* typed;
        const char* normalised;
        bool valid;
    };
    const Case cases[] = {
        {" ab-3 c\t9z ", "AB3C9Z", true},
        {"ab3c9", "AB3C9", false},      // five
        {"ab3c9zz", "AB3C9ZZ", false},  // seven
        {"ab3c9ä", "AB3C9Ä", false},    // a letter outside A-Z
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString n = normaliseTvCode(QString::fromUtf8(c.typed));
        EXPECT_EQ(n, QString::fromUtf8(c.normalised));
        EXPECT_EQ(isValidTvCode(n), c.valid);
    }
}

TEST(TvCodeTest, DeviceNameIsSafeToShow) {
    EXPECT_EQ(tvDisplayName(QStringLiteral("Living\troom\n TV\x01")), QStringLiteral("Living room TV"));
    EXPECT_EQ(tvDisplayName(QString(70, QLatin1Char('a'))), QString(64, QLatin1Char('a')));
    // Counted in code points; a pair that would straddle the cut goes whole.
    const QString pair = QString::fromUcs4(U"\U0001F4FA");
    const QString name = QString(63, QLatin1Char('b')) + pair + pair;
    EXPECT_EQ(tvDisplayName(name), QString(63, QLatin1Char('b')) + pair);
    EXPECT_EQ(tvDisplayName(QString(10, pair.at(0)) + QStringLiteral("x")).size(), 11);
}

TEST(TvAnswerTest, LookUpTable) {
    struct Case {
        int status;
        const char* body;
        TvInfoStatus expected;
        std::optional<qint64> retryAfter;
    };
    const Case cases[] = {
        {0, nullptr, TvInfoStatus::network, {}},
        {401, R"({"error":"too_many_attempts"})", TvInfoStatus::unauthorized, {}},
        {429, R"({"retry_after":"30"})", TvInfoStatus::tooManyAttempts, 30},
        {404, R"({"error":" Too_Many_Attempts ","retry_after":12.9})", TvInfoStatus::tooManyAttempts, 12},
        {404, R"({"error":"too_many_attempts","retry_after":0})", TvInfoStatus::tooManyAttempts, {}},
        {404, nullptr, TvInfoStatus::notFound, {}},
        {400, R"({"error":"not_found"})", TvInfoStatus::notFound, {}},
        {500, R"({"device_name":"TV"})", TvInfoStatus::serverError, {}},
        {200, R"(["not an object"])", TvInfoStatus::serverError, {}},
        {200, R"({})", TvInfoStatus::ok, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + (c.body ? c.body : "-"));
        const TvCodeInfo info = parseTvCodeInfo(c.status, answer(c.body));
        EXPECT_EQ(info.status, c.expected);
        EXPECT_EQ(info.retryAfterSeconds, c.retryAfter);
    }

    const TvCodeInfo ok = parseTvCodeInfo(
        200, answer(R"({"device_name":"Sony\tBRAVIA","platform":" AndroidTV ","created_at":"2026-01-15T11:58:00Z"})"));
    EXPECT_EQ(ok.deviceName, QStringLiteral("Sony BRAVIA"));
    EXPECT_EQ(ok.platform, TvDevicePlatform::androidTv);
    EXPECT_EQ(ok.createdAt, QDateTime(QDate(2026, 1, 15), QTime(11, 58), Qt::UTC));
    EXPECT_EQ(parseTvCodeInfo(200, answer(R"({"platform":"tvOS","created_at":"yesterday"})")),
              (TvCodeInfo{TvInfoStatus::ok, QString(), TvDevicePlatform::appleTv, std::nullopt, std::nullopt}));
    EXPECT_EQ(parseTvCodeInfo(200, answer(R"({"platform":"webos"})")).platform, TvDevicePlatform::other);
}

TEST(TvAnswerTest, DecisionTable) {
    struct Case {
        int status;
        const char* body;
        TvDecisionStatus expected;
        const char* message;
    };
    const Case cases[] = {
        {0, nullptr, TvDecisionStatus::network, ""},
        {401, R"({"message":"expired"})", TvDecisionStatus::unauthorized, ""},
        {409, R"(["whatever"])", TvDecisionStatus::deviceLimit, ""},
        {403, R"({"error":"device_limit","message":" Limit reached "})", TvDecisionStatus::deviceLimit, "Limit reached"},
        {429, R"({"message":"wait","retry_after":5})", TvDecisionStatus::tooManyAttempts, "wait"},
        {404, R"({"message":"gone"})", TvDecisionStatus::notFound, ""},
        {200, R"({"ok":true})", TvDecisionStatus::ok, ""},
        {200, R"({"ok":false,"message":"no"})", TvDecisionStatus::serverError, "no"},
        {200, R"("ok")", TvDecisionStatus::serverError, ""},
        {503, R"({"message":"down"})", TvDecisionStatus::serverError, "down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + (c.body ? c.body : "-"));
        const TvDecision d = parseTvDecision(c.status, answer(c.body));
        EXPECT_EQ(d.status, c.expected);
        EXPECT_EQ(d.message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(parseTvDecision(429, answer(R"({"retry_after":5})")).retryAfterSeconds, 5);
}

class TvSignInTest : public test::AccountFixture {
protected:
    TvSignInTest() {
        backend.routeApi("GET", QStringLiteral("/auth/tv/:code"), [this](const FakeRequest& r) {
            if (!account.authorised(r)) return FakeResponse::json(401, Json{{"error", "unauthorized"}});
            if (!lookups.empty()) return take(lookups);
            return FakeResponse::json(200, Json{{"device_name", "Kitchen TV"}, {"platform", "tvos"}});
        });
        for (const char* path : {"/auth/tv/approve", "/auth/tv/deny"})
            backend.routeApi("POST", QString::fromLatin1(path), [this](const FakeRequest& r) {
                if (!account.authorised(r)) return FakeResponse::json(401, Json{{"error", "unauthorized"}});
                if (!decisions.empty()) return take(decisions);
                return FakeResponse::json(200, Json{{"ok", true}});
            });
    }

    static FakeResponse take(std::deque<FakeResponse>& queue) {
        FakeResponse r = queue.front();
        queue.pop_front();
        return r;
    }

    std::deque<FakeResponse> lookups;
    std::deque<FakeResponse> decisions;
};

TEST_F(TvSignInTest, LooksUpApprovesAndDenies) {
    TvSignIn tv(api.get());
    ASSERT_TRUE(signIn());

    const TvCodeInfo info = test::finish(tv.lookupCode(QStringLiteral("ab3-c9z")));
    EXPECT_EQ(info.status, TvInfoStatus::ok);
    EXPECT_EQ(info.deviceName, QStringLiteral("Kitchen TV"));
    EXPECT_EQ(info.platform, TvDevicePlatform::appleTv);
    ASSERT_EQ(requestsTo(QStringLiteral("/auth/tv/AB3C9Z")).size(), 1);
    EXPECT_EQ(backend.requests().last().params.value(QStringLiteral("code")), QStringLiteral("AB3C9Z"));

    EXPECT_EQ(test::finish(tv.approve(QStringLiteral("ab3c9z"))).status, TvDecisionStatus::ok);
    EXPECT_EQ(requestsTo(QStringLiteral("/auth/tv/approve")).last().json(),
              std::optional<Json>(Json{{"user_code", "AB3C9Z"}}));
    EXPECT_EQ(test::finish(tv.deny(QStringLiteral("AB3C9Z"))).status, TvDecisionStatus::ok);
    decisions = {FakeResponse::json(409, Json{{"error", "device_limit"}})};
    EXPECT_EQ(test::finish(tv.approve(QStringLiteral("AB3C9Z"))).status, TvDecisionStatus::deviceLimit);
    decisions = {FakeResponse::json(404, Json{{"error", "not_found"}})};
    EXPECT_EQ(test::finish(tv.deny(QStringLiteral("AB3C9Z"))).status, TvDecisionStatus::notFound);
    lookups = {FakeResponse::json(404, Json{{"error", "not_found"}})};
    EXPECT_EQ(test::finish(tv.lookupCode(QStringLiteral("AB3C9Z"))).status, TvInfoStatus::notFound);

    EXPECT_EQ(env.logs.filter(QStringLiteral("вход на ТВ")),
              (QStringList{QStringLiteral("вход на ТВ: телефон открыл подтверждение"),
                           QStringLiteral("вход на ТВ: вход подтверждён с телефона"),
                           QStringLiteral("вход на ТВ: вход отклонён с телефона"),
                           QStringLiteral("вход на ТВ: подтверждение — лимит устройств"),
                           QStringLiteral("вход на ТВ: «Это не я» не прошло — notFound"),
                           QStringLiteral("вход на ТВ: устройство не показано — notFound")}));
    // The marking of a request the user waits for ended with each call.
    EXPECT_EQ(manager->searchStats().value(), std::nullopt);
}

TEST_F(TvSignInTest, NothingIsSentForABadCodeOrWithoutASession) {
    TvSignIn tv(api.get());
    EXPECT_EQ(test::finish(tv.lookupCode(QStringLiteral("ABC12"))), TvCodeInfo{});
    EXPECT_EQ(test::finish(tv.approve(QStringLiteral("ABC1234"))), TvDecision{});
    // Signed out: unauthorised, no traffic.
    EXPECT_EQ(test::finish(tv.lookupCode(QStringLiteral("ABC123"))).status, TvInfoStatus::unauthorized);
    EXPECT_EQ(test::finish(tv.deny(QStringLiteral("ABC123"))).status, TvDecisionStatus::unauthorized);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(TvSignInTest, ARefusedTokenIsRefreshedOnceAndTheCallRepeated) {
    TvSignIn tv(api.get());
    ASSERT_TRUE(signIn());
    account.accessToken = QStringLiteral("rotated-elsewhere");
    EXPECT_EQ(test::finish(tv.lookupCode(QStringLiteral("AB3C9Z"))).status, TvInfoStatus::ok);
    EXPECT_EQ(requests(QStringLiteral("/auth/refresh")), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/auth/tv/AB3C9Z")).size(), 2);

    account.accessToken = QStringLiteral("rotated-again");
    EXPECT_EQ(test::finish(tv.approve(QStringLiteral("AB3C9Z"))).status, TvDecisionStatus::ok);
    EXPECT_EQ(requests(QStringLiteral("/auth/refresh")), 2);
    EXPECT_EQ(requestsTo(QStringLiteral("/auth/tv/approve")).size(), 2);

    // A refused refresh: unauthorised, and the call is not repeated.
    account.accessToken = QStringLiteral("rotated-for-good");
    account.refreshVerdict = fake::FakeAccount::RefreshVerdict::refuse401;
    EXPECT_EQ(test::finish(tv.deny(QStringLiteral("AB3C9Z"))).status, TvDecisionStatus::unauthorized);
    EXPECT_EQ(requestsTo(QStringLiteral("/auth/tv/deny")).size(), 1);
}

TEST_F(TvSignInTest, ABrokenConnectionRefreshesTheConfigurationAndTriesOnceMore) {
    TvSignIn tv(api.get());
    ASSERT_TRUE(signIn());
    lookups = {FakeResponse::brokenConnection()};
    EXPECT_EQ(test::finish(tv.lookupCode(QStringLiteral("AB3C9Z"))).status, TvInfoStatus::ok);
    EXPECT_EQ(requests(QStringLiteral("/app-config")), 1);

    decisions = {FakeResponse::brokenConnection(), FakeResponse::brokenConnection()};
    EXPECT_EQ(test::finish(tv.approve(QStringLiteral("AB3C9Z"))).status, TvDecisionStatus::network);
    EXPECT_EQ(requests(QStringLiteral("/app-config")), 2);
    EXPECT_EQ(requestsTo(QStringLiteral("/auth/tv/approve")).size(), 2);
    EXPECT_EQ(env.logs.filter(QStringLiteral("вход на ТВ")).last(),
              QStringLiteral("вход на ТВ: подтверждение не прошло — network"));

    // Without a configuration there is no second try.
    account.appConfigStatus = 503;
    decisions = {FakeResponse::brokenConnection()};
    EXPECT_EQ(test::finish(tv.deny(QStringLiteral("AB3C9Z"))).status, TvDecisionStatus::network);
    EXPECT_EQ(requestsTo(QStringLiteral("/auth/tv/deny")).size(), 1);
}
