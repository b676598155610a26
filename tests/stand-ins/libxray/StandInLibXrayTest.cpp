// The stand-in core library answering real requests through the bridge's worker thread.
#include "support/TestSupport.h"
#include "core/bridge/LibXrayBridge.h"
#include "core/bridge/LibXrayCalls.h"
#include "core/bridge/LibXrayResponse.h"
#include "core/links/OutboundJson.h"
#include "core/links/ShareLinkConversion.h"
#include "core/links/ShareLinks.h"
#include "support/LoopbackNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSet>
#include <QTcpServer>

using namespace vornak;
using test::LoopbackNode;

namespace {

QString standInPath() { return QStringLiteral(VORNAK_BIN_DIR "/libXray.so"); }

PingBatchRequest pingOf(const QStringList& configs, int timeoutSeconds, const QString& url) {
    PingBatchRequest r;
    for (const auto& c : configs) r.configs.push_back({c});
    r.timeout = timeoutSeconds;
    r.url = url;
    return r;
}

}  // namespace

TEST(StandInLibXrayTest, FreePortsAreDistinctAndFree) {
    LibXrayBridge bridge(standInPath());
    auto answer = test::runTask(requestFreePorts(bridge, 3));
    ASSERT_FALSE(answer.error) << qPrintable(*answer.error);
    ASSERT_EQ(answer.ports.size(), 3);
    EXPECT_EQ(QSet<int>(answer.ports.begin(), answer.ports.end()).size(), 3);
    for (int port : answer.ports) {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) << port;
    }
    auto refused = test::runTask(requestFreePorts(bridge, 0));
    EXPECT_TRUE(refused.ports.isEmpty());
    ASSERT_TRUE(refused.error);
    EXPECT_FALSE(refused.error->isEmpty());
}

TEST(StandInLibXrayTest, VersionAndUnsupportedMethods) {
    LibXrayBridge bridge(standInPath());
    EXPECT_EQ(test::runTask(readXrayVersion(bridge)), "25.1.1-standin");
    auto other = test::awaitValue(bridge.invoke(LibXrayRequest::make(LibXrayMethod::getXrayState)));
    ASSERT_TRUE(other);
    const auto response = LibXrayResponse::parse(*other);
    EXPECT_FALSE(response.success);
    EXPECT_FALSE(response.error.isEmpty());
}

