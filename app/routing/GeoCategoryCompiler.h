#pragma once
// Turns the fetched sources of one rule pack into its site and address files. A pure function of
// its inputs, so the pack build can run it on a worker thread with copies of everything it needs.
// Content problems become per-category verdicts; only a raw of another pack (argument error) or a
// file that does not read back as written (state error) ends the compile.
#include "routing/GeoCatalog.h"
#include "routing/GeoCounters.h"
#include "routing/GeoDomainList.h"
#include "routing/GeoRuleEntries.h"
#include "routing/GeoSourceFetch.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace vornak {

// Regular expressions are the costly rules in the core's matcher, so a pack keeps only a few.
inline constexpr int kGeoMaxRegexEntries = 16;

struct GeoSourceEntries {
    QList<GeoDomainEntry> domains;
    QList<GeoCidrEntry> ranges;
};

struct GeoCategoryResult {
    GeoCategory category;
    GeoDropped dropped;
    std::map<int, QString> rejected;  // source position → verdict key
    std::optional<int> chosen;
    GeoDomainList domains;
    QList<GeoCidrEntry> ranges;
    qint64 count = 0;
    std::set<QString> topLevelLabels;  // single labels the chosen source's top-level lists give
};

struct GeoCompileResult {
    std::optional<QByteArray> siteBytes;
    std::optional<QByteArray> ipBytes;
    std::map<QString, qint64> counts;
    std::map<QString, GeoDropped> dropped;
    std::map<QString, QString> failed;
    std::set<QString> keptPrevious;
    std::map<QString, int> accepted;
    std::map<QString, std::map<int, QString>> rejectedSources;
    // The top-level labels the written site categories were allowed to hold beyond the pack's own
    // allowance, for the rules files' last check.
    std::set<QString> topLevelLabels;
};

// The vendor file's entries under the source's codes; throws GeoRejection ("missing", "parse",
// "vendorCode").
GeoSourceEntries readVendorCodes(const GeoRawSource& raw, bool site);
// The category's extra entries; none when one does not parse, or when a direct list's extra is a
// single label outside the pack's allowance.
std::optional<QList<GeoDomainEntry>> parseCategoryExtras(const GeoCategory& category);

GeoCompileResult compileCategories(GeoPackId pack, const QList<GeoRawSource>& raws,
                                   const std::map<QString, qint64>& previousCounts,
                                   const std::optional<QByteArray>& previousIpBytes,
                                   const std::optional<QByteArray>& previousSiteBytes,
                                   const std::set<QString>& protectedNames);

}  // namespace vornak
