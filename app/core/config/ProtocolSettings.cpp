#include "core/config/ProtocolSettings.h"

namespace vornak {

using namespace schema;

const Table<VlessReverse>& VlessReverse::table() {
    static const Table<VlessReverse> t{field("tag", &VlessReverse::tag)};
    return t;
}

const Table<VlessSettings>& VlessSettings::table() {
    using R = VlessSettings;
    static const Table<R> t{field("address", &R::address), field("port", &R::port),
                            field("id", &R::id),           field("flow", &R::flow),
                            field("encryption", &R::encryption), field("reverse", &R::reverse)};
    return t;
}

const Table<VmessSettings>& VmessSettings::table() {
    using R = VmessSettings;
    static const Table<R> t{field("address", &R::address), field("port", &R::port), field("id", &R::id),
                            field("security", &R::security)};
    return t;
}

const Table<TrojanSettings>& TrojanSettings::table() {
    using R = TrojanSettings;
    static const Table<R> t{field("address", &R::address), field("port", &R::port), field("password", &R::password)};
    return t;
}

const Table<ShadowsocksSettings>& ShadowsocksSettings::table() {
    using R = ShadowsocksSettings;
    static const Table<R> t{field("address", &R::address),   field("port", &R::port),
                            field("method", &R::method),     field("password", &R::password),
                            field("uot", &R::uot),           field("UoTVersion", &R::UoTVersion)};
    return t;
}

const Table<SocksSettings>& SocksSettings::table() {
    using R = SocksSettings;
    static const Table<R> t{field("address", &R::address), field("port", &R::port), field("user", &R::user),
                            field("pass", &R::pass)};
    return t;
}

const Table<HttpProxySettings>& HttpProxySettings::table() {
    using R = HttpProxySettings;
    static const Table<R> t{field("address", &R::address), field("port", &R::port), field("user", &R::user),
                            field("pass", &R::pass), field("headers", &R::headers)};
    return t;
}

const Table<HysteriaOutboundSettings>& HysteriaOutboundSettings::table() {
    using R = HysteriaOutboundSettings;
    static const Table<R> t{field("version", &R::version), field("address", &R::address), field("port", &R::port)};
    return t;
}

namespace {
template <typename R>
QStringList keysOf() {
    QStringList keys;
    for (const Field<R>& f : R::table()) keys << QString::fromLatin1(f.key);
    return keys;
}
}  // namespace

QStringList protocolSettingsKeys(const QString& protocol) {
    const QString p = protocol.trimmed().toLower();
    if (p == QLatin1String("vless")) return keysOf<VlessSettings>();
    if (p == QLatin1String("vmess")) return keysOf<VmessSettings>();
    if (p == QLatin1String("trojan")) return keysOf<TrojanSettings>();
    if (p == QLatin1String("shadowsocks")) return keysOf<ShadowsocksSettings>();
    if (p == QLatin1String("socks")) return keysOf<SocksSettings>();
    if (p == QLatin1String("http")) return keysOf<HttpProxySettings>();
    if (p == QLatin1String("hysteria") || p == QLatin1String("hysteria2")) return keysOf<HysteriaOutboundSettings>();
    return {};
}

}  // namespace vornak