TEST(StandInLibXrayTest, ConvertsEachShareLinkKindIntoAnOutbound) {
    LibXrayBridge bridge(standInPath());
    struct Case {
        const char* link;
        const char* protocol;  // after flattening
        const char* address;
        int port;
        const char* secretKey;
        const char* secret;
    };
    const Case cases[] = {
        {"vless://"
         "0b6c2b7e-1c1f-4d4e-9a65-3f4f9d2c1a10@vl.example.com:443?type=tcp&security=reality&sni=a.com&fp=chrome&pbk="
         "Zl9pJ1xLhXgMhgFqGyC5Z9k1Lw2hBZ3gJ9m8YyWQm0E&sid=ab&flow=xtls-rprx-vision#VL",
         "vless", "vl.example.com", 443, "id", "0b6c2b7e-1c1f-4d4e-9a65-3f4f9d2c1a10"},
        {"vmess://6a2f@vm.example.com:8443?type=ws&encryption=auto&security=tls&path=%2Fws&host=cdn.example.com",
         "vmess", "vm.example.com", 8443, "id", "6a2f"},
        {"trojan://p%40ss@tr.example.com:443?security=tls&sni=tr.example.com#TR", "trojan", "tr.example.com", 443,
         "password", "p@ss"},
        {"ss://YWVzLTI1Ni1nY206c2VjcmV0@ss.example.com:8388#SS", "shadowsocks", "ss.example.com", 8388, "password",
         "secret"},
        {"ss://YWVzLTEyOC1nY206cHdAMS4yLjMuNDo4Mzg4#legacy", "shadowsocks", "1.2.3.4", 8388, "method", "aes-128-gcm"},
        {"hysteria2://auth@hy.example.com:8443?sni=hy.example.com&insecure=0#HY", "hysteria", "hy.example.com", 8443,
         nullptr, nullptr},
        {"hy2://auth@[2001:db8::1]:443", "hysteria", "2001:db8::1", 443, nullptr, nullptr},
        {"socks://dXNlcjpwYXNz@127.0.0.1:1080#S", "socks", "127.0.0.1", 1080, "user", "user"},
        {"socks://10.0.0.1:1080", "socks", "10.0.0.1", 1080, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto outbounds = test::awaitValue(convertShareLinks(bridge, QString::fromUtf8(c.link)));
        ASSERT_TRUE(outbounds) << qPrintable(outbounds.error());
        ASSERT_EQ(outbounds->size(), 1u);
        const Json flat = flattenOutboundSettings(outbounds->front());
        EXPECT_EQ(flat["protocol"], c.protocol);
        EXPECT_EQ(flat["settings"]["address"], c.address);
        EXPECT_EQ(flat["settings"]["port"], c.port);
        if (c.secretKey) {
            EXPECT_EQ(flat["settings"][c.secretKey], c.secret);
        }
        EXPECT_FALSE(outboundLacksEndpoint(flat));
    }

    // Several links in one text, the legacy VMess form rewritten on the way; broken lines skipped.
    const QString legacy =
        QStringLiteral("vmess://") +
        QString::fromLatin1(
            QByteArray(R"({"add":"lg.example.com","port":"443","id":"abc","net":"ws","path":"/p","ps":"Legacy"})")
                .toBase64());
    auto classified = classifyProfileInput(legacy + QStringLiteral(" trojan://x@t.example.com:443\nvless://broken"));
    ASSERT_TRUE(classified);
    auto several = test::awaitValue(convertShareLinks(bridge, classified->text));
    ASSERT_TRUE(several);
    ASSERT_EQ(several->size(), 2u);
    EXPECT_EQ((*several)[0]["protocol"], "vmess");
    EXPECT_EQ((*several)[0]["streamSettings"]["wsSettings"]["path"], "/p");
    EXPECT_EQ((*several)[1]["protocol"], "trojan");

    auto none = test::awaitValue(convertShareLinks(bridge, QStringLiteral("vless://nothing-here")));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no valid share links");
}

// The parameters of the core library's own share-link tests, in the JSON form it answers with.
TEST(StandInLibXrayTest, ConvertsTheParametersTheCoreLibraryKeeps) {
    LibXrayBridge bridge(standInPath());
    const auto convert = [&bridge](const char* link) -> Json {
        auto outbounds = test::awaitValue(convertShareLinks(bridge, QString::fromUtf8(link)));
        EXPECT_TRUE(outbounds && outbounds->size() == 1u) << link << ": " << (outbounds ? "" : qPrintable(outbounds.error()));
        return outbounds && outbounds->size() == 1u ? outbounds->front() : Json();
    };

    const Json hy = convert(
        "hy2://auth@hy.example.com:443,5000-5002/?sni=hy.example.com&obfs=salamander&obfs-password=pass%2Bword"
        "&hop-interval=5&fp=chrome&alpn=h3&up=50%20mbps&down=100%20mbps&vcn=hy.example.com#Node");
    EXPECT_EQ(hy["tag"], "Node") << "this scheme names its outbound by the tag";
    EXPECT_EQ(hy["settings"]["port"], 443);
    const Json& stream = hy["streamSettings"];
    EXPECT_EQ(stream["hysteriaSettings"]["auth"], "auth");
    EXPECT_EQ(stream["tlsSettings"]["fingerprint"], "chrome");
    EXPECT_EQ(stream["tlsSettings"]["verifyPeerCertByName"], "hy.example.com");
    EXPECT_EQ(stream["finalmask"]["udp"][0], Json::parse(R"({"type":"salamander","settings":{"password":"pass+word"}})"));
    EXPECT_EQ(stream["finalmask"]["udp"][1]["type"], "udphop");
    EXPECT_EQ(stream["finalmask"]["udp"][1]["settings"]["remotePorts"], "443,5000-5002");
    EXPECT_EQ(stream["finalmask"]["udp"][1]["settings"]["interval"], 5);
    EXPECT_EQ(stream["finalmask"]["quicParams"],
              Json::parse(R"({"congestion":"brutal","brutalUp":"50 mbps","brutalDown":"100 mbps"})"));

    // Older links name the hopping ports in the query; the interval defaults to 30 s.
    const Json legacy = convert("hy2://auth@hy.example.com:443?ports=5000-5002");
    EXPECT_EQ(legacy["streamSettings"]["finalmask"]["udp"][0]["settings"]["remotePorts"], "5000-5002");
    EXPECT_EQ(legacy["streamSettings"]["finalmask"]["udp"][0]["settings"]["interval"], 30);

    const Json xhttp = convert(
        "vless://id@x.example.com:443?type=xhttp&security=tls&sni=x.example.com&mode=packet-up"
        "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D"
        "&fm=%7B%22tcp%22%3A%5B%7B%22type%22%3A%22fragment%22%7D%5D%7D&vcn=cdn.example.com#X");
    EXPECT_EQ(xhttp["streamSettings"]["xhttpSettings"]["extra"], Json::parse(R"({"xPaddingBytes":"100-1000"})"));
    EXPECT_EQ(xhttp["streamSettings"]["finalmask"], Json::parse(R"({"tcp":[{"type":"fragment"}]})"));
    EXPECT_EQ(xhttp["streamSettings"]["tlsSettings"]["verifyPeerCertByName"], "cdn.example.com");

    const Json paths = convert("vmess://id@v.example.com:80?type=tcp&headerType=http&path=%2Fa%2C%2Fb&host=a.test%2Cb.test");
    EXPECT_EQ(paths["streamSettings"]["rawSettings"]["header"]["request"],
              Json::parse(R"({"path":["/a","/b"],"headers":{"Host":["a.test","b.test"]}})"));
}

TEST(StandInLibXrayTest, RefusesWhatTheCoreLibraryRefuses) {
    LibXrayBridge bridge(standInPath());
    const char* refused[] = {
        // REALITY keys are 32 bytes of unpadded base64url.
        "vless://id@r.example.com:443?security=reality&sni=a.com&pbk=KEY",
        "vless://id@r.example.com:443?security=reality&sni=a.com&pbk=Zl9pJ1xLhXgMhgFqGyC5Z9k1Lw2hBZ3gJ9m8YyWQm0E%3D",
        "vless://id@r.example.com:443?security=reality&sni=a.com&pbk=Zl9pJ1xLhXgMhgFqGyC5Z9k1Lw2hBZ3gJ9m8YyWQm0+",
        "vless://id@r.example.com:443?security=reality&sni=a.com",
        // Hysteria 2 port lists, certificate checks, obfuscation, hopping and bandwidth.
        "hy2://auth@h.example.com:5002-5000",
        "hy2://auth@h.example.com:443,",
        "hy2://auth@h.example.com:0",
        "hy2://auth@h.example.com:443,,444",
        "hy2://auth@h.example.com?ports=",
        "hy2://auth@h.example.com?insecure=1",
        "hy2://auth@h.example.com?obfs=salamander",
        "hy2://auth@h.example.com?obfs=gecko&obfs-password=secret",
        "hy2://auth@h.example.com?hop-interval=5",
        "hy2://auth@h.example.com:443,444?hop-interval=4",
        "hy2://auth@h.example.com?up=fast",
        "hy2://auth@h.example.com?pcs=not-a-pin",
        "hy2://auth@h.example.com/path",
        // JSON carried in a parameter must be an object.
        "vless://id@x.example.com:443?type=xhttp&extra=%7Bbroken",
        "vless://id@x.example.com:443?fm=%5B%5D",
    };
    for (const char* link : refused) {
        auto outbounds = test::awaitValue(convertShareLinks(bridge, QString::fromUtf8(link)));
        EXPECT_FALSE(outbounds) << link;
    }
}

TEST(StandInLibXrayTest, AnswersInTheCoreLibrarysOwnShape) {
    LibXrayBridge bridge(standInPath());
    auto outbounds = test::awaitValue(convertShareLinks(
        bridge, QStringLiteral("vless://id@vl.example.com:443?security=tls#Frankfurt 2\nsocks://10.0.0.1:1080")));
    ASSERT_TRUE(outbounds) << qPrintable(outbounds.error());
    ASSERT_EQ(outbounds->size(), 2u);
    const Json& named = (*outbounds)[0];
    EXPECT_EQ(named["sendThrough"], "Frankfurt 2");
    EXPECT_EQ(named["tag"], "");
    EXPECT_EQ(named["settings"]["address"], "vl.example.com");
    EXPECT_TRUE(named["settings"]["flow"].is_null());
    EXPECT_TRUE(named["mux"].is_null());
    EXPECT_TRUE(named["proxySettings"].is_null());
    EXPECT_TRUE(named["streamSettings"]["realitySettings"].is_null());
    EXPECT_TRUE(named["streamSettings"]["tlsSettings"].is_object());
    EXPECT_TRUE((*outbounds)[1]["sendThrough"].is_null());
    EXPECT_TRUE((*outbounds)[1]["streamSettings"].is_null());
}

TEST(StandInLibXrayTest, RefusesEveryApiVersionButTheClientsOwn) {
    LibXrayBridge bridge(standInPath());
    for (const char* request : {R"({"apiVersion": 2, "method": "xrayVersion"})", R"({"method": "xrayVersion"})"}) {
        auto answer = test::awaitValue(bridge.invokeText(request));
        ASSERT_TRUE(answer);
        const auto response = LibXrayResponse::parse(*answer);
        EXPECT_TRUE(response.refusesApiVersion()) << request;
        EXPECT_TRUE(response.error.endsWith(QLatin1String(", supported: 3"))) << qPrintable(response.error);
    }
    LibXrayRequest older = LibXrayRequest::make(LibXrayMethod::xrayVersion);
    older.apiVersion = 2;
    auto refused = test::awaitValue(bridge.invoke(older));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().describe(), QStringLiteral("UnsupportedApiVersion: the client speaks apiVersion 2, the "
                                                         "library answered \"unsupported apiVersion: 2, supported: 3\""));
}

