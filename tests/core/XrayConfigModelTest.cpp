#include "core/config/XrayConfig.h"
#include "core/config/XrayJsonMerge.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

Json parse(const char* text) { return Json::parse(text); }

std::string readDataFile(const QString& name) {
    QFile f(QStringLiteral(VORNAK_TEST_DATA_DIR "/xray-config/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll().toStdString();
}

// Reads a configuration text and writes it back on one line.
std::string roundTrip(const char* text) {
    auto config = XrayConfig::fromJson(parse(text));
    EXPECT_TRUE(config) << text << " → " << (config ? "" : config.error().toStdString());
    return config ? dumpJson(config->toJson(), -1) : std::string();
}

std::string outboundRoundTrip(const char* text) {
    auto outbound = XrayOutbound::readWithExtras(parse(text));
    EXPECT_TRUE(outbound) << text;
    return outbound ? dumpJson(outbound->toJsonWithExtras(), -1) : std::string();
}

}  // namespace

TEST(XrayConfigGoldenTest, FullConfigurationWritesTheGoldenTextByteForByte) {
    const std::string input = readDataFile(QStringLiteral("full-input.json"));
    const std::string expected = readDataFile(QStringLiteral("full-expected.json"));
    auto config = XrayConfig::fromJson(Json::parse(input));
    ASSERT_TRUE(config) << config.error().toStdString();
    EXPECT_EQ(dumpJson(config->toJson()) + "\n", expected);

    // What the model writes reads back to the same text: a second pass changes nothing.
    auto again = XrayConfig::fromJson(Json::parse(expected));
    ASSERT_TRUE(again);
    EXPECT_EQ(dumpJson(again->toJson()) + "\n", expected);
}

TEST(XrayConfigModelTest, RootAndSectionWritingRules) {
    EXPECT_EQ(dumpJson(XrayConfig{}.toJson(), -1), "{}");

    XrayConfig onlyOutbound;
    XrayOutbound direct;
    direct.protocol = QStringLiteral("freedom");
    direct.tag = QStringLiteral("direct");
    onlyOutbound.outbounds = std::vector<XrayOutbound>{direct};
    EXPECT_EQ(dumpJson(onlyOutbound.toJson(), -1), R"({"outbounds":[{"protocol":"freedom","tag":"direct"}]})");

    // Sections set one by one on a new root come out in the fixed order, not the order of setting.
    XrayConfig built;
    built.stats = XrayStats{};
    built.log = XrayLog{};
    built.log->loglevel = QStringLiteral("warning");
    built.env = XrayEnv{};
    built.env->xrayLocationAsset = QStringLiteral("C:/a");
    built.name = QStringLiteral("n");
    EXPECT_EQ(dumpJson(built.toJson(), -1),
              R"({"name":"n","env":{"xray.location.asset":"C:/a"},"log":{"loglevel":"warning"},"stats":{}})");

    // The encoder writes a record in place inside a larger value.
    Json wrapper = {{"config", built.log.value()}};
    EXPECT_EQ(dumpJson(wrapper, -1), R"({"config":{"loglevel":"warning"}})");
}

TEST(XrayConfigModelTest, ReadsAndWritesBackAsThePartsSay) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        // Marker: any object reads as present, written empty; null is absent.
        {R"({"stats":{"a":1}})", R"({"stats":{}})"},
        {R"({"stats":{}})", R"({"stats":{}})"},
        {R"({"stats":null})", "{}"},
        // Whole numbers are cut toward zero.
        {R"({"dns":{"serveExpiredTTL":3600.9}})", R"({"dns":{"serveExpiredTTL":3600}})"},
        {R"({"dns":{"servers":[{"port":-53.7}]}})", R"({"dns":{"servers":[{"port":-53}]}})"},
        // Port texts stay texts; a port given as a number (the usual form of public client
        // configurations) is written as its text.
        {R"({"routing":{"rules":[{"port":"53"}]}})", R"({"routing":{"rules":[{"port":"53"}]}})"},
        {R"({"routing":{"rules":[{"port":443,"sourcePort":53.0,"localPort":"1000-2000"}]}})",
         R"({"routing":{"rules":[{"port":"443","sourcePort":"53","localPort":"1000-2000"}]}})"},
        {R"({"inbounds":[{"listen":"127.0.0.1","port":10808,"protocol":"socks"}]})",
         R"({"inbounds":[{"listen":"127.0.0.1","port":"10808","protocol":"socks"}]})"},
        {R"({"dns":{"hosts":{"a.test":["1.1.1.1"]}}})", R"({"dns":{"hosts":{"a.test":["1.1.1.1"]}}})"},
        // Maps keep the order they were read in.
        {R"({"policy":{"levels":{"1":{},"0":{"handshake":4}}}})", R"({"policy":{"levels":{"1":{},"0":{"handshake":4}}}})"},
        {R"({"routing":{"rules":[]}})", R"({"routing":{"rules":[]}})"},
        // Unknown root and section keys are dropped.
        {R"({"observatory":{"subjectSelector":["p"]},"transport":{},"log":{"x":1}})", R"({"log":{}})"},
        {R"({"log":{}})", R"({"log":{}})"},
        // Null members are absent, never written.
        {R"({"name":null,"log":{"access":null},"inbounds":null})", R"({"log":{}})"},
        {R"({"inbounds":[{"sniffing":{"destOverride":[]}}]})", R"({"inbounds":[{"sniffing":{"destOverride":[]}}]})"},
        // 64-bit integers survive exactly.
        {R"({"fakeDns":[{"poolSize":9223372036854775807}]})", R"({"fakeDns":[{"poolSize":9223372036854775807}]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.input), c.output) << c.input;
}

TEST(XrayConfigModelTest, WrongJsonTypesFailTheWholeRead) {
    struct Case {
        const char* input;
        const char* path;  // the error names where the wrong value is
    };
    const Case cases[] = {
        {R"({"stats":true})", "stats"},
        {R"({"name":5})", "name"},
        {R"({"log":"x"})", "log"},
        {R"({"dns":{"serveExpiredTTL":"3600"}})", "dns.serveExpiredTTL"},
        {R"({"log":{"dnsLog":"true"}})", "log.dnsLog"},
        {R"({"log":{"dnsLog":1}})", "log.dnsLog"},
        {R"({"dns":{"servers":[{"address":"1.1.1.1"},"8.8.8.8"]}})", "dns.servers[1]"},
        {R"({"dns":{"hosts":{"a.test":"1.1.1.1"}}})", "dns.hosts.a.test"},
        {R"({"dns":{"servers":[{"domains":["a",null]}]}})", "dns.servers[0].domains[1]"},
        {R"({"routing":{"rules":[{"port":53.5}]}})", "routing.rules[0].port"},
        {R"({"routing":{"rules":[{"sourcePort":["53"]}]}})", "routing.rules[0].sourcePort"},
        {R"({"routing":{"rules":[{"attrs":{"k":1}}]}})", "routing.rules[0].attrs.k"},
        {R"({"routing":{"balancers":[{"strategy":{"settings":[]}}]}})", "routing.balancers[0].strategy.settings"},
        {R"({"inbounds":[{"port":true}]})", "inbounds[0].port"},
        {R"({"inbounds":{}})", "inbounds"},
        {R"({"policy":{"levels":{"0":{"handshake":true}}}})", "policy.levels.0.handshake"},
        {R"({"fakeDns":[{"poolSize":1e19}]})", "fakeDns[0].poolSize"},
        {R"({"fakeDns":[{"poolSize":18446744073709551615}]})", "fakeDns[0].poolSize"},
        {R"({"outbounds":[{"streamSettings":{"port":"443"}}]})", "outbounds[0].streamSettings.port"},
        {R"({"outbounds":[{"settings":"x"}]})", "outbounds[0].settings"},
        {R"({"outbounds":[{"mux":{"enabled":"yes"}}]})", "outbounds[0].mux.enabled"},
        {R"({"outbounds":[{"tag":1}]})", "outbounds[0].tag"},
        {R"({"outbounds":[1]})", "outbounds[0]"},
        {R"({"outbounds":[{"streamSettings":{"sockopt":{"happyEyeballs":{"tryDelayMs":"250"}}}}]})",
         "outbounds[0].streamSettings.sockopt.happyEyeballs.tryDelayMs"},
        {R"({"outbounds":[{"streamSettings":{"tlsSettings":[]}}]})", "outbounds[0].streamSettings.tlsSettings"},
        {R"({"outbounds":[{"streamSettings":{"kcpSettings":1}}]})", "outbounds[0].streamSettings.kcpSettings"},
    };
    for (const Case& c : cases) {
        auto config = XrayConfig::fromJson(parse(c.input));
        ASSERT_FALSE(config) << c.input;
        EXPECT_TRUE(config.error().startsWith(QString::fromUtf8(c.path) + QLatin1Char(':'))) << c.input << " → "
                                                                                         << config.error().toStdString();
    }
    EXPECT_FALSE(XrayConfig::fromJson(parse("[]")));
}

TEST(XrayOutboundModelTest, MergingWriteKeepsUnknownKeysInPlace) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        // The typed keys already in the object keep their place; settings and stream come from the
        // typed record and are appended.
        {R"({"protocol":"vless","settings":{"a":1},"streamSettings":{"network":"raw"},"tag":"p"})",
         R"({"protocol":"vless","tag":"p","settings":{"a":1},"streamSettings":{"network":"raw"}})"},
        // An unknown top-level key stays where it was, with its value.
        {R"({"tag":"p","proxySettings":{"tag":"x"},"protocol":"trojan"})", R"({"tag":"p","proxySettings":{"tag":"x"},"protocol":"trojan"})"},
        // Unknown keys inside mux are not kept.
        {R"({"mux":{"enabled":true,"extra":1}})", R"({"mux":{"enabled":true}})"},
        // mKCP options come back through the stream's extras.
        {R"({"streamSettings":{"kcpSettings":{"mtu":1350}}})", R"({"streamSettings":{"kcpSettings":{"mtu":1350}}})"},
        // alpn: a comma list becomes an array; an array stays one; a number is not typed but kept as read.
        {R"({"streamSettings":{"tlsSettings":{"alpn":"h2, http/1.1"}}})", R"({"streamSettings":{"tlsSettings":{"alpn":["h2","http/1.1"]}}})"},
        {R"({"streamSettings":{"tlsSettings":{"alpn":["h3"]}}})", R"({"streamSettings":{"tlsSettings":{"alpn":["h3"]}}})"},
        {R"({"streamSettings":{"tlsSettings":{"alpn":5}}})", R"({"streamSettings":{"tlsSettings":{"alpn":5}}})"},
        {R"({"streamSettings":{"sockopt":{"tcpFastOpen":"on"}}})", R"({"streamSettings":{"sockopt":{"tcpFastOpen":"on"}}})"},
        {R"({"streamSettings":{"port":443.0}})", R"({"streamSettings":{"port":443}})"},
        {R"({"streamSettings":{"splithttpSettings":{"path":"/p"}}})", R"({"streamSettings":{"splithttpSettings":{"path":"/p"}}})"},
        {"{}", "{}"},
    };
    for (const Case& c : cases) EXPECT_EQ(outboundRoundTrip(c.input), c.output) << c.input;

    EXPECT_FALSE(XrayOutbound::readWithExtras(Json::object())->extras.has_value());
}

