// What the country list does on its own, without a window: taps on countries, the automatic row
// and locked countries, the search hiding the automatic row, the mode's block and the recents,
// the scroll to the current row, the check button while a latency pass runs, pull-to-refresh and
// the marks read again when a pass ends.
#include "CountryListFakes.h"
#include "i18n/UiStrings.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"
#include "ui/screens/countries/CountryPickerModel.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace vornak;
using namespace vornak::test;

namespace {

// A picker model with everything it depends on. The model is declared after the store,
// preferences, controller and sources it uses, so it is destroyed before them. Building it is left
// to open(), so a test can set the selection, preferences and facts that the model finds at its
// start.
struct PickerRig {
    KeyValueStore store = KeyValueStore::inMemory();
    Preferences prefs{store};
    FakeListController controller;
    FakeSources sources;
    CountryListFacts facts;
    int picked = 0;
    int paywalls = 0;
    QStringList details;
    std::unique_ptr<CountryPickerModel> model;

    PickerRig() {
        // The delays fall from 100 to 80 in store order, so the best entry is 3, the last one.
        // That is why the automatic row picks entry 3 in the tap cases.
        sources.entries.set({countryEntry(1, "de", QStringLiteral("Germany"), 100),
                             countryEntry(2, "fr", QStringLiteral("France"), 90),
                             countryEntry(3, "fi", QStringLiteral("Finland"), 80)});
        sources.lockedServers.set({locked("l1", "us", QStringLiteral("USA"))});
    }
    void open(VnCountryListVariant variant = VnCountryListVariant::tab) {
        CountryPickerModel::Links links;
        links.onPicked = [this] { ++picked; };
        links.onDetails = [this](const QString& key) { details << key; };
        links.openPaywall = [this] { ++paywalls; };
        links.facts = [this] { return facts; };
        // Keeps the callback for setFacts() and returns an empty handle, as there is no
        // subscription to end.
        links.watchFacts = [this](std::function<void()> changed) -> std::shared_ptr<void> {
            factsChanged = std::move(changed);
            return {};
        };
        links.prefs = &prefs;
        model = std::make_unique<CountryPickerModel>(controller, variant, sources.sources(), std::move(links));
    }
    void setFacts(CountryListFacts next) {
        // The facts are replaced first, because the callback carries no data and the new values
        // can only be read through links.facts. Before open() there is no callback yet, hence the
        // check.
        facts = next;
        if (factsChanged) factsChanged();
    }
    // The index of a row by its id, or -1 if it is not in the list now. Indexes shift when the
    // search or the data changes, so look them up again after each change.
    int rowOf(const QString& id) const {
        const QList<CountryListRow>& rows = model->rowList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return i;
        return -1;
    }
    // Gives row ids, not types. An id is the section followed by the country key, so one country
    // can appear twice, as recent:iso:fi and all:iso:fi.
    QStringList kinds() const {
        QStringList out;
        for (const CountryListRow& r : model->rowList()) out << r.id;
        return out;
    }
    std::function<void()> factsChanged;
};

HomeViewState viewWith(qint64 selected, bool autoPick = false) {
    HomeViewState v;
    v.selectedEntryId = selected;
    v.autoPick = autoPick;
    return v;
}

}  // namespace

