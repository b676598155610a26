/*
 * Reads and writes one outbound so that keys without a member survive the round trip. Reading
 * stores the source object in extras, once for the outbound and once for its stream; writing turns
 * the typed members into JSON and lays them over those extras.
 */
#include "core/config/XrayOutbound.h"

#include "core/config/XrayJsonMerge.h"

namespace vornak {

using namespace schema;

const Table<XrayMux>& XrayMux::table() {
    using R = XrayMux;
    static const Table<R> t{field("enabled", &R::enabled), field("concurrency", &R::concurrency),
                            field("xudpConcurrency", &R::xudpConcurrency), field("xudpProxyUDP443", &R::xudpProxyUDP443)};
    return t;
}

const Table<XrayOutbound>& XrayOutbound::table() {
    using R = XrayOutbound;
    // The stream keeps the object it was read from and is written in its merged form.
    Field<R> stream{"streamSettings",
                    [](R& r, const Json& v, const Path& p) {
                        StreamSettings s = Kind<StreamSettings>::read(v, p);
                        // Set after the typed read, which does not fill extras itself.
                        s.extras = nonEmptyMapCopy(v);
                        r.streamSettings = std::move(s);
                    },
                    [](const R& r, Json& out) {
                        if (r.streamSettings) out["streamSettings"] = r.streamSettings->toJsonWithExtras();
                    }};
    static const Table<R> t{field("name", &R::name),
                            field("sendThrough", &R::sendThrough),
                            field("protocol", &R::protocol),
                            field("settings", &R::settings),
                            field("tag", &R::tag),
                            std::move(stream),
                            field("mux", &R::mux)};
    return t;
}

Expected<XrayOutbound> XrayOutbound::readWithExtras(const Json& object) {
    auto outbound = fromJson(object);
    // A failed read skips this and returns its error unchanged.
    if (outbound) outbound->extras = nonEmptyMapCopy(object);
    return outbound;
}

Json XrayOutbound::toJsonWithExtras() const {
    Json typed = toJson();
    if (!extras) return typed;
    Json base = copyJsonMap(*extras);
    // If these stayed in the base, a mux reset to none would return from extras. The stream needs
    // no second merge, since its own extras are already in the typed JSON.
    for (const char* key : {"settings", "streamSettings", "mux"}) base.erase(key);
    return mergeJsonMaps(base, typed);
}

void to_json(Json& j, const XrayOutbound& outbound) { j = outbound.toJsonWithExtras(); }

}  // namespace vornak
