#include "GeoServiceFixture.h"

#include "connect/NetworkContext.h"
#include "core/builder/RoutingDraft.h"
#include "core/builder/XraySettings.h"
#include "routing/GeoPlanning.h"
#include "routing/GeoStartRouting.h"
#include "routing/ScriptedTcpConnector.h"
#include "routing/V2rayCheck.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

// The network verdict of the process for one test.
struct NetworkModeScope {
    explicit NetworkModeScope(NetworkMode mode) : saved(NetworkContext::instance().mode) {
        NetworkContext::instance().mode = mode;
    }
    ~NetworkModeScope() { NetworkContext::instance().mode = saved; }
    NetworkMode saved;
};

struct PlanningTest : GeoServiceFixture, ::testing::Test {
    PlanningTest() { load(); }

    std::optional<GeoConfigInput> prepare(bool apply = true) {
        log.clear();
        return awaitValue(packs().prepareRouting(apply));
    }
    // An "ads" pack with both ad lists stored.
    void storeAdsPack() {
        GeoPackStore& store = packs().openStore();
        GeoPackState state;
        state.files[u("site")] =
            store.write(u("vn-ads-site"),
                        writeSiteList({{u("ADS"), {GeoDomainEntry(GeoEntryType::domain, u("ads.example"))}},
                                       {u("ADS-FULL"),
                                        {GeoDomainEntry(GeoEntryType::domain, u("ads.example")),
                                         GeoDomainEntry(GeoEntryType::domain, u("tracker.example"))}}}),
                        u("panel"));
        packs().setPackState(GeoPackId::ads, state);
    }
    // An "svc" pack that holds only the named service list.
    void storeSvcPack(const char* code, const char* host) {
        GeoPackStore& store = packs().openStore();
        GeoPackState state;
        state.files[u("site")] = store.write(
            u("vn-svc-site"), writeSiteList({{u(code), {GeoDomainEntry(GeoEntryType::domain, u(host))}}}), u("panel"));
        packs().setPackState(GeoPackId::svc, state);
    }
    QStringList lines(const char* prefix) const { return log.filter(u(prefix)); }

    NetworkModeScope network{NetworkMode::open};
};

const QRegularExpression kStatusOn(QStringLiteral("^geo=on\\(ruDirect standard site=[0-9a-f]{8} ip=[0-9a-f]{8}\\)$"));

}  // namespace

