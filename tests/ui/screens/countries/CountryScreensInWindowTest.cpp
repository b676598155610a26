// The country list, the server list and the Limit offer in a window: the keyboard walks them in
// reading order and Enter or Space acts; the bottom block steps aside for an on-screen keyboard;
// the Limit offer's buttons answer for the quota they show.
#include "CountryListFakes.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/QmlTestWindow.h"
#include "ui/screens/countries/CountryPickerModel.h"
#include "ui/screens/countries/CountrySheets.h"
#include "ui/screens/countries/LimitOfferModel.h"
#include "ui/screens/countries/ServerListModel.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QTest>

using namespace vornak;
using namespace vornak::test;

namespace {

// Members are built in the order they are declared and destroyed in reverse. That keeps the store
// alive for the preferences, and the engine and sources alive until the page is gone.
class CountryScreensInWindow : public ::testing::Test {
protected:
    // Qt takes the graphics API only before the first window is set up, so this runs once ahead of
    // all the tests. The software renderer needs no GPU.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        // Without animations a change takes its final state at once, so the checks need no waits
        // for transitions.
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        // Entries 1 and 3 share a country, so the country list shows them as one Germany row while
        // Germany's server list shows both.
        sources.entries.set({countryEntry(1, "de", QStringLiteral("Germany"), 100),
                             countryEntry(2, "fr", QStringLiteral("France"), 90),
                             countryEntry(3, "de", QStringLiteral("Germany"), 12000)});
        // USA has only a locked server and so gets a locked row; Germany has a locked server
        // beside its usable ones.
        sources.lockedServers.set({locked("l1", "us", QStringLiteral("USA")), locked("l2", "de", QStringLiteral("Germany"))});
    }
    void TearDown() override { page.close(); }

    void show(const QByteArray& type, QObject* model) {
        // The screen is created first and gets its model afterwards, so its bindings must cope
        // with having no model for a moment. The short wait then lets the event loop build the
        // list's delegates.
        page.show(engine, "import QtQuick\nimport Vornak.Screens\n" + type + " { width: 420; height: 760 }\n", 420, 760);
        page.root()->setProperty("model", QVariant::fromValue(model));
        QTest::qWait(30);
    }
    // The nearest named item around the focus (the search field's editor goes by its field).
    QString focusName() const {
        // Climbs from the focused item through its visual parents, so focus inside an unnamed
        // inner part counts for the row or button around it. The result is empty when nothing
        // named has the focus.
        for (QQuickItem* at = page.focused(); at; at = at->parentItem())
            if (!at->objectName().isEmpty() && at->objectName() != QLatin1String("vn-text-input-editor"))
                return at->objectName();
        return {};
    }
    // An item of the page by name, also among a list's delegates (which have no object parent).
    QQuickItem* find(const char* name) const {
        // Depth first over the visual children; the first match wins, so a name used twice gives
        // the earlier item.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* at) -> QQuickItem* {
            if (at->objectName() == QLatin1String(name)) return at;
            for (QQuickItem* child : at->childItems())
                if (QQuickItem* hit = walk(child)) return hit;
            return nullptr;
        };
        QQuickItem* hit = walk(page.root());
        // A miss is recorded as a failure and null is returned. ASSERT_TRUE would not compile
        // here, because it returns without a value.
        EXPECT_TRUE(hit) << name;
        return hit;
    }
    // A text field takes the focus in its editor.
    void focus(const char* name) {
        QQuickItem* target = find(name);
        if (!target) return;
        // An item without an "input" property yields a null pointer here and keeps the focus for
        // itself.
        if (auto* editor = target->property("input").value<QQuickItem*>()) target = editor;
        // The Tab reason makes the focus arrive as it would from the keyboard.
        target->forceActiveFocus(Qt::TabFocusReason);
    }

    KeyValueStore store = KeyValueStore::inMemory();
    Preferences prefs{store};
    FakeListController controller;
    FakeSources sources;
    QQmlEngine engine;
    test::QmlTestWindow page;
};

}  // namespace

TEST_F(CountryScreensInWindow, TheListIsWalkedInReadingOrderAndKeysAct) {
    QStringList details;
    CountryPickerModel::Links links;
    links.onDetails = [&details](const QString& key) { details << key; };
    links.prefs = &prefs;
    CountryPickerModel model(controller, VnCountryListVariant::tab, sources.sources(), std::move(links));
    show("CountryPicker", &model);
    focus("country-picker-search");
    // automatic, metered, header, Germany, France, USA
    EXPECT_EQ(page.tabWalk(9, [this] { return focusName(); }),
              (QStringList{"country-picker-search", "country-row-0", "country-row-3", "country-details-3",
                           "country-row-4", "country-details-4", "country-row-5", "country-picker-check",
                           "country-picker-search"}));
    focus("country-row-3");
    page.tap(Qt::Key_Return);
    // Lets work queued by the key press run before the calls are compared.
    QCoreApplication::processEvents();
    // A country row picks with the country mode on and the single mode off; a row of the server
    // list does the opposite.
    EXPECT_EQ(controller.calls, QStringList{"pick 1 country on single off"});
    // The details button hands over the key of its country and not an entry id: row 4 is France,
    // so "iso:fr" arrives.
    focus("country-details-4");
    page.tap(Qt::Key_Space);
    EXPECT_EQ(details, QStringList{"iso:fr"});
    focus("country-picker-check");
    page.tap(Qt::Key_Space);
    EXPECT_EQ(controller.calls.last(), "check all");
}

