// The routing page's row models as tables: built from pack states and settings made here, on the
// built-in catalogue, in English (Russian where plurals matter).
#include "common/Json.h"
#include "routing/GeoDirectDns.h"
#include "routing/GeoPrograms.h"
#include "routing/GeoTitles.h"
#include "ui/screens/routing/RoutingSections.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The expected texts hold curly quotes, long dashes and Cyrillic, so the UTF-8 decoding is named
// here instead of being left to a conversion from char*.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Fills only two of the counters a category can have; the others keep their defaults. A row shows
// the sum, so sites(20, 1) reads "21 sites".
GeoCodeStats sites(qint64 domain, qint64 full = 0) {
    GeoCodeStats s;
    s.domain = domain;
    s.full = full;
    return s;
}

// The key of a category in a pack's counts, which is its codeOrName() and need not equal the name.
// The lookup result is dereferenced unchecked, so the name must be in the built-in catalogue.
QString tagOf(const char* name) { return geoBuiltinCategory(u(name))->codeOrName(); }

// GoogleTest builds a new fixture for each test, so data starts from its defaults every time. A
// test edits the fields it cares about and passes data with a string table to a section function,
// then compares the returned view. Only GeoTitles is shared between tests, which is why it is
// reset on both ends.
struct RoutingSectionsTest : ::testing::Test {
    RoutingSectionsTest() {
        // The titles object outlives a single test, so whatever an earlier one left there is
        // dropped before the language and titles are set.
        GeoTitles::instance().reset();
        GeoTitles::instance().setLanguage([] { return u("en"); });
        // There is no title for the svc pack, so texts naming it show its code: "Needs the “svc”
        // list". The facebook entry feeds the "includes Facebook" subtitles, and dns-google feeds
        // the " · Google" suffix of the DNS rows.
        GeoTitles::instance().setProfileTitles(Json::parse(R"({
            "ru": {"en": "Russia"}, "cn": {"en": "China"}, "rublocked": {"en": "Blocked in Russia"},
            "ads": {"en": "Ad list"}, "facebook": {"en": "Facebook"}, "dns-google": {"en": "Google"}})"));
        // Two empty arguments leave the built-in catalogue alone. Tests that need a manifest's
        // changes replace this field with a catalogue of their own.
        data.catalog = GeoCatalog::build(std::nullopt, std::nullopt);
    }
    // Puts back an empty language source as well as empty titles, so tests that run later in the
    // same process don't inherit English.
    ~RoutingSectionsTest() override {
        GeoTitles::instance().reset();
        GeoTitles::instance().setLanguage({});
    }
    // Indexing creates a default entry when the pack has none, so a bare call such as
    // ready(GeoPackId::ru) is enough to make the pack count as ready. The reference points into
    // data.ready and must not be used after that map is cleared.
    GeoPackReady& ready(GeoPackId pack) { return data.ready[pack]; }
    // Returns a reference into the view, so the view must outlive its use. An unknown name fails
    // the test but still yields the first row, which needs a view with at least one row.
    const RoutingCategoryRow& categoryRow(const RoutingCategoriesView& view, const char* name) {
        for (const RoutingCategoryRow& row : view.rows)
            if (row.name == u(name)) return row;
        // This failure is not fatal: the caller goes on with the wrong row, and its own
        // expectations may fail too. The name printed here is the one to look at first.
        ADD_FAILURE() << name;
        return view.rows.first();
    }
    // Same contract as categoryRow: the reference lives as long as the view, and a missing name is
    // reported before the first row is handed back.
    const RoutingServiceRow& serviceRow(const RoutingServicesView& view, const char* name) {
        for (const RoutingServiceRow& row : view.rows)
            if (row.name == u(name)) return row;
        ADD_FAILURE() << name;
        return view.rows.first();
    }

    RoutingPageData data;
    std::shared_ptr<const UiStrings> en = stringsForLocale(VnLang::en);
};

// Keeps only the values, in row order, for tests that care about which rows are offered and in
// what sequence but not about their texts.
QStringList valuesOf(const QList<RoutingChoiceRow>& rows) {
    QStringList out;
    for (const RoutingChoiceRow& row : rows) out << row.value;
    return out;
}

}  // namespace

