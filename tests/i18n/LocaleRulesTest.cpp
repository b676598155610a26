/*
 * Checks the rules that turn a count or a date into text for a locale. The first group calls the
 * plural functions with chosen counts and compares the form they return, and a small table covers
 * the removal of a final full stop. The date tests fetch a locale's strings and compare its month
 * and day texts while a switch for month names is flipped between calls. The last test builds a
 * message by hand, some columns left null, and asks which plural part is chosen for a locale and
 * count.
 */
#include "I18nTestSupport.h"
#include "i18n/UiStrings.h"

#include <limits>

using namespace vornak;
using vornak::test::LocaleTest;

TEST(PluralRulesTest, SlavicAndSpanishForms) {
    const QString one = QStringLiteral("one"), few = QStringLiteral("few"), many = QStringLiteral("many");
    // The last digit decides, so 21, 101 and 1001 take the same form as 1. The sign does not
    // count: -1 goes with 1.
    for (qint64 n : {1, 21, 101, -1, 1001}) EXPECT_EQ(pluralSlavic(n, one, few, many), one) << n;
    for (qint64 n : {2, 3, 4, 22, -2, 104}) EXPECT_EQ(pluralSlavic(n, one, few, many), few) << n;
    // 11 to 14 are the exception to the last-digit rule: 11 ends in 1 and 12 in 2, yet both take
    // many. The exception looks at the last two digits, so 111, 112 and 114 follow it too, as does
    // -11.
    for (qint64 n : {0, 5, 11, 12, 13, 14, 111, 112, 114, 25, -11}) EXPECT_EQ(pluralSlavic(n, one, few, many), many) << n;
    // The extremes: ...808 and ...807 end in many, ...801 in one (no overflow taking the magnitude).
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    EXPECT_EQ(pluralSlavic(lowest, one, few, many), many);
    EXPECT_EQ(pluralSlavic(lowest + 7, one, few, many), one);
    EXPECT_EQ(pluralSlavic(std::numeric_limits<qint64>::max(), one, few, many), many);
    const QString other = QStringLiteral("other");
    for (qint64 n : {1, -1}) EXPECT_EQ(pluralSpanish(n, one, other), one) << n;
    // Spanish has no last-digit rule: 21 is other here, while the Slavic rule above gives it one.
    for (qint64 n : {0, 2, -2, 21}) EXPECT_EQ(pluralSpanish(n, one, other), other) << n;
}