TEST(XrayOutboundModelTest, TypedValuesSetByTheSystemWin) {
    auto outbound = XrayOutbound::readWithExtras(parse(R"({"tag":"old","x":1,"protocol":"vless","streamSettings":{
        "network":"tcp","tlsSettings":{"serverName":"a.test","allowInsecure":true},"sockopt":{"mark":1}}})"));
    ASSERT_TRUE(outbound);
    outbound->tag = QStringLiteral("proxy-0");
    outbound->streamSettings->network = QStringLiteral("raw");
    outbound->streamSettings->tlsSettings->serverName = QStringLiteral("b.test");
    EXPECT_EQ(dumpJson(outbound->toJsonWithExtras(), -1),
              R"({"tag":"proxy-0","x":1,"protocol":"vless","streamSettings":{"network":"raw","tlsSettings":{"serverName":"b.test","allowInsecure":true},"sockopt":{"mark":1}}})");
    // Handed to the encoder, an outbound writes its merged form.
    EXPECT_EQ(Json(*outbound), outbound->toJsonWithExtras());
    // The typed write alone leaves the outbound's own unknown keys out.
    EXPECT_FALSE(outbound->toJson().contains("x"));
}

TEST(XrayOutboundModelTest, ConditionalSockoptKeysAndLenientKinds) {
    Sockopt s;
    s.domainStrategy = QString();
    s.tcpFastOpen = Json("yes");  // not a flag or a number: never written
    EXPECT_EQ(dumpJson(s.toJson(), -1), "{}");
    s.domainStrategy = QStringLiteral("UseIPv4");
    s.tcpFastOpen = Json(256);
    EXPECT_EQ(dumpJson(s.toJson(), -1), R"({"tcpFastOpen":256,"domainStrategy":"UseIPv4"})");

    auto read = Sockopt::fromJson(parse(R"({"tcpFastOpen":"x"})"));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->tcpFastOpen.has_value());
    EXPECT_EQ(Sockopt::fromJson(parse(R"({"tcpFastOpen":true})"))->tcpFastOpen, Json(true));

    struct ListCase {
        const char* json;
        std::optional<QStringList> list;
    };
    const ListCase lists[] = {
        {R"(" h2 ,, http/1.1 ")", QStringList{"h2", "http/1.1"}},
        {R"("")", QStringList{}},
        {R"(["a", 1, true, " b "])", QStringList{"a", "1", "true", " b "}},
        {"5", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const ListCase& c : lists) EXPECT_EQ(readTextList(parse(c.json)), c.list) << c.json;
}