// With only the ru pack ready, one pass covers the three kinds of row: a mode that needs no list,
// a mode whose list is there, and modes whose list is missing. The last kind swaps its subtitle
// for the download request and is dimmed.
TEST_F(RoutingSectionsTest, ModeRowsTitlesSubtitlesAndTheNeedsListDimming) {
    data.mode = GeoMode::ruDirect;
    ready(GeoPackId::ru);
    const RoutingModeView view = routingModeSection(data, *en);
    const QList<RoutingChoiceRow> expected{
        {u("all"), u("routing-mode-all"), u("Everything through the tunnel"),
         u("All traffic goes through the tunnel, no lists needed"), false, 1.0},
        {u("ruDirect"), u("routing-mode-ruDirect"), u("Russia direct"),
         u("Sites from the list bypass the tunnel, everything else goes through it"), true, 1.0},
        {u("cnDirect"), u("routing-mode-cnDirect"), u("China direct"),
         u("Needs the “China” list — download it below"), false, kRoutingDimmedRow},
        {u("servicesOnly"), u("routing-mode-servicesOnly"), u("Only selected services through the tunnel"),
         u("Needs the “svc” list — download it below"), false, kRoutingDimmedRow},
        {u("ruBlockedOnly"), u("routing-mode-ruBlockedOnly"), u("Blocked in Russia through the tunnel"),
         u("Needs the “Blocked in Russia” list — download it below"), false, kRoutingDimmedRow},
    };
    // Comparing whole lists also pins the number and order of the rows, and the indexes used
    // further down rest on that order.
    EXPECT_EQ(view.rows, expected);

    // With every pack ready the plain subtitles show.
    for (GeoPackId pack : {GeoPackId::svc, GeoPackId::cn, GeoPackId::rublocked}) ready(pack);
    // Index 3 is servicesOnly and index 4 is ruBlockedOnly, as in the table above. Both asked for
    // a download there, so the change of subtitle comes from the packs added since.
    const QList<RoutingChoiceRow> rows = routingModeSection(data, *en).rows;
    EXPECT_EQ(rows[3].subtitle, u("All other traffic goes direct"));
    EXPECT_EQ(rows[4].subtitle, u("Only sites from the list go through the tunnel, everything else goes direct"));
    for (const RoutingChoiceRow& row : rows) EXPECT_EQ(row.opacity, 1.0) << row.value.toStdString();
}

// The manifest disables both cn categories, which leaves the cn pack nothing to list. The China
// row then disappears unless cnDirect is the mode in force, in which case it stays so that the
// selected mode still has a row.
TEST_F(RoutingSectionsTest, AModeWhosePackListsNothingHereIsOfferedOnlyWhileCurrent) {
    data.catalog = GeoCatalog::build(
        GeoPanelManifest::fromJson(
            Json::parse(R"({"packs": {"cn": {"categories": {"cn": {"disabled": true}, "cn-ip": {"disabled": true}}}}})"),
            GeoManifestSource::appConfig),
        std::nullopt);
    struct Case {
        GeoMode mode;
        QStringList rows;
    };
    // Both cases use the same catalogue; only the current mode differs, so it alone decides
    // whether cnDirect is in the expected list.
    for (const Case& c : {Case{GeoMode::ruDirect, {"all", "ruDirect", "servicesOnly", "ruBlockedOnly"}},
                          Case{GeoMode::cnDirect, {"all", "ruDirect", "cnDirect", "servicesOnly", "ruBlockedOnly"}}}) {
        SCOPED_TRACE(memberName(c.mode).toStdString());
        data.mode = c.mode;
        EXPECT_EQ(valuesOf(routingModeSection(data, *en).rows), c.rows);
    }
}