TEST(StandInLibXrayTest, PingBatchReportsAliveSlowAndDeadNodesInOrder) {
    LibXrayBridge bridge(standInPath());
    test::LoopbackHttpServer target;
    LoopbackNode alive;
    LoopbackNode slow(LoopbackNode::Script::stall());
    LoopbackNode failing(LoopbackNode::Script::deny(503));
    const quint16 dead = LoopbackNode::deadPort();

    auto result = test::runTask(
        sendPingBatch(bridge, pingOf({alive.configJson(), slow.configJson(), LoopbackNode::configJsonFor(dead),
                                      failing.configJson(), QStringLiteral("{\"outbounds\":[]}")},
                                     1, target.url(QStringLiteral("/generate_204")))));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->results.size(), 5u);
    const auto& r = result->results;
    EXPECT_EQ(r[0].success, true);
    ASSERT_TRUE(r[0].delay);
    EXPECT_GE(*r[0].delay, 1);
    EXPECT_LT(*r[0].delay, 1000);
    EXPECT_EQ(r[1].success, false);
    EXPECT_EQ(r[1].error, "timeout");
    EXPECT_EQ(r[2].success, false);
    EXPECT_EQ(r[2].error, "connection refused");
    EXPECT_EQ(r[3].success, false);
    EXPECT_EQ(r[3].error, "http status 503");
    EXPECT_EQ(r[4].success, false);
    EXPECT_TRUE(r[4].error && !r[4].error->isEmpty());
    EXPECT_GE(alive.connections(), 1);
    EXPECT_EQ(target.requests(), 1) << "only the alive node reached the probe target";
}

