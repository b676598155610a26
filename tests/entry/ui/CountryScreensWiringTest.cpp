// The check of all countries sums up the country list's countries (the automatic item and
// locked-only countries left out).
#include "../../ui/screens/countries/CountryTestKit.h"
#include "entry/ui/CountryScreensWiring.h"
#include "i18n/UiStrings.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

TEST(CountryScreensWiring, TheCheckOfAllCountriesSumsUpTheListsCountries) {
    const auto en = stringsForLocale(VnLang::en);
    struct Case {
        const char* what;
        QList<CoreConfigRow> entries;
        CheckAllOutcome outcome;
        std::optional<QString> dead;
    };
    const Case cases[] = {
        {"all answer", {countryEntry(1, "de", "Germany", 100), countryEntry(2, "fr", "France", 90)},
         CheckAllOutcome::ok, std::nullopt},
        {"one is silent", {countryEntry(1, "de", "Germany", 12000), countryEntry(2, "fr", "France", 90)},
         CheckAllOutcome::oneDead, QStringLiteral("Germany")},
        {"all are silent", {countryEntry(1, "de", "Germany", 12000), countryEntry(2, "fr", "France", 10000)},
         CheckAllOutcome::allDead, std::nullopt},
    };
    for (const Case& c : cases) {
        CountryListInput in;
        in.entries = c.entries;
        in.lockedServers = {locked("l1", "us", QStringLiteral("USA"))};
        in.includeAuto = true;
        const QList<CheckAllCountryItem> items = checkAllItemsOf(countryListItems(in, *en));
        ASSERT_EQ(items.size(), 4) << c.what << ": the automatic item, two countries and the locked one";
        EXPECT_TRUE(items[0].automatic) << c.what;
        EXPECT_FALSE(items[3].hasRows) << c.what;
        const auto summary = summarizeCheckAll(items);
        ASSERT_TRUE(summary) << c.what;
        EXPECT_EQ(summary->outcome, c.outcome) << c.what;
        EXPECT_EQ(summary->deadName, c.dead) << c.what;
    }
}
