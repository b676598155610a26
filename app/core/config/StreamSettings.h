#pragma once
// The transport of an outbound: stream settings with socket options, TLS, REALITY and the
// per-transport records. The stream remembers the object it was read from (`extras`) so that
// keys this model does not know (mKCP options, a legacy "splithttpSettings", ...) survive a write.
#include "core/config/XrayRecordSchema.h"

namespace vornak {

struct HappyEyeballs : JsonRecord<HappyEyeballs> {
    std::optional<bool> prioritizeIPv6;
    std::optional<qint64> tryDelayMs;
    std::optional<qint64> interleave;
    std::optional<qint64> maxConcurrentTry;
    static const schema::Table<HappyEyeballs>& table();
    bool operator==(const HappyEyeballs&) const = default;
};

struct Sockopt : JsonRecord<Sockopt> {
    std::optional<QString> dialerProxy;
    std::optional<bool> v6only;
    std::optional<QString> interfaceName;  // "interface" (a macro name in Windows headers)
    std::optional<bool> tcpMptcp;
    std::optional<HappyEyeballs> happyEyeballs;
    std::optional<Json> tcpFastOpen;  // a flag or a number as read; anything else is not kept
    std::optional<qint64> tcpKeepAliveIdle;
    std::optional<qint64> tcpKeepAliveInterval;
    std::optional<qint64> tcpUserTimeout;
    std::optional<QString> domainStrategy;  // written only when not empty
    static const schema::Table<Sockopt>& table();
    bool operator==(const Sockopt&) const = default;
};

struct TlsSettings : JsonRecord<TlsSettings> {
    std::optional<QString> serverName;
    std::optional<QStringList> alpn;  // read leniently, written as an array
    std::optional<QString> fingerprint;
    std::optional<QString> pinnedPeerCertSha256;
    std::optional<QString> verifyPeerCertByName;
    std::optional<QString> echConfigList;
    static const schema::Table<TlsSettings>& table();
    bool operator==(const TlsSettings&) const = default;
};

struct RealitySettings : JsonRecord<RealitySettings> {
    std::optional<bool> show;
    std::optional<QString> fingerprint;
    std::optional<QString> serverName;
    std::optional<QString> publicKey;
    std::optional<QString> password;
    std::optional<QString> shortId;
    std::optional<QString> mldsa65Verify;
    std::optional<QString> spiderX;
    static const schema::Table<RealitySettings>& table();
    bool operator==(const RealitySettings&) const = default;
};

struct RawRequestHeaders : JsonRecord<RawRequestHeaders> {
    std::optional<QStringList> host;  // "Host", read leniently
    static const schema::Table<RawRequestHeaders>& table();
    bool operator==(const RawRequestHeaders&) const = default;
};

struct RawHeaderRequest : JsonRecord<RawHeaderRequest> {
    std::optional<QStringList> path;  // read leniently
    std::optional<RawRequestHeaders> headers;
    static const schema::Table<RawHeaderRequest>& table();
    bool operator==(const RawHeaderRequest&) const = default;
};

struct RawHeader : JsonRecord<RawHeader> {
    std::optional<QString> type;  // wire value of RawHeaderType
    std::optional<RawHeaderRequest> request;
    static const schema::Table<RawHeader>& table();
    bool operator==(const RawHeader&) const = default;
};

struct RawSettings : JsonRecord<RawSettings> {
    std::optional<RawHeader> header;
    static const schema::Table<RawSettings>& table();
    bool operator==(const RawSettings&) const = default;
};

// mKCP options are not modelled: only the presence of the section; its content lives in `extras`.
struct KcpSettings {
    static constexpr bool isMarker = true;
    bool operator==(const KcpSettings&) const = default;
};

struct WsSettings : JsonRecord<WsSettings> {
    std::optional<QString> path;
    std::optional<QString> host;
    static const schema::Table<WsSettings>& table();
    bool operator==(const WsSettings&) const = default;
};

struct GrpcSettings : JsonRecord<GrpcSettings> {
    std::optional<QString> authority;
    std::optional<QString> serviceName;
    std::optional<bool> multiMode;
    static const schema::Table<GrpcSettings>& table();
    bool operator==(const GrpcSettings&) const = default;
};

struct HttpUpgradeSettings : JsonRecord<HttpUpgradeSettings> {
    std::optional<QString> host;
    std::optional<QString> path;
    static const schema::Table<HttpUpgradeSettings>& table();
    bool operator==(const HttpUpgradeSettings&) const = default;
};

struct XhttpSettings : JsonRecord<XhttpSettings> {
    std::optional<QString> host;
    std::optional<QString> path;
    std::optional<QString> mode;
    std::optional<Json> extra;  // raw object
    static const schema::Table<XhttpSettings>& table();
    bool operator==(const XhttpSettings&) const = default;
};

struct HysteriaSettings : JsonRecord<HysteriaSettings> {
    std::optional<qint64> version;
    std::optional<QString> auth;
    static const schema::Table<HysteriaSettings>& table();
    bool operator==(const HysteriaSettings&) const = default;
};

struct StreamSettings : JsonRecord<StreamSettings> {
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> network;   // wire value of StreamSettingsNetwork
    std::optional<QString> security;  // wire value of StreamSettingsSecurity
    std::optional<TlsSettings> tlsSettings;
    std::optional<RealitySettings> realitySettings;
    std::optional<RawSettings> rawSettings;
    std::optional<KcpSettings> kcpSettings;
    std::optional<WsSettings> wsSettings;
    std::optional<GrpcSettings> grpcSettings;
    std::optional<HttpUpgradeSettings> httpupgradeSettings;
    std::optional<XhttpSettings> xhttpSettings;
    std::optional<HysteriaSettings> hysteriaSettings;
    std::optional<Json> finalmask;  // raw object
    std::optional<Sockopt> sockopt;

    // The object the stream was read from (set by whoever reads it from outside data), or none.
    std::optional<Json> extras;

    // The typed object merged over `extras`.
    Json toJsonWithExtras() const;

    static const schema::Table<StreamSettings>& table();
    bool operator==(const StreamSettings&) const = default;
};

}  // namespace vornak