TEST(XrayOutboundModelTest, ProtocolSettingsRecords) {
    auto vless = VlessSettings::fromJson(parse(R"({"reverse":{"tag":"r"},"encryption":"none","id":"u","port":443.0,"address":"a"})"));
    ASSERT_TRUE(vless);
    EXPECT_EQ(dumpJson(vless->toJson(), -1), R"({"address":"a","port":443,"id":"u","encryption":"none","reverse":{"tag":"r"}})");

    auto http = HttpProxySettings::fromJson(parse(R"({"headers":{"B":"2","A":"1"},"port":8080})"));
    ASSERT_TRUE(http);
    EXPECT_EQ(dumpJson(http->toJson(), -1), R"({"port":8080,"headers":{"B":"2","A":"1"}})");

    EXPECT_FALSE(HttpProxySettings::fromJson(parse(R"({"headers":{"A":1}})")));
    EXPECT_FALSE(TrojanSettings::fromJson(parse(R"({"port":"443"})")));
    EXPECT_FALSE(ShadowsocksSettings::fromJson(parse(R"({"method":null,"password":1})")));

    HysteriaOutboundSettings hy;
    hy.port = 443;
    hy.address = QStringLiteral("h");
    hy.version = 2;
    EXPECT_EQ(dumpJson(hy.toJson(), -1), R"({"version":2,"address":"h","port":443})");
}

