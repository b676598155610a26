#pragma once
// One outbound of the core configuration. Outbounds come from outside (session, imported profiles,
// share links) and may carry keys this model does not know; `extras` keeps the object as read and
// the merging write puts the typed values over it.
#include "core/config/ProtocolSettings.h"
#include "core/config/StreamSettings.h"

namespace vornak {

struct XrayMux : JsonRecord<XrayMux> {
    std::optional<bool> enabled;
    std::optional<qint64> concurrency;
    std::optional<qint64> xudpConcurrency;
    std::optional<QString> xudpProxyUDP443;
    static const schema::Table<XrayMux>& table();
    bool operator==(const XrayMux&) const = default;
};

struct XrayOutbound : JsonRecord<XrayOutbound> {
    std::optional<QString> name;
    std::optional<QString> sendThrough;
    std::optional<QString> protocol;  // wire value of XrayOutboundProtocol
    std::optional<Json> settings;     // raw object
    std::optional<QString> tag;
    std::optional<StreamSettings> streamSettings;  // read with its own extras
    std::optional<XrayMux> mux;

    // Not a JSON key: the object the outbound was read from. fromJson never sets it; readers of
    // outside data set it to nonEmptyMapCopy of the same object (see readWithExtras).
    std::optional<Json> extras;

    // fromJson, then extras := nonEmptyMapCopy(object).
    static Expected<XrayOutbound> readWithExtras(const Json& object);

    // The typed object merged over `extras` less "settings", "streamSettings" and "mux" (those three
    // come only from the typed record). This is what a configuration writes for each outbound.
    Json toJsonWithExtras() const;

    static const schema::Table<XrayOutbound>& table();
    bool operator==(const XrayOutbound&) const = default;
};

// The encoder writes an outbound in its merged form.
void to_json(Json& j, const XrayOutbound& outbound);

}  // namespace vornak
