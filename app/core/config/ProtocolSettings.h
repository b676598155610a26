#pragma once
// The flat protocol settings of a proxy outbound: the server's address and port stand directly in
// the "settings" object. Array forms ("vnext", "servers") are flattened before they get here.
#include "core/config/XrayRecordSchema.h"

namespace vornak {

struct VlessReverse : JsonRecord<VlessReverse> {
    std::optional<QString> tag;
    static const schema::Table<VlessReverse>& table();
    bool operator==(const VlessReverse&) const = default;
};

struct VlessSettings : JsonRecord<VlessSettings> {
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> id;
    std::optional<QString> flow;  // wire value of VLESSFlow
    std::optional<QString> encryption;
    std::optional<VlessReverse> reverse;
    static const schema::Table<VlessSettings>& table();
    bool operator==(const VlessSettings&) const = default;
};

struct VmessSettings : JsonRecord<VmessSettings> {
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> id;
    std::optional<QString> security;  // wire value of VMessSecurity
    static const schema::Table<VmessSettings>& table();
    bool operator==(const VmessSettings&) const = default;
};

struct TrojanSettings : JsonRecord<TrojanSettings> {
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> password;
    static const schema::Table<TrojanSettings>& table();
    bool operator==(const TrojanSettings&) const = default;
};

struct ShadowsocksSettings : JsonRecord<ShadowsocksSettings> {
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> method;  // wire value of ShadowsocksMethod
    std::optional<QString> password;
    std::optional<bool> uot;  // UDP carried over the TCP connection
    std::optional<qint64> UoTVersion;
    static const schema::Table<ShadowsocksSettings>& table();
    bool operator==(const ShadowsocksSettings&) const = default;
};

struct SocksSettings : JsonRecord<SocksSettings> {
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> user;
    std::optional<QString> pass;
    static const schema::Table<SocksSettings>& table();
    bool operator==(const SocksSettings&) const = default;
};

struct HttpProxySettings : JsonRecord<HttpProxySettings> {
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> user;
    std::optional<QString> pass;
    std::optional<OrderedMap<QString>> headers;
    static const schema::Table<HttpProxySettings>& table();
    bool operator==(const HttpProxySettings&) const = default;
};

struct HysteriaOutboundSettings : JsonRecord<HysteriaOutboundSettings> {
    std::optional<qint64> version;
    std::optional<QString> address;
    std::optional<qint64> port;
    static const schema::Table<HysteriaOutboundSettings>& table();
    bool operator==(const HysteriaOutboundSettings&) const = default;
};

// The "settings" keys that the settings record of an outbound protocol ("vless", "hysteria2", ...)
// keeps; empty for a protocol without one.
QStringList protocolSettingsKeys(const QString& protocol);

}  // namespace vornak