TEST(StandInLibXrayTest, PingBatchWithoutLoopbackProbeTimesTheConnectOnly) {
    LibXrayBridge bridge(standInPath());
    LoopbackNode silent(LoopbackNode::Script::stall());
    auto result = test::runTask(
        sendPingBatch(bridge, pingOf({silent.configJson()}, 1, QStringLiteral("https://www.example.com/"))));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->results.size(), 1u);
    EXPECT_EQ(result->results[0].success, true);
    EXPECT_EQ(silent.connections(), 1);
}

TEST(StandInLibXrayTest, PingBatchFetchesTheLocationThroughTheNode) {
    LibXrayBridge bridge(standInPath());
    test::LoopbackHttpServer probe;
    test::LoopbackHttpServer location({200, 0, R"({"country":"NL"})"});
    LoopbackNode node;
    auto request = pingOf({node.configJson()}, 2, probe.url(QStringLiteral("/ping")));
    request.locationUrl = location.url(QStringLiteral("/where"));
    auto result = test::runTask(sendPingBatch(bridge, request));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->results.size(), 1u);
    EXPECT_EQ(result->results[0].success, true);
    EXPECT_EQ(result->results[0].locationJson, R"({"country":"NL"})");
}

TEST(StandInLibXrayTest, AnHttpsLocationGoesThroughATunnelOfTheNode) {
    LibXrayBridge bridge(standInPath());
    test::LoopbackHttpServer location({200, 0, R"({"country":"FI"})"});
    const QString https = QStringLiteral("https://%1/where?x=1").arg(location.hostPort());
    LoopbackNode node;
    LoopbackNode refusing(LoopbackNode::Script::deny(403));
    auto request = pingOf({node.configJson(), refusing.configJson()}, 2, QStringLiteral("https://www.example.com/"));
    request.locationUrl = https;
    auto result = test::runTask(sendPingBatch(bridge, request));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->results.size(), 2u);
    EXPECT_EQ(result->results[0].locationJson, R"({"country":"FI"})");
    EXPECT_TRUE(location.lastRequestHead().startsWith("GET /where?x=1 HTTP/1.1\r\n"))
        << location.lastRequestHead().constData();
    EXPECT_EQ(result->results[1].success, true);  // the node itself answered
    EXPECT_EQ(result->results[1].locationError, QStringLiteral("http status 403"));
    EXPECT_EQ(location.requests(), 1);
}

