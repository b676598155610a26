// The country list built from stored entries and locked servers: grouping by flag or display
// name, the status and best latency of a country, limit entries kept out, the automatic item and
// what is current, locked servers attached or standing alone, the order, the plan labels and the
// search.
#include "CountryTestKit.h"
#include "i18n/UiStrings.h"
#include "ui/screens/countries/CountryItems.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

const auto en = [] { return stringsForLocale(VnLang::en); };

// Runs the list builder with English strings. The defaults describe the plainest list: no locked
// servers, no automatic item, nothing selected and nothing throttled, so a test names only the
// inputs it is about.
QList<CountryItem> build(const QList<CoreConfigRow>& entries, const QList<LockedServer>& lockedServers = {},
                         bool includeAuto = false, std::optional<qint64> selected = std::nullopt, AutoRule rule = {},
                         const QSet<QString>& throttled = {}) {
    CountryListInput in;
    in.entries = entries;
    in.lockedServers = lockedServers;
    in.includeAuto = includeAuto;
    in.selectedId = selected;
    in.autoRule = rule;
    in.throttledTags = throttled;
    return countryListItems(in, *en());
}

// The keys in list order, so one comparison checks the grouping, the order and that no extra item
// appeared.
QStringList keys(const QList<CountryItem>& items) {
    QStringList out;
    for (const CountryItem& i : items) out << i.key;
    return out;
}

// Points into the list passed in, so that list must outlive the result. Gives null when no item
// has the key.
const CountryItem* itemOf(const QList<CountryItem>& items, const QString& key) {
    for (const CountryItem& i : items)
        if (i.key == key) return &i;
    return nullptr;
}

}  // namespace

TEST(CountryListItems, EntriesGroupByTheirFlagElseByTheirDisplayName) {
    const QList<CountryItem> items = build({
        countryEntry(1, "de", QStringLiteral("Germany"), 120, QStringLiteral("Frankfurt")),
        entry(2, {QStringLiteral("x"), QStringLiteral("VLESS"), QStringLiteral("Berlin")}),
        countryEntry(3, "de", QStringLiteral("Germany"), 80, QStringLiteral("Munich")),
        // No separator after the flag: the name's flag gives the code, the display name the key.
        entry(4, {flag("nl") + QStringLiteral(" Amsterdam")}, 9000, flag("nl") + QStringLiteral(" Amsterdam")),
        // Only a flag for a name: no display name of its own.
        entry(5, {QString()}, 9000, flag("se")),
    });
    // Groups stand where their first entry stood: entry 3 joins Germany at the front although
    // Berlin came before it. The key " Amsterdam" keeps the space left after the flag, while its
    // title is trimmed. The entry with nothing but a flag falls back to "Server" for key and title
    // alike.
    EXPECT_EQ(keys(items), (QStringList{"iso:de", "Berlin", " Amsterdam", "Server"}));
    const CountryItem& de = items[0];
    EXPECT_EQ(de.title, "Germany");
    EXPECT_EQ(de.countryCode, "DE");
    EXPECT_EQ(de.entries.size(), 2);
    // The lower of 120 and 80, and with it come the best entry's id and city checked below.
    EXPECT_EQ(de.bestPingMs, 80);
    EXPECT_EQ(de.status, CountryStatus::works);
    // Two cities: the best entry's.
    ASSERT_TRUE(de.bestEntry);
    EXPECT_EQ(de.bestEntry->id, 3);
    EXPECT_EQ(de.city, "Munich");
    EXPECT_EQ(items[1].title, "Berlin");
    // "Berlin" was grouped by name alone, so there is no flag to take a code from.
    EXPECT_FALSE(items[1].countryCode);
    EXPECT_EQ(items[2].countryCode, "NL") << "the flag opening the name";
    EXPECT_EQ(items[2].title, "Amsterdam");
    EXPECT_EQ(items[3].title, "Server");
    // No entries give an empty list, not a placeholder item.
    EXPECT_TRUE(build({}).isEmpty());
}