TEST(StripFinalFullStopTest, RemovesOneFinalFullStop) {
    struct Case {
        QString in, out;
    };
    // One stop goes and no more, so "Wait.." keeps its first. The single character … is no full
    // stop and stays.
    const Case cases[] = {
        {QStringLiteral("Сеть пропала."), QStringLiteral("Сеть пропала")},
        {QStringLiteral("网络断开。"), QStringLiteral("网络断开")},
        {QStringLiteral("Wait.."), QStringLiteral("Wait.")},
        {QStringLiteral("No stop"), QStringLiteral("No stop")},
        {QStringLiteral("Ellipsis…"), QStringLiteral("Ellipsis…")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(stripFinalFullStop(c.in), c.out) << c.in.toStdString();
}

TEST_F(LocaleTest, MonthDayInEveryLocaleWithAndWithoutMonthNames) {
    // A QDateTime built without a time zone is in local time, so the conversion to a local date
    // leaves 5 March as it is wherever the test runs.
    const QDateTime march5(QDate(2026, 3, 5), QTime(12, 0));
    const QDateTime dec31(QDate(2026, 12, 31), QTime(12, 0));
    struct Case {
        VnLang locale;
        const char16_t* named;
        const char16_t* fallback;
        const char16_t* namedDec;
        const char16_t* fallbackDec;
    };
    const Case cases[] = {
        {VnLang::ru, u"5 марта", u"5.03", u"31 декабря", u"31.12"},
        {VnLang::en, u"March 5", u"3/5", u"December 31", u"12/31"},
        {VnLang::zhHans, u"3月5日", u"3月5日", u"12月31日", u"12月31日"},
        {VnLang::zhHant, u"3月5日", u"3月5日", u"12月31日", u"12月31日"},
        {VnLang::uk, u"5 березня", u"5.03", u"31 грудня", u"31.12"},
        {VnLang::tr, u"5 Mart", u"5.03", u"31 Aralık", u"31.12"},
        {VnLang::fa, u"5 مارس", u"\u200F5/3", u"31 دسامبر", u"\u200F31/12"},  // digits alone still read right to left
        {VnLang::es, u"5 de marzo", u"5/3", u"31 de diciembre", u"31/12"},
    };
    for (const auto& c : cases) {
        const auto s = stringsForLocale(c.locale);
        // The switch is set on both sides of each round, because the round before leaves it on.
        // The strings object is fetched once and must follow the switch at the time of each call.
        setMonthNamesDisabledForTesting(false);
        EXPECT_EQ(s->monthDay(march5), QString::fromUtf16(c.named)) << vnLangCode(c.locale).toStdString();
        EXPECT_EQ(s->monthDay(dec31), QString::fromUtf16(c.namedDec)) << vnLangCode(c.locale).toStdString();
        setMonthNamesDisabledForTesting(true);
        EXPECT_EQ(s->monthDay(march5), QString::fromUtf16(c.fallback)) << vnLangCode(c.locale).toStdString();
        EXPECT_EQ(s->monthDay(dec31), QString::fromUtf16(c.fallbackDec)) << vnLangCode(c.locale).toStdString();
    }
    // ASCII digits only, Persian included.
    setMonthNamesDisabledForTesting(false);
    const QString fa = stringsForLocale(VnLang::fa)->monthDay(dec31);
    for (QChar ch : fa)
        if (ch.isDigit()) { EXPECT_LT(ch.unicode(), 0x80) << fa.toStdString(); }
}

TEST_F(LocaleTest, MonthDayUsesTheLocalDate) {
    // 23:30 UTC on 4 March is already 5 March east of Greenwich.
    const QDateTime utc(QDate(2026, 3, 4), QTime(23, 30), Qt::UTC);
    const QDate local = utc.toLocalTime().date();
    // The expected text is built from the machine's own local date, so the test holds in any zone:
    // at UTC+1 the moment is 00:30 on 5 March, at UTC it is still 4 March.
    EXPECT_EQ(stringsForLocale(VnLang::en)->monthDay(utc),
              QStringLiteral("%1 %2").arg(QLocale(QStringLiteral("en_US")).monthName(local.month())).arg(local.day()));
}

namespace {

// A message whose parts are its plural forms: Russian one/few/many, English one/other, Simplified
// Chinese a single form, Spanish one/other; the other locales have no text of their own.
const i18n::TextPart kFormParts[] = {
    {"one", {u"ru1", u"en1", u"zh", nullptr, nullptr, nullptr, nullptr, u"es1"}},
    {"few", {u"ru2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"many", {u"ru5", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"other", {nullptr, u"en2", nullptr, nullptr, nullptr, nullptr, nullptr, u"es2"}},
};

i18n::MessageInfo formMessage(bool exactOne) {
    i18n::MessageInfo m{};
    m.key = "fixture";
    // Points at the static array above, so the returned copy stays valid. The count of 4 has to
    // follow the entries of that array.
    m.parts = kFormParts;
    m.partCount = 4;
    m.exactOne = exactOne;
    return m;
}

}  // namespace

TEST(PluralRulesTest, PluralPartsComeFromTheColumnThatIsShown) {
    struct Case {
        VnLang locale;
        qint64 n;
        bool exactOne;
        const char* part;
    };
    const Case cases[] = {
        {VnLang::ru, 21, false, "one"},    {VnLang::ru, 3, false, "few"},     {VnLang::ru, 11, false, "many"},
        {VnLang::en, 1, false, "one"},     {VnLang::en, -1, false, "one"},    {VnLang::en, 0, false, "other"},
        {VnLang::en, -1, true, "other"},   {VnLang::es, 2, false, "other"},
        // A locale with a single form of its own never falls over to the English "other".
        {VnLang::zhHans, 5, false, "one"}, {VnLang::zhHans, 1, false, "one"},
        // A locale without text of its own follows the English forms it shows.
        {VnLang::tr, 5, false, "other"},   {VnLang::tr, 1, false, "one"},
    };
    for (const auto& c : cases) {
        // The locale goes in as its integer value, so the enum order has to agree with the column
        // order of the fixture's texts. With exactOne set, -1 no longer counts as one and gives
        // "other".
        const i18n::MessageInfo m = formMessage(c.exactOne);
        EXPECT_STREQ(i18n::pluralPartName(m, static_cast<int>(c.locale), c.n), c.part)
            << vnLangCode(c.locale).toStdString() << " " << c.n;
    }
}
