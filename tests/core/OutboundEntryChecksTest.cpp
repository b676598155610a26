/*
 * Pins the answers of the rules that decide whether a VLESS encryption string or an xdrive
 * outbound may be used. isValidVlessEncryption answers yes or no, while xdriveRejectReason takes
 * the entry's settings and its stream JSON and returns the rejection text, or nullopt for an
 * accepted entry. The xdrive tables alter a fresh copy of an accepted entry per row, so rows do
 * not depend on one another. The last test goes through checkVlessEncryption and checkXdrive,
 * which return a bool and log a line on rejection, and reads that log back from a temporary
 * directory.
 */
#include "common/Text.h"
#include "core/config/OutboundEntryChecks.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

// 32 bytes make 43 characters: ten groups of three bytes give 40, the last two bytes give 3. The
// text has to come without '=' padding, because VlessEncryptionForms expects it to pass as it is
// and to fail with one '=' appended.
QString key32() { return QString::fromLatin1(encodeBase64Url(QByteArray(32, '\x11'))); }
// The other accepted key length. 1184 bytes are 394 groups of three plus two bytes, so the text is
// 1576 + 3 = 1579 characters long.
QString key1184() { return QString::fromLatin1(encodeBase64Url(QByteArray(1184, '\x22'))); }
// The trailing dot matters: whatever a test appends becomes the fourth part, where keys are looked
// for.
QString prefix() { return QStringLiteral("mlkem768x25519plus.native.1rtt."); }

// A VLESS xdrive entry that passes every rule before the storage service.
XdriveCheckSubject goodSubject() {
    // Protocol and security stay at the struct's defaults. The tables rely on those defaults being
    // acceptable to the xdrive rules, so changing them in the struct would make the "accepted"
    // rows fail.
    XdriveCheckSubject s;
    s.encryption = prefix() + key32();
    // Without this the subject would be rejected for its mux, unless a reverse tag is set as in
    // "mux off with reverse".
    s.muxEnabled = true;
    return s;
}

// The argument is spliced in as raw text, so it must be one complete JSON value. It need not be an
// object: passing a quoted string is how the "settings not object" row is built.
Json stream(const char* xdriveSettings) {
    return Json::parse(std::string(R"({"network":"xdrive","xdriveSettings":)") + xdriveSettings + "}");
}

// The expected reasons are Cyrillic, two bytes per letter in UTF-8. Reading them as Latin-1 would
// give two wrong characters per letter and no comparison would match.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Whitespace is dropped before the text is judged, even inside a word, so " no ne \t" counts as
// "none". Any other value needs three fixed leading parts and then at least one part that is a key
// of 32 or 1184 bytes.
TEST(OutboundEntryChecksTest, VlessEncryptionForms) {
    struct Case {
        QString text;
        bool valid;
    };
    // Length decides how a later part is treated. The 10-character "any=thing!" and the "600s" are
    // passed over, yet do not replace a key. Key-like parts of the wrong size fail: 31 bytes
    // encode to 42 characters, not 43, and 21 characters leave a remainder of 1 after groups of
    // four, which no base64 text can have.
    const Case cases[] = {
        {QStringLiteral("none"), true},
        {QStringLiteral(" no ne \t"), true},
        {QStringLiteral("mlkem768x25519plus.native.1rtt"), false},  // three parts only
        {prefix() + key32(), true},
        {QStringLiteral("mlkem768x25519plus.xorpub.0rtt.600s.") + key1184(), true},
        {QStringLiteral("mlkem768x25519plus.random.0rtt.") + key32() + QLatin1Char('.') + key1184(), true},
        {prefix() + QStringLiteral("short-part"), false},  // no key at all
        {prefix() + QStringLiteral("any=thing!.") + key32(), true},  // short parts are not examined
        {prefix() + key32() + QLatin1Char('='), false},  // padding is not accepted
        {prefix() + QString::fromLatin1(encodeBase64Url(QByteArray(31, 'a'))), false},
        {prefix() + QString(21, QLatin1Char('A')), false},  // a length base64 cannot have
        {QStringLiteral("mlkem768x25519plus.native.2rtt.") + key32(), false},
        {QStringLiteral("mlkem768x25519plus.other.1rtt.") + key32(), false},
        {QStringLiteral("mlkem768.native.1rtt.") + key32(), false},
        {QStringLiteral("mlkem768x25519plus . native . 1rtt . ") + key32(), true},
        {QString(), false},
    };
    // A 1184-byte key would flood the failure message, so only the first 80 characters are
    // printed. They still show the leading parts that tell the rows apart.
    for (const Case& c : cases) EXPECT_EQ(isValidVlessEncryption(c.text), c.valid) << c.text.left(80).toStdString();
    // Newlines go as well as spaces and tabs, which no row above covers.
    EXPECT_EQ(removeWhitespace(QStringLiteral(" a\tb\nc ")), QStringLiteral("abc"));
}

