/*
 * Runs JSON texts through the session decoders and compares the decoded fields with expected
 * values. SessionData::fromJson is the main entry: it takes the whole answer and fills nested
 * parts such as servers, quota and access, while a few smaller decoders are also called directly
 * on their own fragment. The decoders are tolerant, so the cases concentrate on odd input: wrong
 * types, blank texts, missing keys and out-of-range numbers. A bad value costs its own field or
 * list element, and the rest of the answer still decodes. The tests share no state and can run in
 * any order.
 */
#include "backend/SessionData.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {
// The text is parsed before the decoder runs, so the bad input in these cases is valid JSON with
// unexpected content. Broken JSON syntax would fail in the parser instead.
SessionData decode(const char* text) { return SessionData::fromJson(Json::parse(text)); }
}  // namespace

// Pins the value a field has when the backend sends nothing for it. An optional stays empty, which
// lets callers tell "not sent" from zero or false.
TEST(SessionDataTest, EmptyObjectGivesEveryDefault) {
    const SessionData d = decode("{}");
    EXPECT_EQ(d.revision, 0);
    EXPECT_EQ(d.ttl, 300);
    EXPECT_FALSE(d.forceLogout);
    EXPECT_TRUE(d.servers.isEmpty());
    EXPECT_FALSE(d.hasOutbounds());
    EXPECT_EQ(d.subscription.status, "none");
    EXPECT_EQ(d.quota.mode, "unlimited");
    EXPECT_EQ(d.quota.state, "ok");
    EXPECT_EQ(d.quota.purchasedLeftBytes, 0);
    EXPECT_FALSE(d.meteredQuota.has_value());
    EXPECT_TRUE(d.showMeteredTab);
    EXPECT_TRUE(d.access.vpnEnabled);
    EXPECT_FALSE(d.access.banner.has_value());
    EXPECT_FALSE(d.referral.has_value());
    EXPECT_FALSE(d.meteredTopup.has_value());
    EXPECT_FALSE(d.supportUrl.has_value());
    // A value that is not an object at the top decodes the same way.
    EXPECT_EQ(SessionData::fromJson(Json::parse("[1,2]")), d);
}

// Each row sets one part of the answer, and the loop checks three fields for it, so a row also
// shows that the other two keep their defaults.
TEST(SessionDataTest, LooseIntegersFlagsAndTexts) {
    struct Case {
        const char* json;
        qint64 revision;
        bool showMeteredTab;
        const char* residence;
    };
    // Numbers may arrive as text, are trimmed, and lose their fraction: 17.9 gives 17. Unusable
    // text and booleans give 0. The tab flag turns off for the literal false alone, so 0 and "no"
    // leave it on. For the country, a null residence_country falls back to residence, but an empty
    // string counts as an answer and blocks the fallback.
    const Case cases[] = {
        {R"({"session":{"revision":"17"}})", 17, true, ""},
        {R"({"session":{"revision":17.9}})", 17, true, ""},
        {R"({"session":{"revision":" -3 "}})", -3, true, ""},
        {R"({"session":{"revision":"abc"}})", 0, true, ""},
        {R"({"session":{"revision":true}})", 0, true, ""},
        {R"({"show_metered_tab":"no"})", 0, true, ""},
        {R"({"show_metered_tab":0})", 0, true, ""},
        {R"({"show_metered_tab":false})", 0, false, ""},
        {R"({"residence_country":null,"residence":" de "})", 0, true, "DE"},
        {R"({"residence_country":"nl","residence":"de"})", 0, true, "NL"},
        {R"({"residence_country":"","residence":"de"})", 0, true, ""},
    };
    for (const Case& c : cases) {
        const SessionData d = decode(c.json);
        EXPECT_EQ(d.revision, c.revision) << c.json;
        EXPECT_EQ(d.showMeteredTab, c.showMeteredTab) << c.json;
        EXPECT_EQ(d.residenceCountry, QString::fromUtf8(c.residence)) << c.json;
    }
}

