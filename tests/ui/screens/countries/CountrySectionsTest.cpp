// How the list arranges its items on a free and on a paid plan, with and without a search, the
// recent countries it shows and keeps, and the rows the QML list gets from the sections.
#include "CountryTestKit.h"
#include "i18n/UiStrings.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "ui/screens/countries/CountryListRows.h"
#include "ui/screens/countries/CountrySections.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

const auto en = [] { return stringsForLocale(VnLang::en); };

// Without the automatic item the order is Germany, France, Finland, then the locked-only
// countries. The tests cut by position: mid(0, 1) is Germany alone and mid(3) is the locked ones.
// Entry 2 is selected, so France is the current country.
QList<CountryItem> items(bool withAuto, const QList<LockedServer>& lockedServers = {}) {
    CountryListInput in;
    in.entries = {countryEntry(1, "de", QStringLiteral("Germany"), 100), countryEntry(2, "fr", QStringLiteral("France"), 90),
                  countryEntry(3, "fi", QStringLiteral("Finland"), 80)};
    in.lockedServers = lockedServers;
    in.includeAuto = withAuto;
    in.selectedId = 2;
    return countryListItems(in, *en());
}

// "kind:header*:rows" per section, "*" marking a first header.
QStringList shape(const QList<CountrySection>& sections) {
    // Turning the sections into text lets one comparison cover kinds, headers, marks, rows and
    // their order. A section with neither header nor rows reads "metered::".
    QStringList out;
    for (const CountrySection& s : sections) {
        QStringList rows;
        for (const CountrySectionRow& r : s.rows)
            rows << r.item.key + (r.freeSection ? QStringLiteral("(free)") : QString()) +
                        (r.recent ? QStringLiteral("(recent)") : QString());
        out << sectionKindName(s.kind) + QLatin1Char(':') + s.header + (s.firstHeader ? QStringLiteral("*") : QString()) +
                   QLatin1Char(':') + rows.join(QLatin1Char(','));
    }
    return out;
}

}  // namespace