TEST(CountryListItems, StatusAndBestLatencyFollowTheMeasuredDelays) {
    struct Case {
        const char* what;
        QList<qint64> delays;
        bool firstThrottled;
        CountryStatus status;
        std::optional<qint64> bestPing;
    };
    // One measured, unthrottled entry is enough for works. A 0 or a 9000 leaves the country
    // unknown, even next to a 12000, because that entry has not been ruled out. It takes a 12000
    // or a throttle on every entry to reach notResponding. Throttling affects only the status: the
    // 150 of a throttled entry is still reported as the best latency, while 0, 9000 and 12000
    // never are.
    const Case cases[] = {
        {"no answer and unavailable", {9000, 12000}, false, CountryStatus::unknown, std::nullopt},
        {"both unavailable", {12000, 12000}, false, CountryStatus::notResponding, std::nullopt},
        {"the one answering entry throttled", {150, 12000, 12000}, true, CountryStatus::notResponding, 150},
        {"a measured entry", {9000, 420}, false, CountryStatus::works, 420},
        {"not measured yet", {0, 9000}, false, CountryStatus::unknown, std::nullopt},
        {"all throttled", {150}, true, CountryStatus::notResponding, 150},
    };
    for (const Case& c : cases) {
        QList<CoreConfigRow> rows;
        for (int i = 0; i < c.delays.size(); ++i)
            rows << countryEntry(i + 1, "de", QStringLiteral("Germany"), c.delays[i]);
        // Ids start at 1 in the loop above, so "t1" names the first row's entry and the throttle
        // hits that one alone.
        const QSet<QString> throttled = c.firstThrottled ? QSet<QString>{QStringLiteral("t1")} : QSet<QString>{};
        const QList<CountryItem> items = build(rows, {}, false, std::nullopt, {}, throttled);
        // Stops the test here if the rows did not form one country, since the next lines index the
        // first item.
        ASSERT_EQ(items.size(), 1) << c.what;
        EXPECT_EQ(items[0].status, c.status) << c.what;
        EXPECT_EQ(items[0].bestPingMs, c.bestPing) << c.what;
    }
}

TEST(CountryListItems, LimitEntriesFormNoCountryAndLeaveNothingCurrent) {
    // Its flag and its delay of 100 would make it an ordinary country in every other respect. Only
    // the marker in the protocol field sets it apart.
    const CoreConfigRow limit =
        entry(9, {flag("ru"), QStringLiteral("VLESS ") + limitMarker(), QStringLiteral("Russia")}, 100);
    const QList<CoreConfigRow> rows{countryEntry(1, "de", QStringLiteral("Germany"), 100),
                                    countryEntry(2, "fr", QStringLiteral("France"), 200), limit};
    struct Case {
        const char* what;
        qint64 selected;
        AutoRule rule;
        bool autoCurrent;
        QStringList currentKeys;
    };
    // With automatic choice on, the automatic item is current for an ordinary selection, but a
    // selected limit entry takes that away unless the second flag of the rule is set too. No
    // country is current while automatic choice is on. With it off, the selected entry's country
    // is: entry 2 gives iso:fr.
    const Case cases[] = {
        {"a limit entry selected, automatic choice on, mode off", 9, {true, false}, false, {}},
        {"a limit entry selected, the mode by automation", 9, {true, true}, true, {}},
        {"automatic choice on, an ordinary entry", 2, {true, false}, true, {}},
        {"automatic choice off", 2, {false, false}, false, {"iso:fr"}},
    };
    for (const Case& c : cases) {
        const QList<CountryItem> items = build(rows, {}, true, c.selected, c.rule);
        // The same three keys in each case: the limit entry adds no iso:ru whether it is selected
        // or not.
        ASSERT_EQ(keys(items), (QStringList{"auto", "iso:de", "iso:fr"})) << c.what;
        EXPECT_EQ(items[0].entries.size(), 2) << c.what << ": the limit entry is not in the automatic item";
        EXPECT_EQ(items[0].current, c.autoCurrent) << c.what;
        // Collects the current countries without the automatic item, which has its own check
        // above, so a second country wrongly marked would show up.
        QStringList current;
        for (const CountryItem& i : items)
            if (i.current && !i.isAuto) current << i.key;
        EXPECT_EQ(current, c.currentKeys) << c.what;
    }
}