TEST_F(CountryScreensInWindow, TheCurrentCountryComesIntoViewOnceAndAgainOnReveal) {
    QList<CoreConfigRow> rows;
    const char* codes[] = {"de", "fr", "fi", "se", "no", "dk", "pl", "cz", "at", "ch", "it", "es", "pt", "gb"};
    // Fourteen countries are more than a 760 pixel page can show, so the list has somewhere to
    // scroll. Ids start at 1, which makes entry 13 "pt", near the end.
    for (int i = 0; i < 14; ++i) rows << countryEntry(i + 1, codes[i], QString::fromLatin1(codes[i]).toUpper(), 100);
    sources.entries.set(rows);
    HomeViewState view;
    view.selectedEntryId = 13;
    // Published before the model exists, so the choice is already there when the list first
    // appears.
    controller.publish(view);
    CountryPickerModel::Links links;
    links.prefs = &prefs;
    CountryPickerModel model(controller, VnCountryListVariant::tab, sources.sources(), std::move(links));
    show("CountryPicker", &model);
    auto* list = qobject_cast<QQuickItem*>(find("country-picker-list"));
    ASSERT_TRUE(list);
    const auto scrolled = [list] { return list->property("contentY").toReal(); };
    // The exact offset depends on row heights, so the test only asks for a move away from the top
    // and keeps the value reached for the last check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scrolled() > 0; }, 3000)) << "the current row is scrolled into view";
    const qreal first = scrolled();
    list->setProperty("contentY", 0);
    view.selectedEntryId = 2;
    controller.publish(view);
    // Long enough for an unwanted scroll to show itself.
    QTest::qWait(100);
    EXPECT_EQ(scrolled(), 0) << "a new choice does not scroll by itself";
    view.selectedEntryId = 13;
    controller.publish(view);
    // The choice is back on entry 13, so the reveal must bring the list to the very offset of the
    // first time.
    model.reveal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scrolled() == first; }, 3000))
        << "the reveal scrolls (at once, without animations)";
}

TEST_F(CountryScreensInWindow, TheBottomBlockHidesWhileAnOnScreenKeyboardShows) {
    CountryPickerModel::Links links;
    links.prefs = &prefs;
    CountryPickerModel model(controller, VnCountryListVariant::sheet, sources.sources(), std::move(links));
    show("CountryPicker", &model);
    QQuickItem* bottom = find("country-picker-bottom");
    EXPECT_TRUE(bottom->isVisible());
    // The inset is set by hand in place of a real keyboard. isVisible() tells the effective
    // visibility, so a hidden parent counts too.
    page.root()->setProperty("keyboardInset", 280);
    EXPECT_FALSE(bottom->isVisible());
    // Setting the inset back to zero proves that the block follows the value and is not hidden for
    // good.
    page.root()->setProperty("keyboardInset", 0);
    EXPECT_TRUE(bottom->isVisible());
}

TEST_F(CountryScreensInWindow, TheServerListIsWalkedInReadingOrder) {
    // "t3" is the tag of entry 3, so Germany's second server carries the mark.
    sources.marks.throttledTags = {QStringLiteral("t3")};
    // The counters are declared before the model whose callbacks write to them, so they outlive
    // it.
    int paywalls = 0;
    int closes = 0;
    CountryServerListModel::Links links;
    links.openPaywall = [&paywalls] { ++paywalls; };
    links.closeAllSheets = [&closes] { ++closes; };
    links.prefs = &prefs;
    CountryServerListModel model(controller, QStringLiteral("iso:de"), sources.sources(), links);
    show("CountryServerList", &model);
    focus("vn-back-header-close");
    // Locked rows go on with the numbering of the servers: two servers take 0 and 1, the locked
    // one takes 2. France and USA do not appear, as the model was made for "iso:de".
    EXPECT_EQ(page.tabWalk(5, [this] { return focusName(); }),
              (QStringList{"vn-back-header-close", "server-row-0", "server-row-1", "locked-row-2",
                           "server-list-clear-marks"}));
    focus("server-row-1");
    page.tap(Qt::Key_Space);
    QCoreApplication::processEvents();
    // Row 1 picks entry 3 itself, though it is throttled and does not respond. No better server is
    // put in its place.
    EXPECT_EQ(controller.calls, QStringList{"pick 3 country off single on"});
    EXPECT_EQ(closes, 1);
    focus("locked-row-2");
    page.tap(Qt::Key_Return);
    // A locked row leads to the paywall.
    EXPECT_EQ(paywalls, 1);
}