TEST(CountryPicker, ACountryTapPicksItsBestEntryUnlessItIsAlreadyTheCountryInUse) {
    struct Case {
        const char* what;
        QString row;
        qint64 selected;
        bool autoPick;
        bool countryMode;
        QStringList calls;
        int paywalls;
        int picked;
        QStringList recent;
    };
    // A tap on the country in use sends nothing but still counts as picked. With country mode off
    // the same tap is a real pick of entry 2, with country mode on. Only a real country pick
    // enters the recents: the automatic row does not, and a locked country leads to the paywall
    // without counting as picked.
    const Case cases[] = {
        {"another country", "all:iso:de", 2, false, true, {"pick 1 country on single off"}, 0, 1, {"iso:de"}},
        {"the current country, country mode on", "all:iso:fr", 2, false, true, {}, 0, 1, {}},
        {"the current country, country mode off", "all:iso:fr", 2, false, false, {"pick 2 country on single off"}, 0, 1,
         {"iso:fr"}},
        {"a locked-only country", "all:iso:us", 2, false, true, {}, 1, 0, {}},
        {"the automatic row", "automatic:auto", 2, false, true, {"auto 3"}, 0, 1, {}},
        {"the automatic row while current", "automatic:auto", 2, true, true, {}, 0, 1, {}},
    };
    for (const Case& c : cases) {
        PickerRig rig;
        // Published before open(), so the model starts out with this selection and the tap is
        // judged against it.
        rig.controller.publish(viewWith(c.selected, c.autoPick));
        (void)rig.prefs.write(prefkeys::vnBalanceByCountry, c.countryMode);
        rig.open();
        const int row = rig.rowOf(c.row);
        ASSERT_GE(row, 0) << c.what;
        rig.model->tapRow(row);
        // Lets work that the tap left in the event loop finish before the results are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.controller.calls, c.calls) << c.what;
        EXPECT_EQ(rig.paywalls, c.paywalls) << c.what;
        EXPECT_EQ(rig.picked, c.picked) << c.what;
        EXPECT_EQ(rig.prefs.read(prefkeys::vnRecentCountries).valueOr({}), c.recent) << c.what;
    }
}

TEST(CountryPicker, ASearchShowsOnlyMatchingCountriesUntilItIsCleared) {
    PickerRig rig;
    (void)rig.prefs.write(prefkeys::vnRecentCountries, QStringList{"iso:fi"});
    rig.open();
    const QStringList full{"automatic:auto", "metered", "recent:header", "recent:iso:fi", "all:header", "all:iso:de",
                           "all:iso:fr", "all:iso:fi", "all:iso:us"};
    EXPECT_EQ(rig.kinds(), full);
    rig.model->setQuery(QStringLiteral("fra"));
    // The header stays above the match, while the automatic, metered and recent rows go. USA goes
    // as well, since locked countries are filtered like the rest.
    EXPECT_EQ(rig.kinds(), (QStringList{"all:header", "all:iso:fr"}));
    // The Qt model must hold as many rows as the plain list, or a view would show stale ones.
    EXPECT_EQ(rig.model->rows().count(), 2);
    rig.model->setQuery(QString());
    EXPECT_EQ(rig.kinds(), full);
    EXPECT_EQ(rig.model->rows().count(), full.size());
}

TEST(CountryPicker, TheFirstScrollHappensOnceAndRevealClearsTheSearchAndScrollsAgain) {
    PickerRig rig;
    // Emptied before open(), so the view becomes ready while there is still no current row to
    // find.
    rig.sources.entries.set({});
    rig.sources.lockedServers.set({});
    rig.controller.publish(viewWith(2));
    rig.open();
    QSignalSpy scrolls(rig.model.get(), &CountryPickerModel::scrollRequested);
    rig.model->viewReady();
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolls.count(), 0) << "nothing to scroll to before the entries are read";
    rig.sources.entries.set({countryEntry(1, "de", QStringLiteral("Germany"), 100),
                             countryEntry(2, "fr", QStringLiteral("France"), 90)});
    QCoreApplication::processEvents();
    // The request made by viewReady() was kept, not lost, and is met once the selected entry 2 has
    // a row.
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls[0][0].toInt(), rig.rowOf("all:iso:fr"));
    EXPECT_FALSE(scrolls[0][1].toBool()) << "the first scroll is not animated";
    rig.controller.publish(viewWith(1));
    rig.sources.entries.set(rig.sources.entries.value());
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolls.count(), 1) << "a later choice does not scroll by itself";

    rig.model->setQuery(QStringLiteral("fr"));
    // Entry 1 is selected now, and its row is hidden by the query "fr". The search therefore has
    // to be cleared before the row is looked up, or there would be no valid index to scroll to.
    rig.model->reveal();
    EXPECT_EQ(rig.model->query(), QString());
    ASSERT_EQ(scrolls.count(), 2);
    EXPECT_EQ(scrolls[1][0].toInt(), rig.rowOf("all:iso:de"));
    EXPECT_TRUE(scrolls[1][1].toBool());
}