// A pause takes precedence over a missing pack. Two cases have a pause and no pack at once, and
// both expect the pause banner alone.
TEST_F(RoutingSectionsTest, PauseAndInactiveBanners) {
    struct Case {
        const char* name;
        GeoMode mode;
        bool packReady;
        std::optional<GeoPauseReason> pause;
        std::optional<RoutingBanner> pauseBanner;
        std::optional<RoutingBanner> inactive;
    };
    // The second field is the banner's button text. An empty one, as in the provider's pause
    // below, means that the banner offers no action.
    const RoutingBanner missing{u("Mode is not active: the “Russia” list is not downloaded — all traffic goes "
                                  "through the tunnel"),
                                u("Download")};
    const Case cases[] = {
        {"active", GeoMode::ruDirect, true, std::nullopt, std::nullopt, std::nullopt},
        {"pack missing", GeoMode::ruDirect, false, std::nullopt, std::nullopt, missing},
        {"mode all needs no pack", GeoMode::all, false, std::nullopt, std::nullopt, std::nullopt},
        {"the provider's pause has no resume and hides the inactive banner", GeoMode::ruDirect, false,
         GeoPauseReason::panelDisabled, RoutingBanner{u("Paused: temporarily disabled by the provider"), QString()},
         std::nullopt},
        {"broken direct path", GeoMode::ruDirect, true, GeoPauseReason::windowsDirectDead,
         RoutingBanner{u("Paused: the direct path does not work on this machine"), u("Turn on")}, std::nullopt},
        {"carrier whitelist", GeoMode::ruDirect, false, GeoPauseReason::whitelistNetwork,
         RoutingBanner{u("Paused: the carrier lets only approved sites through"), u("Turn on")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.mode = c.mode;
        data.pause = c.pause;
        // The cases share one data object, so the pack made ready by an earlier case has to go
        // before this one sets its own state.
        data.ready.clear();
        if (c.packReady) ready(GeoPackId::ru);
        const RoutingModeView view = routingModeSection(data, *en);
        EXPECT_EQ(view.pause, c.pauseBanner);
        EXPECT_EQ(view.inactive, c.inactive);
        // The pack to download is set exactly when the inactive banner is. It is ru here because
        // the one case expecting that banner runs in ruDirect.
        EXPECT_EQ(view.inactivePack, c.inactive ? std::optional(GeoPackId::ru) : std::nullopt);
    }
}

// The direction shown is looked up in three steps: the user's stored choice, then a direction
// specific to this system, then the category's default, which a manifest may replace.
TEST_F(RoutingSectionsTest, CategoryDirectionsFollowTheChoiceThenThisSystemThenTheDefault) {
    data.mode = GeoMode::ruDirect;
    GeoPackReady& ru = ready(GeoPackId::ru);
    // A row shows a direction only if its category has counts in the pack, so the categories under
    // test need some. The value 5 itself doesn't matter.
    for (const char* name : {"tld-ru", "yandex", "vk"}) ru.counts[tagOf(name)] = sites(5);
    // These two checks guard the first case below: with no Windows direction for tld-ru, the
    // direct shown there on Windows must come from the default. If the catalogue changes, the test
    // stops here instead of passing for another reason.
    ASSERT_EQ(geoBuiltinCategory(u("tld-ru"))->defaultDirection, GeoDirection::direct);
    ASSERT_EQ(geoBuiltinCategory(u("tld-ru"))->platformDirections.count(GeoPlatform::windows), 0u);

    struct Case {
        const char* category;
        std::optional<GeoDirection> chosen;
        GeoDirection shown;
    };
    for (const Case& c : {Case{"tld-ru", std::nullopt, GeoDirection::direct},
                          Case{"tld-ru", GeoDirection::proxy, GeoDirection::proxy},
                          Case{"yandex", std::nullopt, GeoDirection::direct},
                          Case{"vk", GeoDirection::proxy, GeoDirection::proxy}}) {
        SCOPED_TRACE(c.category);
        // Drops the choice of the previous case; otherwise a stored proxy would still be there
        // when a later case expects the default.
        data.directions.clear();
        if (c.chosen) data.directions[u(c.category)] = *c.chosen;
        const auto view = routingCategoriesSection(data, *en);
        ASSERT_TRUE(view);
        EXPECT_EQ(categoryRow(*view, c.category).direction, c.shown);
    }

    // The service's default for a category, when this system has no direction of its own.
    data.catalog = GeoCatalog::build(
        GeoPanelManifest::fromJson(Json::parse(R"({"packs": {"ru": {"categories": {"yandex": {"default": "proxy"}}}}})"),
                                   GeoManifestSource::appConfig),
        std::nullopt);
    // The last case left a choice for vk. The pack's counts stay in place, as only the catalogue
    // was replaced, so yandex still has a direction to show.
    data.directions.clear();
    // The same row showed direct under the built-in catalogue, so proxy can only come from the
    // manifest. The temporary view lives until the end of the statement, which is long enough for
    // the reference taken from it.
    EXPECT_EQ(categoryRow(*routingCategoriesSection(data, *en), "yandex").direction, GeoDirection::proxy);
    // A stored choice still wins over the default that the manifest set.
    data.directions[u("yandex")] = GeoDirection::direct;
    EXPECT_EQ(categoryRow(*routingCategoriesSection(data, *en), "yandex").direction, GeoDirection::direct);
}

// Runs in two stages: first with no pack at all, then with a pack in which some categories are
// counted, some rejected and some absent.
TEST_F(RoutingSectionsTest, CategorySiteCountsMissingCountsAndThePartialCaption) {
    data.mode = GeoMode::ruDirect;
    {
        const auto view = routingCategoriesSection(data, *en);
        ASSERT_TRUE(view) << "a pack that is not ready still lists its categories";
        for (const RoutingCategoryRow& row : view->rows) {
            EXPECT_EQ(row.subtitle, u("not in the downloaded list — update the list")) << row.name.toStdString();
            EXPECT_EQ(row.opacity, kRoutingDimmedRow);
            // Without counts there is nothing for a direction to act on, so the optional stays
            // empty and the row doesn't fall back to the default.
            EXPECT_FALSE(row.direction);
        }
        // Hidden categories must not reach the page even when the whole pack is missing and the
        // rest of its rows are listed.
        for (const RoutingCategoryRow& row : view->rows) EXPECT_NE(row.name, u("ru-guards")) << "hidden";
        EXPECT_TRUE(view->partialCaption.isEmpty());
    }

    // This reference is used until the end of the test. Edits made through it, including those in
    // the plural loop, are what later section calls read.
    GeoPackReady& ru = ready(GeoPackId::ru);
    ru.counts[tagOf("yandex")] = sites(20, 1);
    // One entry of each of the six kinds must add up to "6 sites". If a kind were left out of the
    // sum, the row would read "5 sites".
    GeoCodeStats mixed;
    mixed.domain = 1;
    mixed.full = 1;
    mixed.regex = 1;
    mixed.plain = 1;
    mixed.cidr4 = 1;
    mixed.cidr6 = 1;
    ru.counts[tagOf("vk")] = mixed;
    // A count of one checks the English singular, "1 site".
    ru.counts[tagOf("max")] = sites(1);
    // Rejections are keyed by the plain category name, while counts use the key from tagOf. The
    // reasons suspicious and shrunk share one text; sourceDown reads like a category that is
    // simply absent, as mailru is below.
    ru.rejected[u("sber")] = u("suspicious");
    ru.rejected[u("tbank")] = u("shrunk");
    ru.rejected[u("ozon")] = u("sourceDown");
    // This flag alone brings up the caption checked below; in the first stage it was unset and the
    // caption was empty.
    ru.partial = true;
    const auto view = routingCategoriesSection(data, *en);
    ASSERT_TRUE(view);
    struct Case {
        const char* category;
        const char* subtitle;
        bool dimmed;
    };
    for (const Case& c : {Case{"yandex", "21 sites", false}, Case{"vk", "6 sites", false}, Case{"max", "1 site", false},
                          Case{"sber", "The list changed suspiciously — rejected", true},
                          Case{"tbank", "The list changed suspiciously — rejected", true},
                          Case{"ozon", "not in the downloaded list — update the list", true},
                          Case{"mailru", "not in the downloaded list — update the list", true}}) {
        SCOPED_TRACE(c.category);
        const RoutingCategoryRow& row = categoryRow(*view, c.category);
        EXPECT_EQ(row.subtitle, u(c.subtitle));
        EXPECT_EQ(row.opacity, c.dimmed ? kRoutingDimmedRow : 1.0);
        // A direction is present exactly when the row is not dimmed, so a row without usable data
        // offers nothing to switch.
        EXPECT_EQ(row.direction.has_value(), !c.dimmed);
    }
    EXPECT_EQ(view->partialCaption, u("Partial list — update it and categories will appear"));

    // Russian plurals of the summed count.
    const auto ru_ = stringsForLocale(VnLang::ru);
    // Russian picks the form by the last digits: 1 and 21 take the singular, 3 the form for a few,
    // 5 the form for many. 112 ends in 2 but takes the form for many, because 11 to 14 are
    // exceptions.
    for (const auto& [count, text] : std::map<qint64, const char*>{
             {1, "1 сайт"}, {3, "3 сайта"}, {5, "5 сайтов"}, {21, "21 сайт"}, {112, "112 сайтов"}}) {
        // The count is split over two counters so that the plural must follow the sum. For 21 the
        // parts are 20 and 1, and neither part alone would give "21 сайт" correctly.
        ru.counts[tagOf("yandex")] = sites(count - 1, 1);
        EXPECT_EQ(categoryRow(*routingCategoriesSection(data, *ru_), "yandex").subtitle, u(text));
    }
}

// A section that doesn't belong to the mode returns an empty optional, which differs from a view
// without rows. No pack is ready here, so the mode alone decides.
TEST_F(RoutingSectionsTest, CategoriesAndServicesBelongToTheirModes) {
    for (GeoMode mode : {GeoMode::all, GeoMode::servicesOnly, GeoMode::ruBlockedOnly}) {
        data.mode = mode;
        EXPECT_FALSE(routingCategoriesSection(data, *en)) << memberName(mode).toStdString();
    }
    data.mode = GeoMode::cnDirect;
    // Fatal on failure, because the next line dereferences the same result.
    ASSERT_TRUE(routingCategoriesSection(data, *en));
    EXPECT_EQ(routingCategoriesSection(data, *en)->rows.first().name, u("cn"));
    EXPECT_FALSE(routingServicesSection(data, *en));
    data.mode = GeoMode::servicesOnly;
    ASSERT_TRUE(routingServicesSection(data, *en));
}

// Pins which subtitle wins: the note about an included service comes before the site count, and
// the count is shown only when there is one.
TEST_F(RoutingSectionsTest, ServiceSubtitlesInTheirOrder) {
    data.mode = GeoMode::servicesOnly;
    {
        const auto view = routingServicesSection(data, *en);
        ASSERT_TRUE(view);
        EXPECT_EQ(serviceRow(*view, "instagram").subtitle, u("includes Facebook")) << "even without the list";
        EXPECT_EQ(serviceRow(*view, "youtube").subtitle, QString()) << "no list, nothing to count";
        for (const RoutingServiceRow& row : view->rows)
            EXPECT_FALSE(row.name.endsWith(u("-ip"))) << "the address lists are internal";
    }
    // From here on the list is present, so absent data and rejected data can be told apart.
    GeoPackReady& svc = ready(GeoPackId::svc);
    svc.counts[tagOf("youtube")] = sites(177);
    // Gives whatsapp a count on purpose: its row must still read "includes Facebook" and not "10
    // sites".
    svc.counts[tagOf("whatsapp")] = sites(10);
    svc.rejected[u("tiktok")] = u("suspicious");
    svc.rejected[u("discord")] = u("sourceDown");
    const auto view = routingServicesSection(data, *en);
    ASSERT_TRUE(view);
    struct Case {
        const char* service;
        const char* subtitle;
    };
    // openai has neither counts nor a rejection, and its subtitle is empty even though the pack is
    // ready. A category row in that state says that it is not in the downloaded list.
    for (const Case& c : {Case{"whatsapp", "includes Facebook"}, Case{"youtube", "177 sites"}, Case{"openai", ""},
                          Case{"tiktok", "The list changed suspiciously — rejected"},
                          Case{"discord", "not in the downloaded list — update the list"}}) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(serviceRow(*view, c.service).subtitle, u(c.subtitle));
    }
}

// The hint appears when the pack is ready, no pause is in force and none of the chosen names is a
// listed service. A stored name that the catalogue has dropped therefore counts as no choice.
TEST_F(RoutingSectionsTest, TheServicesHintCountsOnlyListedServices) {
    data.mode = GeoMode::servicesOnly;
    struct Case {
        const char* name;
        // An empty optional means that nothing was ever stored, an empty set that nothing is
        // chosen. The hint treats both alike.
        std::optional<std::set<QString>> services;
        bool packReady;
        std::optional<GeoPauseReason> pause;
        bool hint;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, true, std::nullopt, true},
        {"nothing chosen", std::set<QString>{}, true, std::nullopt, true},
        {"a name the catalogue no longer lists", std::set<QString>{u("gone-service")}, true, std::nullopt, true},
        {"one listed service", std::set<QString>{u("youtube")}, true, std::nullopt, false},
        {"paused", std::set<QString>{}, true, GeoPauseReason::whitelistNetwork, false},
        {"no list", std::set<QString>{}, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.services = c.services;
        data.pause = c.pause;
        // Removes the pack left by the previous case, so that the case without a list really has
        // none.
        data.ready.clear();
        if (c.packReady) ready(GeoPackId::svc);
        const auto view = routingServicesSection(data, *en);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->noneHint, c.hint);
    }
    // The last case left the svc pack absent, and the row still shows the stored choice. The on
    // flag follows the set of services, not the state of the list.
    data.services = std::set<QString>{u("youtube")};
    EXPECT_TRUE(serviceRow(*routingServicesSection(data, *en), "youtube").on);
    EXPECT_FALSE(serviceRow(*routingServicesSection(data, *en), "github").on);
}