TEST_F(CountryScreensInWindow, TheLimitOffersButtonsAnswerForTheQuotaTheyShow) {
    struct Case {
        const char* what;
        bool exhausted;
        const char* button;
        int key;
        LimitOfferAnswer answer;
    };
    // Escape has no button of its own. Its case puts the focus on the enable button and still
    // expects "not now", which shows that the key closes the offer and does not press what is
    // focused.
    const Case cases[] = {
        {"turn the mode on", false, "vn-limit-offer-enable", Qt::Key_Return, LimitOfferAnswer::enable},
        {"top up and turn on", true, "vn-limit-offer-buy", Qt::Key_Space, LimitOfferAnswer::topUp},
        {"not now", false, "vn-limit-offer-not-now", Qt::Key_Return, LimitOfferAnswer::notNow},
        {"Escape", false, nullptr, Qt::Key_Escape, LimitOfferAnswer::notNow},
    };
    for (const Case& c : cases) {
        TrafficQuotaState quota;
        quota.active = true;
        // The LL suffix makes the product 64-bit: 5 GiB is 5368709120, more than a 32-bit int
        // holds.
        quota.limitBytes = 5LL * 1024 * 1024 * 1024;
        // Only the state text tells the two kinds of quota apart; the limit is the same in both.
        if (c.exhausted) quota.state = QStringLiteral("exceeded");
        // Stays empty until an answer arrives, so a key that reaches nothing fails the comparison.
        std::optional<LimitOfferAnswer> answered;
        LimitOfferModel::Links links;
        links.quota = [quota] { return quota; };
        links.answer = [&answered](LimitOfferAnswer a) { answered = a; };
        LimitOfferModel model(links);
        show("LimitOfferSheet", &model);
        // Two unequal booleans mean that exactly one of the buttons shows; the next check tells
        // which.
        EXPECT_NE(find("vn-limit-offer-buy")->isVisible(), find("vn-limit-offer-enable")->isVisible()) << c.what;
        EXPECT_EQ(find("vn-limit-offer-buy")->isVisible(), c.exhausted) << c.what;
        focus(c.button ? c.button : "vn-limit-offer-enable");
        page.tap(c.key);
        EXPECT_EQ(answered, c.answer) << c.what;
        // Each case has its own model, local to the loop, so the page that uses it closes before
        // the model goes.
        page.close();
    }
}

TEST_F(CountryScreensInWindow, TheSheetsPutTheSheetHeightBackAlsoWhenShowingFails) {
    // The provider is shared by the whole process, and this one captures the fixture. The reset at
    // the end keeps later tests from calling into a fixture that is gone.
    CountryScreenServices::provider() = [this] {
        CountryScreenServices services;
        services.sources = sources.sources();
        services.prefs = &prefs;
        return services;
    };
    // "no-navigator" stands beside the host and not inside it, so a sheet opened from there finds
    // no navigator and showing fails.
    page.show(engine, R"(
import QtQuick
import Vornak.Ui
Item {
    width: 460; height: 880
    NavigatorHost {
        objectName: "host"
        anchors.fill: parent
        page: Item { objectName: "home" }
    }
    Item { objectName: "no-navigator" }
}
)");
    Navigator* navigator = Navigator::of(page.item("home"));
    ASSERT_TRUE(navigator);
    struct Case {
        const char* what;
        std::function<QCoro::Task<>(QQuickItem*)> open;
        // 120 is also the height set before opening, and here it means that the height while open
        // is not compared.
        double whileOpen;
    };
    const Case cases[] = {
        {"the country sheet", [this](QQuickItem* at) { return showCountryPickerSheet(at, controller, 600); }, 600},
        {"the details",
         [this](QQuickItem* at) { return showCountryServersSheet(at, controller, QStringLiteral("iso:de")); }, 120},
        {"the server list",
         [this](QQuickItem* at) { return showCountryServerListSheet(at, controller, QStringLiteral("iso:de")); }, 120},
    };
    for (const Case& c : cases) {
        controller.height = 120;
        // The task starts running at the call and finishes once the sheet has closed, so the test
        // goes on while the sheet is up.
        auto opening = c.open(page.item("home"));
        QTest::qWait(20);
        ASSERT_EQ(navigator->topName(), QStringLiteral("vn-sheet")) << c.what;
        if (c.whileOpen != 120) EXPECT_EQ(controller.height, c.whileOpen) << c.what;
        navigator->pop();
        // The height is compared only after the task is done, since putting it back is part of the
        // task's end.
        EXPECT_TRUE(QTest::qWaitFor([&opening] { return opening.isReady(); }, 3000)) << c.what;
        EXPECT_EQ(controller.height, 120) << c.what << ": put back after closing";

        // The same call from the item without a navigator must finish by itself and leave the
        // height at 120.
        auto failing = c.open(page.item("no-navigator"));
        EXPECT_TRUE(QTest::qWaitFor([&failing] { return failing.isReady(); }, 3000)) << c.what;
        EXPECT_EQ(controller.height, 120) << c.what << ": put back when showing failed";
    }
    CountryScreenServices::provider() = {};
}
