/*
 * Takes outbound JSON through OutboundProfile and back, and checks what is kept, normalised,
 * dropped or refused. JSON is read into an XrayOutbound, fills a profile, and is written out again
 * through toOutbound; stored rows enter through loadFromRow instead, as base64 text. Reading has
 * three results that the tests keep apart: an error for malformed data, false for an outbound that
 * cannot be used, and true for a filled profile. SniPools and the diagnostic log outlive a single
 * profile, so tests that touch them use a temporary directory and clear up at the end.
 */
#include "backend/SessionData.h"
#include "common/Text.h"
#include "core/config/XrayConfig.h"
#include "core/profile/OutboundProfile.h"
#include "log/AppLog.h"
#include "servers/SniPools.h"
#include "storage/KeyValueStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// A file that cannot be opened or parsed gives an empty array instead of a failure here.
// GoldenPairs catches that with its minimum number of cases.
Json loadGolden() {
    QFile f(QStringLiteral(VORNAK_TEST_DATA_DIR "/outbound-profile/golden.json"));
    if (!f.open(QIODevice::ReadOnly)) return Json::array();
    return parseJson(f.readAll()).valueOr(Json::array());
}

// Reads an outbound object the way stored entries and session outbounds are read.
Expected<bool> fill(OutboundProfile& profile, const Json& outbound) {
    auto read = XrayOutbound::readWithExtras(outbound);
    // A JSON type error found while reading is passed on as an error, so callers see it apart from
    // the plain false of fillFromOutbound.
    if (!read) return unexpected(read.error());
    return profile.fillFromOutbound(*read);
}

// Writes the extras too, so fields the profile does not model can be compared, such as the sockopt
// "mark" in WritingOmitsWhatIsNotSet.
Json written(const OutboundProfile& profile) { return profile.toOutbound().toJsonWithExtras(); }

// Mirrors the stored form that loadFromRow decodes: the whole config as JSON bytes in base64, not
// a bare outbound.
CoreConfigRow rowWith(const Json& config) {
    CoreConfigRow row;
    row.id = 7;
    row.type = QStringLiteral("outbound");
    row.data = QString::fromLatin1(encodeBase64(dumpJsonBytes(config)));
    return row;
}

// The tag is pasted into the JSON text unescaped, so it must hold no quotes or backslashes.
// "own.example" is the entry's own server name, which LoadFromRow uses to tell it from a name
// picked out of a pool.
Json realityOutbound(const char* tag) {
    return Json::parse(std::string(R"({"protocol":"vless","tag":")") + tag +
                       R"(","settings":{"address":"1.2.3.4","port":443,"id":"u"},
        "streamSettings":{"network":"raw","security":"reality","realitySettings":{"serverName":"own.example","publicKey":"K"}}})");
}

}  // namespace

// Each case: an outbound as it arrives, and the outbound the profile writes from it. Writing the
// written outbound through a profile again must not change it.
TEST(OutboundProfileTest, GoldenPairs) {
    const Json cases = loadGolden();
    // Without this bound a missing golden file would leave the loop with nothing to do and the
    // test would pass.
    ASSERT_GE(cases.size(), 16u);
    for (const Json& c : cases) {
        const std::string name = c["name"].get<std::string>();
        OutboundProfile profile;
        auto filled = fill(profile, c["in"]);
        // The result must be checked before it is dereferenced below. The message may call error()
        // because the streamed part is evaluated only when the assertion fails.
        ASSERT_TRUE(filled) << name << ": " << filled.error().toStdString();
        ASSERT_TRUE(*filled) << name;
        const Json out = written(profile);
        EXPECT_EQ(dumpJson(out), dumpJson(c["out"])) << name;

        // A new profile makes the second pass depend on the written JSON alone, with nothing left
        // over from the first read.
        OutboundProfile again;
        ASSERT_TRUE(fill(again, out).valueOr(false)) << name;
        EXPECT_EQ(dumpJson(written(again)), dumpJson(out)) << name << " (second pass)";
    }
}

