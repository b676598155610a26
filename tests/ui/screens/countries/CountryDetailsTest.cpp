// The facts of the details sheet: live only for the connection's country and never in the mobile
// network mode, the shown entry otherwise, the start of the connection (never a made-up one), and
// the copy for support.
#include "CountryTestKit.h"
#include "i18n/UiStrings.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "ui/screens/countries/CountryDetails.h"
#include "ui/screens/countries/CountryScreenServices.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

// The three entry delays and the connection delay all differ, so the ping a test sees tells where
// it came from: 2000 belongs to the running entry, 400 to the faster Berlin entry, 800 to France
// and 1000 to the connection itself. Keep them distinct when changing this input.
CountryDetailsInput connectedThroughGermany() {
    CountryDetailsInput in;
    in.list.entries = {countryEntry(1, "de", QStringLiteral("Germany"), 2000, QStringLiteral("Berlin")),
                       countryEntry(2, "de", QStringLiteral("Germany"), 400, QStringLiteral("Berlin")),
                       countryEntry(3, "fr", QStringLiteral("France"), 800, {}, QStringLiteral("Trojan"))};
    in.selectedEntryId = 1;
    // The name opens with a flag, while the live cases expect plain "Berlin 1", so the flag has to
    // be dropped on the way to the sheet.
    in.selectedEntryName = flag("de") + QStringLiteral(" Berlin 1");
    in.action = VpnActionState::connected;
    in.runningEntryId = 1;
    in.publicAddress = QStringLiteral("203.0.113.9");
    in.connectionDelayMs = 1000;
    in.startedAtMs = 1'000'000;
    // 3723 seconds after the start, which is 3600 + 120 + 3 and so reads 01:02:03.
    in.nowMs = 1'000'000 + 3723'000;
    return in;
}

}  // namespace

TEST(CountryDetails, LiveOnlyForTheConnectionsCountryAndNeverInTheMobileNetworkMode) {
    const auto en = stringsForLocale(VnLang::en);
    struct Case {
        const char* what;
        std::optional<QString> key;
        bool metered;
        VpnActionState action;
        bool live;
        QString title;
        QString uptime;
        QString ip;
        QString ping;
        QString server;
        QString protocol;
    };
    // Live cases show the connection's delay and the selected name. The others fall back to the
    // country's faster entry, so Germany gives server-2 with 400 and not the running entry 1 with
    // 2000. Each expected ping is 0.075 of the raw delay: 400 gives 30, 800 gives 60, 1000 gives
    // 75. A key that matches no country still gets a title, but the other facts become dashes.
    const Case cases[] = {
        {"the connection's country", QStringLiteral("iso:de"), false, VpnActionState::connected, true,
         "Germany · Berlin", "01:02:03", "203.0.113.9", "75 ms", "Berlin 1", "VLESS"},
        {"no key: the connection's country", std::nullopt, false, VpnActionState::connected, true,
         "Germany · Berlin", "01:02:03", "203.0.113.9", "75 ms", "Berlin 1", "VLESS"},
        {"another country meanwhile", QStringLiteral("iso:fr"), false, VpnActionState::connected, false, "France", "—",
         "—", "60 ms", "server-3", "Trojan"},
        {"the mobile network mode", QStringLiteral("iso:de"), true, VpnActionState::connected, false,
         "Germany · Berlin", "—", "—", "30 ms", "server-2", "VLESS"},
        {"not connected", QStringLiteral("iso:de"), false, VpnActionState::idle, false, "Germany · Berlin", "—", "—",
         "30 ms", "server-2", "VLESS"},
        {"a country that is gone", QStringLiteral("iso:jp"), false, VpnActionState::connected, false, "Germany", "—",
         "—", "—", "—", "—"},
    };
    for (const Case& c : cases) {
        CountryDetailsInput in = connectedThroughGermany();
        in.key = c.key;
        in.meteredMode = c.metered;
        in.action = c.action;
        const CountryDetails d = countryDetailsOf(in, *en);
        EXPECT_EQ(d.live, c.live) << c.what;
        EXPECT_EQ(d.title, c.title) << c.what;
        EXPECT_EQ(d.uptime, c.uptime) << c.what;
        EXPECT_EQ(d.ip, c.ip) << c.what;
        EXPECT_EQ(d.ping, c.ping) << c.what;
        EXPECT_EQ(d.server, c.server) << c.what;
        EXPECT_EQ(d.protocol, c.protocol) << c.what;
    }

    // Entry 3 is in France and entry 2 in Germany, so the server name shows which of the two ids
    // decides when both are set.
    CountryDetailsInput balancer = connectedThroughGermany();
    balancer.balancerEntryId = 2;
    balancer.balancerEntryName = QStringLiteral("Berlin 2");
    balancer.runningEntryId = 3;
    const CountryDetails d = countryDetailsOf(balancer, *en);
    EXPECT_TRUE(d.live) << "the balancer's member carries the traffic, not the running entry";
    EXPECT_EQ(d.server, "Berlin 2");

    // The start lies 5 seconds ahead of now, so a plain subtraction would give a negative
    // duration.
    CountryDetailsInput early = connectedThroughGermany();
    early.startedAtMs = early.nowMs + 5000;
    EXPECT_EQ(countryDetailsOf(early, *en).uptime, "00:00:00") << "a start after now counts as zero";
}

TEST(CountryDetails, TheStartOfTheConnectionIsNeverMadeUp) {
    KeyValueStore store = KeyValueStore::inMemory();
    Preferences prefs(store);
    EXPECT_EQ(runningConnectionStartMs(std::nullopt, prefs), std::nullopt)
        << "no clock start and no stored start: unknown, not now";
    (void)prefs.write(prefkeys::vpnStartTimestamp, QDateTime::fromSecsSinceEpoch(1'699'999'000, Qt::UTC));
    EXPECT_EQ(runningConnectionStartMs(std::nullopt, prefs), 1'699'999'000'000);
    // The clock's start is in microseconds and comes back divided by 1000, while the stored start
    // has whole seconds and comes back times 1000. The two lie 500 seconds apart, so the result
    // shows which one was used.
    EXPECT_EQ(runningConnectionStartMs(1'699'999'500'000'000, prefs), 1'699'999'500'000) << "the clock's start first";
}

TEST(CountryDetails, TheCopyForSupportHasEightLinesAndNoAddress) {
    const auto en = stringsForLocale(VnLang::en);
    CountryDetailsInput in = connectedThroughGermany();
    in.key = QStringLiteral("iso:de");
    const QString text = diagnosticsSummaryText(countryDetailsOf(in, *en).summary(), QStringLiteral("wifi"),
                                                QStringLiteral("1.4.0+77"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 8);
    // The input is a live connection, whose sheet does show this address, so its absence here
    // comes from the summary and not from an empty field.
    EXPECT_FALSE(text.contains(QStringLiteral("203.0.113.9")));
    // The list is searched for a whole line, so a changed label or extra text on the line fails
    // too.
    EXPECT_TRUE(lines.contains(QStringLiteral("Ping: 75 ms"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Protected for: 01:02:03"))) << text.toStdString();
}
