/*
 * Pins the exact texts by which configuration values are stored and read back, and the strictness
 * of the small decoders beneath them. Enumerations are driven through one template helper that
 * checks both directions against a list written out by hand, so a renamed text or an unlisted
 * member fails. The record tests then feed JSON, base64 and base64url input, good and malformed,
 * and expect a refusal instead of a repaired value. The tests share no state and can run in any
 * order.
 */
#include "common/Text.h"
#include "core/config/ConfigEnums.h"
#include "core/config/StoredConfigRecords.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// Every member's wire value reads back to that member, and its text form names the enumeration.
template <typename E>
void expectWireValuesRoundTrip(std::initializer_list<std::pair<E, const char*>> expected) {
    // Comparing counts makes a newly added member fail here until its text is listed. The
    // assertion returns from the helper only, so the remaining enumerations are still checked.
    ASSERT_EQ(expected.size(), EnumTraits<E>::members.size()) << EnumTraits<E>::typeName;
    for (const auto& [member, wire] : expected) {
        EXPECT_EQ(wireValue(member), QString::fromUtf8(wire)) << wire;
        EXPECT_EQ(enumFromWireValue<E>(QString::fromUtf8(wire)), member) << wire;
        EXPECT_TRUE(enumText(member).startsWith(QString::fromUtf8(EnumTraits<E>::typeName.data()) + QLatin1Char('.')));
    }
}

}  // namespace

TEST(ConfigEnumsTest, WireValuesOfEveryEnumeration) {
    using P = XrayOutboundProtocol;
    expectWireValuesRoundTrip<P>({{P::blackhole, "blackhole"}, {P::dns, "dns"}, {P::freedom, "freedom"}, {P::vless, "vless"},
                                  {P::vmess, "vmess"}, {P::http, "http"}, {P::socks, "socks"}, {P::shadowsocks, "shadowsocks"},
                                  {P::trojan, "trojan"}, {P::hysteria, "hysteria"}});
    using F = VLESSFlow;
    expectWireValuesRoundTrip<F>({{F::none, "none"}, {F::xtlsRprxVision, "xtls-rprx-vision"},
                                  {F::xtlsRprxVisionUdp443, "xtls-rprx-vision-udp443"}});
    using V = VMessSecurity;
    // The trailing underscore exists only because auto is a C++ keyword; neither the wire value
    // nor the text form carries it.
    expectWireValuesRoundTrip<V>({{V::aes128gcm, "aes-128-gcm"}, {V::chacha20poly1305, "chacha20-poly1305"}, {V::auto_, "auto"},
                                  {V::none, "none"}, {V::zero, "zero"}});
    using S = ShadowsocksMethod;
    expectWireValuesRoundTrip<S>({{S::blake3aes128gcm2022, "2022-blake3-aes-128-gcm"},
                                  {S::blake3aes256gcm2022, "2022-blake3-aes-256-gcm"},
                                  {S::blake3chacha20poly13052022, "2022-blake3-chacha20-poly1305"},
                                  {S::aes128gcm, "aes-128-gcm"},
                                  {S::aes256gcm, "aes-256-gcm"},
                                  {S::chacha20poly1305, "chacha20-poly1305"},
                                  {S::xchacha20poly1305, "xchacha20-poly1305"},
                                  {S::none, "none"}});
    using N = StreamSettingsNetwork;
    expectWireValuesRoundTrip<N>({{N::raw, "raw"}, {N::xhttp, "xhttp"}, {N::kcp, "kcp"}, {N::grpc, "grpc"}, {N::ws, "ws"},
                                  {N::httpupgrade, "httpupgrade"}, {N::hysteria, "hysteria"}, {N::xdrive, "xdrive"}});
    expectWireValuesRoundTrip<RawHeaderType>({{RawHeaderType::none, "none"}, {RawHeaderType::http, "http"}});
    using Sec = StreamSettingsSecurity;
    expectWireValuesRoundTrip<Sec>({{Sec::none, "none"}, {Sec::tls, "tls"}, {Sec::reality, "reality"}});
    using A = StreamSettingsSecurityALPN;
    expectWireValuesRoundTrip<A>({{A::h3, "h3"}, {A::h2, "h2"}, {A::http1_1, "http/1.1"}});
    expectWireValuesRoundTrip<XrayInboundProtocol>({{XrayInboundProtocol::tun, "tun"}, {XrayInboundProtocol::http, "http"}});
    using D = RoutingDomainStrategy;
    expectWireValuesRoundTrip<D>({{D::asIs, "AsIs"}, {D::ipIfNonMatch, "IpIfNonMatch"}, {D::ipOnDemand, "IpOnDemand"}});
    using O = RoutingOutboundTag;
    expectWireValuesRoundTrip<O>({{O::proxy, "proxy"}, {O::direct, "direct"}, {O::block, "block"}, {O::dnsOut, "dnsOut"}});
    expectWireValuesRoundTrip<RoutingInboundTag>({{RoutingInboundTag::tunIn, "tunIn"}, {RoutingInboundTag::pingIn, "pingIn"}});
    // An empty text is a real wire value here, not a missing one, so reading an empty string must
    // give this member.
    expectWireValuesRoundTrip<DnsNetwork>({{DnsNetwork::none, ""}});
    expectWireValuesRoundTrip<DnsQueryStrategy>({{DnsQueryStrategy::useIP, "UseIP"}, {DnsQueryStrategy::useIPv4, "UseIPv4"}});
    using C = SimpleCountry;
    expectWireValuesRoundTrip<C>({{C::cn, "CN"}, {C::ir, "IR"}, {C::ru, "RU"}, {C::other, "Other"}});
    using Sn = InboundSniffingDestOverride;
    expectWireValuesRoundTrip<Sn>({{Sn::http, "http"}, {Sn::tls, "tls"}, {Sn::quic, "quic"}, {Sn::fakednsOthers, "fakedns+others"}});
    expectWireValuesRoundTrip<XrayLogLevel>({{XrayLogLevel::info, "info"}, {XrayLogLevel::warning, "warning"}, {XrayLogLevel::none, "none"}});
    expectWireValuesRoundTrip<XrayLogMaskAddress>({{XrayLogMaskAddress::none, ""}});
    using RN = RoutingRuleNetwork;
    // The member for both networks is a single comma-joined text, matched as a whole and not split
    // into tcp and udp.
    expectWireValuesRoundTrip<RN>({{RN::none, ""}, {RN::tcp, "tcp"}, {RN::udp, "udp"}, {RN::all, "tcp,udp"}});
    using T = CoreConfigType;
    // The one member here whose wire value differs from its name: profile is written as "setting",
    // so renaming either side to match the other would break reading of stored values.
    expectWireValuesRoundTrip<T>({{T::outbound, "outbound"}, {T::profile, "setting"}, {T::raw, "raw"}, {T::full, "full"}});
}

