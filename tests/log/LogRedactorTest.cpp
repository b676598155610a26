#include "log/LogRedactor.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {
QString redact(const QString& text) {
    LogRedactor r;
    r.setUp();
    return r.redact(text);
}
}  // namespace

TEST(LogRedactorTest, FixedMasks) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"mail me: Ivan.Petrov+vpn@Example.co.uk now", "mail me: [email] now"},
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ.SflKxwRJSMeKKF2QT4fwpM end", "jwt [token] end"},
        {"Authorization: Bearer abc.DEF-123/xyz next", "Authorization: Bearer [token] next"},
        {"GET /x?access_token=s3cr3t&page=2&sig=ab\"c", "GET /x?access_token=[…]&page=2&sig=[…]\"c"},
        {"password=hunter2 token=t secret=s pbk=p sid=1", "password=[…] token=[…] secret=[…] pbk=[…] sid=[…]"},
        {"device 123e4567-E89B-12d3-a456-426614174000 ok", "device [id] ok"},
        {"sha 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 ok",
         "sha 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 ok"},
        {"key Ab3dEfGhIjKlMnOpQrStUvWxYz0123456789+/AB== end", "key [key] end"},
        {"key ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP end", "key ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP end"},
        {"mac 00:1A:2b:3C:4d:5E and 00-1a-2b-3c-4d-5e", "mac [mac] and [mac]"},
        {"at 12:34:56 the core said nothing", "at 12:34:56 the core said nothing"},
        {"nothing to mask here, just words.", "nothing to mask here, just words."},
    };
    for (const auto& c : cases) EXPECT_EQ(redact(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(LogRedactorTest, PublicAddressesBecomeStablePseudonymsAndSpecialOnesStay) {
    EXPECT_EQ(redact("dial 203.0.113.7, again 203.0.113.7, then 198.51.100.2"),
              "dial [ip-1], again [ip-1], then [ip-2]");
    for (const char* kept : {"192.168.1.1", "10.0.0.5", "100.100.1.1", "127.0.0.1", "169.254.3.4", "198.18.0.1",
                             "224.0.0.1", "172.16.9.9", "0.0.0.0", "255.255.255.255", "1.1.1.1", "8.8.4.4", "9.9.9.9",
                             "77.88.8.8", "fe80::1", "::1", "::", "fd00::5", "ff02::1"}) {
        EXPECT_EQ(redact(QStringLiteral("addr %1 end").arg(kept)), QStringLiteral("addr %1 end").arg(kept)) << kept;
    }
    EXPECT_EQ(redact("cgnat edge 100.128.0.1"), "cgnat edge [ip-1]");
    EXPECT_EQ(redact("v6 2001:db8:85a3::8a2e:370:7334 up"), "v6 [ip-1] up");
    EXPECT_EQ(redact("bad 300.1.1.1 stays"), "bad 300.1.1.1 stays");
}

TEST(LogRedactorTest, HostsFileNamesAndCodeIdentifiers) {
    EXPECT_EQ(redact("wrote xray.json and db.sqlite, main.qml"), "wrote xray.json and db.sqlite, main.qml");
    EXPECT_EQ(redact("call state.copyWith failed"), "call state.copyWith failed");
    EXPECT_EQ(redact("fetch from node.example.COM and node.example.com."), "fetch from [host-1] and [host-1].");
    EXPECT_EQ(redact("probe dns.google and cp.cloudflare.com"), "probe dns.google and cp.cloudflare.com");
    EXPECT_EQ(redact("site api.vornak.net, mirror cdn-2.vornakvpn.io"), "site [host-1], mirror [host-2]");
}

TEST(LogRedactorTest, ConfiguredEndpointsAndServerHosts) {
    LogRedactor r;
    r.setUp({{"api.example.net", "API2.example.net."}, {"mirror.example.org"}}, {"srv1.example.io", "api.example.net"});
    EXPECT_EQ(r.redact("GET https://API.EXAMPLE.NET./session via api2.example.net, mirror.example.org; "
                       "nodes srv1.example.io srv1.example.io other.example.io"),
              "GET https://[api-1]./session via [api-1], [api-2]; nodes [node-1] [node-1] [host-1]");
}

TEST(LogRedactorTest, LongerConfiguredNameWinsAndPseudonymsAreShared) {
    LogRedactor r;
    r.setUp({}, {"example.io", "eu.example.io"});
    EXPECT_EQ(r.redact("eu.example.io then example.io"), "[node-1] then [node-2]");
    EXPECT_EQ(r.pseudonym("host", " EU.example.io. "), "[node-1]");  // first pseudonym sticks
    EXPECT_EQ(r.pseudonym("host", "fresh.example"), "[host-1]");
}

TEST(LogRedactorTest, KeptTablesHaveTheirSizes) {
    EXPECT_EQ(LogRedactor::keptFileExtensions().size(), 82);
    EXPECT_EQ(LogRedactor::keptPublicHosts().size(), 28);
    EXPECT_EQ(LogRedactor::keptPublicResolvers().size(), 12);
    EXPECT_EQ(LogRedactor::ownDomainLabels().size(), 2);
}

TEST(LogRedactorTest, AWholeLogKeepsTheOrderOfPseudonymsAndMatchesAcrossLines) {
    // Pseudonyms are numbered rule by rule over the whole text: the v6 address of the second line
    // gets its number before the v4 address of the first, and an own-domain host before others.
    // A bearer token may stand on the line after its keyword.
    LogRedactor r;
    r.setUp({{QStringLiteral("api.example.net")}}, {QStringLiteral("srv1.example.io")});
    const QString log = QString::fromUtf8(
        "2026-12-17T12:34:56.789  dial 203.0.113.7 via node.example.com and srv1.example.io\n"
        "2026-12-17T12:34:57.001  v6 2001:db8::5 and app.vornak.net, again 203.0.113.7, api.example.net\n"
        "Authorization: Bearer\n"
        "   abc123 tail\r\n"
        "mail a.b@example.org\r\n"
        "\n"
        "mac 00:1a:2b:3c:4d:5e key Ab3dEfGhIjKlMnOpQrStUvWxYz0123456789+/AB== id 123e4567-e89b-12d3-a456-426614174000\n"
        "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ.SflKxwRJSMeKKF2QT4fwpM pb\u212A=1 ?sig=2&x=3 at 12:34:56\n"
        "v4 198.51.100.2 and fe80::1 and 2001:db8::5 node.example.com ex.\u017Fite 1.2.3\n"
        "Bearer");
    EXPECT_EQ(r.redact(log), QString::fromUtf8(
        "2026-12-17T12:34:56.789  dial [ip-2] via [host-2] and [node-1]\n"
        "2026-12-17T12:34:57.001  v6 [ip-1] and [host-1], again [ip-2], [api-1]\n"
        "Authorization: Bearer\n"
        "   [token] tail\r\n"
        "mail [email]\r\n"
        "\n"
        "mac [mac] key [key] id [id]\n"
        "jwt [token] pb\u212A=[…] ?sig=[…]&x=3 at 12:34:56\n"
        "v4 [ip-3] and fe80::1 and [ip-1] [host-2] [host-3] 1.2.3\n"
        "Bearer"));
}

TEST(LogRedactorTest, SecretsGoBeforeEveryRuleLongestFirst) {
    LogRedactor r;
    r.setUp({{QStringLiteral("api.vornak.example")}});
    r.setSecrets({QStringLiteral("k9Tq2Lm"), QStringLiteral("k9Tq2Lm-extended"), QStringLiteral("short")});
    // A secret that the rules would only half mask (a host-like part, a name=value) goes whole; the
    // five-letter one is too short to tell from a word.
    EXPECT_EQ(r.redact(QStringLiteral("pass=k9Tq2Lm-extended via api.vornak.example, user k9Tq2Lm.example.net short")),
              QStringLiteral("pass=[secret] via [api-1], user [secret].example.net short"));
    EXPECT_EQ(r.redact(QStringLiteral("id k9Tq2Lm-extended")), QStringLiteral("id [secret]"));
}