TEST_F(PlanningTest, AStartFromTheBuiltInPackGivesTheBuilderItsRules) {
    // The chosen resolver answers, so the input keeps it.
    ScriptedTcpConnector connector;
    connector.opensAfter = {{u("1.1.1.1"), 20}, {u("77.88.8.8"), 20}, {u("8.8.8.8"), 20}};
    auto task = prepareGeoRoutingTimed(
        {QStringLiteral("Node.Example."), QStringLiteral("10.0.0.1")},
        [this](QStringList hosts) { return packs().prepareForStart(std::move(hosts)); }, connector,
        [this](const QString& line) { log << line; });
    // The rules files are built on a worker thread; the probe waits on the fake clock.
    ASSERT_TRUE(spinUntil(
        [&] {
            clock.advance(10);
            return task.isReady();
        },
        20'000));
    const std::optional<GeoConfigInput> input = resultOf(task);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->directDomains.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ext:vn-rules-site-[0-9a-f]{8}\\.dat:VN-DIRECT$"))
                    .match(input->directDomains.first())
                    .hasMatch())
        << input->directDomains.first().toStdString();
    EXPECT_EQ(input->directDnsDomains, input->directDomains);
    EXPECT_FALSE(input->catchAllDirect);
    EXPECT_TRUE(kStatusOn.match(packs().statusLine()).hasMatch()) << packs().statusLine().toStdString();
    EXPECT_EQ(packs().uplinkDomains(), QSet<QString>{u("node.example")});

    // The running key is the key of the state the start was made from.
    const QString current = awaitValue(packs().currentConfigKey());
    EXPECT_EQ(packs().runningKey(), current);
    EXPECT_TRUE(current.startsWith(u("mode=ruDirect;"))) << current.toStdString();
    EXPECT_TRUE(current.contains(u(";packs=ru:"))) << current.toStdString();

    // The configuration builder's rules from it.
    RoutingInputs inputs;
    inputs.routingInput = input;
    inputs.ownDomains = {u("api.vornak.example")};
    const RoutingDraft draft = buildRoutingDraft(XraySettings{}, inputs);
    QStringList tags;
    for (const RuleDraft& rule : draft.customRules) tags << rule.ruleTag;
    EXPECT_TRUE(tags.contains(u("geoTunnel"))) << tags.join(',').toStdString();
    EXPECT_TRUE(tags.contains(u("geoDirect"))) << tags.join(',').toStdString();
    EXPECT_LT(tags.indexOf(u("geoTunnel")), tags.indexOf(u("geoDirect")));

    EXPECT_EQ(log.filter(u("гео: правила собраны за")).size(), 1);
    EXPECT_EQ(connector.asked.first(), u("1.1.1.1:443"));

    // A real core loads the input's items from the rules folder.
    if (!QFile::exists(kV2ray)) GTEST_SKIP() << "v2ray is not unpacked (run scripts/install-deps)";
    Json rules = Json::array();
    for (const auto& [items, field, outbound] :
         {std::tuple{input->directDomains, "domain", "direct"}, std::tuple{input->proxyDomains, "domain", "proxy"},
          std::tuple{input->adDomains, "domain", "block"}, std::tuple{input->directIps, "ip", "direct"},
          std::tuple{input->proxyIps, "ip", "proxy"}})
        for (const QString& item : items)
            rules.push_back({{"type", "field"}, {field, Json::array({toStd(item)})}, {"outboundTag", outbound}});
    ASSERT_FALSE(rules.empty());
    const V2rayResult checked = checkWithV2ray(datDir(), rules);
    EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
}

// A top-level label that a pack's compile accepted from its lists' own top-level domain lists is
// accepted by the rules files as well; without that record the last check drops it.
TEST_F(PlanningTest, TopLevelLabelsTheCompileAcceptedReachTheRulesFiles) {
    routing().setMode(GeoMode::cnDirect);
    GeoPackStore& store = packs().openStore();
    GeoPackState state;
    state.files[u("site")] = store.write(
        u("vn-cn-site"),
        writeSiteList({{u("CN"),
                        {GeoDomainEntry(GeoEntryType::domain, u("anquan")),
                         GeoDomainEntry(GeoEntryType::domain, u("baidu.com"))}}}),
        u("github-raw"));
    state.topLevelLabels = {u("anquan")};
    packs().setPackState(GeoPackId::cn, state);
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(lines("гео: последний рубеж").isEmpty()) << log.join(u("\n")).toStdString();

    state.topLevelLabels.clear();
    packs().setPackState(GeoPackId::cn, state);
    ASSERT_TRUE(prepare());
    EXPECT_EQ(lines("гео: последний рубеж"),
              QStringList{u("гео: последний рубеж правил выбросил — одиночных меток 1, широких адресов 0")});
}

TEST_F(PlanningTest, OffPlansAndWhatStillActs) {
    routing().setMode(GeoMode::all);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(packs().statusLine(), u("geo=off(mode-all)"));
    EXPECT_TRUE(lines("гео: не действует").isEmpty());

    // Ad blocking alone still builds the ad list.
    storeAdsPack();
    routing().setAdBlock(true);
    const auto adsOnly = prepare();
    ASSERT_TRUE(adsOnly);
    EXPECT_EQ(adsOnly->adDomains.size(), 1);
    EXPECT_TRUE(adsOnly->directDomains.isEmpty());
    EXPECT_EQ(lines("гео: не действует"), QStringList{u("гео: не действует — mode-all (реклама действует)")})
        << log.join(u("\n")).toStdString();
    EXPECT_EQ(packs().currentPlan()->ruleSet->ads.first().name, u("ADS-FULL"));

    routing().pause(GeoPauseReason::panelDisabled);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(packs().statusLine(), u("geo=off(paused:panelDisabled)"));
    EXPECT_EQ(lines("гео: не действует"), QStringList{u("гео: не действует — paused:panelDisabled")});
    EXPECT_TRUE(packs().configFiles().isEmpty());
}

TEST_F(PlanningTest, AWhitelistNetworkPausesAndAnOpenOneResumes) {
    routing().setMode(GeoMode::servicesOnly);
    {
        NetworkModeScope whitelist(NetworkMode::whitelist);
        EXPECT_FALSE(prepare());
        EXPECT_EQ(packs().statusLine(), u("geo=off(whitelist-pause)"));
        EXPECT_EQ(routing().pauseReason(), GeoPauseReason::whitelistNetwork);
        EXPECT_EQ(lines("гео: приостановлено"),
                  (QStringList{u("гео: приостановлено — whitelistNetwork"),
                               u("гео: приостановлено — сеть пропускает только белые списки")}));
    }
    prepare();
    EXPECT_FALSE(routing().pauseReason());
}

TEST_F(PlanningTest, ServicesOnlyTunnelsTheChosenServicesOrEverything) {
    routing().setMode(GeoMode::servicesOnly);
    storeSvcPack("YOUTUBE", "video.example");

    // Chosen and listed: the service through the tunnel, the rest direct.
    routing().setService(u("youtube"), true);
    const auto listed = prepare();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->proxyDomains.size(), 1);
    EXPECT_TRUE(listed->catchAllDirect);
    EXPECT_TRUE(listed->directDnsAsFallback);

    // Chosen but not in the pack: not everything direct.
    routing().setService(u("youtube"), false);
    routing().setService(u("netflix"), true);
    const auto missing = prepare();
    EXPECT_TRUE(!missing || !missing->catchAllDirect);
    EXPECT_EQ(lines("гео: списков выбранных сервисов"),
              QStringList{u("гео: списков выбранных сервисов нет в файле правил — весь трафик через туннель")});

    // None chosen: everything direct, as asked.
    routing().setService(u("netflix"), false);
    const auto none = prepare();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->catchAllDirect);
}

TEST_F(PlanningTest, PreparingWithoutApplyLeavesTheCurrentPlan) {
    ASSERT_TRUE(prepare());
    const QString status = packs().statusLine();
    const auto input = packs().currentInput();
    const QSet<QString> files = packs().configFiles();
    routing().setMode(GeoMode::all);
    storeAdsPack();
    routing().setAdBlock(true);
    EXPECT_FALSE(prepare(false));
    EXPECT_EQ(packs().statusLine(), status);
    EXPECT_EQ(packs().currentInput(), input);
    EXPECT_EQ(packs().configFiles(), files);
}

TEST_F(PlanningTest, OverBudgetRunsWithoutRules) {
    const GeoBudget tiny = [] {
        GeoBudget b;
        b.residentBytes = 100;
        return b;
    }();
    const GeoCatalog catalog = packs().catalog();
    GeoPackReader reader = packs().packReader();
    const GeoPlanResult plan =
        planGeoRules({.budget = tiny, .catalog = catalog, .reader = reader, .settings = routing()});
    EXPECT_EQ(plan.offReason, u("budget"));
    ASSERT_TRUE(plan.verdict);
    EXPECT_FALSE(plan.verdict->fits);
    EXPECT_EQ(plan.toText(), u("GeoPlanResult(off: budget)"));
}