// Covers the rules on protocol, security, encryption, flow and mux, then the shape of the settings
// and the service name. The S3 details have their own test.
TEST(OutboundEntryChecksTest, XdriveRulesBeforeTheService) {
    // "local" needs no secrets or further fields, so a rejection in the rows using it can only
    // come from the subject.
    const Json local = stream(R"({"service":"local"})");
    struct Case {
        const char* name;
        // The fixed parameter type is what lets the rows use lambdas with auto&.
        std::function<void(XdriveCheckSubject&)> change;
        // Holds the whole stream object and not just xdriveSettings, so that the "no settings" row
        // can leave that key out.
        Json stream;
        std::optional<QString> reason;
    };
    // Where two rules are broken, the first one checked gives the reason: REALITY with encryption
    // "none" reports REALITY. Matching is uneven on purpose of the table: flow and encryption
    // tolerate spaces around "none", "Google Drive" equals "google-drive", but "Allow" and "S3"
    // are unknown because of their capitals. Null secrets count as absent, and a concurrency of 0
    // is allowed while -1 is not.
    const Case cases[] = {
        {"accepted", [](auto&) {}, local, std::nullopt},
        {"not vless", [](auto& s) { s.protocol = XrayOutboundProtocol::vmess; }, local, u("не у VLESS")},
        {"reality before encryption",
         [](auto& s) {
             s.security = StreamSettingsSecurity::reality;
             s.encryption = QStringLiteral("none");
         },
         local, u("с REALITY (ядро допускает только tls/none)")},
        {"tls allowed", [](auto& s) { s.security = StreamSettingsSecurity::tls; }, local, std::nullopt},
        {"no encryption", [](auto& s) { s.encryption = QStringLiteral(" none "); }, local, u("без VLESS encryption")},
        {"empty encryption", [](auto& s) { s.encryption.clear(); }, local, u("без VLESS encryption")},
        {"flow", [](auto& s) { s.flow = QStringLiteral("xtls-rprx-vision"); }, local, u("с VLESS flow")},
        {"flow none", [](auto& s) { s.flow = QStringLiteral(" none"); }, local, std::nullopt},
        {"mux off", [](auto& s) { s.muxEnabled = false; }, local, u("без включённого mux")},
        {"mux off with reverse",
         [](auto& s) {
             // With a reverse tag set, the demand for an enabled mux no longer applies.
             s.muxEnabled = false;
             s.reverseTag = QStringLiteral("r");
         },
         local, std::nullopt},
        {"negative concurrency", [](auto& s) { s.muxConcurrency = -1; }, local, u("с отрицательным concurrency у mux")},
        {"negative xudp", [](auto& s) { s.muxXudpConcurrency = -2; }, local, u("с отрицательным concurrency у mux")},
        {"zero concurrency", [](auto& s) { s.muxConcurrency = 0; }, local, std::nullopt},
        {"skip", [](auto& s) { s.muxXudpProxyUDP443 = QStringLiteral("skip"); }, local, u("с mux xudpProxyUDP443 skip")},
        {"allow", [](auto& s) { s.muxXudpProxyUDP443 = QStringLiteral("allow"); }, local, std::nullopt},
        {"unknown udp443", [](auto& s) { s.muxXudpProxyUDP443 = QStringLiteral("Allow"); }, local,
         u("с неизвестным mux xudpProxyUDP443")},
        {"no settings", [](auto&) {}, Json::parse(R"({"network":"xdrive"})"), u("без xdriveSettings")},
        {"settings not object", [](auto&) {}, stream(R"("local")"), u("без xdriveSettings")},
        {"secrets not list", [](auto&) {}, stream(R"({"service":"local","secrets":"a"})"), u("с secrets не списком строк")},
        {"secrets with number", [](auto&) {}, stream(R"({"service":"local","secrets":["a",1]})"), u("с secrets не списком строк")},
        {"secrets null", [](auto&) {}, stream(R"({"service":"local","secrets":null})"), std::nullopt},
        {"drive 3", [](auto&) {}, stream(R"({"service":"Google Drive","secrets":["a","b","c"]})"), std::nullopt},
        {"drive 3 dashed", [](auto&) {}, stream(R"({"service":"google-drive","secrets":["a","b","c"]})"), std::nullopt},
        {"drive 2", [](auto&) {}, stream(R"({"service":"Google Drive","secrets":["a","b"]})"), u("google-drive без трёх secrets")},
        {"template", [](auto&) {}, stream(R"({"service":"template","template":{"get":"x"}})"), std::nullopt},
        {"template empty", [](auto&) {}, stream(R"({"service":"template","template":{}})"), u("template без объекта template")},
        {"template missing", [](auto&) {}, stream(R"({"service":"template"})"), u("template без объекта template")},
        {"S3 in capitals", [](auto&) {}, stream(R"({"service":"S3"})"), u("с неизвестным service")},
        {"no service", [](auto&) {}, stream(R"({})"), u("с неизвестным service")},
        {"service not text", [](auto&) {}, stream(R"({"service":1})"), u("с неизвестным service")},
    };
    for (const Case& c : cases) {
        XdriveCheckSubject subject = goodSubject();
        c.change(subject);
        // Compares both whether there is a reason and its exact wording, so rewording a message in
        // the checks breaks this table.
        EXPECT_EQ(xdriveRejectReason(subject, c.stream), c.reason) << c.name;
    }
}

