/*
 * Merges a typed object over the object it was read from by copying the base and then laying the
 * overlay on that copy, level by level.
 */
#include "core/config/XrayJsonMerge.h"

#include "core/config/XrayRecordSchema.h"

namespace vornak {

Json copyJsonValue(const Json& value) {
    // The library's copy is already deep and keeps the member order.
    return value;
}

Json copyJsonMap(const Json& object) { return object.is_object() ? object : Json::object(); }

std::optional<Json> nonEmptyMapCopy(const Json& object) {
    if (!object.is_object() || object.empty()) return std::nullopt;
    return copyJsonMap(object);
}

namespace {
void mergeInto(Json& result, const Json& overlay) {
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        auto existing = result.find(it.key());
        if (existing != result.end()) {
            // Only two objects are merged key by key. An empty overlay object thus removes
            // nothing: {"a": {}} over {"a": {"x": 1}} leaves x in place.
            if (it.value().is_object() && existing->is_object() && !existing->empty())
                mergeInto(*existing, it.value());
            else
                *existing = it.value();
        } else {
            result[it.key()] = it.value();
        }
    }
}
}  // namespace

Json mergeJsonMaps(const std::optional<Json>& base, const Json& overlay) {
    // A non-object overlay has no keys to merge, so it is returned as it is.
    if (!base || !base->is_object() || base->empty() || !overlay.is_object()) return overlay;
    Json result = copyJsonMap(*base);
    mergeInto(result, overlay);
    return result;
}

std::optional<QStringList> readTextList(const Json& value) { return schema::readTextList(value); }

}  // namespace vornak
