// The messages whose text depends on more than filling in values: variants chosen by an argument,
// parts left out, clamped numbers, sentences that agree with a count, dates. Their forms come from
// the data tables like every other text.
#include "i18n/UiStrings.h"

#include "i18n/TextDirection.h"

namespace vornak {

using i18n::Arg;
using i18n::UiMsg;

namespace {

struct MonthDayRule {
    const char* localeName;
    const char16_t* fallback;  // {day}, {month} without leading zeros, {MM} two-digit month
};

// One row per VnLang member, in its order.
constexpr MonthDayRule kMonthDay[] = {
    {"ru", u"{day}.{MM}"},  {"en_US", u"{month}/{day}"}, {"zh", u"{month}月{day}日"}, {"zh_TW", u"{month}月{day}日"},
    {"uk", u"{day}.{MM}"},  {"tr", u"{day}.{MM}"},       {"fa", u"{day}/{month}"},    {"es", u"{day}/{month}"},
};

}  // namespace

QString UiStrings::hoursMinutesShort(int hours, int minutes) const {
    return formatPart(UiMsg::hoursMinutesShort, hours == 0 ? "minutesOnly" : "main",
                      {Arg::number("hours", hours), Arg::number("minutes", minutes)});
}

QString UiStrings::monthDay(const QDateTime& date) const {
    const MonthDayRule& rule = kMonthDay[static_cast<int>(locale_)];
    const QString text = monthDayText(date, QString::fromLatin1(rule.localeName), [&](const QDate& d) {
        QString out = QString::fromUtf16(rule.fallback);
        out.replace(QLatin1String("{day}"), QString::number(d.day()));
        out.replace(QLatin1String("{month}"), QString::number(d.month()));
        out.replace(QLatin1String("{MM}"), QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')));
        return out;
    });
    return isRightToLeft(locale_) ? i18n::withRightToLeftParagraphs(text) : text;
}

QString UiStrings::meteredModeCardLabel(const QString& detail) const {
    return formatPart(UiMsg::meteredModeCardLabel, detail.isEmpty() ? "noDetail" : "withDetail",
                      {Arg::text("detail", detail)});
}

QString UiStrings::placeCardAutoLabel(const QString& country) const {
    return formatPart(UiMsg::placeCardAutoLabel, country.isEmpty() ? "noCountry" : "withCountry",
                      {Arg::text("country", country)});
}

QString UiStrings::placeCardCountryLabel(const QString& country, bool automatic) const {
    return formatPart(UiMsg::placeCardCountryLabel, automatic ? "automatic" : "byUser", {Arg::text("country", country)});
}

QString UiStrings::autoFastestNow(const QString& country) const {
    return formatPart(UiMsg::autoFastestNow, country.isEmpty() ? "noCountry" : "withCountry",
                      {Arg::text("country", country)});
}

QString UiStrings::foreignVpnAlsoOnWarning(const QString& appName) const {
    return formatPart(UiMsg::foreignVpnAlsoOnWarning, appName.isEmpty() ? "noName" : "main",
                      {Arg::text("appName", appName)});
}

QString UiStrings::foreignVpnBlocksTraffic(const QString& appName) const {
    return formatPart(UiMsg::foreignVpnBlocksTraffic, appName.isEmpty() ? "noName" : "main",
                      {Arg::text("appName", appName)});
}

QString UiStrings::reconnectingAfterReason(const QString& reason) const {
    return format(UiMsg::reconnectingAfterReason, 0, {Arg::text("reason", stripFinalFullStop(reason))});
}

QString UiStrings::countriesCountSummary(int count, int more, const QString& planName) const {
    const char* part = more <= 0 ? "countOnly" : planName.isEmpty() ? "paidPlan" : "main";
    return formatPart(UiMsg::countriesCountSummary, part,
                      {Arg::number("count", count), Arg::number("more", more), Arg::text("planName", planName)});
}

QString UiStrings::devicesUsedOfLimit(int used, int limit) const {
    return formatPart(UiMsg::devicesUsedOfLimit, limit < 1 ? "noLimit" : "main",
                      {Arg::number("used", used), Arg::number("limit", limit)});
}

QString UiStrings::referralShareText(const QString& code, const QString& link) const {
    return formatPart(UiMsg::referralShareText, link.isEmpty() ? "noLink" : "main",
                      {Arg::text("code", code), Arg::text("link", link)});
}

QString UiStrings::tooManyAttemptsRetryInMinutes(int minutes) const {
    // The Russian and English texts never ask to wait less than a minute; a locale that shows the
    // English text keeps that rule, a locale with its own text inserts the value as it is.
    const bool clamp = showsRuEnText(UiMsg::tooManyAttemptsRetryInMinutes);
    return format(UiMsg::tooManyAttemptsRetryInMinutes, 0, {Arg::number("minutes", clamp ? std::max(minutes, 1) : minutes)});
}

QString UiStrings::daysLeftInPlan(int days) const {
    return formatPart(UiMsg::daysLeftInPlan, pluralPart(UiMsg::daysLeftInPlan, days), {Arg::number("days", days)});
}

QString UiStrings::everythingOpenNow(int countries, int devices) const {
    const bool withCountries = countries > 1;
    const bool withDevices = devices > 0;
    const char* part = withCountries ? (withDevices ? "main" : "countriesOnly") : (withDevices ? "devicesOnly" : "none");
    return formatPart(UiMsg::everythingOpenNow, part, {Arg::number("countries", countries), Arg::number("devices", devices)});
}

QString UiStrings::freeCountryFailingOffer(const QString& country, const QString& planName, int count) const {
    const char* part = country.isEmpty() ? (planName.isEmpty() ? "noCountryNoPlan" : "noCountry")
                                         : (planName.isEmpty() ? "noPlan" : "main");
    return formatPart(UiMsg::freeCountryFailingOffer, part,
                      {Arg::text("country", country), Arg::text("planName", planName), Arg::number("count", count)});
}

QString UiStrings::planStatusLine(const QString& planName, std::optional<int> freeCountries, bool canRenew,
                                  std::optional<int> daysLeft) const {
    if (freeCountries)
        return formatPart(UiMsg::planStatusLine, "free", {Arg::number("freeCountries", *freeCountries)});
    const char* part = !daysLeft ? "noDays" : *daysLeft <= 0 ? "lessThanDay" : "main";
    QString text = formatPart(UiMsg::planStatusLine, part,
                              {Arg::text("planName", planName), Arg::number("daysLeft", daysLeft.value_or(0))});
    if (canRenew) text += QStringLiteral(". ") + renewAction();
    return text;
}

QString UiStrings::trialEndsSummary(int days, int freeCountries) const {
    const char* part = freeCountries <= 0 ? "main" : freeCountries == 1 ? "oneFree" : "manyFree";
    return formatPart(UiMsg::trialEndsSummary, part,
                      {Arg::number("days", days), Arg::number("freeCountries", freeCountries),
                       Arg::text("youKeep", youKeepFreeCountries(freeCountries))});
}

QString UiStrings::payWithRussianCard(const QString& detail) const {
    return formatPart(UiMsg::payWithRussianCard, detail.isEmpty() ? "noDetail" : "main", {Arg::text("detail", detail)});
}

QString UiStrings::routeImportAdsLine(bool block) const {
    return formatPart(UiMsg::routeImportAdsLine, block ? "block" : "keep", {});
}

}  // namespace vornak