TEST(CountrySections, TheSectionsOfEachPlanWithAndWithoutASearch) {
    const auto s = en();
    const QList<LockedServer> pro{locked("l1", "us", QStringLiteral("USA")), locked("l2", "jp", QStringLiteral("Japan")),
                                  locked("l3", "br", QStringLiteral("Brazil"))};
    struct Case {
        const char* what;
        QList<CountryItem> items;
        // A free plan has neither the metered block nor the recents, even when a recent key such
        // as "iso:us" matches an item.
        bool free;
        // The query is trimmed and matched without regard to case: " fin" finds Finland, and "a"
        // finds USA as well as Japan and Brazil.
        QString query;
        // In the first case only "iso:fi" is shown: the automatic key is not repeated, and the
        // countries after it do not move up. A recent country also keeps its place among all
        // countries.
        QStringList recent;
        QStringList shape;
    };
    // The first-header mark is not unique. On a paid plan with the automatic row no header carries
    // it; without that row both RECENT and ALL COUNTRIES do. An empty list still gives one
    // section, of the kind "empty", so there is something to show.
    const Case cases[] = {
        {"paid, no query", items(true), false, {}, {"iso:fi", "auto", "iso:de", "iso:fr"},
         {"automatic::auto", "metered::", "recent:RECENT:iso:fi(recent)", "all:ALL COUNTRIES:iso:de,iso:fr,iso:fi"}},
        {"paid, a query hides the automatic row, the mode's block and the recents", items(true), false,
         QStringLiteral(" fin"), {"iso:fi"}, {"all:ALL COUNTRIES*:iso:fi"}},
        {"paid without an automatic item: the first header", items(false).mid(0, 1), false, {}, {"iso:de"},
         {"metered::", "recent:RECENT*:iso:de(recent)", "all:ALL COUNTRIES*:iso:de"}},
        {"free, one free and three locked-only countries", items(false).mid(0, 1) + items(false, pro).mid(3), true, {},
         {"iso:us"}, {"free:FREE COUNTRY*:iso:de(free)", "locked:IN PRO:iso:us,iso:jp,iso:br"}},
        {"free, only locked ones match", items(false, pro).mid(3), true, QStringLiteral("a"), {},
         {"locked:IN PRO*:iso:us,iso:jp,iso:br"}},
        {"nothing at all", {}, false, {}, {}, {"empty::"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(countryListSections(c.items, c.free, c.query, c.recent, *s)), c.shape) << c.what;
}

TEST(CountrySections, RecentKeysMoveTheNewPickFirstAndIgnoreTheAutomaticItem) {
    struct Case {
        QStringList old;
        QString key;
        QStringList result;
    };
    // At most two keys are kept. A known key moves to the front without a duplicate, and " iso:nl
    // " is trimmed and pushes out "iso:fr". The automatic key adds nothing, yet the old list of
    // three is still cut to two.
    const Case cases[] = {
        {{"iso:de", "iso:fr"}, QStringLiteral("iso:fr"), {"iso:fr", "iso:de"}},
        {{"iso:de", "iso:fr"}, QStringLiteral(" iso:nl "), {"iso:nl", "iso:de"}},
        {{"iso:de", "iso:fr", "iso:fi"}, QStringLiteral("auto"), {"iso:de", "iso:fr"}},
        {{"iso:de"}, QString(), {"iso:de"}},
    };
    for (const Case& c : cases) EXPECT_EQ(recentCountriesWith(c.old, c.key), c.result) << c.key.toStdString();

    KeyValueStore store = KeyValueStore::inMemory();
    Preferences prefs(store);
    saveRecentCountry(prefs, QStringLiteral("auto"));
    saveRecentCountry(prefs, QStringLiteral("  "));
    // The fallback is true so that a failed read of the store fails the test and does not pass for
    // "nothing written".
    EXPECT_FALSE(store.contains(QStringLiteral("vnRecentCountries")).valueOr(true)) << "nothing written";
    saveRecentCountry(prefs, QStringLiteral("iso:de"));
    saveRecentCountry(prefs, QStringLiteral("iso:fr"));
    saveRecentCountry(prefs, QStringLiteral("iso:de"));
    // The three picks give [de], then [fr, de], then [de, fr]: the repeated pick moves forward.
    EXPECT_EQ(prefs.read(prefkeys::vnRecentCountries).valueOr({}), (QStringList{"iso:de", "iso:fr"}));
}

TEST(CountrySections, TheListRowsCarryTheirLabelsDetailsAndTheScrollTarget) {
    const auto s = en();
    // France is both the current country and a recent one, so it gets a row in two sections.
    const QList<CountrySection> paid = countryListSections(items(true), false, {}, {"iso:fr"}, *s);
    const QList<CountryListRow> rows = countryListRows(paid, true, *s);
    QStringList ids;
    for (const CountryListRow& r : rows) ids << r.id;
    // The section's name in front of the key keeps the ids unique, as "iso:fr" occurs twice.
    EXPECT_EQ(ids, (QStringList{"automatic:auto", "metered", "recent:header", "recent:iso:fr", "all:header",
                                "all:iso:de", "all:iso:fr", "all:iso:fi"}));
    // Rows 3 and 6 are both France; the target is the later one, in the full list.
    EXPECT_EQ(scrollTargetRow(rows), 6) << "the current country outside the recent section";
    EXPECT_FALSE(rows[0].details) << "the automatic row has no details";
    EXPECT_TRUE(rows[5].details);
    EXPECT_EQ(rows[5].detailsLabel, s->detailsLine("Germany"));
    EXPECT_EQ(rows[6].label, s->selectedItemLabel(s->placeWithStatus("France", s->routeWorkingBadge())));
    // The second argument switches the details buttons off for the whole list, including a row
    // that had one above.
    EXPECT_FALSE(countryListRows(paid, false, *s)[5].details) << "the side panel shows no details buttons";

    const QList<LockedServer> pro{locked("l1", "us", QStringLiteral("USA"))};
    // One free and one locked country make four rows: each section's header, then its country. The
    // countries are therefore rows 1 and 3.
    const QList<CountryListRow> free =
        countryListRows(countryListSections(items(false, pro).mid(0, 1) + items(false, pro).mid(3), true, {}, {}, *s),
                        true, *s);
    ASSERT_EQ(free.size(), 4);
    EXPECT_FALSE(free[1].details) << "a free-section row";
    EXPECT_EQ(free[1].label, s->placeWithStatus("Germany", s->freeCountryTag()));
    EXPECT_FALSE(free[3].details) << "a locked-only row";
    // The locked server was made without a plan, so "PRO" is the label used when none is named.
    EXPECT_EQ(free[3].planLabel, "PRO");
    EXPECT_EQ(free[3].label, s->placeWithStatus("USA", s->availableInPlan("PRO")));
}