// These outbounds are well formed but unusable, so the answer is a value of false and not an
// error. They cover protocols without a server, missing or empty settings, and unknown transports,
// security types, header types and ciphers.
TEST(OutboundProfileTest, RejectedOutboundsGiveFalse) {
    test::TempAppDir dir;
    resetAppLogFileForTests();
    const char* rejected[] = {
        R"({"protocol":"freedom","settings":{"domainStrategy":"AsIs"}})",
        R"({"protocol":"blackhole","settings":{"x":1}})",
        R"({"protocol":"dns","settings":{"x":1}})",
        R"({"protocol":"wireguard","settings":{"address":"a"}})",
        R"({"settings":{"address":"a"}})",
        R"({"protocol":"vless"})",
        R"({"protocol":"vless","settings":{}})",
        R"({"protocol":"vless","settings":{"address":"a"},"streamSettings":{"network":"quic"}})",
        R"({"protocol":"vless","settings":{"address":"a"},"streamSettings":{"security":"xtls"}})",
        R"({"protocol":"vless","settings":{"address":"a"},"streamSettings":{"network":"tcp","rawSettings":{"header":{"type":"srtp"}}}})",
        R"({"protocol":"shadowsocks","settings":{"address":"a","method":"rc4-md5","password":"p"}})",
        R"({"protocol":"vless","tag":"bad-enc","settings":{"address":"a","encryption":"aes"}})",
        R"({"protocol":"vless","tag":"xd","settings":{"address":"a"},"streamSettings":{"network":"xdrive"}})",
    };
    for (const char* text : rejected) {
        OutboundProfile profile;
        auto filled = fill(profile, Json::parse(text));
        ASSERT_TRUE(filled) << text << ": " << filled.error().toStdString();
        EXPECT_FALSE(*filled) << text;
    }
    // Only the two entry checks leave a trace, each naming the entry's tag.
    const QStringList lines = test::runTask(readDiagLogLines());
    // Thirteen outbounds are refused but only "bad-enc" and "xd" log anything, so an added log
    // call for another refusal would break this count.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].endsWith(u("  /session: вход bad-enc — негодный VLESS encryption, пропущен")));
    // The reason is left open because this entry breaks several xdrive rules at once: it has no
    // encryption, no mux and no xdriveSettings. Which one is named depends on the order of the
    // checks.
    EXPECT_TRUE(lines[1].contains(u("/session: вход xd — xdrive "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u(", пропущен")));
    resetAppLogFileForTests();
}

// The port must be a JSON number. The text "443" is not converted, and the error has to name the
// field so that a damaged entry can be traced.
TEST(OutboundProfileTest, WrongJsonTypeInSettingsIsAnError) {
    OutboundProfile profile;
    auto filled = fill(profile, Json::parse(R"({"protocol":"trojan","settings":{"address":"a","port":"443"}})"));
    ASSERT_FALSE(filled);
    EXPECT_TRUE(filled.error().contains(QStringLiteral("port"))) << filled.error().toStdString();
}

TEST(OutboundProfileTest, ReadingDefaultsAndFlows) {
    // These two values are what remains when an outbound brings nothing of its own. The next block
    // shows the tag surviving a read without a tag, while the name is replaced by the protocol.
    OutboundProfile fresh;
    EXPECT_EQ(fresh.name, QStringLiteral("xray"));
    EXPECT_EQ(fresh.tag, QStringLiteral("proxy"));

    OutboundProfile profile;
    ASSERT_TRUE(*fill(profile, Json::parse(R"({"protocol":"vless","settings":{"address":"a","port":1,"id":"u","flow":"none"}})")));
    // The input has no encryption, so the read fills in "none", and the checks below expect it to
    // be written out explicitly.
    EXPECT_EQ(profile.encryption, QStringLiteral("none"));
    EXPECT_EQ(profile.tag, QStringLiteral("proxy"));
    EXPECT_EQ(profile.name, QStringLiteral("vless"));
    const Json settings = written(profile)["settings"];
    EXPECT_EQ(settings.value("encryption", ""), "none");
    // A flow of "none" means no flow and is left out on writing, unlike encryption.
    EXPECT_FALSE(settings.contains("flow"));

    OutboundProfile unknownFlow;
    ASSERT_TRUE(*fill(unknownFlow, Json::parse(R"({"protocol":"vless","settings":{"address":"a","flow":"Some-Flow"}})")));
    // An unknown flow is kept letter for letter, capitals included, and does not cause a refusal.
    EXPECT_EQ(unknownFlow.flow, QStringLiteral("Some-Flow"));
}

TEST(OutboundProfileTest, NetworkAndMethodNames) {
    // Several spellings lead to one transport and case is ignored, so "TCP" gives raw and
    // "WebSocket" gives ws. An empty name matches nothing here, although a stream with no network
    // key at all is still readable, as a later test shows.
    const std::pair<const char*, std::optional<StreamSettingsNetwork>> networks[] = {
        {"TCP", StreamSettingsNetwork::raw},      {"mkcp", StreamSettingsNetwork::kcp},
        {"gun", StreamSettingsNetwork::grpc},     {"splithttp", StreamSettingsNetwork::xhttp},
        {"WebSocket", StreamSettingsNetwork::ws}, {"httpupgrade", StreamSettingsNetwork::httpupgrade},
        {"xdrive", StreamSettingsNetwork::xdrive}, {"quic", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : networks) EXPECT_EQ(streamNetworkFromName(QString::fromLatin1(text)), expected) << text;

    // Case and the choice between '_' and '-' do not matter, and an "aead" prefix is accepted:
    // "AEAD_AES_128_GCM" and "aead-aes-256-gcm" both resolve. "plain" is another name for none,
    // whereas an unsupported cipher gives nullopt and so differs from choosing no cipher.
    const std::pair<const char*, std::optional<ShadowsocksMethod>> methods[] = {
        {"AEAD_AES_128_GCM", ShadowsocksMethod::aes128gcm},
        {"aead-aes-256-gcm", ShadowsocksMethod::aes256gcm},
        {"aead_chacha20_poly1305", ShadowsocksMethod::chacha20poly1305},
        {"chacha20-ietf-poly1305", ShadowsocksMethod::chacha20poly1305},
        {"xchacha20-ietf-poly1305", ShadowsocksMethod::xchacha20poly1305},
        {"plain", ShadowsocksMethod::none},
        {"2022_BLAKE3_AES_256_GCM", ShadowsocksMethod::blake3aes256gcm2022},
        {"none", ShadowsocksMethod::none},
        {"aes-256-cfb", std::nullopt},
    };
    for (const auto& [text, expected] : methods) EXPECT_EQ(shadowsocksMethodFromName(QString::fromLatin1(text)), expected) << text;
}

TEST(OutboundProfileTest, WritingOmitsWhatIsNotSet) {
    OutboundProfile profile;
    profile.protocol = XrayOutboundProtocol::trojan;
    profile.address = QStringLiteral("t.example");
    // The port is held as text, so it can contain something that is not a number. Writing then
    // leaves the key out and does not fail.
    profile.port = QStringLiteral("not-a-port");
    profile.tcpFastOpen = Json(false);
    profile.happyEyeballs = true;
    profile.tryDelayMs = QStringLiteral("soon");
    const Json out = written(profile);
    // The password is written even when empty, while the unusable port disappears.
    EXPECT_EQ(dumpJson(out["settings"], -1), R"({"address":"t.example","password":""})");
    // The values 1 and 4 were never set here, so they come from the defaults. The false
    // tcpFastOpen and the unreadable delay "soon" leave no key behind.
    EXPECT_EQ(dumpJson(out["streamSettings"], -1),
              R"({"network":"raw","security":"none","sockopt":{"happyEyeballs":{"interleave":1,"maxConcurrentTry":4}}})");

    // A stream option the profile no longer holds does not come back from the stream as it arrived.
    OutboundProfile fromStream;
    // "interface" and "dialerProxy" have fields in the profile, "mark" is carried along from the
    // arriving stream. Clearing the two fields must remove their keys even though the original
    // stream had them, and "mark" has to stay.
    ASSERT_TRUE(*fill(fromStream, Json::parse(R"({"protocol":"trojan","settings":{"address":"a","password":"p"},
        "streamSettings":{"sockopt":{"interface":"eth1","dialerProxy":"front","mark":5}}})")));
    fromStream.interfaceName.clear();
    fromStream.dialerProxy.clear();
    EXPECT_EQ(dumpJson(written(fromStream)["streamSettings"]["sockopt"], -1), R"({"mark":5})");
}

// The host key is the server name if it holds more than spaces, otherwise the address, trimmed and
// in lower case. The stored fields keep their original spelling.
TEST(OutboundProfileTest, HostKeyAndSniName) {
    OutboundProfile profile;
    profile.address = QStringLiteral(" Node.Example.NET ");
    profile.serverName = QStringLiteral("   ");
    EXPECT_EQ(profile.hostKey(), QStringLiteral("node.example.net"));
    profile.serverName = QStringLiteral("  CDN.Example.ORG ");
    EXPECT_EQ(profile.hostKey(), QStringLiteral("cdn.example.org"));

    // applySniName acts only under REALITY, so with TLS the name stays untouched, spaces included.
    profile.security = StreamSettingsSecurity::tls;
    profile.applySniName(QStringLiteral("other.example"));
    EXPECT_EQ(profile.serverName, QStringLiteral("  CDN.Example.ORG "));
    profile.security = StreamSettingsSecurity::reality;
    // An empty name and a missing one both mean there is nothing to apply, and neither may wipe
    // the server name already held.
    profile.applySniName(QString());
    profile.applySniName(std::nullopt);
    EXPECT_EQ(profile.serverName, QStringLiteral("  CDN.Example.ORG "));
    profile.applySniName(QStringLiteral("other.example"));
    EXPECT_EQ(profile.serverName, QStringLiteral("other.example"));
}

TEST(OutboundProfileTest, LoadFromRow) {
    test::TempAppDir dir;
    // Comes after the temporary directory is set up and before the pools are filled.
    KeyValueStore::instance().reload();
    SessionServer pooled;
    pooled.tag = QStringLiteral("nl-1");
    pooled.sniPool = {QStringLiteral("a.example"), QStringLiteral("b.example")};
    SessionServer stale;
    stale.tag = QStringLiteral("nl-2");
    stale.sniPool = {QStringLiteral("c.example")};
    SniPools::instance().updateFromSession({pooled, stale});
    // Only nl-1 gets a pick. nl-2 has a pool but no choice, which is the case nothingPicked covers
    // below.
    ASSERT_TRUE(SniPools::instance().setPicked(QStringLiteral("nl-1"), QStringLiteral("b.example")));

    OutboundProfile picked;
    ASSERT_TRUE(*picked.loadFromRow(rowWith(Json{{"outbounds", Json::array({realityOutbound("nl-1")})}})));
    // The picked pool name replaces "own.example", while the key checked next still comes from the
    // entry itself.
    EXPECT_EQ(picked.serverName, QStringLiteral("b.example"));
    EXPECT_EQ(picked.realityKey, QStringLiteral("K"));

    OutboundProfile own;
    // The second argument switches the pool lookup off, so the entry's own name is kept although
    // nl-1 has a pick.
    ASSERT_TRUE(*own.loadFromRow(rowWith(Json{{"outbounds", Json::array({realityOutbound("nl-1")})}}), false));
    EXPECT_EQ(own.serverName, QStringLiteral("own.example"));

    OutboundProfile nothingPicked;
    ASSERT_TRUE(*nothingPicked.loadFromRow(rowWith(Json{{"outbounds", Json::array({realityOutbound("nl-2")})}})));
    EXPECT_EQ(nothingPicked.serverName, QStringLiteral("own.example"));

    // Rows that cannot be used.
    CoreConfigRow empty;
    // The star matters in this group: it reads the value, so the row must load without an error
    // and yield false. That covers empty data, no outbounds, and a first outbound of an unusable
    // protocol.
    EXPECT_FALSE(*OutboundProfile().loadFromRow(empty));
    empty.data = QString();
    EXPECT_FALSE(*OutboundProfile().loadFromRow(empty));
    EXPECT_FALSE(*OutboundProfile().loadFromRow(rowWith(Json{{"outbounds", Json::array()}})));
    EXPECT_FALSE(*OutboundProfile().loadFromRow(rowWith(Json{{"log", Json::object()}})));
    EXPECT_FALSE(*OutboundProfile().loadFromRow(rowWith(Json{{"outbounds", Json::array({Json{{"protocol", "freedom"}}})}})));

    // Damaged rows are errors for the caller.
    CoreConfigRow damaged;
    for (const QString& data : {QStringLiteral("not base64!"), QString::fromLatin1(encodeBase64("[1,2]")),
                                QString::fromLatin1(encodeBase64("\xff\xfe")), QString::fromLatin1(encodeBase64(R"({"outbounds":{"a":1}})"))}) {
        damaged.data = data;
        // No star here, so it is the result itself that must be an error. The four inputs fail at
        // different stages: base64 decoding, a top level that is not an object, bytes that are not
        // valid UTF-8, and outbounds that are not an array.
        EXPECT_FALSE(OutboundProfile().loadFromRow(damaged)) << data.toStdString();
    }
    // The pools are a shared instance and would otherwise carry the pick for nl-1 into later
    // tests.
    SniPools::instance().clear();
}

// Every protocol over every transport: the transport survives a write and a second read, and the
// settings keep the server. xdrive runs only under VLESS with its own rules.
TEST(OutboundProfileTest, EveryProtocolOverEveryTransport) {
    // The six refused xdrive combinations write log lines, which end up in this directory.
    test::TempAppDir dir;
    resetAppLogFileForTests();
    const std::pair<const char*, Json> protocols[] = {
        {"vless", Json::parse(R"({"address":"h","port":443,"id":"u"})")},
        {"vmess", Json::parse(R"({"address":"h","port":443,"id":"u"})")},
        {"trojan", Json::parse(R"({"address":"h","port":443,"password":"p"})")},
        {"shadowsocks", Json::parse(R"({"address":"h","port":443,"method":"aes-256-gcm","password":"p"})")},
        {"socks", Json::parse(R"({"address":"h","port":443})")},
        {"http", Json::parse(R"({"address":"h","port":443})")},
        {"hysteria", Json::parse(R"({"address":"h","port":443})")},
    };
    const std::pair<const char*, const char*> transports[] = {
        {"raw", "raw"}, {"xhttp", "xhttp"}, {"kcp", "kcp"}, {"grpc", "grpc"}, {"ws", "ws"},
        {"httpupgrade", "httpupgrade"}, {"hysteria", "hysteria"}, {"xdrive", "xdrive"},
    };
    // Seven protocols over eight transports make 56 combinations. Six of them, xdrive under
    // anything but VLESS, must be refused, which leaves 50 that are written and read twice.
    for (const auto& [protocol, settings] : protocols) {
        for (const auto& [network, wire] : transports) {
            const std::string name = std::string(protocol) + " over " + network;
            // The settings are copied into the new object, so the encryption added below does not
            // leak back into the table and the next transport.
            Json in{{"protocol", protocol}, {"tag", "t"}, {"settings", settings},
                    {"streamSettings", Json{{"network", network}, {"security", "tls"}}}};
            // Compared as std::string because comparing the two char pointers directly would
            // compare addresses.
            if (std::string(network) == "xdrive") {
                // Meets the xdrive demands for a key, an enabled mux and a known service. The
                // other protocols get the same additions, so their refusal comes down to the
                // protocol.
                in["settings"]["encryption"] = "mlkem768x25519plus.native.1rtt." + encodeBase64Url(QByteArray(32, '\x11')).toStdString();
                in["mux"] = Json{{"enabled", true}};
                in["streamSettings"]["xdriveSettings"] = Json{{"service", "local"}};
            }
            OutboundProfile profile;
            auto filled = fill(profile, in);
            ASSERT_TRUE(filled) << name;
            if (std::string(network) == "xdrive" && std::string(protocol) != "vless") {
                // Refusal is a value of false, as the assertion above has already ruled out an
                // error.
                EXPECT_FALSE(*filled) << name;
                continue;
            }
            ASSERT_TRUE(*filled) << name;
            const Json out = written(profile);
            EXPECT_EQ(out["streamSettings"]["network"], wire) << name;
            EXPECT_EQ(out["streamSettings"]["security"], "tls") << name;
            EXPECT_EQ(out["settings"]["address"], "h") << name;
            EXPECT_EQ(out["settings"]["port"], 443) << name;
            if (std::string(network) == "hysteria") {
                // The input names no ALPN, so "h3" is added by the profile when the transport is
                // hysteria, whichever protocol runs over it.
                EXPECT_EQ(out["streamSettings"]["tlsSettings"]["alpn"], Json::array({"h3"})) << name;
            }
            OutboundProfile again;
            ASSERT_TRUE(fill(again, out).valueOr(false)) << name;
            // Anything added on the first write, such as that ALPN, must not be added again or
            // changed on the second.
            EXPECT_EQ(dumpJson(written(again)), dumpJson(out)) << name;
        }
    }
    resetAppLogFileForTests();
}
