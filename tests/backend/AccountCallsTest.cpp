// Devices, invitation codes and the deletion of the account: the answer readings, then the calls
// over TLS against the fake backend.
#include "AccountFixture.h"
#include "backend/DevicesService.h"
#include "backend/ReferralService.h"

using namespace vornak;
using fake::FakeRequest;
using fake::FakeResponse;

namespace {

Json parsed(const char* text) { return *parseJson(QByteArray(text)); }

}  // namespace

TEST(DevicesAnswerTest, ReadsTheListLoosely) {
    const DevicesInfo info = DevicesInfo::fromJson(parsed(R"({
        "devices": [
            {"id": "12", "name": "Work laptop", "platform": "windows", "os": 10, "current": true,
             "last_seen_at": "2026-01-14T09:30:00Z"},
            "not a device",
            {"id": 7.9, "active": false, "current": "true", "last_seen_at": 1768000000},
            {"active": "no"}
        ],
        "limit": " 5 "
    })"));
    ASSERT_EQ(info.devices.size(), 3);
    EXPECT_EQ(info.limit, 5);
    EXPECT_EQ(info.used, 3);  // no "used": the devices read
    const DeviceEntry& first = info.devices[0];
    EXPECT_EQ(first.id, 12);
    EXPECT_EQ(first.name, QStringLiteral("Work laptop"));
    EXPECT_EQ(first.os, QStringLiteral("10"));
    EXPECT_TRUE(first.current);
    EXPECT_TRUE(first.active);
    EXPECT_EQ(first.lastSeenAt, QDateTime(QDate(2026, 1, 14), QTime(9, 30), Qt::UTC));
    const DeviceEntry& second = info.devices[1];
    EXPECT_EQ(second.id, 7);
    EXPECT_FALSE(second.active);
    EXPECT_FALSE(second.current);                // only the literal true
    EXPECT_EQ(second.lastSeenAt, std::nullopt);  // only a text is read as a time
    EXPECT_EQ(info.devices[2], DeviceEntry{});   // "active" only false for the literal false

    // An error object reads as an empty list; a given "used" stands.
    EXPECT_EQ(DevicesInfo::fromJson(parsed(R"({"error":"forbidden"})")), DevicesInfo{});
    EXPECT_EQ(DevicesInfo::fromJson(parsed(R"({"devices":[],"used":2,"limit":"x"})")).used, 2);
}