TEST(XrayJsonMergeTest, MergeFollowsBaseOrderAndOverlayWins) {
    const Json base = parse(R"({"a":1,"o":{"x":1,"y":[1,2]},"b":2,"e":{}})");
    const Json overlay = parse(R"({"n":0,"o":{"y":[3],"z":1},"a":"A","e":{"k":1}})");
    EXPECT_EQ(dumpJson(mergeJsonMaps(base, overlay), -1), R"({"a":"A","o":{"x":1,"y":[3],"z":1},"b":2,"e":{"k":1},"n":0})");
    EXPECT_EQ(dumpJson(base, -1), R"({"a":1,"o":{"x":1,"y":[1,2]},"b":2,"e":{}})");  // base untouched
    EXPECT_EQ(mergeJsonMaps(std::nullopt, overlay), overlay);
    EXPECT_EQ(mergeJsonMaps(Json::object(), overlay), overlay);
    EXPECT_EQ(nonEmptyMapCopy(Json::object()), std::nullopt);
    EXPECT_EQ(nonEmptyMapCopy(parse(R"({"k":null})")), parse(R"({"k":null})"));
}

TEST(XrayConfigModelTest, MarkersAreWrittenEmptyByTheEncoder) {
    EXPECT_EQ(Json(XrayStats{}), Json::object());
    EXPECT_EQ(Json(KcpSettings{}), Json::object());
}

TEST(XrayConfigModelTest, AbsurdlyDeepTextIsRefusedWhenParsed) {
    auto nested = [](int depth) {
        return R"({"outbounds":[{"settings":{"a":)" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}}]}";
    };
    // Copying or writing such a value would recurse once per level and could exhaust the stack.
    EXPECT_FALSE(parseJson(nested(200000)));
    auto usual = parseJson(nested(400));
    ASSERT_TRUE(usual);
    auto config = XrayConfig::fromJson(*usual);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->toJson(), *usual);
}
