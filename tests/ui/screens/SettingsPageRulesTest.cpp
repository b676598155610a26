// The settings pages' rules without a window: the strict DNS check, the routing summary line, the
// advanced page's columns and the split-tunnel list's order and filter.
#include "i18n/Locales.h"
#include "routing/GeoTitles.h"
#include "ui/screens/settings/SettingsPageRules.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// Wraps an accepted answer for the table, where an empty optional stands for a refused one.
std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// An accepted answer comes back trimmed but otherwise as typed: 2001:db8:0:0:0:0:0:1 is not
// shortened to its :: form. A valid address of the other family is refused, and so is an empty
// answer.
TEST(SettingsPageRules, DnsServersAreAddressLiteralsOfTheRowsFamily) {
    struct Case {
        const char* answer;
        DnsFamily family;
        std::optional<QString> saved;
    };
    // IPv4 needs exactly four decimal parts up to 255. In the IPv6 rows, the full form with eight
    // groups passes while nine or seven groups without :: fail. Zones, brackets and prefix lengths
    // are refused too, as they are not part of a bare address.
    const Case cases[] = {
        {" 9.9.9.9 ", DnsFamily::ipv4, text("9.9.9.9")},
        {"8.8.8.8", DnsFamily::ipv4, text("8.8.8.8")},
        {"255.255.255.255", DnsFamily::ipv4, text("255.255.255.255")},
        // Forms the platform's address parser takes, which would name another server.
        {"1.1.1", DnsFamily::ipv4, std::nullopt},
        {"127.1", DnsFamily::ipv4, std::nullopt},
        {"0x7f.1.1.1", DnsFamily::ipv4, std::nullopt},
        {"1.1.1.256", DnsFamily::ipv4, std::nullopt},
        {"1.1.1.1.1", DnsFamily::ipv4, std::nullopt},
        {"1..1.1", DnsFamily::ipv4, std::nullopt},
        {"+1.1.1.1", DnsFamily::ipv4, std::nullopt},
        {"1.1.1.1 2", DnsFamily::ipv4, std::nullopt},
        {"dns.google", DnsFamily::ipv4, std::nullopt},
        {"2001:4860:4860::8888", DnsFamily::ipv4, std::nullopt},
        {"2001:4860:4860::8888", DnsFamily::ipv6, text("2001:4860:4860::8888")},
        {" 2606:4700:4700::1111\t", DnsFamily::ipv6, text("2606:4700:4700::1111")},
        {"2001:db8:0:0:0:0:0:1", DnsFamily::ipv6, text("2001:db8:0:0:0:0:0:1")},
        {"::1", DnsFamily::ipv6, text("::1")},
        {"::ffff:192.0.2.1", DnsFamily::ipv6, text("::ffff:192.0.2.1")},
        {"fe80::1%eth0", DnsFamily::ipv6, std::nullopt},
        {"[2001:db8::1]", DnsFamily::ipv6, std::nullopt},
        {"2001:db8::1::2", DnsFamily::ipv6, std::nullopt},
        {"2001:db8:0:0:0:0:0:0:1", DnsFamily::ipv6, std::nullopt},
        {"2001:db8:0:0:0:0:1", DnsFamily::ipv6, std::nullopt},
        {"2001:db8::12345", DnsFamily::ipv6, std::nullopt},
        {"2001:db8::/32", DnsFamily::ipv6, std::nullopt},
        {"9.9.9.9", DnsFamily::ipv6, std::nullopt},
        {"", DnsFamily::ipv6, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDnsServer(QString::fromUtf8(c.answer), c.family), c.saved)
            << c.answer << (c.family == DnsFamily::ipv4 ? " as IPv4" : " as IPv6");
}

// The limit itself belongs to the wide layout.
TEST(SettingsPageRules, TwoColumnsFrom880) {
    EXPECT_FALSE(advancedUsesTwoColumns(879));
    // A fractional width must not be rounded up: 879.5 still gives one column.
    EXPECT_FALSE(advancedUsesTwoColumns(879.5));
    EXPECT_TRUE(advancedUsesTwoColumns(880));
}

// The line is built in steps. A pause replaces everything else; otherwise the mode's title comes
// first, and a mode that needs a pack adds that pack's state, with source or date and size.
TEST(SettingsPageRules, RoutingSummaryNamesThePauseOrTheModeAndItsPack) {
    // rublocked is left out on purpose: the last case expects its code in place of a title.
    setCatalogTitles(Json::parse(R"({"ru":{"ru":"Россия","en":"Russia"},"cn":{"ru":"Китай","en":"China"}})"));
    GeoPackReady builtin;
    builtin.source = QStringLiteral("builtin");
    // Three and a half times 1024 * 1024 bytes, so the text reads "3.5 MB". The other pack is a
    // whole 12 and prints without a decimal part.
    builtin.bytes = 3 * 1024 * 1024 + 512 * 1024;
    GeoPackReady downloaded;
    downloaded.source = QStringLiteral("panel");
    downloaded.bytes = 12 * 1024 * 1024;
    // The field holds microseconds, hence the factor of 1000 on Qt's milliseconds. Noon keeps the
    // date at 1 March even in a time zone several hours away from UTC.
    downloaded.builtAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    std::map<GeoPackId, GeoPackReady> installed;
    // Captures the map by reference, so assigning a case's packs to installed below changes what
    // this one lookup returns.
    const ReadyPackLookup lookup = [&installed](GeoPackId pack) -> std::optional<GeoPackReady> {
        const auto it = installed.find(pack);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    };
    struct Case {
        GeoMode mode;
        std::optional<GeoPauseReason> pause;
        std::map<GeoPackId, GeoPackReady> packs;
        const char16_t* expected;
        bool russian = false;
    };
    const Case cases[] = {
        {GeoMode::ruDirect, GeoPauseReason::panelDisabled, {{GeoPackId::ru, downloaded}},
         u"Paused: temporarily disabled by the provider"},
        {GeoMode::all, GeoPauseReason::windowsDirectDead, {}, u"Paused: the direct path does not work on this machine"},
        {GeoMode::servicesOnly, GeoPauseReason::whitelistNetwork, {},
         u"Paused: the carrier lets only approved sites through"},
        {GeoMode::ruDirect, GeoPauseReason::panelDisabled, {}, u"Приостановлено: временно отключено поставщиком", true},
        {GeoMode::all, std::nullopt, {{GeoPackId::ru, downloaded}}, u"Everything through the tunnel"},
        {GeoMode::ruDirect, std::nullopt, {}, u"Russia direct · Not downloaded"},
        {GeoMode::ruDirect, std::nullopt, {{GeoPackId::ru, builtin}}, u"Russia direct · Built-in list · 3.5 MB"},
        {GeoMode::ruDirect, std::nullopt, {{GeoPackId::ru, downloaded}}, u"Russia direct · Downloaded 01.03.2026 · 12 MB"},
        {GeoMode::ruDirect, std::nullopt, {{GeoPackId::ru, downloaded}}, u"Россия напрямую · Скачан 01.03.2026 · 12 МБ",
         true},
        // Each mode reads its own pack: another pack's state never shows.
        {GeoMode::cnDirect, std::nullopt, {{GeoPackId::ru, downloaded}}, u"China direct · Not downloaded"},
        {GeoMode::servicesOnly, std::nullopt, {{GeoPackId::svc, builtin}},
         u"Only selected services through the tunnel · Built-in list · 3.5 MB"},
        // No title known: the pack's code.
        {GeoMode::ruBlockedOnly, std::nullopt, {{GeoPackId::rublocked, downloaded}},
         u"rublocked through the tunnel · Downloaded 01.03.2026 · 12 MB"},
    };
    for (const Case& c : cases) {
        installed = c.packs;
        // The pack titles follow the interface language, as the texts around them do.
        const LanguageCode language = c.russian ? LanguageCode::ru : LanguageCode::en;
        // Must come before currentStrings() is called, since that picks the string table by this
        // language.
        setLanguageProvider([language] { return std::optional(language); });
        const QString expected = QString::fromUtf16(c.expected);
        EXPECT_EQ(routingSummaryText(c.mode, c.pause, lookup, *currentStrings()), expected) << expected.toStdString();
    }
    // The language provider and the titles are shared by the whole process, so both are put back
    // for the tests that follow.
    setLanguageProvider({});
    GeoTitles::instance().reset();
}

// Sorting puts the ticked apps first and orders each group by lower-case name. Filtering is
// separate and keeps the order it is given.
TEST(SettingsPageRules, InstalledAppsTickedFirstThenByNameAndFilteredByNameOrIdentifier) {
    // The input is deliberately unsorted and mixes cases: a plain comparison would put Browser and
    // Telegram before axe.
    const QList<InstalledApp> apps{{QStringLiteral("zoom"), QStringLiteral("us.zoom.client")},
                                   {QStringLiteral("Browser"), QStringLiteral("org.example.browser")},
                                   {QStringLiteral("Telegram"), QStringLiteral("org.telegram.desktop")},
                                   {QStringLiteral("axe"), QStringLiteral("dev.axe")}};
    auto names = [](const QList<InstalledApp>& list) {
        QStringList out;
        for (const InstalledApp& app : list) out << app.name;
        return out;
    };
    EXPECT_EQ(names(sortedInstalledApps(apps, {})), (QStringList{"axe", "Browser", "Telegram", "zoom"}))
        << "by the lower-case name";
    // Ticks are given by identifier, not by name. Telegram comes before zoom although zoom is
    // ticked first here, so the order of the ticks has no effect.
    EXPECT_EQ(names(sortedInstalledApps(apps, {"us.zoom.client", "org.telegram.desktop"})),
              (QStringList{"Telegram", "zoom", "axe", "Browser"}));

    struct Case {
        const char* query;
        QStringList shown;
    };
    // The query is trimmed and its case ignored, so "  TELE " finds Telegram. A blank query shows
    // the whole list. "org." matches two identifiers, and both apps stay in input order.
    const Case cases[] = {
        {"", {"zoom", "Browser", "Telegram", "axe"}},
        {"   ", {"zoom", "Browser", "Telegram", "axe"}},
        {"  TELE ", {"Telegram"}},
        {"example", {"Browser"}},  // only the identifier holds it
        {"org.", {"Browser", "Telegram"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(filteredInstalledApps(apps, QString::fromUtf8(c.query))), c.shown) << c.query;
}
