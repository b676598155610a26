// Classifying pasted profile text, splitting and cleaning share links, legacy VMess links, remarks.
#include "core/links/OutboundJson.h"
#include "core/links/ShareLinks.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {
QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QString b64url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
}  // namespace

TEST(ShareLinksTest, ClassifiesJsonLinksAndBase64Bodies) {
    EXPECT_FALSE(classifyProfileInput(QStringLiteral(" \n\t ")));

    auto json = classifyProfileInput(QStringLiteral("  \n {\"outbounds\": []}  "));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->kind, ProfileInputKind::xrayJson);
    EXPECT_EQ(json->text, "{\"outbounds\": []}");

    auto numbers = classifyProfileInput(QStringLiteral("[1, 2, 3]"));
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->kind, ProfileInputKind::xrayJson);
    auto candidates = outboundsFromXrayJson(numbers->text);
    ASSERT_TRUE(candidates);
    EXPECT_TRUE(candidates->empty());

    auto links = classifyProfileInput(QStringLiteral("hello\r\n  VLESS://a@b:1  \nhttp://x\rtrojan://p@h:2 "));
    ASSERT_TRUE(links);
    EXPECT_EQ(links->kind, ProfileInputKind::shareLinks);
    EXPECT_EQ(links->text, "VLESS://a@b:1\ntrojan://p@h:2");

    const QByteArray body = "ss://YWVzLTI1Ni1nY206cHc@h:1#A\nsocks://h:2\n";
    for (const QString& encoded : {b64(body), b64url(body), b64(body).insert(8, QStringLiteral("\n  "))}) {
        auto decoded = classifyProfileInput(encoded);
        ASSERT_TRUE(decoded) << qPrintable(encoded);
        EXPECT_EQ(decoded->kind, ProfileInputKind::shareLinks);
        EXPECT_EQ(decoded->text, "ss://YWVzLTI1Ni1nY206cHc@h:1#A\nsocks://h:2");
    }
    EXPECT_FALSE(classifyProfileInput(b64("just some text without links")));
    EXPECT_FALSE(classifyProfileInput(QStringLiteral("plain words")));
}

TEST(ShareLinksTest, SplitsLinesAtLineEndsAndBeforePastedLinks) {
    EXPECT_EQ(splitShareLinkLines(QStringLiteral("vless://a@b:1\tvmess://c@d:2")),
              (QStringList{"vless://a@b:1", "vmess://c@d:2"}));
    EXPECT_EQ(splitShareLinkLines(QStringLiteral("a\r\nb\rc\n\nd")), (QStringList{"a", "b", "c", "", "d"}));
    // Only blanks before a known scheme split; other text stays on the line before.
    EXPECT_EQ(splitShareLinkLines(QStringLiteral("ss://x@h:1 note  Hy2://y@h:2 http://z")),
              (QStringList{"ss://x@h:1 note", "Hy2://y@h:2 http://z"}));
}