// One node, three names of its SNI pool: the library presents each outbound's REALITY name to the
// node, so a name can be clean, throttled (the handshake passes, the load stalls) or dead.
TEST(StandInLibXrayTest, PingBatchPresentsTheRealityNameToTheNode) {
    LibXrayBridge bridge(standInPath());
    test::LoopbackHttpServer probe;
    test::LoopbackHttpServer load({200, 0, QByteArray(48 * 1024, 'x')});
    LoopbackNode node;
    node.setScriptForName(QStringLiteral("slow.example"), LoopbackNode::Script::throttle(16 * 1024));
    node.setScriptForName(QStringLiteral("Dead.example"), LoopbackNode::Script::closed());
    auto request = pingOf({LoopbackNode::realityConfigJsonFor(node.port(), QStringLiteral("clean.example")),
                           LoopbackNode::realityConfigJsonFor(node.port(), QStringLiteral("slow.example")),
                           LoopbackNode::realityConfigJsonFor(node.port(), QStringLiteral("dead.example"))},
                          2, probe.url(QStringLiteral("/generate_204")));
    request.locationUrl = load.url(QStringLiteral("/48k"));
    auto result = test::runTask(sendPingBatch(bridge, request));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->results.size(), 3u);
    const auto& r = result->results;
    EXPECT_EQ(r[0].success, true);
    EXPECT_EQ(r[0].locationJson.value_or(QString()).size(), 48 * 1024);
    EXPECT_EQ(r[1].success, true);
    EXPECT_FALSE(r[1].locationJson);
    EXPECT_EQ(r[2].success, false);
    EXPECT_EQ(node.requestsForName(QStringLiteral("dead.example")), 1);
    EXPECT_EQ(node.requestsForName(QStringLiteral("clean.example")), 2);  // the ping, then the load
    // The name goes to the node only, never on to the target.
    EXPECT_FALSE(load.lastRequestHead().contains(LoopbackNode::kServerNameHeader));
}