TEST(CountryPicker, TheCheckButtonIsInertWhileALatencyPassRuns) {
    PickerRig rig;
    rig.open();
    // The button follows the pinging flag of the facts. The snapshot's own pinging source is a
    // separate input and stays false here.
    rig.setFacts(CountryListFacts{.pinging = true});
    EXPECT_TRUE(rig.model->pinging());
    rig.model->checkAll();
    EXPECT_TRUE(rig.controller.calls.isEmpty());
    rig.setFacts(CountryListFacts{});
    rig.model->checkAll();
    EXPECT_EQ(rig.controller.calls, QStringList{"check all"});
}

TEST(CountryPicker, PullToRefreshAwaitsTheRefreshThenReadsTheMarksAgain) {
    PickerRig rig;
    rig.open();
    // Counted after open(), so reads made while the model was built do not matter and only the
    // later difference is checked.
    const int readsBefore = rig.sources.markReads;
    rig.model->pullRefresh();
    EXPECT_TRUE(rig.model->refreshing());
    // The fake refresh is still waiting, so marks read now would be the old ones.
    EXPECT_EQ(rig.sources.markReads, readsBefore);
    // Changed before the refresh is released, so the read that follows it has something new to
    // bring into the snapshot.
    rig.sources.marks.throttledTags = {QStringLiteral("t1")};
    rig.controller.refreshed.set();
    // Gives the suspended refresh a chance to resume and finish.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.model->refreshing());
    EXPECT_EQ(rig.sources.markReads, readsBefore + 1);
    EXPECT_EQ(rig.model->builder().snapshot().throttledTags, QSet<QString>{QStringLiteral("t1")});

    // A latency pass that ends reads them too; one that starts does not.
    rig.sources.pinging.set(true);
    EXPECT_EQ(rig.sources.markReads, readsBefore + 1);
    rig.sources.pinging.set(false);
    EXPECT_EQ(rig.sources.markReads, readsBefore + 2);
}

TEST(CountryPicker, TheFreePlanShowsFreeAndLockedCountriesAndNoDetails) {
    PickerRig rig;
    // Set directly, without a notification, because the model does not exist yet and reads the
    // facts when it is opened.
    rig.facts.planFree = true;
    rig.sources.entries.set({countryEntry(1, "de", QStringLiteral("Germany"), 100)});
    rig.sources.lockedServers.set({locked("l1", "us", QStringLiteral("USA")), locked("l2", "jp", QStringLiteral("Japan")),
                                   locked("l3", "br", QStringLiteral("Brazil"))});
    rig.open();
    EXPECT_EQ(rig.kinds(), (QStringList{"free:header", "free:iso:de", "locked:header", "locked:iso:us", "locked:iso:jp",
                                        "locked:iso:br"}));
    // Row 2 is the locked header. All three locked servers name no plan and share the label PRO,
    // so the title can name it, here in capitals.
    EXPECT_EQ(rig.model->rowList()[2].headerText, currentStrings()->inPlanName("PRO").toUpper());
    for (const CountryListRow& r : rig.model->rowList()) EXPECT_FALSE(r.details) << r.id.toStdString();
    rig.model->tapRow(rig.rowOf("locked:iso:jp"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.paywalls, 1);
    EXPECT_TRUE(rig.controller.calls.isEmpty()) << "nothing picked";
    // Even a direct call for a usable country must do nothing, so the rule does not depend on the
    // row hiding its button.
    rig.model->tapDetails(rig.rowOf("free:iso:de"));
    EXPECT_TRUE(rig.details.isEmpty());
}
