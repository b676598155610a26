// What the rows say: the latency as shown and its tone, the initials of avatars and protocol
// badges (by code points), the time protected, and the order and marks of a country's servers.
#include "CountryTestKit.h"
#include "connect/DiagnosticsSummaryText.h"
#include "i18n/UiStrings.h"
#include "ui/screens/countries/CountryRowTexts.h"
#include "ui/screens/countries/ServerListModel.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

// The shown number is the delay times 3/40, rounded, at least 1 for a positive delay and at most
// 300: 800 gives 60, while 8999 would give 675 and is held at 300. The tone follows the raw delay
// instead.
TEST(CountryRowTexts, LatencyIsShownDampedWithItsTone) {
    const auto ru = stringsForLocale(VnLang::ru);
    const auto en = stringsForLocale(VnLang::en);
    struct Case {
        qint64 delay;
        QString ru;
        QString en;
        PingTone tone;
    };
    // 399 and 400 both read 30 ms but differ in tone, so a tone taken from the damped number would
    // fail here. Zero, negative delays and the 9000s give a dash, and 10000 gives words.
    const Case cases[] = {
        {1, "1 мс", "1 ms", PingTone::success},
        {399, "30 мс", "30 ms", PingTone::success},
        {400, "30 мс", "30 ms", PingTone::warning},
        {800, "60 мс", "60 ms", PingTone::danger},
        {2000, "150 мс", "150 ms", PingTone::danger},
        {4000, "300 мс", "300 ms", PingTone::danger},
        {8999, "300 мс", "300 ms", PingTone::danger},
        {9000, "—", "—", PingTone::tertiary},
        {9500, "—", "—", PingTone::tertiary},
        {0, "—", "—", PingTone::tertiary},
        {-5, "—", "—", PingTone::tertiary},
        {10000, "не отвечает", "not responding", PingTone::danger},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pingDisplay(c.delay, *ru), (PingDisplay{c.ru, c.tone})) << c.delay;
        EXPECT_EQ(pingDisplay(c.delay, *en).text, c.en) << c.delay;
    }
    // Zero stays zero; the lift to at least 1, seen with a delay of 1, is for positive delays.
    EXPECT_EQ(displayedPingMs(0), 0);
    EXPECT_EQ(displayedPingMs(20), 2) << "1.5 rounds up";
}

// Hours do not wrap into days: 26 * 3600 + 5 seconds reads 26:00:05. A negative time, as from a
// clock set back, is held at zero.
TEST(CountryRowTexts, TimeProtectedCountsHoursPastADayAndNeverBelowZero) {
    EXPECT_EQ(connectedClockText(0), "00:00:00");
    EXPECT_EQ(connectedClockText(3723), "01:02:03");
    EXPECT_EQ(connectedClockText(26 * 3600 + 5), "26:00:05");
    EXPECT_EQ(connectedClockText(-40), "00:00:00");
}

TEST(CountryRowTexts, InitialsOfAvatarsAndProtocolBadges) {
    struct Case {
        QString text;
        QString initials;
    };
    // Digits, spaces and signs before the first letter are skipped, a lone letter stands alone,
    // and a text without letters gives two dots. The last case takes two UTF-16 units for its
    // first letter, so counting QChars would lose the B.
    const Case avatars[] = {
        {QStringLiteral("Germany"), "GE"},
        {QStringLiteral("  new-york 2 "), "NE"},
        {QStringLiteral("5 · x"), "X"},
        {QStringLiteral("— 42 /"), "··"},
        {QStringLiteral("Ёлки"), "ЁЛ"},
        // A letter outside the first plane stays whole.
        {QString::fromUcs4(U"\U0001D400b"), QString::fromUcs4(U"\U0001D400B")},
    };
    for (const Case& c : avatars) EXPECT_EQ(avatarInitials(c.text), c.initials) << c.text.toStdString();
    // Shadowsocks gives SS, not its first two letters SH, so it needs a rule of its own.
    const Case badges[] = {
        {QStringLiteral("VLESS · Reality"), "VL"},
        {QStringLiteral("Shadowsocks"), "SS"},
        {QStringLiteral("ss-2022"), "SS"},
        {QStringLiteral("x"), "X"},
        {QStringLiteral("Троян · TLS"), "ТР"},
        {QStringLiteral("42"), "··"},
        {QString(), "··"},
    };
    for (const Case& c : badges) EXPECT_EQ(protocolBadgeInitials(c.text), c.initials) << c.text.toStdString();
}

TEST(CountryRowTexts, ServersSortWorkingAndQuickFirstKeepingEqualOnesInPlace) {
    const auto en = stringsForLocale(VnLang::en);
    CountryItem country;
    country.key = QStringLiteral("iso:de");
    // Expected groups: measured delays ascending (150, 300), then those without a usable result in
    // their given order (9500, 0, 9000), then the unresponsive 12000, then the throttled one.
    country.entries = {countryEntry(1, "de", "Germany", 12000), countryEntry(2, "de", "Germany", 300),
                       countryEntry(3, "de", "Germany", 9500),  countryEntry(4, "de", "Germany", 150),
                       countryEntry(5, "de", "Germany", 0),     countryEntry(6, "de", "Germany", 9000),
                       countryEntry(7, "de", "Germany", 80)};
    country.lockedServers = {locked("l1", "de", "Germany", "max")};
    // The mark is matched by outbound tag, and the test kit gives entry 7 the tag "t7". The 2 is
    // the id of the current entry, which lands in the second row.
    const ServerListView view = serverListView(country, 2, {QStringLiteral("t7")}, *en);
    QList<qint64> ids;
    for (const ServerRow& r : view.rows) ids << r.entry.id;
    EXPECT_EQ(ids, (QList<qint64>{4, 2, 3, 5, 6, 1, 7})) << "the throttled 80 ms entry goes last";
    EXPECT_TRUE(view.rows[0].best);
    EXPECT_TRUE(view.rows[1].current);
    EXPECT_TRUE(view.rows.last().throttled);
    EXPECT_TRUE(view.throttledNote);
    ASSERT_EQ(view.locked.size(), 1);
    EXPECT_EQ(view.locked[0].planLabel, "MAX");

    // When no server responds, the first row must not be marked best just for being first.
    CountryItem silent;
    silent.entries = {countryEntry(1, "fr", "France", 10000), countryEntry(2, "fr", "France", 12000)};
    for (const ServerRow& r : serverListView(silent, 0, {}, *en).rows) EXPECT_FALSE(r.best) << r.entry.id;
}