// The switch shows on only when the setting is stored on and the ads pack is ready. With the pack
// missing it shows off and can't be used, even though the stored value is true.
TEST_F(RoutingSectionsTest, TheAdsSwitchNeedsItsList) {
    struct Case {
        bool packReady;
        bool stored;
        RoutingSwitchView view;
    };
    const QString title = u("Block ads and trackers");
    for (const Case& c : {
             Case{true, true, {title, u("Domains from the list get an empty DNS answer"), true, true, 1.0}},
             Case{true, false, {title, u("Domains from the list get an empty DNS answer"), false, true, 1.0}},
             Case{false, true,
                  {title, u("Needs the “Ad list” list — download it below"), false, false, kRoutingDisabledSwitch}},
         }) {
        data.ready.clear();
        if (c.packReady) ready(GeoPackId::ads);
        data.adBlock = c.stored;
        EXPECT_EQ(routingAdBlockSection(data, *en), c.view);
    }
    // No pack is ready at this point, since the last case cleared them. The QUIC card is still
    // enabled, so unlike the ads switch it depends on no list.
    data.blockQuic = false;
    EXPECT_FALSE(routingQuicCard(data, *en).on);
    EXPECT_TRUE(routingQuicCard(data, *en).enabled);
}

// A direct rule is checked first against the service hosts and then against the proxy rules that
// cover it. In these cases a proxy rule is reported as ok wherever it stands.
TEST_F(RoutingSectionsTest, UserRuleStates) {
    // One protected host is enough to show matching by whole labels: a direct rule for
    // vornak.example covers it, while vornak.example.org only shares the beginning of the text and
    // stays ok.
    const std::set<QString> service{u("api.vornak.example")};
    // Rules cover their subdomains unless exact is set, so the short form of this helper makes the
    // wide kind.
    auto rule = [](const char* host, GeoDirection d, bool exact = false) { return GeoUserRule{u(host), d, exact}; };
    const auto direct = GeoDirection::direct;
    const auto proxy = GeoDirection::proxy;
    struct Case {
        const char* name;
        QList<GeoUserRule> rules;
        // Switches off shadowing only. Protection of the service hosts still applies, as the case
        // that covers mode all shows.
        bool packMissing;
        std::map<QString, GeoUserRuleState> states;
        // Maps a shadowed rule to the first covering proxy rule in list order, not to the closest
        // one. For a.shop.example.org that is example.org when it is listed first, and
        // shop.example.org once the two are swapped.
        std::map<QString, QString> shadowedBy;
    };
    const Case cases[] = {
        {"a direct subdomain under a proxy parent",
         {rule("a.shop.example", direct), rule("shop.example", proxy)},
         false,
         {{u("a.shop.example"), GeoUserRuleState::shadowed}, {u("shop.example"), GeoUserRuleState::ok}},
         {{u("a.shop.example"), u("shop.example")}}},
        {"the same while the mode's pack is missing",
         {rule("a.shop.example", direct), rule("shop.example", proxy)},
         true,
         {{u("a.shop.example"), GeoUserRuleState::ok}, {u("shop.example"), GeoUserRuleState::ok}},
         {}},
        {"an exact proxy rule covers no subdomain",
         {rule("exact.example", proxy, true), rule("sub.exact.example", direct), rule("other.example", direct, true)},
         false,
         {{u("exact.example"), GeoUserRuleState::ok},
          {u("sub.exact.example"), GeoUserRuleState::ok},
          {u("other.example"), GeoUserRuleState::ok}},
         {}},
        {"the first covering proxy rule in list order",
         {rule("example.org", proxy), rule("shop.example.org", proxy), rule("a.shop.example.org", direct)},
         false,
         {{u("example.org"), GeoUserRuleState::ok},
          {u("shop.example.org"), GeoUserRuleState::ok},
          {u("a.shop.example.org"), GeoUserRuleState::shadowed}},
         {{u("a.shop.example.org"), u("example.org")}}},
        {"the other order",
         {rule("shop.example.org", proxy), rule("example.org", proxy), rule("a.shop.example.org", direct)},
         false,
         {{u("example.org"), GeoUserRuleState::ok},
          {u("shop.example.org"), GeoUserRuleState::ok},
          {u("a.shop.example.org"), GeoUserRuleState::shadowed}},
         {{u("a.shop.example.org"), u("shop.example.org")}}},
        {"a direct rule over a service host, also in mode all",
         {rule("vornak.example", direct), rule("api.vornak.example", direct, true), rule("vornak.example.org", direct),
          rule("api.vornak.example.org", proxy)},
         true,
         {{u("vornak.example"), GeoUserRuleState::protectedHost},
          {u("api.vornak.example"), GeoUserRuleState::protectedHost},
          {u("vornak.example.org"), GeoUserRuleState::ok},
          {u("api.vornak.example.org"), GeoUserRuleState::ok}},
         {}},
        {"protection before shadowing",
         {rule("example", proxy), rule("vornak.example", direct)},
         false,
         {{u("example"), GeoUserRuleState::ok}, {u("vornak.example"), GeoUserRuleState::protectedHost}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoutingUserRuleStates states = userRuleStates(c.rules, service, c.packMissing);
        EXPECT_EQ(states.states, c.states);
        // Checked apart from the states, so a rule reported as protected or ok must have no entry
        // here either.
        EXPECT_EQ(states.shadowedBy, c.shadowedBy);
    }
}

// Follows the rule states into the page: the notes with their tones, the counter, the hint that
// depends on the mode, and the errors at both limits.
TEST_F(RoutingSectionsTest, RuleRowNotesCounterAndHint) {
    data.mode = GeoMode::ruDirect;
    ready(GeoPackId::ru);
    data.serviceHosts = {u("api.vornak.example")};
    // Later checks address these rules by position: index 0 is the shadowed one and index 2 the
    // service host. Insert new rules at the end.
    data.userRules = {{u("a.shop.example"), GeoDirection::direct, false},
                      {u("shop.example"), GeoDirection::proxy, false},
                      {u("api.vornak.example"), GeoDirection::direct, false},
                      {u("only.example"), GeoDirection::direct, true},
                      {u("plain.example"), GeoDirection::direct, false}};
    const RoutingUserRulesView view = routingUserRulesSection(data, *en);
    const QList<RoutingUserRuleRow> expected{
        {u("a.shop.example"), GeoDirection::direct, u("has no effect: “shop.example” goes through the tunnel"),
         RoutingNoteTone::warning},
        {u("shop.example"), GeoDirection::proxy, QString(), RoutingNoteTone::none},
        {u("api.vornak.example"), GeoDirection::direct, u("service address — will not go direct"),
         RoutingNoteTone::warning},
        {u("only.example"), GeoDirection::direct, u("this name only, no subdomains"), RoutingNoteTone::muted},
        {u("plain.example"), GeoDirection::direct, QString(), RoutingNoteTone::none},
    };
    EXPECT_EQ(view.rows, expected);
    // The literal 200 is kept on purpose beside kGeoMaxUserRules, so a changed limit shows up here
    // and in the error text.
    EXPECT_EQ(view.counter, u("5 of 200"));
    EXPECT_TRUE(view.hint.startsWith(u("A site and all its subdomains")));
    EXPECT_TRUE(view.error.isEmpty());

    // In mode all the shadowing note goes away, while the service host keeps its warning, because
    // protection doesn't depend on the mode.
    data.mode = GeoMode::all;
    const RoutingUserRulesView all = routingUserRulesSection(data, *en);
    EXPECT_EQ(all.rows[0].note, QString()) << "nothing from a list goes direct to be shadowed";
    EXPECT_EQ(all.rows[2].tone, RoutingNoteTone::warning);
    EXPECT_TRUE(all.hint.startsWith(u("Everything goes through the tunnel now")));

    // Fills the list exactly to the limit, with alternating directions. The names don't cover one
    // another.
    data.userRules.clear();
    for (int i = 0; i < kGeoMaxUserRules; ++i)
        data.userRules << GeoUserRule{u("r%1.example").arg(i), i % 2 ? GeoDirection::direct : GeoDirection::proxy};
    // The error is set by hand: the section turns a stored error into text, and this test doesn't
    // go through adding one rule too many.
    data.userRuleError = GeoUserRuleError::limit;
    const RoutingUserRulesView full = routingUserRulesSection(data, *en);
    EXPECT_EQ(full.counter, u("200 of 200"));
    EXPECT_EQ(full.error, u("No more than 200 rules"));

    // The same check for programs, whose limit and error are separate from those of the rules.
    data.programs.clear();
    for (int i = 0; i < kGeoMaxPrograms; ++i) data.programs << u("app%1.exe").arg(i);
    data.programError = GeoProcessError::limit;
    const RoutingProgramsView programs = routingProgramsSection(data, *en);
    EXPECT_EQ(programs.counter, u("50 of 50"));
    EXPECT_EQ(programs.error, u("No more than 50 programs"));
    EXPECT_EQ(programs.rows.size(), kGeoMaxPrograms);
}

// Pins the text of each error listed here. An empty and an invalid entry share one text, for sites
// and for programs alike.
TEST_F(RoutingSectionsTest, ErrorTexts) {
    for (const auto& [error, text] : std::map<GeoUserRuleError, const char*>{
             {GeoUserRuleError::empty, "Invalid site name"},
             {GeoUserRuleError::invalid, "Invalid site name"},
             {GeoUserRuleError::ip, "IP addresses are not supported — enter a site name"},
             {GeoUserRuleError::duplicate, "This rule already exists"},
             {GeoUserRuleError::limit, "No more than 200 rules"}})
        EXPECT_EQ(userRuleErrorText(error, *en), u(text));
    // Only the beginning is compared, so the rest of this longer text can change without breaking
    // the test.
    EXPECT_TRUE(userRuleErrorText(GeoUserRuleError::singleLabel, *en).startsWith(u("Enter a site name, not a whole zone")));
    for (const auto& [error, text] : std::map<GeoProcessError, const char*>{
             {GeoProcessError::empty, "Invalid program name"},
             {GeoProcessError::invalid, "Invalid program name"},
             {GeoProcessError::folder, "Enter a program, not a folder"},
             {GeoProcessError::duplicate, "This program is already listed"},
             {GeoProcessError::limit, "No more than 50 programs"},
             {GeoProcessError::ownApp, "This is the app itself — its traffic is not changed"}})
        EXPECT_EQ(programErrorText(error, *en), u(text));
}

// The first server depends on the mode: alidns for cnDirect, yandex for ruDirect and for all.
// Cloudflare and Google follow in each case.
TEST_F(RoutingSectionsTest, DirectDnsRowsOfTheModesSide) {
    struct Case {
        GeoMode mode;
        GeoDirectDns inUse;
        QStringList servers;
    };
    for (const Case& c : {Case{GeoMode::cnDirect, GeoDirectDns::alidns, {"alidns", "cloudflare", "google"}},
                          Case{GeoMode::ruDirect, GeoDirectDns::yandex, {"yandex", "cloudflare", "google"}},
                          Case{GeoMode::all, GeoDirectDns::google, {"yandex", "cloudflare", "google"}}}) {
        SCOPED_TRACE(memberName(c.mode).toStdString());
        data.mode = c.mode;
        // The setting is a URL, not an enum value, so the selected row has to be found by matching
        // addresses.
        data.directDnsUrl = geoDnsUrl(c.inUse);
        const QList<RoutingChoiceRow> rows = routingDirectDnsRows(data);
        EXPECT_EQ(valuesOf(rows), c.servers);
        for (const RoutingChoiceRow& row : rows) {
            EXPECT_EQ(row.key, u("routing-dns-") + row.value);
            EXPECT_EQ(row.selected, row.value == memberName(c.inUse)) << row.value.toStdString();
            // Turns the row's value back into the enum. The optional is dereferenced directly, so
            // each row value must be a valid wire name.
            const QString address = geoDnsAddress(*enumFromWireValue<GeoDirectDns>(row.value));
            // The fixture supplies a DNS title for Google alone, so the other rows show the bare
            // address.
            EXPECT_EQ(row.title, row.value == u("google") ? address + u(" · Google") : address);
        }
    }
    // A URL that belongs to no row must leave them all unselected, with no fallback to the first
    // one.
    data.directDnsUrl = u("https://dns.pack.example/dns-query");
    for (const RoutingChoiceRow& row : routingDirectDnsRows(data))
        EXPECT_FALSE(row.selected) << "the manifest's resolver is none of the rows";
}

// Restarting is decided first and shows the progress text whatever the other flags say. Otherwise
// the bar needs both a live connection and pending changes; with either missing there is no bar.
TEST_F(RoutingSectionsTest, TheReconnectBar) {
    struct Case {
        bool restarting;
        bool connected;
        bool needs;
        std::optional<RoutingReconnectBarView> bar;
    };
    // The last field is the button text. It is empty while reconnecting, since there is nothing to
    // press then.
    const RoutingReconnectBarView applying{true, u("Rules updated — reconnecting…"), QString()};
    const RoutingReconnectBarView pending{false, u("Changes apply after the VPN reconnects"), u("Reconnect")};
    for (const Case& c : {Case{true, false, false, applying}, Case{true, true, true, applying},
                          Case{false, true, true, pending}, Case{false, false, true, std::nullopt},
                          Case{false, true, false, std::nullopt}}) {
        data.restarting = c.restarting;
        data.connected = c.connected;
        data.needsReconnect = c.needs;
        EXPECT_EQ(routingReconnectBar(data, *en), c.bar) << c.restarting << c.connected << c.needs;
    }
}
