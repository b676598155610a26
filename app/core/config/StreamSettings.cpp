#include "core/config/StreamSettings.h"

#include "core/config/XrayJsonMerge.h"

namespace vornak {

using namespace schema;

const Table<HappyEyeballs>& HappyEyeballs::table() {
    using R = HappyEyeballs;
    static const Table<R> t{field("prioritizeIPv6", &R::prioritizeIPv6), field("tryDelayMs", &R::tryDelayMs),
                            field("interleave", &R::interleave), field("maxConcurrentTry", &R::maxConcurrentTry)};
    return t;
}

const Table<Sockopt>& Sockopt::table() {
    using R = Sockopt;
    static const Table<R> t{field("dialerProxy", &R::dialerProxy),
                            field("v6only", &R::v6only),
                            field("interface", &R::interfaceName),
                            field("tcpMptcp", &R::tcpMptcp),
                            field("happyEyeballs", &R::happyEyeballs),
                            flagOrNumberField("tcpFastOpen", &R::tcpFastOpen),
                            field("tcpKeepAliveIdle", &R::tcpKeepAliveIdle),
                            field("tcpKeepAliveInterval", &R::tcpKeepAliveInterval),
                            field("tcpUserTimeout", &R::tcpUserTimeout),
                            nonEmptyTextField("domainStrategy", &R::domainStrategy)};
    return t;
}

const Table<TlsSettings>& TlsSettings::table() {
    using R = TlsSettings;
    static const Table<R> t{field("serverName", &R::serverName),
                            textListField("alpn", &R::alpn),
                            field("fingerprint", &R::fingerprint),
                            field("pinnedPeerCertSha256", &R::pinnedPeerCertSha256),
                            field("verifyPeerCertByName", &R::verifyPeerCertByName),
                            field("echConfigList", &R::echConfigList)};
    return t;
}

const Table<RealitySettings>& RealitySettings::table() {
    using R = RealitySettings;
    static const Table<R> t{field("show", &R::show),           field("fingerprint", &R::fingerprint),
                            field("serverName", &R::serverName), field("publicKey", &R::publicKey),
                            field("password", &R::password),   field("shortId", &R::shortId),
                            field("mldsa65Verify", &R::mldsa65Verify), field("spiderX", &R::spiderX)};
    return t;
}

const Table<RawRequestHeaders>& RawRequestHeaders::table() {
    static const Table<RawRequestHeaders> t{textListField("Host", &RawRequestHeaders::host)};
    return t;
}

const Table<RawHeaderRequest>& RawHeaderRequest::table() {
    using R = RawHeaderRequest;
    static const Table<R> t{textListField("path", &R::path), field("headers", &R::headers)};
    return t;
}

const Table<RawHeader>& RawHeader::table() {
    static const Table<RawHeader> t{field("type", &RawHeader::type), field("request", &RawHeader::request)};
    return t;
}

const Table<RawSettings>& RawSettings::table() {
    static const Table<RawSettings> t{field("header", &RawSettings::header)};
    return t;
}

const Table<WsSettings>& WsSettings::table() {
    static const Table<WsSettings> t{field("path", &WsSettings::path), field("host", &WsSettings::host)};
    return t;
}

const Table<GrpcSettings>& GrpcSettings::table() {
    using R = GrpcSettings;
    static const Table<R> t{field("authority", &R::authority), field("serviceName", &R::serviceName),
                            field("multiMode", &R::multiMode)};
    return t;
}

const Table<HttpUpgradeSettings>& HttpUpgradeSettings::table() {
    using R = HttpUpgradeSettings;
    static const Table<R> t{field("host", &R::host), field("path", &R::path)};
    return t;
}

const Table<XhttpSettings>& XhttpSettings::table() {
    using R = XhttpSettings;
    static const Table<R> t{field("host", &R::host), field("path", &R::path), field("mode", &R::mode),
                            field("extra", &R::extra)};
    return t;
}

const Table<HysteriaSettings>& HysteriaSettings::table() {
    using R = HysteriaSettings;
    static const Table<R> t{field("version", &R::version), field("auth", &R::auth)};
    return t;
}

const Table<StreamSettings>& StreamSettings::table() {
    using R = StreamSettings;
    // "splithttpSettings" is deliberately not a field: it stays in `extras`.
    static const Table<R> t{field("address", &R::address),
                            field("port", &R::port),
                            field("network", &R::network),
                            field("security", &R::security),
                            field("tlsSettings", &R::tlsSettings),
                            field("realitySettings", &R::realitySettings),
                            field("rawSettings", &R::rawSettings),
                            field("kcpSettings", &R::kcpSettings),
                            field("wsSettings", &R::wsSettings),
                            field("grpcSettings", &R::grpcSettings),
                            field("httpupgradeSettings", &R::httpupgradeSettings),
                            field("xhttpSettings", &R::xhttpSettings),
                            field("hysteriaSettings", &R::hysteriaSettings),
                            field("finalmask", &R::finalmask),
                            field("sockopt", &R::sockopt)};
    return t;
}

Json StreamSettings::toJsonWithExtras() const { return mergeJsonMaps(extras, toJson()); }

}  // namespace vornak