// The rows show the S3 rules for the endpoint, region, bucket, folder and secrets. Bucket rules
// come in two strengths: some names are refused whatever the addressing style, others only when
// pathStyle is false.
TEST(OutboundEntryChecksTest, XdriveS3Rules) {
    // Every case starts from a valid virtual-hosted setup and changes one thing.
    const char* good = R"({"service":"s3","secrets":["AKID","secret"],"remoteFolder":"vpn/",
        "s3":{"endpoint":"https://s3.example.test/base","region":"eu-1","bucket":"my.bucket-1"}})";
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::optional<QString> reason;
    };
    // A missing pathStyle is not the same as false: "endpoint http" uses an IP host without the
    // key and passes, while "ip host virtual" adds false and fails. Secrets differ by position:
    // the first may not hold a slash, the second may hold a slash, space or tab but not be empty,
    // and the third may be empty but not hold a newline.
    const Case cases[] = {
        {"accepted", [](Json&) {}, std::nullopt},
        {"path style false", [](Json& j) { j["s3"]["pathStyle"] = false; }, std::nullopt},
        {"no s3", [](Json& j) { j.erase("s3"); }, u("s3 без объекта s3")},
        {"s3 not object", [](Json& j) { j["s3"] = "x"; }, u("s3 без объекта s3")},
        {"endpoint ftp", [](Json& j) { j["s3"]["endpoint"] = "ftp://s3.example.test"; }, u("s3 с негодным endpoint")},
        {"endpoint user", [](Json& j) { j["s3"]["endpoint"] = "https://u:p@s3.example.test"; }, u("s3 с негодным endpoint")},
        {"endpoint query", [](Json& j) { j["s3"]["endpoint"] = "https://s3.example.test/?a=1"; }, u("s3 с негодным endpoint")},
        {"endpoint fragment", [](Json& j) { j["s3"]["endpoint"] = "https://s3.example.test/#f"; }, u("s3 с негодным endpoint")},
        {"endpoint no host", [](Json& j) { j["s3"]["endpoint"] = "https:///path"; }, u("s3 с негодным endpoint")},
        {"endpoint number", [](Json& j) { j["s3"]["endpoint"] = 1; }, u("s3 с негодным endpoint")},
        {"endpoint http", [](Json& j) { j["s3"]["endpoint"] = "http://10.0.0.1:9000"; }, std::nullopt},
        {"region slash", [](Json& j) { j["s3"]["region"] = "eu/1"; }, u("s3 с негодным region")},
        {"region space", [](Json& j) { j["s3"]["region"] = "eu 1"; }, u("s3 с негодным region")},
        {"region control", [](Json& j) { j["s3"]["region"] = "eu\x7f"; }, u("s3 с негодным region")},
        {"region number", [](Json& j) { j["s3"]["region"] = 1; }, u("s3 с негодным region")},
        {"path style text", [](Json& j) { j["s3"]["pathStyle"] = "true"; }, u("s3 с pathStyle не true/false")},
        {"bucket slash", [](Json& j) { j["s3"]["bucket"] = "a/b"; }, u("s3 с негодным bucket")},
        {"bucket dots", [](Json& j) { j["s3"]["bucket"] = ".."; }, u("s3 с негодным bucket")},
        {"bucket empty", [](Json& j) { j["s3"]["bucket"] = ""; }, u("s3 с негодным bucket")},
        {"bucket missing", [](Json& j) { j["s3"].erase("bucket"); }, u("s3 с негодным bucket")},
        {"ip host virtual",
         [](Json& j) {
             // Virtual-hosted addressing puts the bucket in front of the host name, which cannot
             // be done with an IP address.
             j["s3"]["endpoint"] = "http://10.0.0.1:9000";
             j["s3"]["pathStyle"] = false;
         },
         u("s3 с bucket не под virtual-hosted")},
        {"ipv6 host virtual",
         [](Json& j) {
             j["s3"]["endpoint"] = "http://[::1]:9000";
             j["s3"]["pathStyle"] = false;
         },
         u("s3 с bucket не под virtual-hosted")},
        {"ip host path style",
         [](Json& j) {
             // Path style keeps the bucket out of the host name, so the same IP endpoint is
             // accepted.
             j["s3"]["endpoint"] = "http://10.0.0.1:9000";
             j["s3"]["pathStyle"] = true;
         },
         std::nullopt},
        {"trailing dot virtual",
         [](Json& j) {
             // A trailing dot does not fit into a host name ahead of the endpoint, yet the next
             // row shows it is fine as part of a path.
             j["s3"]["bucket"] = "bucket.";
             j["s3"]["pathStyle"] = false;
         },
         u("s3 с bucket не под virtual-hosted")},
        {"trailing dot path style",
         [](Json& j) {
             j["s3"]["bucket"] = "bucket.";
             j["s3"]["pathStyle"] = true;
         },
         std::nullopt},
        {"capitals virtual",
         [](Json& j) {
             j["s3"]["bucket"] = "Bucket";
             j["s3"]["pathStyle"] = false;
         },
         u("s3 с bucket не под virtual-hosted")},
        {"folder plain", [](Json& j) { j["remoteFolder"] = "vpn"; }, std::nullopt},
        {"folder nested", [](Json& j) { j["remoteFolder"] = "a/b/"; }, std::nullopt},
        {"folder empty", [](Json& j) { j["remoteFolder"] = ""; }, u("s3 с негодным remoteFolder")},
        {"folder slash only", [](Json& j) { j["remoteFolder"] = "/"; }, u("s3 с негодным remoteFolder")},
        {"folder empty segment", [](Json& j) { j["remoteFolder"] = "a//b"; }, u("s3 с негодным remoteFolder")},
        {"folder dots", [](Json& j) { j["remoteFolder"] = "a/../b"; }, u("s3 с негодным remoteFolder")},
        {"folder backslash", [](Json& j) { j["remoteFolder"] = "a\\b"; }, u("s3 с негодным remoteFolder")},
        {"folder missing", [](Json& j) { j.erase("remoteFolder"); }, u("s3 с негодным remoteFolder")},
        {"one secret", [](Json& j) { j["secrets"] = {"a"}; }, u("s3 без двух-трёх secrets")},
        {"four secrets", [](Json& j) { j["secrets"] = {"a", "b", "c", "d"}; }, u("s3 без двух-трёх secrets")},
        {"empty third", [](Json& j) { j["secrets"] = {"a", "b", ""}; }, std::nullopt},
        {"empty second", [](Json& j) { j["secrets"] = {"a", ""}; }, u("s3 с пустым secret")},
        {"first with slash", [](Json& j) { j["secrets"] = {"a/b", "c"}; }, u("s3 с негодным secret")},
        {"second with slash", [](Json& j) { j["secrets"] = {"a", "b/c d"}; }, std::nullopt},
        {"second with tab", [](Json& j) { j["secrets"] = {"a", "b\tc"}; }, std::nullopt},
        {"control in third", [](Json& j) { j["secrets"] = {"a", "b", "c\n"}; }, u("s3 с негодным secret")},
    };
    for (const Case& c : cases) {
        // Parsed anew for each row, because the change edits or erases keys in place.
        Json settings = Json::parse(good);
        c.change(settings);
        Json streamObject = {{"xdriveSettings", settings}};
        EXPECT_EQ(xdriveRejectReason(goodSubject(), streamObject), c.reason) << c.name;
    }
}