// One server entry packs a loose value into nearly every field, and a second one covers the blank
// and absent forms.
TEST(SessionDataTest, ServersAndOutbounds) {
    const SessionData d = decode(R"({
      "servers": [
        {"tag":"nl-1","title":"Amsterdam","label":"NL · Amsterdam","flag":"nl","protocol":"vless",
         "metered":"true","available":"false","recommended":true,"sort":"5","reason":null,
         "networks":[" wifi ",""," cellular_whitelist",7],"recommended_net":{"wifi":false,"cellular":"yes"},
         "country_code":" nl ","pool":" Metered ","sni_pool":["a.example","  "],"city":" Ams\u001fterdam "},
        "not an object",
        {"tag":"de-1","reason":"","city":"   ","available":false}
      ],
      "xray": {"config": {"outbounds": [{"tag":"nl-1","protocol":"vless"}, 5, {"tag":"de-1"}]}}
    })");
    // Three elements are sent and the plain string is dropped. The check must be fatal because the
    // next lines index into the list.
    ASSERT_EQ(d.servers.size(), 2);
    const SessionServer& nl = d.servers[0];
    EXPECT_EQ(nl.tag, "nl-1");
    EXPECT_FALSE(nl.metered);     // only the literal true counts
    EXPECT_TRUE(nl.available);    // only the literal false counts
    EXPECT_TRUE(nl.recommended);
    EXPECT_EQ(nl.sort, 5);
    EXPECT_FALSE(nl.reason.has_value());
    // Entries are trimmed, the empty one is dropped, and the number 7 is kept as the text "7".
    EXPECT_EQ(nl.networks, (QStringList{"wifi", "cellular_whitelist", "7"}));
    EXPECT_EQ(nl.recommendedWifi, std::optional<bool>(false));
    // "yes" is not a boolean, so the hint stays unknown and does not become false.
    EXPECT_FALSE(nl.recommendedCellular.has_value());
    EXPECT_EQ(nl.countryCode, "NL");
    EXPECT_EQ(nl.pool, "metered");
    EXPECT_EQ(nl.sniPool, QStringList{"a.example"});
    EXPECT_EQ(nl.city, std::optional<QString>("Amsterdam"));
    const SessionServer& de = d.servers[1];
    // An empty reason is kept as a present, empty text, and null above gives no value. A blank
    // city is treated differently and counts as absent.
    EXPECT_EQ(de.reason, std::optional<QString>(""));
    EXPECT_FALSE(de.city.has_value());
    EXPECT_FALSE(de.available);
    // The bare 5 between the two objects is skipped, so the remaining outbounds move together.
    ASSERT_EQ(d.outbounds.size(), 2u);
    EXPECT_EQ(d.outbounds[0]["protocol"], "vless");
    // A config that is an array has no outbounds to read and must decode as an answer without
    // them.
    EXPECT_FALSE(decode(R"({"xray":{"config":[]}})").hasOutbounds());
}

TEST(SessionDataTest, PlanQuotaAndAfterTrial) {
    Json countries = Json::array();
    // Builds 120 different two-letter codes, from "AA" for 0 through "BA" for 26 to "EP" for 119.
    // They have to differ because repeated countries are merged, and then the size limit would not
    // be reached.
    for (int i = 0; i < 120; ++i) countries.push_back(std::string{char('A' + i / 26 % 26), char('A' + i % 26)});
    Json root = Json::parse(R"({
      "subscription": {"status":"active","plan":{"code":"pro","title":"Pro"},"source":" Store ","auto_renew":"yes",
                       "expires_at":"2026-05-01T10:00:00Z","seconds_left":"3600","period_start":"garbage",
                       "reminder":true,"after_trial":{"plan":" Basic "}},
      "quota": {"limit_bytes":1e10,"used_bytes":"5","tariff":{"limit_bytes":100,"period_end":"2026-06-01T00:00:00+03:00"},
                "purchased":{"left_bytes":-5}},
      "metered_quota": {"state":"exceeded"}
    })");
    // The after_trial object already exists in the parsed text, so this adds the list next to its
    // plan.
    root["subscription"]["after_trial"]["countries"] = countries;
    const SessionData d = SessionData::fromJson(root);
    EXPECT_EQ(d.subscription.status, "active");
    EXPECT_EQ(d.subscription.planCode, "pro");
    EXPECT_EQ(d.subscription.source, std::optional<QString>("store"));
    // A text is not accepted as a boolean here, so "yes" leaves the setting unknown.
    EXPECT_FALSE(d.subscription.autoRenew.has_value());
    ASSERT_TRUE(d.subscription.expiresAt.has_value());
    // Both sides are compared in UTC, which keeps the check independent of the time zone of the
    // machine.
    EXPECT_EQ(d.subscription.expiresAt->toUTC(), QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(d.subscription.secondsLeft, std::optional<qint64>(3600));
    // A date that cannot be read gives no value, and the neighbouring fields still decode.
    EXPECT_FALSE(d.subscription.periodStart.has_value());
    ASSERT_TRUE(d.subscription.afterTrial.has_value());
    EXPECT_EQ(d.subscription.afterTrial->plan, "basic");
    // The list is cut from 120 entries to 50.
    EXPECT_EQ(d.subscription.afterTrial->countries.size(), 50);
    // 1e10 is a floating-point number in JSON and exceeds 32 bits, yet it must arrive as an exact
    // 64-bit count.
    EXPECT_EQ(d.quota.limitBytes, std::optional<qint64>(10000000000LL));
    EXPECT_FALSE(d.quota.usedBytes.has_value());  // numbers only
    EXPECT_EQ(d.quota.tariffLimitBytes, std::optional<qint64>(100));
    ASSERT_TRUE(d.quota.tariffPeriodEnd.has_value());
    // The offset is applied: midnight on 1 June at +03:00 is 21:00 UTC on 31 May.
    EXPECT_EQ(d.quota.tariffPeriodEnd->toUTC(), QDateTime(QDate(2026, 5, 31), QTime(21, 0), Qt::UTC));
    // The negative remainder -5 is raised to 0.
    EXPECT_EQ(d.quota.purchasedLeftBytes, 0);
    ASSERT_TRUE(d.meteredQuota.has_value());
    EXPECT_EQ(d.meteredQuota->state, "exceeded");
    // The object holds just a state, so the mode comes from the same default as in an empty quota.
    EXPECT_EQ(d.meteredQuota->mode, "unlimited");

    // Codes are trimmed, put in upper case and must be exactly two letters. "DEU" is too long,
    // "D1" has a digit, and the second "de" is a duplicate, which leaves DE and NL in their order
    // of first appearance.
    const auto trial = AfterTrialInfo::fromJson(Json::parse(R"({"countries":["de","DEU","D1","de"," nl "]})"));
    EXPECT_EQ(trial.countries, (QStringList{"DE", "NL"}));
}