TEST(ShareLinksTest, SchemeOfALine) {
    struct Case {
        const char* line;
        std::optional<QString> scheme;
    };
    const Case cases[] = {
        {"  VLESS://a@b:1 ", QStringLiteral("vless")},
        {"http://example.com", QStringLiteral("http")},
        {"://nothing", std::nullopt},
        {"vl ess://a", std::nullopt},
        {"#x://a", std::nullopt},
        {"no scheme here", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shareLinkScheme(QString::fromUtf8(c.line)), c.scheme) << c.line;
    EXPECT_FALSE(looksLikeShareLinks(QStringLiteral("http://a\nftp://b")));
    EXPECT_TRUE(looksLikeShareLinks(QStringLiteral("http://a\nhysteria2://b@c:1")));
    EXPECT_EQ(normaliseShareLinks(QStringLiteral(" ://x\nvl ess://y\n  socks://h:1  \nwww://z")), "socks://h:1");
}

TEST(ShareLinksTest, DecodesBase64OfBothAlphabetsStrictly) {
    struct Case {
        QString input;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {QStringLiteral("aGVsbG8="), QStringLiteral("hello")},
        {QStringLiteral("aGVsbG8"), QStringLiteral("hello")},
        {QStringLiteral(" aGVs\nbG8= "), QStringLiteral("hello")},
        {QStringLiteral("0L_RgNC40LLQtdGC"), QStringLiteral("привет")},
        {QStringLiteral("0L/RgNC40LLQtdGC"), QStringLiteral("привет")},
        {QStringLiteral("aGVsbG8==="), std::nullopt},  // three "="
        {QStringLiteral("aGV=sbG8"), std::nullopt},    // "=" inside
        {QStringLiteral("aGVsbG8*"), std::nullopt},    // foreign letter
        {QStringLiteral("aGVsb"), std::nullopt},       // length % 4 == 1
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("/w=="), std::nullopt},  // 0xFF is not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(decodeBase64Text(c.input), c.text) << qPrintable(c.input);
}

TEST(ShareLinksTest, RewritesLegacyVmessLinks) {
    struct Case {
        const char* name;
        QByteArray json;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {"plain tcp", R"({"v":"2","add":"h.example.com","port":443,"id":"u-1","aid":"0"})",
         QStringLiteral("vmess://u-1@h.example.com:443?type=raw&encryption=auto&security=none")},
        {"tcp with http header and capital TLS",
         R"({"add":"h","port":"80","id":"u","net":"tcp","type":"http","tls":"TLS","path":"/a b","host":"x.com"})",
         QStringLiteral("vmess://u@h:80?type=raw&encryption=auto&security=tls&headerType=http&path=%2Fa+b&host=x.com")},
        {"tcp without header drops path", R"({"add":"h","port":"80","id":"u","type":"none","path":"/p"})",
         QStringLiteral("vmess://u@h:80?type=raw&encryption=auto&security=none")},
        {"other tls values", R"({"add":"h","port":1,"id":"u","tls":"xtls","scy":"aes-128-gcm"})",
         QStringLiteral("vmess://u@h:1?type=raw&encryption=aes-128-gcm&security=none")},
        {"grpc",
         R"({"add":"h","port":1,"id":"u","net":"GRPC","path":"svc","type":"multi","host":"auth.com","tls":"reality","sni":"s.com","alpn":"h2,http/1.1","fp":"chrome"})",
         QStringLiteral("vmess://"
                        "u@h:1?type=grpc&encryption=auto&security=reality&serviceName=svc&mode=multi&authority=auth."
                        "com&sni=s.com&alpn=h2%2Chttp%2F1.1&fp=chrome")},
        {"grpc with other header type", R"({"add":"h","port":1,"id":"u","net":"grpc","type":"none"})",
         QStringLiteral("vmess://u@h:1?type=grpc&encryption=auto&security=none")},
        {"ws", R"({"add":"h","port":1,"id":"u","net":"ws","path":"/ws","host":"cdn.com"})",
         QStringLiteral("vmess://u@h:1?type=ws&encryption=auto&security=none&path=%2Fws&host=cdn.com")},
        {"xhttp", R"({"add":"h","port":1,"id":"u","net":"xhttp","type":"packet-up","path":"/x"})",
         QStringLiteral("vmess://u@h:1?type=xhttp&encryption=auto&security=none&path=%2Fx&mode=packet-up")},
        {"ipv6 host, signed port, remark and id encoded",
         R"({"add":"2001:db8::1","port":"+8443","id":"a b","ps":"Мой сервер"})",
         QStringLiteral("vmess://"
                        "a%20b@[2001:db8::1]:8443?type=raw&encryption=auto&security=none#%D0%9C%D0%BE%D0%B9%20%D1%81%"
                        "D0%B5%D1%80%D0%B2%D0%B5%D1%80")},
        {"port 0", R"({"add":"h","port":0,"id":"u"})", std::nullopt},
        {"port 65536", R"({"add":"h","port":"65536","id":"u"})", std::nullopt},
        {"empty address", R"({"add":"","port":1,"id":"u"})", std::nullopt},
        {"no id", R"({"add":"h","port":1})", std::nullopt},
        {"not an object", R"(["h",1])", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString line = QStringLiteral("vmess://") + b64(c.json);
        EXPECT_EQ(parseVmessLink(line), c.link) << c.name;
        // Lines that cannot be rewritten reach the core library unchanged.
        EXPECT_EQ(normaliseShareLinks(line), c.link.value_or(line)) << c.name;
    }
    EXPECT_FALSE(parseVmessLink(QStringLiteral("vmess://u@h:1?type=ws")));  // already the URI form
    EXPECT_FALSE(parseVmessLink(QStringLiteral("vless://") + b64(R"({"add":"h","port":1,"id":"u"})")));
    // A "#" after the body is cut before decoding; a URL-safe body works too.
    EXPECT_EQ(parseVmessLink(QStringLiteral("VMESS://") + b64url(R"({"add":"h","port":1,"id":"u?"})") +
                             QStringLiteral("#tail")),
              QStringLiteral("vmess://u%3F@h:1?type=raw&encryption=auto&security=none"));
}

TEST(ShareLinksTest, RemarksArePercentDecodedWhenPossible) {
    struct Case {
        const char* link;
        const char* remark;
    };
    const Case cases[] = {
        {"vless://a@b:1#%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82", "Привет"},
        {"vless://a@b:1#Привет%20мир", "Привет мир"},
        {"vless://a@b:1#100%", "100%"},
        {"vless://a@b:1#a+b", "a+b"},
        {"vless://a@b:1#%E0%A4", "%E0%A4"},
        {"vless://a@b:1#  %20spaced%20  ", "spaced"},
        {"vless://a@b:1#", ""},
        {"vless://a@b:1", ""},
        {"vless://a@b:1#first#second", "first#second"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shareLinkRemark(QString::fromUtf8(c.link)), QString::fromUtf8(c.remark)) << c.link;
    EXPECT_FALSE(decodeRemarkText(QStringLiteral("%zz")));
}
