#include "backend/ApiEndpoint.h"
#include "backend/HttpClient.h"
#include "BackendTestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

AppBuildConfig fourteen() {
    AppBuildConfig c = AppBuildConfig::fromSettingsJson(R"({
      "apiHost": "api.vn.test",
      "mirrorHosts": ["m1.two.test","m2.two.test","m3.two.test","m4.two.test","m5.two.test",
                      "m6.two.test","m7.two.test","m8.two.test","m9.two.test"],
      "thirdDomainMirrorHosts": ["a.three.test","b.three.test","c.three.test"],
      "cdnHost": "edge.two.test",
      "spkiPins": ["", "x"]
    })");
    return c;
}

QStringList urls(const QList<ApiEndpoint>& list) {
    QStringList out;
    for (const auto& e : list) out << e.url;
    return out;
}

}  // namespace

class ApiEndpointTest : public ::testing::Test {
protected:
    void SetUp() override { installAppBuildConfig(fourteen()); }
    void TearDown() override { resetAppBuildConfig(); }
};

TEST_F(ApiEndpointTest, BuiltInListFollowsTheSettings) {
    const auto list = builtInEndpoints();
    ASSERT_EQ(list.size(), 14);
    EXPECT_EQ(list[0].url, QStringLiteral("https://api.vn.test"));
    EXPECT_EQ(list[0].priority, 10);
    EXPECT_EQ(list[0].kind, QStringLiteral("direct"));
    EXPECT_EQ(list[1].priority, 20);
    EXPECT_EQ(list[9].priority, 28);
    EXPECT_EQ(list[9].kind, QStringLiteral("mirror"));
    EXPECT_EQ(list[10].url, QStringLiteral("https://a.three.test"));
    EXPECT_EQ(list[12].priority, 32);
    EXPECT_EQ(list[13].kind, QStringLiteral("cdn"));
    EXPECT_EQ(list[13].priority, 50);
    EXPECT_EQ(list[13].host, QStringLiteral("edge.two.test"));
    EXPECT_EQ(list[13].sni, QStringLiteral("edge.two.test"));
    EXPECT_EQ(appBuildConfig().spkiPins, QStringList{QStringLiteral("x")});
}