TEST(ConfigEnumsTest, UnknownOrOddlyWrittenNamesGiveNone) {
    EXPECT_EQ(enumText(XrayOutboundProtocol::vless), QStringLiteral("XrayOutboundProtocol.vless"));
    EXPECT_EQ(enumText(VMessSecurity::auto_), QStringLiteral("VMessSecurity.auto"));
    EXPECT_EQ(enumText(CoreConfigType::profile), QStringLiteral("CoreConfigType.profile"));

    EXPECT_EQ(coreConfigTypeFromValue(u"setting"), CoreConfigType::profile);
    // Matching is exact: the member's own name, another letter case, and a space on either side
    // all give nullopt, because nothing is trimmed or folded.
    for (const char* text : {"profile", "Outbound", " outbound", "outbound ", ""})
        EXPECT_EQ(coreConfigTypeFromValue(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(enumFromWireValue<XrayOutboundProtocol>(u"VLESS"), std::nullopt);
    EXPECT_EQ(enumFromWireValue<StreamSettingsNetwork>(u"tcp"), std::nullopt);  // older names are the profile's business
    // The empty string is refused by the configuration type above but accepted here, since this
    // enumeration has a member whose wire value is empty.
    EXPECT_EQ(enumFromWireValue<RoutingRuleNetwork>(u""), RoutingRuleNetwork::none);

    EXPECT_EQ(pingUrlFromName(u"Google"), PingUrl::google);
    EXPECT_EQ(pingUrlFromName(u"Cloudflare"), PingUrl::cloudflare);
    // Lookup goes by the label as displayed, so the lower-case spelling finds nothing.
    EXPECT_EQ(pingUrlFromName(u"google"), std::nullopt);
    EXPECT_EQ(pingUrlLabel(PingUrl::google), QStringLiteral("Google"));
    EXPECT_TRUE(pingUrlAddress(PingUrl::google).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(pingUrlAddress(PingUrl::google).endsWith(QStringLiteral("/generate_204")));
    EXPECT_TRUE(pingUrlAddress(PingUrl::cloudflare).startsWith(QStringLiteral("https://")));
}

TEST(StoredConfigRecordsTest, PingStateSetting) {
    auto state = PingStateSetting::fromJson(Json::parse(R"({"url":"Google","timeout":2})"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->timeout, 2.0);
    EXPECT_EQ(state->url, QStringLiteral("Google"));
    // The output order does not follow the input: timeout comes first although url was read first.
    // The integer 2 is held as a double and so is written back as 2.0.
    EXPECT_EQ(dumpJson(state->toJson(), -1), R"({"timeout":2.0,"url":"Google"})");
    // Unset fields are left out, not written as null.
    EXPECT_EQ(dumpJson(PingStateSetting{}.toJson(), -1), "{}");
    EXPECT_EQ(PingStateSetting::fromJson(Json::parse(R"({"timeout":4.5})"))->timeout, 4.5);
    // A field of the wrong type fails the whole record; the text "3" is not converted to a number.
    EXPECT_FALSE(PingStateSetting::fromJson(Json::parse(R"({"timeout":"3"})")));
    EXPECT_FALSE(PingStateSetting::fromJson(Json::parse(R"({"url":1})")));
}

TEST(StoredConfigRecordsTest, DecodeBase64Json) {
    auto encode = [](const char* text) { return QString::fromLatin1(encodeBase64(QByteArray(text))); };
    auto array = decodeBase64Json(encode(R"([1,"два"])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, Json::parse(R"([1,"два"])"));
    EXPECT_TRUE(decodeBase64Json(encode(R"({"a":1})"))->is_object());

    const QString good = encode(R"({"a":1})");
    struct Case {
        QString text;
        const char* errorStart;
    };
    // The start of each error names the stage that refused, in the order base64, UTF-8, JSON. The
    // malformed UTF-8 bytes sit between quotes, so apart from them the text would be a proper JSON
    // string and only the encoding can be at fault. The lone brace passes the first two stages and
    // fails in the parser.
    const Case failures[] = {
        {good.left(4) + QLatin1Char('\n') + good.mid(4), "base64"},  // a line break inside
        {good.left(good.size() - 1), "base64"},                      // padding missing
        {QStringLiteral("eyJhIjoxfQ"), "base64"},
        {QString::fromLatin1(encodeBase64(QByteArray("\"\xC0\xAF\""))), "utf-8"},  // overlong
        {QString::fromLatin1(encodeBase64(QByteArray("\"\xED\xA0\x80\""))), "utf-8"},  // surrogate
        {QString::fromLatin1(encodeBase64(QByteArray("\"\xE2\x82\""))), "utf-8"},  // cut short
        {encode("{"), "json"},
    };
    for (const Case& c : failures) {
        auto r = decodeBase64Json(c.text);
        ASSERT_FALSE(r) << c.text.toStdString();
        EXPECT_TRUE(r.error().startsWith(QString::fromLatin1(c.errorStart))) << r.error().toStdString();
    }
}

TEST(StoredConfigRecordsTest, Base64UrlDecodedLengthAndNonEmptyText) {
    const QByteArray key32(32, '\x7f');
    const QString unpadded = QString::fromLatin1(encodeBase64Url(key32));
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding.
    ASSERT_EQ(unpadded.size(), 43);
    EXPECT_EQ(base64UrlDecodedLength(unpadded), 32);
    // Padding is refused even where it would complete the group of four.
    EXPECT_EQ(base64UrlDecodedLength(unpadded + QLatin1Char('=')), std::nullopt);
    EXPECT_EQ(base64UrlDecodedLength(QString::fromLatin1(encodeBase64Url(QByteArray(1184, 'k')))), 1184);
    // Five characters leave one over after a group of four, and its 6 bits cannot make a byte.
    EXPECT_EQ(base64UrlDecodedLength(QStringLiteral("abcde")), std::nullopt);
    // Empty text gives nullopt and not 0, so a caller cannot take it for a valid key of no bytes.
    EXPECT_EQ(base64UrlDecodedLength(QString()), std::nullopt);
    // Plus and slash belong to the standard base64 alphabet; the URL form uses minus and
    // underscore in their place.
    EXPECT_EQ(base64UrlDecodedLength(QStringLiteral("ab+/")), std::nullopt);
    EXPECT_EQ(base64UrlDecodedLength(QStringLiteral("ab c")), std::nullopt);
    // Two characters hold 12 bits: one byte and 4 spare bits. Those are not zero here, yet the
    // text is accepted, so the spare bits are not checked.
    EXPECT_EQ(base64UrlDecodedLength(QStringLiteral("ab")), 1);

    EXPECT_FALSE(isNonEmptyText(std::nullopt));
    EXPECT_FALSE(isNonEmptyText(QString()));
    // A single space counts as text, since nothing is trimmed before the test.
    EXPECT_TRUE(isNonEmptyText(QStringLiteral(" ")));
}