TEST(CountryListItems, TheAutomaticItemNeedsTwoCountriesAndPointsAtOne) {
    // Asking for the automatic item is not enough: with one country there is nothing to choose
    // between, and the list stays as it is.
    EXPECT_EQ(keys(build({countryEntry(1, "de", QStringLiteral("Germany"), 100)}, {}, true)),
              QStringList{"iso:de"});
    EXPECT_EQ(keys(build({countryEntry(1, "de", QStringLiteral("Germany"), 100),
                          countryEntry(2, "fr", QStringLiteral("France"), 50)},
                         {locked("l1", "us", QStringLiteral("USA"))}, true))
                  .first(),
              "auto");
    EXPECT_EQ(keys(build({countryEntry(1, "de", QStringLiteral("Germany"), 100)},
                         {locked("l1", "us", QStringLiteral("USA"))}, true)),
              (QStringList{"iso:de", "iso:us"}))
        << "a locked-only country is no second country";

    const QList<CoreConfigRow> rows{countryEntry(1, "de", QStringLiteral("Germany"), 300),
                                    countryEntry(2, "fr", QStringLiteral("France"), 50)};
    // first() is copied into a value here, because the list it comes from is a temporary that ends
    // with this statement.
    const CountryItem pointing = build(rows, {}, true).first();
    EXPECT_EQ(pointing.title, "Auto");
    // France wins with 50 against Germany's 300, although it comes second in the store.
    EXPECT_EQ(pointing.bestEntry->id, 2);
    EXPECT_EQ(pointing.autoCountry, "France") << "not current: the country of the ranked best";
    EXPECT_EQ(pointing.bestPingMs, 50);
    // Entry 1 is selected and automatic choice is on, so the item names Germany although France is
    // still the faster one. What is in use goes before what would be picked.
    const CountryItem current = build(rows, {}, true, 1, {true, false}).first();
    EXPECT_EQ(current.autoCountry, "Germany") << "current: the country of the selection";
}

TEST(CountryListItems, LockedServersJoinTheirCountryOrStandAloneAndMeteredOnesAreIgnored) {
    // " NL " and "nl" have to end up under one key, so the code is trimmed and its case ignored.
    // l4 is the metered one and leaves no iso:us row. l5 has neither a code nor a name that is
    // more than blanks, so it gets the fallback title.
    const QList<CountryItem> items = build(
        {countryEntry(1, "de", QStringLiteral("Germany"), 100)},
        {locked("l1", "de", QStringLiteral("Germany")), locked("l2", " NL ", QStringLiteral("Netherlands"), "plus"),
         locked("l3", "nl", QStringLiteral("Netherlands")), locked("l4", "us", QStringLiteral("USA"), {}, true),
         locked("l5", "", QStringLiteral(" "))});
    EXPECT_EQ(keys(items), (QStringList{"iso:de", "iso:nl", "Server"}));
    EXPECT_EQ(items[0].lockedServers.size(), 1) << "attached, no second row";
    // The country has an entry that can be used, so an attached locked server does not turn it
    // into a locked row.
    EXPECT_FALSE(items[0].lockedOnly());
    const CountryItem& nl = items[1];
    EXPECT_TRUE(nl.lockedOnly());
    EXPECT_EQ(nl.title, "Netherlands");
    EXPECT_EQ(nl.countryCode, "NL");
    // There is no entry to measure, so the status can be neither works nor notResponding, and no
    // best entry exists.
    EXPECT_EQ(nl.status, CountryStatus::unknown);
    EXPECT_FALSE(nl.bestEntry);
    EXPECT_EQ(items[2].title, "Server");
}

TEST(CountryListItems, OrderKeepsTheStoreOrderAndMovesSilentReserveAndLockedCountriesDown) {
    // The fourth field "R" marks the entry as a reserve one.
    const QStringList reserve{flag("pl"), QStringLiteral("VLESS"), QStringLiteral("Poland"), QStringLiteral("R")};
    const QList<CountryItem> items =
        build({countryEntry(1, "se", QStringLiteral("Sweden"), 12000), entry(2, reserve, 100),
               countryEntry(3, "fi", QStringLiteral("Finland"), 300), countryEntry(4, "de", QStringLiteral("Germany")),
               countryEntry(5, "fr", QStringLiteral("France"), 90)},
              {locked("l1", "us", QStringLiteral("USA"))});
    // Latency does not sort the list: Finland with 300 stays ahead of France with 90, as stored.
    // Sweden moves down because its only entry has 12000. Poland goes below even that, although it
    // answered in 100, because it has only reserve entries, and locked countries close the list.
    EXPECT_EQ(keys(items), (QStringList{"iso:fi", "iso:de", "iso:fr", "iso:se", "iso:pl", "iso:us"}));
    EXPECT_TRUE(itemOf(items, "iso:pl")->allReserve);
}