TEST(SessionDataTest, AccessReferralTopUpAndBoard) {
    const SessionData d = decode(R"({
      "access": {"vpn_enabled":false,"reason":"expired","banner":{"title":"T","text":"X","cta_text":"Renew","cta_action":"renew","cta_url":""}},
      "referral": {"code":" ABC ","share_link":"http://example.com/r","can_apply":true,"invited_count":"2","headline":" Hi "},
      "metered_topup": {"packages":[{"id":"p0","gb":"0"},{"id":"","gb":5},{"id":"p5","gb":"5","price_text":" 5 $ "},{"id":"px"}],
                        "default_id":" p5 ","title":"  "},
      "board": {"title":"News","button_url":"https://example.com"},
      "actions": {"support_url":""}
    })");
    EXPECT_FALSE(d.access.vpnEnabled);
    ASSERT_TRUE(d.access.banner.has_value());
    EXPECT_EQ(d.access.banner->cta.action, "renew");
    ASSERT_TRUE(d.referral.has_value());
    EXPECT_EQ(d.referral->code, "ABC");
    // A link with plain http is dropped to an empty text; the https one further down is kept.
    EXPECT_EQ(d.referral->shareLink, "");
    EXPECT_EQ(d.referral->invitedCount, std::optional<qint64>(2));
    EXPECT_FALSE(d.referral->bonusDays.has_value());
    ASSERT_TRUE(d.meteredTopup.has_value());
    // Of four packages one survives: p0 has zero gigabytes, the second has an empty id, and px has
    // no size. In p5 the text "5" is read as a number.
    ASSERT_EQ(d.meteredTopup->packages.size(), 1);
    EXPECT_EQ(d.meteredTopup->packages[0], (TopUpPackage{"p5", 5, "5 $"}));
    EXPECT_EQ(d.meteredTopup->defaultId, "p5");
    EXPECT_FALSE(d.meteredTopup->title.has_value());
    ASSERT_TRUE(d.board.has_value());
    EXPECT_EQ(d.board->buttonUrl, "https://example.com");
    EXPECT_FALSE(d.supportUrl.has_value());
    EXPECT_EQ(ReferralInfo::fromJson(Json::parse(R"({"share_link":"https://example.com/r"})")).shareLink,
              "https://example.com/r");
    // When no package is usable there is no offer at all, so a present offer always has something
    // to sell.
    EXPECT_FALSE(TopUpOffer::fromJson(Json::parse(R"({"packages":[{"id":"a","gb":0}]})")).has_value());
}

TEST(SessionDataTest, ErrorAnswers) {
    // Line breaks, tabs and repeated spaces collapse to single spaces, so the message fits on one
    // line.
    EXPECT_EQ(sessionErrorMessage(Json::parse(R"({"message":"  too \n many\t devices "})")), "too many devices");
    EXPECT_EQ(sessionErrorMessage(Json::parse("[]")), "");
    // 400 characters are cut to 300 and the ellipsis adds one, which gives 301.
    const QString longText = sessionErrorMessage(Json{{"message", std::string(400, 'x')}});
    EXPECT_EQ(longText.size(), 301);
    EXPECT_TRUE(longText.endsWith(QStringLiteral("…")));
    // The limit 3.7 loses its fraction, but the text "2" counts as 0. Device counts accept numbers
    // only, unlike the session revision.
    EXPECT_EQ(DeviceLimitInfo::fromJson(Json::parse(R"({"device":{"limit":3.7,"used":"2"}})")), (DeviceLimitInfo{3, 0}));
    EXPECT_EQ(DeviceLimitInfo::fromJson(Json::parse("{}")), (DeviceLimitInfo{0, 0}));
}