TEST_F(ApiEndpointTest, DocumentEntries) {
    const Json doc = Json::parse(R"([
      {"url": "  https://ok.test  ", "kind": "mirror", "priority": 5.9},
      {"url": "http://plain.test"},
      {"url": "https://"},
      "not an object",
      {"url": "https://defaults.test"},
      {"url": "https://odd.test", "kind": 7, "host": true, "sni": "sni.test"}
    ])");
    const auto list = parseEndpointList(doc);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ((*list)[0].url, QStringLiteral("https://ok.test"));
    EXPECT_EQ((*list)[0].priority, 5);
    EXPECT_EQ((*list)[1].priority, 100);
    EXPECT_EQ((*list)[1].kind, QStringLiteral("direct"));
    EXPECT_EQ((*list)[2].kind, QStringLiteral("7"));
    EXPECT_EQ((*list)[2].host, QStringLiteral("true"));
    EXPECT_EQ(dumpJson((*list)[2].toJson(), -1),
              R"({"url":"https://odd.test","priority":100,"kind":"7","host":"true","sni":"sni.test"})");
    EXPECT_EQ(dumpJson((*list)[1].toJson(), -1), R"({"url":"https://defaults.test","priority":100,"kind":"direct"})");
    EXPECT_FALSE(parseEndpointList(Json::parse(R"([{"url":"https://a.test","priority":"1"}])")));
    EXPECT_TRUE(parseEndpointList(Json::object())->isEmpty());
}

TEST_F(ApiEndpointTest, MergeKeepsSignedEntryOverBuiltInOriginAndStableOrder) {
    ApiEndpoint signedApi{QStringLiteral("https://API.vn.test:443/other"), 10, QStringLiteral("direct"), {}, {}};
    ApiEndpoint sameAsMirror{QStringLiteral("https://new.test"), 20, QStringLiteral("mirror"), {}, {}};
    const auto merged = mergeWithDefaultEndpoints({signedApi, sameAsMirror});
    EXPECT_EQ(merged.size(), 15);
    EXPECT_EQ(urls(merged).count(QStringLiteral("https://api.vn.test")), 0);
    EXPECT_EQ(merged[0].url, signedApi.url);
    // Equal priority 20: the given endpoint stays before the built-in one.
    EXPECT_EQ(merged[1].url, sameAsMirror.url);
    EXPECT_EQ(merged[2].url, QStringLiteral("https://m1.two.test"));
}

TEST_F(ApiEndpointTest, BaseUrlsAndRequestUrls) {
    struct Case {
        ApiEndpoint e;
        QString base;
    } cases[] = {
        {{QStringLiteral("https://m.test"), 1, QStringLiteral("mirror"), {}, {}}, QStringLiteral("https://m.test/api/v1")},
        {{QStringLiteral("https://m.test/"), 1, QStringLiteral("mirror"), {}, {}}, QStringLiteral("https://m.test/api/v1")},
        {{QStringLiteral("https://m.test/custom"), 1, QStringLiteral("mirror"), {}, {}}, QStringLiteral("https://m.test/custom")},
        {{QStringLiteral("https://10.1.2.3:8443"), 1, QStringLiteral("ip"), QStringLiteral("api.vn.test"), {}},
         QStringLiteral("https://api.vn.test:8443/api/v1")},
        {{QStringLiteral("https://10.1.2.3"), 1, QStringLiteral("ip"), {}, {}}, QStringLiteral("https://10.1.2.3/api/v1")},
        {{QStringLiteral("::bad"), 1, QStringLiteral("direct"), {}, {}}, QStringLiteral("https://api.vn.test/api/v1")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.e.baseUrl(), c.base) << c.e.url.toStdString();
    EXPECT_EQ(joinRequestUrl(QStringLiteral("https://m.test/api/v1/"), QStringLiteral("/session")),
              QStringLiteral("https://m.test/api/v1/session"));
    EXPECT_EQ(joinRequestUrl(QStringLiteral("https://m.test/api/v1"), QStringLiteral("https://x.test//f")),
              QStringLiteral("https://x.test//f"));

    const ApiEndpoint ip{QStringLiteral("https://10.1.2.3"), 1, QStringLiteral("ip"), QStringLiteral("h.test"), {}};
    EXPECT_TRUE(ip.isIpKind());
    EXPECT_EQ(ip.apiHost(), QStringLiteral("h.test"));
    EXPECT_EQ(ip.urlHost(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(ip.toString(), QStringLiteral("ip:https://10.1.2.3"));
    const ApiEndpoint cdn = builtInEndpoints().last();
    EXPECT_EQ(cdn.withoutEnvelope().kind, QStringLiteral("direct"));
    EXPECT_EQ(cdn.withoutEnvelope().host, cdn.host);
    EXPECT_EQ(ApiEndpoint{}.apiHost(), QStringLiteral("api.vn.test"));
}

TEST_F(ApiEndpointTest, UpdateDownloadRoutes) {
    const QString file = QStringLiteral("https://api.vn.test/files/setup.exe");
    const ApiEndpoint mirror{QStringLiteral("https://m3.two.test"), 22, QStringLiteral("mirror"), {}, {}};
    auto routes = updateDownloadRoutes(file, mirror);
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0].url, file);
    EXPECT_EQ(routes[0].endpoint.url, QStringLiteral("https://api.vn.test"));
    EXPECT_EQ(routes[1].url, QStringLiteral("https://m3.two.test/files/setup.exe"));
    EXPECT_EQ(routes[1].endpoint.url, mirror.url);

    const ApiEndpoint ip{QStringLiteral("https://10.1.2.3"), 5, QStringLiteral("ip"), QStringLiteral("api.vn.test"), {}};
    routes = updateDownloadRoutes(file, ip);
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[1].url, file);
    EXPECT_EQ(routes[1].endpoint.url, ip.url);

    EXPECT_EQ(updateDownloadRoutes(file, builtInEndpoints().first()).size(), 1);
    EXPECT_EQ(updateDownloadRoutes(QStringLiteral("https://cdn.other.test/x"), mirror).size(), 1);
    EXPECT_EQ(updateDownloadRoutes(file, builtInEndpoints().last()).size(), 1);  // cdn: no second try
}