TEST(ReferralRulesTest, CodeFromPastedText) {
    struct Case {
        const char* pasted;
        const char* code;
    };
    const Case cases[] = {
        {"https://vornak.example/join?ref=abc12x&utm=1", "ABC12X"},
        {"Join me: https://vornak.example/?ref=friend7#top and more", "FRIEND7"},
        {"  k9 z2  ", "K9Z2"},
        {"ref=", ""},
        {"   ", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD", ""},  // 40 characters, no "ref="
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        EXPECT_EQ(extractReferralCode(QString::fromUtf8(c.pasted)), QString::fromUtf8(c.code));
    }
}

TEST(ReferralRulesTest, AnswerTable) {
    using O = ReferralApplyOutcome;
    struct Case {
        int status;
        const char* body;
        O expected;
    };
    const Case cases[] = {
        {200, R"({"ok":true})", O::ok},
        {200, R"({})", O::ok},
        {200, R"({"ok":false})", O::failed},
        {200, R"({"error":"self_referral"})", O::selfReferral},  // the code decides first
        {409, nullptr, O::alreadyReferred},
        {400, R"({"error":" Already_Referred "})", O::alreadyReferred},
        {404, R"({})", O::invalidCode},
        {400, R"("bad")", O::invalidCode},
        {422, R"({"error":"invalid_code"})", O::invalidCode},
        {418, R"({})", O::failed},
        {0, nullptr, O::network},
        {503, R"({})", O::unavailable},
        {403, R"({"error":"unavailable"})", O::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + (c.body ? c.body : "-"));
        const std::optional<Json> body = c.body ? std::optional<Json>(parsed(c.body)) : std::nullopt;
        EXPECT_EQ(parseReferralResponse(c.status, body).status, c.expected);
    }
    EXPECT_EQ(parseReferralResponse(403, parsed(R"({"message":" Not for your plan "})")).message,
              QStringLiteral("Not for your plan"));
}

class AccountCallsTest : public test::AccountFixture {
protected:
    AccountCallsTest() {
        backend.routeApi("GET", QStringLiteral("/me/devices"), [this](const FakeRequest& r) {
            return answer(r, devicesAnswer);
        });
        backend.routeApi("POST", QStringLiteral("/me/devices/:id/rename"), [this](const FakeRequest& r) {
            renamed << std::make_pair(r.params.value(QStringLiteral("id")), r.json().value_or(Json()));
            return answer(r, renameAnswer);
        });
        backend.routeApi("DELETE", QStringLiteral("/me/devices/:id"), [this](const FakeRequest& r) {
            removed << r.params.value(QStringLiteral("id"));
            return answer(r, removeAnswer);
        });
        backend.routeApi("POST", QStringLiteral("/referral/apply"), [this](const FakeRequest& r) {
            return answer(r, referralAnswer);
        });
        backend.routeApi("DELETE", QStringLiteral("/me"), [this](const FakeRequest& r) { return answer(r, deleteAnswer); });
        backend.routeApi("POST", QStringLiteral("/me/delete"), [this](const FakeRequest& r) {
            return answer(r, postDeleteAnswer);
        });
    }

    FakeResponse answer(const FakeRequest& r, const FakeResponse& scripted) const {
        if (!account.authorised(r)) return FakeResponse::json(401, Json{{"error", "unauthorized"}});
        return scripted;
    }

    FakeResponse devicesAnswer =
        FakeResponse::json(200, Json{{"devices", Json::array({Json{{"id", 1}, {"name", "This PC"}, {"current", true}}})},
                                     {"limit", 3},
                                     {"used", 1}});
    FakeResponse renameAnswer = FakeResponse::json(200, Json{{"ok", true}});
    FakeResponse removeAnswer = FakeResponse::json(200, Json{{"ok", true}});
    FakeResponse referralAnswer = FakeResponse::json(200, Json{{"ok", true}});
    FakeResponse deleteAnswer = FakeResponse::json(200, Json{{"ok", true}});
    FakeResponse postDeleteAnswer = FakeResponse::json(200, Json{{"deleted", true}});
    QList<std::pair<QString, Json>> renamed;
    QStringList removed;
};

TEST_F(AccountCallsTest, DeviceListRenameAndRemoval) {
    ASSERT_TRUE(signIn());
    DevicesService devices(api.get());

    const std::optional<DevicesInfo> list = test::finish(devices.fetchDevices());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->limit, 3);
    EXPECT_EQ(list->devices.first().name, QStringLiteral("This PC"));
    devicesAnswer = FakeResponse::json(503, Json{{"error", "down"}});
    EXPECT_EQ(test::finish(devices.fetchDevices()), std::nullopt);
    devicesAnswer = FakeResponse::json(403, Json{{"error", "forbidden"}});
    EXPECT_EQ(test::finish(devices.fetchDevices()), DevicesInfo{});

    // A name of spaces sends nothing.
    EXPECT_FALSE(test::finish(devices.renameDevice(4, QStringLiteral("   "))));
    EXPECT_TRUE(renamed.isEmpty());

    struct Case {
        const char* what;
        FakeResponse answer;
        bool ok;
    };
    const Case cases[] = {
        {"confirmed", FakeResponse::json(200, Json{{"ok", true}}), true},
        {"no verdict", FakeResponse::json(200, Json::object()), true},
        {"refused in the body", FakeResponse::json(200, Json{{"ok", false}}), false},
        {"an error object without ok", FakeResponse::json(404, Json{{"error", "not_found"}}), false},
        {"not an object", FakeResponse::text(200, "done"), false},
        {"server error", FakeResponse::json(500, Json{{"ok", true}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renameAnswer = c.answer;
        removeAnswer = c.answer;
        EXPECT_EQ(test::finish(devices.renameDevice(4, QStringLiteral("  Den TV "))), c.ok);
        EXPECT_EQ(test::finish(devices.deleteDevice(9)), c.ok);
    }
    ASSERT_EQ(renamed.size(), 6);
    EXPECT_EQ(renamed.first(), std::make_pair(QStringLiteral("4"), Json{{"name", "Den TV"}}));
    EXPECT_EQ(removed, QStringList(6, QStringLiteral("9")));
}

TEST_F(AccountCallsTest, AppliedCodesStartOneSessionRefresh) {
    ASSERT_TRUE(signIn());
    int syncs = 0;
    AsyncEvent syncMayEnd;
    ReferralService referral(api.get(), [&]() -> QCoro::Task<> {
        ++syncs;
        co_await syncMayEnd.wait();
    });

    // Too long without "ref=": no request.
    EXPECT_EQ(test::finish(referral.applyReferral(QString(40, QLatin1Char('A')))).status,
              ReferralApplyOutcome::invalidCode);
    EXPECT_EQ(requests(QStringLiteral("/referral/apply")), 0);

    referralAnswer = FakeResponse::text(409, {});
    const ReferralOutcome first = test::finish(referral.applyReferral(QStringLiteral("https://x.test/?ref=pal1&a=b")));
    EXPECT_EQ(first.status, ReferralApplyOutcome::alreadyReferred);
    EXPECT_TRUE(first.isApplied());
    EXPECT_EQ(requestsTo(QStringLiteral("/referral/apply")).last().json(), std::optional<Json>(Json{{"code", "PAL1"}}));
    // A second applied code while the refresh runs starts none.
    referralAnswer = FakeResponse::json(200, Json{{"ok", true}});
    EXPECT_EQ(test::finish(referral.applyReferral(QStringLiteral("PAL2"))).status, ReferralApplyOutcome::ok);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(referral.followUpRunning());
    syncMayEnd.set();
    test::settle(20);
    EXPECT_FALSE(referral.followUpRunning());

    referralAnswer = FakeResponse::json(503, Json{{"message", "later"}});
    const ReferralOutcome down = test::finish(referral.applyReferral(QStringLiteral("PAL3")));
    EXPECT_EQ(down, (ReferralOutcome{ReferralApplyOutcome::unavailable, QStringLiteral("later")}));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(env.logs.filter(QStringLiteral("реферал: ")),
              (QStringList{QStringLiteral("реферал: alreadyReferred (http 409)"), QStringLiteral("реферал: ok (http 200)"),
                           QStringLiteral("реферал: unavailable (http 503)")}));
}

TEST_F(AccountCallsTest, DeletionConfirmedByTheBackendResetsTheSession) {
    // Without a session nothing is sent.
    EXPECT_FALSE(test::finish(api->deleteAccount()));
    EXPECT_TRUE(backend.requests().isEmpty());

    ASSERT_TRUE(signIn());
    deleteAnswer = FakeResponse::json(200, Json{{"ok", false}});
    EXPECT_FALSE(test::finish(api->deleteAccount()));
    EXPECT_TRUE(api->isSignedIn());

    // No DELETE for the path: the POST form.
    deleteAnswer = FakeResponse::json(405, Json{{"error", "method_not_allowed"}});
    const quint64 generation = api->sessionGeneration();
    EXPECT_TRUE(test::finish(api->deleteAccount()));
    EXPECT_EQ(requests(QStringLiteral("/me/delete")), 1);
    EXPECT_TRUE(requestsTo(QStringLiteral("/me/delete")).last().body.isEmpty());
    EXPECT_FALSE(api->isSignedIn());
    EXPECT_GT(api->sessionGeneration(), generation);
    EXPECT_FALSE(platform.entries.contains(QStringLiteral("vnRefreshToken")));
}

TEST_F(AccountCallsTest, DeletionRefreshesARefusedTokenAndRunsOnceMore) {
    ASSERT_TRUE(signIn());
    account.accessToken = QStringLiteral("rotated-elsewhere");
    EXPECT_TRUE(test::finish(api->deleteAccount()));
    EXPECT_EQ(requests(QStringLiteral("/auth/refresh")), 1);
    EXPECT_EQ(requests(QStringLiteral("/me")), 2);

    // The repeat is not repeated: a 401 after the refresh is a plain no.
    ASSERT_TRUE(signIn(QStringLiteral("access-x"), account.refreshToken));
    account.accessToken = QStringLiteral("rotated-again");
    deleteAnswer = FakeResponse::json(405, Json::object());
    postDeleteAnswer = FakeResponse::json(401, Json{{"error", "unauthorized"}});
    EXPECT_FALSE(test::finish(api->deleteAccount()));
    EXPECT_EQ(requests(QStringLiteral("/auth/refresh")), 2);
    EXPECT_EQ(requests(QStringLiteral("/me")), 4);
    EXPECT_TRUE(api->isSignedIn());
}