TEST(CountryListItems, PlanLabelsAndTheLockedSectionTitle) {
    const auto s = en();
    struct Case {
        const char* what;
        QList<LockedServer> servers;
        QString label;
    };
    // A plan name is trimmed and put in capitals, so " plus " gives PLUS. Among several servers,
    // one marked paid_required goes first even when it is second in the list, and otherwise the
    // first server decides. With no plan name, the label is a general one.
    const Case cases[] = {
        {"the plan's name", {locked("a", "us", "USA", " plus ")}, "PLUS"},
        {"a required paid plan", {locked("a", "us", "USA", {}, false, "paid_required")}, s->proBadge()},
        {"nothing said", {locked("a", "us", "USA")}, "PRO"},
        {"mixed: the required one", {locked("a", "us", "USA", "max"), locked("b", "us", "USA", "ultra", false, "paid_required")},
         "ULTRA"},
        {"mixed: the first", {locked("a", "us", "USA", "max"), locked("b", "us", "USA", "ultra")}, "MAX"},
    };
    for (const Case& c : cases) {
        CountryItem item;
        item.lockedServers = c.servers;
        EXPECT_EQ(planLabelOfItem(item, *s), c.label) << c.what;
    }
    // An item without any locked server still gets a label, so callers need not check for an empty
    // list.
    EXPECT_EQ(planLabelOfItem(CountryItem{}, *s), "PRO");

    // The title names a plan only if the labels of all locked countries agree. Here both are PRO;
    // below, PRO and MAX differ and the general title is used.
    const QList<CountryItem> samePlan = build({}, {locked("a", "us", "USA"), locked("b", "jp", "Japan")});
    EXPECT_EQ(lockedSectionTitle(samePlan, *s), s->inPlanName("PRO"));
    const QList<CountryItem> twoPlans = build({}, {locked("a", "us", "USA"), locked("b", "jp", "Japan", "max")});
    EXPECT_EQ(lockedSectionTitle(twoPlans, *s), s->onPaidPlan());
}

TEST(CountryListItems, SearchLooksAtTitlesCitiesEntryNamesAndProtocolsButNotAtKeys) {
    const QList<CountryItem> items = build({
        countryEntry(1, "de", QStringLiteral("Germany"), 100, QStringLiteral("Frankfurt"), QStringLiteral("VLESS · Reality")),
        countryEntry(2, "fr", QStringLiteral("France"), 100, {}, QStringLiteral("Trojan")),
        entry(3, {flag("jp"), QStringLiteral("VLESS"), QStringLiteral("Japan")}, 100, flag("jp") + QStringLiteral(" Tokyo edge")),
    }, {locked("l1", "us", QStringLiteral("USA"))});
    // Returns the titles of the matches in list order, so each check also proves that the other
    // countries were left out.
    const auto matching = [&](const QString& query) {
        QStringList out;
        for (const CountryItem& i : items)
            if (matchesCountryQuery(i, query, *en())) out << i.title;
        return out;
    };
    // The query is trimmed and its case ignored: " GER " finds Germany.
    EXPECT_EQ(matching(QStringLiteral(" GER ")), QStringList{"Germany"});
    // The locked country has no entry and so no protocol to match, and France runs Trojan.
    EXPECT_EQ(matching(QStringLiteral("vless")), (QStringList{"Germany", "Japan"}));
    EXPECT_EQ(matching(QStringLiteral("frank")), QStringList{"Germany"}) << "the city";
    EXPECT_EQ(matching(QStringLiteral("tokyo")), QStringList{"Japan"}) << "the entry's name";
    EXPECT_TRUE(matching(QStringLiteral("iso:")).isEmpty()) << "keys are not searched";
    EXPECT_TRUE(matching(QStringLiteral("locked")).isEmpty()) << "nor the names of locked servers";
    EXPECT_EQ(matching(QStringLiteral("usa")), QStringList{"USA"});
    // A query of blanks only counts as no query and matches everything.
    EXPECT_EQ(matching(QStringLiteral("  ")).size(), items.size());

    const CoreConfigRow limit = entry(4, {flag("ru"), QStringLiteral("VLESS ") + limitMarker()});
    // The marker inside the protocol field is not shown as it is stored but turned into a readable
    // suffix.
    EXPECT_EQ(protocolTextOfTags(limit.tags, *en()), "VLESS · Limited");
    EXPECT_EQ(protocolTextOfTags(QStringLiteral("Trojan"), *en()), "Trojan") << "one field: the first";
}