// Accepted entries must stay silent: of the four calls two are rejected, so exactly two lines are
// expected, in call order.
TEST(OutboundEntryChecksTest, RejectionsLeaveOneLogLine) {
    test::TempAppDir dir;
    EXPECT_TRUE(checkVlessEncryption(QStringLiteral("proxy"), QStringLiteral(" none ")));
    EXPECT_FALSE(checkVlessEncryption(QStringLiteral("proxy"), QStringLiteral("aes")));
    EXPECT_TRUE(checkXdrive(QStringLiteral("de-1"), goodSubject(), stream(R"({"service":"local"})")));
    XdriveCheckSubject vmess = goodSubject();
    vmess.protocol = XrayOutboundProtocol::vmess;
    EXPECT_FALSE(checkXdrive(QStringLiteral("de-1"), vmess, stream(R"({"service":"local"})")));

    QFile log(dir.file(QStringLiteral("vornak-diag.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An assertion that stops the test, since the lines are indexed right after it.
    ASSERT_EQ(lines.size(), 2);
    // Only the end of the line is compared, leaving out whatever precedes the two spaces. The
    // entry's name and the reason both have to appear.
    EXPECT_TRUE(lines[0].endsWith(u("  /session: вход proxy — негодный VLESS encryption, пропущен"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u("  /session: вход de-1 — xdrive не у VLESS, пропущен"))) << lines[1].toStdString();
}
