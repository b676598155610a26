#include "routing/GeoPackState.h"

#include "routing/GeoRecordJson.h"
#include "routing/GeoRuleListText.h"
#include "routing/GeoStoredNames.h"

namespace vornak {
namespace {

const QStringList& fileKinds() {
    static const QStringList kinds = {QStringLiteral("site"), QStringLiteral("ip"), QStringLiteral("vendor-geosite"),
                                      QStringLiteral("vendor-geoip")};
    return kinds;
}

template <typename V, typename ToJson>
void putMap(Json& out, const char* key, const std::map<QString, V>& map, ToJson toJson) {
    if (map.empty()) return;
    Json object = Json::object();
    for (const auto& [k, v] : map) object[toStd(k)] = toJson(v);
    out[key] = std::move(object);
}

std::map<QString, GeoCodeStats> readCounts(const Json& json) {
    std::map<QString, GeoCodeStats> out;
    if (!json.is_object()) return out;
    for (const auto& [tag, stats] : json.items()) out[fromStd(tag)] = GeoCodeStats::fromJson(stats);
    return out;
}

std::optional<QString> nonEmptyText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    return qstr(*it);
}

bool isExactlyTrue(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A stored-file object, counting it when its name is refused.
std::optional<GeoStoredFile> readFile(const Json& json, int& refusedNames) {
    if (auto file = GeoStoredFile::fromJson(json)) return file;
    if (json.is_object())
        if (const auto name = nonEmptyText(json, "name"); name && !isPackFileName(*name)) ++refusedNames;
    return std::nullopt;
}

std::optional<GeoPackState> readState(const Json& json, int& refusedNames) {
    if (!json.is_object()) return std::nullopt;
    GeoPackState state;
    if (const auto files = json.find("files"); files != json.end() && files->is_object())
        for (const QString& kind : fileKinds())
            if (const auto file = files->find(toStd(kind)); file != files->end())
                if (auto stored = readFile(*file, refusedNames)) state.files[kind] = std::move(*stored);
    if (const auto counts = json.find("counts"); counts != json.end()) state.counts = readCounts(*counts);
    if (const auto categories = json.find("categoryCounts"); categories != json.end() && categories->is_object())
        for (const auto& [name, value] : categories->items())
            if (const auto count = geoCount(value)) state.categoryCounts[fromStd(name)] = *count;
    if (const auto dropped = json.find("dropped"); dropped != json.end() && dropped->is_object())
        for (const auto& [name, value] : dropped->items())
            if (value.is_object()) state.dropped[fromStd(name)] = GeoDropped::fromJson(value);
    if (const auto rejected = json.find("rejected"); rejected != json.end() && rejected->is_object())
        for (const auto& [name, value] : rejected->items())
            if (value.is_string() && !value.get_ref<const std::string&>().empty())
                state.rejected[fromStd(name)] = qstr(value);
    state.version = nonEmptyText(json, "version");
    state.source = nonEmptyText(json, "source");
    state.error = nonEmptyText(json, "error");
    if (const auto builtAt = json.find("builtAt"); builtAt != json.end() && builtAt->is_string())
        state.builtAt = parseGeoTime(qstr(*builtAt));
    state.partial = isExactlyTrue(json, "partial");
    state.stale = isExactlyTrue(json, "stale");
    // Only what could be a top-level label: one label of the list syntax, no dot.
    if (const auto labels = json.find("topLevelLabels"); labels != json.end() && labels->is_array())
        for (const Json& label : *labels)
            if (label.is_string())
                if (const auto value = normaliseHostValue(qstr(label)); value && !value->contains(QLatin1Char('.')))
                    state.topLevelLabels << *value;
    if (state.files.empty() && !state.error) return std::nullopt;
    return state;
}

std::optional<GeoRulesFiles> readRulesFiles(const Json& json, int& refusedNames) {
    if (!json.is_object()) return std::nullopt;
    GeoRulesFiles out;
    if (const auto site = json.find("site"); site != json.end()) out.site = readFile(*site, refusedNames);
    if (const auto ip = json.find("ip"); ip != json.end()) out.ip = readFile(*ip, refusedNames);
    if (!out.site && !out.ip) return std::nullopt;
    if (const auto counts = json.find("counts"); counts != json.end()) out.counts = readCounts(*counts);
    return out;
}

}  // namespace

Json GeoPackState::toJson() const {
    Json out = Json::object();
    putMap(out, "files", files, [](const GeoStoredFile& f) { return f.toJson(); });
    if (version) out["version"] = toStd(*version);
    if (builtAt) out["builtAt"] = toStd(geoIsoTime(*builtAt));
    putMap(out, "counts", counts, [](const GeoCodeStats& c) { return c.toJson(); });
    putMap(out, "categoryCounts", categoryCounts, [](qint64 n) { return Json(n); });
    putMap(out, "dropped", dropped, [](const GeoDropped& d) { return d.toJson(); });
    putMap(out, "rejected", rejected, [](const QString& reason) { return jsonString(reason); });
    if (error) out["error"] = toStd(*error);
    if (partial) out["partial"] = true;
    if (stale) out["stale"] = true;
    if (source) out["source"] = toStd(*source);
    if (!topLevelLabels.isEmpty()) {
        Json labels = Json::array();
        for (const QString& label : topLevelLabels) labels.push_back(toStd(label));
        out["topLevelLabels"] = std::move(labels);
    }
    return out;
}

QString GeoPackState::toText() const {
    QStringList kinds;
    for (const auto& [kind, file] : files) kinds << kind;
    QString out = QStringLiteral("GeoPackState(%1, v=%2")
                      .arg(kinds.join(QLatin1Char('/')), version.value_or(QStringLiteral("null")));
    if (partial) out += QStringLiteral(", partial");
    if (stale) out += QStringLiteral(", stale");
    if (error && !error->isEmpty()) out += QStringLiteral(", error=") + *error;
    return out + QLatin1Char(')');
}

Json GeoRulesFiles::toJson() const {
    Json out = Json::object();
    if (site) out["site"] = site->toJson();
    if (ip) out["ip"] = ip->toJson();
    putMap(out, "counts", counts, [](const GeoCodeStats& c) { return c.toJson(); });
    return out;
}

QStringList rulesFilesNames(const GeoRulesFiles& files) {
    QStringList names;
    if (files.site) names << files.site->name;
    if (files.ip) names << files.ip->name;
    return names;
}

GeoPackRecord GeoPackRecord::fromJson(const Json& json) {
    GeoPackRecord out;
    if (!json.is_object()) return out;
    if (const auto packs = json.find("packs"); packs != json.end() && packs->is_object())
        for (const auto& [name, value] : packs->items())
            if (const auto pack = enumFromWireValue<GeoPackId>(fromStd(name)))
                if (auto state = readState(value, out.refusedNames)) out.packs[*pack] = std::move(*state);
    if (const auto rules = json.find("rules"); rules != json.end() && rules->is_object())
        for (const auto& [fingerprint, value] : rules->items())
            if (auto files = readRulesFiles(value, out.refusedNames)) out.rules.append({fromStd(fingerprint), *files});
    return out;
}

Json GeoPackRecord::toJson() const {
    Json packsJson = Json::object();
    for (const auto& [pack, state] : packs) packsJson[toStd(memberName(pack))] = state.toJson();
    Json rulesJson = Json::object();
    for (const auto& [fingerprint, files] : rules) rulesJson[toStd(fingerprint)] = files.toJson();
    return Json{{"packs", std::move(packsJson)}, {"rules", std::move(rulesJson)}};
}

GeoPackState GeoPackState::copyWith(const Changes& changes) const {
    GeoPackState copy = *this;
    if (changes.files) copy.files = *changes.files;
    if (changes.stale) copy.stale = *changes.stale;
    if (changes.rejected) copy.rejected = *changes.rejected;
    if (changes.error) copy.error = *changes.error;
    return copy;
}

qint64 GeoPackState::totalBytes() const {
    qint64 sum = 0;
    for (const auto& [kind, file] : files) sum += file.bytes;
    return sum;
}

}  // namespace vornak
