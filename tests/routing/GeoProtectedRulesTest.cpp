// A user's rule against the service's own hosts: the one test behind the routing page's mark, the
// shared routing line and its toast; and which hosts count as the service's own.
#include "GeoServiceFixture.h"
#include "routing/GeoCategoryLists.h"
#include "routing/GeoProtectedRules.h"
#include "routing/GeoTransfer.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

GeoUserRule rule(const char* host, bool exact = false) { return GeoUserRule{u(host), GeoDirection::direct, exact}; }

}  // namespace

TEST(GeoProtectedRulesTest, ARuleHitsWhatItWouldCapture) {
    const std::set<QString> api = {u("api.vornak.example")};
    struct Case {
        const char* name;
        GeoUserRule rule;
        std::set<QString> hosts;
        bool hits;
    };
    const std::vector<Case> cases{
        {"nothing is protected", rule("api.vornak.example"), {}, false},
        {"the host itself", rule("api.vornak.example"), api, true},
        {"the host itself, exact", rule("api.vornak.example", true), api, true},
        {"a name under it", rule("eu.api.vornak.example", true), api, true},
        {"its parent with a dot", rule("vornak.example"), api, true},
        {"its parent, exact: only that name", rule("vornak.example", true), api, false},
        {"a parent without a dot", rule("example"), api, false},
        {"a neighbour", rule("www.vornak.example"), api, false},
        {"a look-alike", rule("xapi.vornak.example"), api, false},
    };
    for (const Case& c : cases) EXPECT_EQ(userRuleHitsProtected(c.rule, c.hosts), c.hits) << c.name;
}

struct ServiceHostsTest : GeoServiceFixture, ::testing::Test {
    ServiceHostsTest() {
        load();
        auto loading = routing().load();
        EXPECT_TRUE(drain(loading));
    }
};

TEST_F(ServiceHostsTest, ACheckHostIsTheServicesButNotProtected) {
    packs().setUplinkDomains({u("Node1.Example.")});
    const std::set<QString> service = packs().serviceHosts();
    const std::set<QString> protectedHosts = packs().protectedHosts();
    for (const char* host : {"api.vornak.example", "vornak.example", "node1.example", "connectivitycheck.gstatic.com"})
        EXPECT_TRUE(service.count(u(host))) << host;
    EXPECT_FALSE(protectedHosts.count(u("connectivitycheck.gstatic.com")));
    EXPECT_FALSE(protectedHosts.count(u("speed.cloudflare.com")));
    EXPECT_TRUE(protectedHosts.count(u("api.vornak.example")));
    EXPECT_TRUE(protectedHosts.count(u("node1.example")));
    ASSERT_FALSE(serviceAnchors().isEmpty());
    EXPECT_FALSE(service.count(serviceAnchors().first())) << "the lists' anchors are not the service's hosts";

    // A direct rule for the check host travels in the shared line; one for the API's site does not,
    // and the count the toast names is the one the line left out.
    ASSERT_FALSE(routing().addUserRule(u("connectivitycheck.gstatic.com"), GeoDirection::direct));
    ASSERT_FALSE(routing().addUserRule(u("vornak.example"), GeoDirection::direct));
    ASSERT_FALSE(routing().addUserRule(u("shop.example"), GeoDirection::proxy));
    const QString code = routing().exportCode(protectedHosts);
    const auto [error, import] = parseRoutingShareCode(code, [](GeoMode) { return true; });
    ASSERT_TRUE(import && import->rules);
    QStringList hosts;
    for (const GeoUserRule& r : *import->rules) hosts << r.host;
    EXPECT_EQ(hosts, (QStringList{u("connectivitycheck.gstatic.com"), u("shop.example")}));
    EXPECT_EQ(countRulesHittingProtected(routing(), protectedHosts), 1);
    EXPECT_EQ(countRulesHittingProtected(routing(), service), 2);
}
