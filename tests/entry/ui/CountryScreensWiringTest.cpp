// The country lists in the app: the check of all countries sums up the list's countries (the
// automatic item and locked-only countries left out), and the Limit offer the shell asks shows the
// countries screen's content, answering with its buttons and «Not now» when swiped away.
#include "../../ui/screens/countries/CountryTestKit.h"
#include "entry/ui/CountryScreensWiring.h"
#include "entry/ui/ShellUiHost.h"
#include "i18n/UiStrings.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/countries/CountrySheets.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/MeteredModeSheets.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QTest>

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

namespace {

const QByteArray kShell = R"(
import QtQuick
import Vornak.Ui
ToastLayer {
    width: 460; height: 880
    NavigatorHost {
        objectName: "host"
        anchors.fill: parent
        page: Item { objectName: "shell" }
    }
}
)";

}  // namespace

TEST(CountryScreensWiring, TheLimitOfferShowsTheCountriesContentAndAnswers) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    Theme::instance().setAnimationsEnabled(false);
    QQmlEngine engine;
    prepareUiEngine(engine);
    FocusHighlight::instance().setKeyboardMode(true);
    QmlTestWindow window;
    window.show(engine, kShell);
    Navigator* navigator = Navigator::of(window.item("host"));
    ASSERT_TRUE(navigator);
    ShellUiHost host(window.item("shell"));
    registerLimitOfferContent(limitOfferSheetContent());
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    struct Case {
        const char* what;
        const char* button;  // none: dragged down
        LimitOfferAnswer expected;
    };
    const Case cases[] = {
        {"turn the mode on", "vn-limit-offer-enable", LimitOfferAnswer::enable},
        {"not now", "vn-limit-offer-not-now", LimitOfferAnswer::notNow},
        {"dragged down", nullptr, LimitOfferAnswer::notNow},
    };
    for (const Case& c : cases) {
        auto asking = host.askLimitOffer();
        settle();
        QQuickItem* top = navigator->topItem();
        ASSERT_TRUE(top && top->findChild<QQuickItem*>(QStringLiteral("limit-offer-sheet"))) << c.what;
        if (c.button) {
            QQuickItem* button = top->findChild<QQuickItem*>(QString::fromLatin1(c.button));
            ASSERT_TRUE(button) << c.what;
            button->forceActiveFocus(Qt::TabFocusReason);
            window.tap(Qt::Key_Return);
        } else {
            navigator->pop();
        }
        settle();
        ASSERT_TRUE(asking.isReady()) << c.what;
        EXPECT_EQ(resultOf(asking), c.expected) << c.what;
    }
    registerLimitOfferContent({});
}
