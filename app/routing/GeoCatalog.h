#pragma once
// Routing categories: named sets of sites or address ranges, each in one rule pack, with a default
// direction the user may override. The program carries the built-in ones; the catalogue merges
// them with the category entries of the app-configuration and profile manifests. A catalogue is
// built afresh from the current manifests wherever it is needed and never stored.
#include "routing/GeoEnums.h"
#include "routing/GeoManifest.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>
#include <optional>

namespace vornak {

struct GeoSource {
    GeoSourceKind kind = GeoSourceKind::builtin;
    QStringList lists;                        // list names in the public data set of that kind
    std::optional<GeoVendorFile> vendorFile;  // vendorCode sources
    QStringList vendorCodes;
    QStringList inlineEntries;  // carried in the program, "domain:<host>"
    GeoTextRepo repo = GeoTextRepo::defaultRepo;
    // metaList: lists of top-level domains in the same data set ("tld-cn"), fetched with the
    // source. A flat list no longer shows which of its entries came from them, so their single
    // labels are what it may hold as top-level labels. (Community lists show it by their
    // includes.)
    QStringList topLevelLists;

    bool operator==(const GeoSource&) const = default;
};

// A set of platforms.
class GeoPlatformSet {
public:
    static GeoPlatformSet all() {
        return of(
            {GeoPlatform::ios, GeoPlatform::android, GeoPlatform::macos, GeoPlatform::windows, GeoPlatform::linux});
    }
    static GeoPlatformSet of(std::initializer_list<GeoPlatform> platforms) {
        GeoPlatformSet set;
        for (GeoPlatform p : platforms) set.bits_ |= 1u << static_cast<unsigned>(p);
        return set;
    }
    bool contains(GeoPlatform p) const { return (bits_ >> static_cast<unsigned>(p)) & 1u; }
    bool operator==(const GeoPlatformSet&) const = default;

private:
    unsigned bits_ = 0;
};

// A list of n entries is accepted when floor(low × expected) ≤ n ≤ high × expected.
struct GeoBounds {
    double low = 0.5;
    std::optional<double> high = 2.0;  // none: unbounded
    bool operator==(const GeoBounds&) const = default;
};

struct GeoCategory {
    QString name;
    GeoPackId pack = GeoPackId::ru;
    GeoKind kind = GeoKind::site;
    QList<GeoSource> sources;  // in order of preference
    QStringList anchors;       // well-known members a valid list must contain
    int minAnchors = 0;        // 0 turns the anchor check off
    int expectedCount = 0;
    GeoBounds bounds;
    GeoDirection defaultDirection = GeoDirection::direct;
    int priority = 0;  // overlap order among a pack's site categories; 0 takes no part
    bool hidden = false;
    QStringList related;  // categories that go through the tunnel with this one
    GeoPlatformSet platforms = GeoPlatformSet::all();
    GeoBudgetClass budgetClass = GeoBudgetClass::normal;
    QStringList companions;  // address categories that go through the tunnel with this service
    int level = 1;           // above 3: left out of every per-pack list
    QStringList extraEntries;
    std::optional<QString> code;  // list code in address files; none: the name in upper case
    bool shrinkGuard = false;
    std::map<GeoPlatform, GeoDirection> platformDirections;

    // The list code: `code`, else the name in upper case.
    QString codeOrName() const;
    // Where the category goes on this system when the user chose nothing.
    GeoDirection builtInDirection() const;
    bool operator==(const GeoCategory&) const = default;
};

// The 38 built-in categories in catalogue order, unmerged.
const QList<GeoCategory>& geoBuiltinCategories();
const GeoCategory* geoBuiltinCategory(const QString& name);
// The Russian top-level labels (ASCII, Cyrillic ones in Punycode): tld-ru's entries, and the
// single labels a Russian list may hold.
const QStringList& geoRuTopLevelLabels();

class GeoCatalog {
public:
    // Either manifest may be none.
    static GeoCatalog build(std::optional<GeoPanelManifest> appConfig, std::optional<GeoPanelManifest> profile);

    const std::optional<GeoPanelManifest>& appConfigManifest() const { return appConfig_; }
    const std::optional<GeoPanelManifest>& profileManifest() const { return profile_; }
    // Built-in categories first, then the app-configuration manifest's, then the profile's.
    const QList<GeoCategory>& categories() const { return categories_; }
    const GeoCategory* byName(const QString& name) const;
    // The pack's categories in catalogue order, of level 3 at most, used on Windows.
    QList<GeoCategory> categoriesOf(GeoPackId pack) const;
    // The manifests' entry for a category: the one present, or both merged (the profile's values
    // where it gives them; disabled when the app configuration disables it).
    std::optional<GeoManifestCategory> mergedEntry(GeoPackId pack, const QString& name) const;

private:
    std::optional<GeoPanelManifest> appConfig_;
    std::optional<GeoPanelManifest> profile_;
    QList<GeoCategory> categories_;
    QHash<QString, qsizetype> index_;
};

}  // namespace vornak
