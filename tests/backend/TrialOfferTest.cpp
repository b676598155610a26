// The facts of the end-of-trial offer and the country names the plan screens show, on a fixed clock.
#include "backend/TrialOffer.h"
#include "i18n/CountryNames.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
constexpr qint64 kHourMs = 3'600'000;

SessionServer server(const char* code, const char* country = "", bool locked = false, bool metered = false,
                     const char* pool = "") {
    SessionServer s;
    s.countryCode = QString::fromLatin1(code);
    s.country = QString::fromUtf8(country);
    s.locked = locked;
    s.metered = metered;
    s.pool = QString::fromLatin1(pool);
    return s;
}

SessionData trialSession(qint64 leftMs, QStringList freeCountries = {QStringLiteral("DE")}) {
    SessionData s;
    s.subscription.status = QStringLiteral("active");
    s.subscription.planCode = QStringLiteral("trial");
    s.subscription.expiresAt = kNow.addMSecs(leftMs);
    s.subscription.reminder = true;
    s.subscription.afterTrial = AfterTrialInfo{QStringLiteral("free"), freeCountries};
    s.deviceLimit = -1;
    s.servers = {server("DE", "Germany "), server("NL"), server("FI", "", true), server("US", "", false, true),
                 server("PL", "", false, true, "standard"), server("LV", "", false, false, "metered")};
    return s;
}

}  // namespace

TEST(TrialOfferTest, OfferedOnlyForATrialWithTwoDaysLeft) {
    const auto strings = stringsForLocale(VnLang::en);
    struct Case {
        const char* what;
        bool locked;
        std::optional<SessionData> session;
        bool offered;
    };
    SessionData paid = trialSession(72 * kHourMs);
    paid.subscription.planCode = QStringLiteral("pro");
    SessionData noAfterTrial = trialSession(72 * kHourMs);
    noAfterTrial.subscription.afterTrial.reset();
    const Case cases[] = {
        {"47 hours left", false, trialSession(47 * kHourMs), false},
        {"48 hours left", false, trialSession(48 * kHourMs), true},
        {"locked servers shown", true, trialSession(72 * kHourMs), false},
        {"no session", false, std::nullopt, false},
        {"a paid plan", false, paid, false},
        {"nothing after the trial", false, noAfterTrial, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trialOfferInfo(c.locked, kNow, c.session, *strings).has_value(), c.offered);
    }

    const auto offer = trialOfferInfo(false, kNow, trialSession(48 * kHourMs + 60'000), *strings);
    ASSERT_TRUE(offer);
    EXPECT_EQ(*offer, (TrialOffer{3, 3, 0, true, 1, QStringLiteral("Germany")}));

    // Another plan after the trial keeps no country free.
    SessionData toNone = trialSession(72 * kHourMs, {QStringLiteral("DE"), QStringLiteral("NL")});
    toNone.subscription.afterTrial->plan = QStringLiteral("none");
    EXPECT_EQ(trialOfferInfo(false, kNow, toNone, *strings)->freeCountryCount, 0);
}

TEST(TrialOfferTest, CountryNamesAndOrdinaryCountries) {
    SessionData session;
    session.servers = {server("DE", " Deutschland  "), server("DE", "Germany"), server("NL")};
    // The first server with a name, trimmed; a code in any case.
    EXPECT_EQ(session.countryName(QStringLiteral("de"), VnLang::en), QStringLiteral("Deutschland"));
    // No server name: the built-in table in the interface language.
    EXPECT_EQ(session.countryName(QStringLiteral("NL"), VnLang::ru), QStringLiteral("Нидерланды"));
    EXPECT_EQ(session.countryName(QStringLiteral("HK"), VnLang::zhHant), QStringLiteral("香港"));
    EXPECT_EQ(session.countryName(QStringLiteral("ZZ"), VnLang::en), std::nullopt);
    EXPECT_TRUE(isKnownCountryCode(u" us"));
    EXPECT_FALSE(isKnownCountryCode(u"ZZ"));

    // Locked and metered servers (the pool decides when there is one) do not count; codes once.
    EXPECT_EQ(trialSession(kHourMs).ordinaryCountryCount(), 3);  // DE, NL, PL
    session.servers << server("") << server("nl");
    EXPECT_EQ(session.ordinaryCountryCount(), 2);
}
