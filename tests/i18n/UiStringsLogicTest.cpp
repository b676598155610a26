// The hand-written messages: variants chosen by arguments, parts left out, clamps and sentences
// that agree with counts.
#include "i18n/UiStrings.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

// One row makes the same call on the Russian and the English catalogue, so arguments, clamps and
// omitted parts are compared side by side. A new row needs both expected texts, since the loop
// below checks both.
struct Case {
    // Printed when a comparison fails; it plays no part in the check, so it need not be unique.
    const char* name;
    // Takes the catalogue as its parameter because one row serves two of them. std::function lets
    // lambdas that capture the country name sit in the same array as lambdas that capture nothing,
    // although their types differ.
    std::function<QString(const UiStrings&)> call;
    // A UTF-16 literal lives as long as the program, so the row can hold a bare pointer.
    // QString::fromUtf16 finds its end by the terminating zero.
    const char16_t* ru;
    // Kept apart from the Russian text because number agreement differs too: 21 days is singular
    // in Russian, "Остался 21 день", and plural in English, "21 days left".
    const char16_t* en;
};

}  // namespace

// Zero, an empty string and std::nullopt act differently from message to message.
// hoursMinutesShort(0, 7) drops the hours and gives "7 min", while
// tooManyAttemptsRetryInMinutes(0) is raised to 1 minute. In planStatusLine a last argument of 0
// reads "less than a day left", but std::nullopt removes the days part: "Plan: PRO. Renew".
// everythingOpenNow leaves out a country count of 1 and a device count of 0, so (1, 5) names the
// devices alone and (1, 0) names neither.
TEST(UiStringsLogicTest, RussianAndEnglishTexts) {
    // The name stays Cyrillic in the English texts too, which shows that inserted values pass
    // through untranslated: "Country: Auto, now Германия. Change". The lambdas capture it by
    // reference, so it must outlive the table.
    const QString c = QStringLiteral("Германия");
    // Russian picks one of three forms by the last digits: 1 and 21 give "день", 2 gives "дня",
    // and 11 gives "дней" although it ends in 1. The verb follows the number as well, "Остался 21
    // день" but "Осталось 2 дня". English has a singular for 1 alone, so -1 reads "-1 сайт" in
    // Russian and "-1 sites" in English. reconnectingAfterReason takes one full stop off the
    // reason before the dash, which is why "Wait.." keeps one of its two.
    const Case cases[] = {
        {"hours zero", [](const UiStrings& s) { return s.hoursMinutesShort(0, 7); }, u"7 мин", u"7 min"},
        {"hours", [](const UiStrings& s) { return s.hoursMinutesShort(2, 7); }, u"2 ч 7 мин", u"2 h 7 min"},
        {"card no detail", [](const UiStrings& s) { return s.meteredModeCardLabel({}); },
         u"Мобильная сеть, лимит, для мобильного интернета. Сменить", u"Mobile network, limit, for mobile data. Change"},
        {"card detail", [](const UiStrings& s) { return s.meteredModeCardLabel(QStringLiteral("2 ГБ")); },
         u"Мобильная сеть, лимит. 2 ГБ, для мобильного интернета. Сменить", u"Mobile network, limit. 2 ГБ, for mobile data. Change"},
        {"auto no country", [](const UiStrings& s) { return s.placeCardAutoLabel({}); }, u"Страна: Авто. Сменить", u"Country: Auto. Change"},
        {"auto country", [&](const UiStrings& s) { return s.placeCardAutoLabel(c); },
         u"Страна: Авто, сейчас Германия. Сменить", u"Country: Auto, now Германия. Change"},
        {"picked by user", [&](const UiStrings& s) { return s.placeCardCountryLabel(c, false); },
         u"Страна: Германия, выбрано вами. Сменить", u"Country: Германия, picked by you. Change"},
        {"fastest", [&](const UiStrings& s) { return s.autoFastestNow(c); },
         u"Авто — самая быстрая сейчас, Германия", u"Auto — fastest right now, Германия"},
        {"foreign vpn unnamed", [](const UiStrings& s) { return s.foreignVpnBlocksTraffic({}); },
         u"Трафик не идёт: мешает VPN другого приложения. Выключите его — два VPN одновременно не работают.",
         u"No traffic: another app's VPN is in the way. Turn it off — two VPNs can't run at once."},
        {"foreign vpn named", [](const UiStrings& s) { return s.foreignVpnAlsoOnWarning(QStringLiteral("X")); },
         u"Включён ещё и VPN другого приложения (X) — часть трафика может идти мимо VORNAK. Лучше его выключить.",
         u"Another app's VPN is also on (X) — some traffic may bypass VORNAK. Better turn it off."},
        {"reason full stop", [](const UiStrings& s) { return s.reconnectingAfterReason(QStringLiteral("Сеть сменилась.")); },
         u"Сеть сменилась — подключаюсь обратно", u"Сеть сменилась — reconnecting"},
        {"reason two stops", [](const UiStrings& s) { return s.reconnectingAfterReason(QStringLiteral("Wait..")); },
         u"Wait. — подключаюсь обратно", u"Wait. — reconnecting"},
        {"summary plan", [](const UiStrings& s) { return s.countriesCountSummary(1, 21, QStringLiteral("PRO")); },
         u"1 страна · в PRO ещё 21", u"1 country · 21 more in PRO"},
        {"summary paid", [](const UiStrings& s) { return s.countriesCountSummary(3, 5, {}); },
         u"3 страны · в платном тарифе ещё 5", u"3 countries · 5 more on a paid plan"},
        {"summary no more", [](const UiStrings& s) { return s.countriesCountSummary(11, 0, QStringLiteral("PRO")); },
         u"11 стран", u"11 countries"},
        {"devices", [](const UiStrings& s) { return s.devicesUsedOfLimit(2, 5); }, u"2 из 5 устройств", u"2 of 5 devices"},
        {"devices no limit", [](const UiStrings& s) { return s.devicesUsedOfLimit(2, 0); }, u"2 устройств", u"2 devices"},
        {"share no link", [](const UiStrings& s) { return s.referralShareText(QStringLiteral("AB12"), {}); },
         u"Мой код в VORNAK: AB12", u"My VORNAK code: AB12"},
        {"share link", [](const UiStrings& s) { return s.referralShareText(QStringLiteral("AB12"), QStringLiteral("https://x/r")); },
         u"Мой код в VORNAK: AB12\nhttps://x/r", u"My VORNAK code: AB12\nhttps://x/r"},
        {"attempts clamp", [](const UiStrings& s) { return s.tooManyAttemptsRetryInMinutes(0); },
         u"Слишком много попыток — повторите через 1 минуту", u"Too many attempts — try again in 1 min"},
        {"attempts few", [](const UiStrings& s) { return s.tooManyAttemptsRetryInMinutes(3); },
         u"Слишком много попыток — повторите через 3 минуты", u"Too many attempts — try again in 3 min"},
        {"days left one", [](const UiStrings& s) { return s.daysLeftInPlan(21); }, u"Остался 21 день", u"21 days left"},
        {"days left few", [](const UiStrings& s) { return s.daysLeftInPlan(2); }, u"Осталось 2 дня", u"2 days left"},
        {"days left single", [](const UiStrings& s) { return s.daysLeftInPlan(1); }, u"Остался 1 день", u"1 day left"},
        {"days left many", [](const UiStrings& s) { return s.daysLeftInPlan(11); }, u"Осталось 11 дней", u"11 days left"},
        {"open both", [](const UiStrings& s) { return s.everythingOpenNow(22, 1); },
         u"Сейчас у вас открыто всё: 22 страны и до 1 устройства.",
         u"Right now everything is open: 22 countries and up to 1 device."},
        {"open one country", [](const UiStrings& s) { return s.everythingOpenNow(1, 5); },
         u"Сейчас у вас открыто всё: до 5 устройств.", u"Right now everything is open: up to 5 devices."},
        {"open neither", [](const UiStrings& s) { return s.everythingOpenNow(1, 0); },
         u"Сейчас у вас открыто всё.", u"Right now everything is open."},
        {"open countries", [](const UiStrings& s) { return s.everythingOpenNow(5, 0); },
         u"Сейчас у вас открыто всё: 5 стран.", u"Right now everything is open: 5 countries."},
        {"failing full", [&](const UiStrings& s) { return s.freeCountryFailingOffer(c, QStringLiteral("PRO"), 2); },
         u"Германия: сайты сейчас не открываются. В PRO ещё 2 страны — приложение само выберет ту, где всё работает.",
         u"Германия: sites aren't opening right now. PRO has 2 more countries — the app will pick the one where everything works."},
        {"failing bare", [](const UiStrings& s) { return s.freeCountryFailingOffer({}, {}, 1); },
         u"Сайты сейчас не открываются. В платном тарифе ещё 1 страна — приложение само выберет ту, где всё работает.",
         u"Sites aren't opening right now. A paid plan has 1 more country — the app will pick the one where everything works."},
        {"status free", [](const UiStrings& s) { return s.planStatusLine({}, 1, true, 4); },
         u"Тариф: бесплатно, 1 страна. Открыть тарифы", u"Plan: free, 1 country. Open plans"},
        {"status days", [](const UiStrings& s) { return s.planStatusLine(QStringLiteral("PRO"), std::nullopt, false, 21); },
         u"Тариф: PRO, остался 21 день", u"Plan: PRO, 21 days left"},
        {"status days few renew", [](const UiStrings& s) { return s.planStatusLine(QStringLiteral("PRO"), std::nullopt, true, 3); },
         u"Тариф: PRO, осталось 3 дня. Продлить", u"Plan: PRO, 3 days left. Renew"},
        {"status last day", [](const UiStrings& s) { return s.planStatusLine(QStringLiteral("PRO"), std::nullopt, false, 0); },
         u"Тариф: PRO, осталось меньше дня", u"Plan: PRO, less than a day left"},
        {"status no days", [](const UiStrings& s) { return s.planStatusLine(QStringLiteral("PRO"), std::nullopt, true, std::nullopt); },
         u"Тариф: PRO. Продлить", u"Plan: PRO. Renew"},
        {"trial", [](const UiStrings& s) { return s.trialEndsSummary(1, 0); },
         u"Через 1 день пробный период закончится.", u"The trial ends in 1 day."},
        {"trial one free", [](const UiStrings& s) { return s.trialEndsSummary(3, 1); },
         u"Через 3 дня останется одна бесплатная страна.", u"In 3 days you'll keep one free country."},
        {"trial free", [](const UiStrings& s) { return s.trialEndsSummary(5, 2); },
         u"Через 5 дней останутся 2 бесплатные страны.", u"In 5 days you'll keep 2 free countries."},
        {"card", [](const UiStrings& s) { return s.payWithRussianCard({}); }, u"Оплатить картой РФ", u"Pay with a Russian card"},
        {"card detail", [](const UiStrings& s) { return s.payWithRussianCard(QStringLiteral("СБП")); },
         u"Оплатить картой РФ · СБП", u"Pay with a Russian card · СБП"},
        {"ads keep", [](const UiStrings& s) { return s.routeImportAdsLine(false); }, u"Реклама: не трогать", u"Ads: leave as is"},
        {"ads block", [](const UiStrings& s) { return s.routeImportAdsLine(true); }, u"Реклама: блокировать", u"Ads: block"},
        {"sites exactly one", [](const UiStrings& s) { return s.sitesCount(-1); }, u"-1 сайт", u"-1 sites"},
        {"sites", [](const UiStrings& s) { return s.sitesCount(104); }, u"104 сайта", u"104 sites"},
        {"inline plural", [](const UiStrings& s) { return s.youKeepFreeCountries(14); },
         u"останется 14 бесплатных стран", u"you keep 14 free countries"},
        {"inline single", [](const UiStrings& s) { return s.unlockMoreCountries(1); }, u"Открыть ещё 1 страну", u"Unlock 1 more country"},
        {"fixed address", [](const UiStrings& s) { return s.netCheckOpenSiteButton(); }, u"Открыть google.com", u"Open google.com"},
    };
    // Both catalogues are fetched once and held through the loop, because each call works on a
    // reference to them.
    const auto ru = stringsForLocale(VnLang::ru);
    const auto en = stringsForLocale(VnLang::en);
    // Here c names the row and hides the country name above; the lambdas still use the QString
    // they captured. EXPECT_EQ does not stop the loop, so one run reports all the rows that
    // differ.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(*ru), QString::fromUtf16(c.ru)) << c.name;
        EXPECT_EQ(c.call(*en), QString::fromUtf16(c.en)) << c.name;
    }
}

// The clamp to one minute belongs to the Russian and English catalogues, where 0 becomes 1. For
// this message the Spanish catalogue answers with the English sentence and inserts the number as
// given, so 0 stays 0. Moving the clamp into code shared by all locales would break this
// expectation.
TEST(UiStringsLogicTest, OtherLocalesKeepTheValueUnclamped) {
    EXPECT_EQ(stringsForLocale(VnLang::es)->tooManyAttemptsRetryInMinutes(0), QStringLiteral("Too many attempts — try again in 0 min"));
}
