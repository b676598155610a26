#pragma once
// What routing remembers about its stored files between runs: one state per rule pack, and the
// recent rules-file builds by fingerprint. Both live in one JSON record in the preferences
// ("vnGeoPacks"); a key is written only when its value is set and, for maps, not empty.
#include "common/Json.h"
#include "routing/GeoCounters.h"
#include "routing/GeoEnums.h"
#include "routing/GeoPackStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace vornak {

struct GeoPackState {
    std::map<QString, GeoStoredFile> files{};  // "site", "ip", "vendor-geosite", "vendor-geoip"
    std::optional<QString> version{};
    std::optional<qint64> builtAt{};  // microseconds since the epoch
    std::map<QString, GeoCodeStats> counts{};
    std::map<QString, qint64> categoryCounts{};
    std::map<QString, GeoDropped> dropped{};
    std::map<QString, QString> rejected{};  // category → reason key
    std::optional<QString> error{};         // reason key of the last failure
    bool partial = false;
    bool stale = false;
    std::optional<QString> source{};
    // Single labels beyond the pack's allowance that its compiled lists hold because their own
    // lists of top-level domains give them; the rules files accept them too.
    QStringList topLevelLabels{};

    // The fields a copy may change. Leaving `files`, `stale` or `rejected` unset keeps the old
    // value; `error` replaces the old one whenever it is set, so an inner none clears it.
    struct Changes {
        std::optional<std::map<QString, GeoStoredFile>> files{};
        std::optional<bool> stale{};
        std::optional<std::map<QString, QString>> rejected{};
        std::optional<std::optional<QString>> error{};
    };
    GeoPackState copyWith(const Changes& changes) const;
    // The sum of the stored files' sizes.
    qint64 totalBytes() const;

    Json toJson() const;
    // "GeoPackState(site/ip, v=<version>[, partial][, stale][, error=<error>])"; v=null without one.
    QString toText() const;
    bool operator==(const GeoPackState&) const = default;
};

// The two files of one rules-file build and the entry counts per routing tag.
struct GeoRulesFiles {
    std::optional<GeoStoredFile> site{};
    std::optional<GeoStoredFile> ip{};
    std::map<QString, GeoCodeStats> counts{};

    Json toJson() const;
    bool operator==(const GeoRulesFiles&) const = default;
};
// The names of the present files.
QStringList rulesFilesNames(const GeoRulesFiles& files);

// Recent builds by fingerprint, oldest use first.
using GeoRulesCache = QList<std::pair<QString, GeoRulesFiles>>;

// The whole "vnGeoPacks" record.
struct GeoPackRecord {
    std::map<GeoPackId, GeoPackState> packs;
    GeoRulesCache rules;
    // Stored files left out because their name is not a stored-file name.
    int refusedNames = 0;

    // Reads field by field, keeping what passes its rule: unknown packs, invalid files, states
    // with neither files nor an error, and builds without a valid file are left out.
    static GeoPackRecord fromJson(const Json& json);
    Json toJson() const;
};

}  // namespace vornak
