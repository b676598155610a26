#pragma once
// The checks a fetched list must pass before it joins a rule pack, and how the verdicts of a
// build that produced nothing become one error kind. A source check rejects one source (the next
// one of the category is tried); a category check leaves the category out.
#include "routing/GeoCatalog.h"
#include "routing/GeoCounters.h"
#include "routing/GeoDomainList.h"
#include "routing/GeoEnums.h"
#include "routing/GeoRuleEntries.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace vornak {

// A source rejected by a check: its verdict key, and for "nonAscii" the count the category's
// drop counter still gains.
struct GeoRejection {
    QString key;
    std::optional<GeoDropped> dropped;
};

// Direct lists are the ones that send traffic past the tunnel, so they get the strict checks.
bool isDirectSide(const GeoCategory& category);

// Each throws GeoRejection.
void checkAnchors(const GeoCategory& category, const QList<GeoDomainEntry>& entries);
void checkAnchors(const GeoCategory& category, const GeoDomainList& entries);
void checkAnchors(const GeoCategory& category, const QList<GeoCidrEntry>& ranges);
// `topLevelLabels`: single labels the source's own lists of top-level domains give, allowed on top
// of the pack's allowance.
void checkAsciiAndLabels(const GeoCategory& category, const QList<GeoDomainEntry>& entries,
                         const std::set<QString>& topLevelLabels = {});
void checkAsciiAndLabels(const GeoCategory& category, const GeoDomainList& entries,
                         const std::set<QString>& topLevelLabels = {});
void checkCidrWidth(const GeoCategory& category, const QList<GeoCidrEntry>& ranges);

// "bounds" when `count` lies outside the category's bounds.
std::optional<QString> boundsVerdict(const GeoCategory& category, qint64 count);
// "suspicious" or "shrunk" against the previous count; none when there is no previous count of
// at least 1 or the category is not guarded.
std::optional<QString> growthVerdict(const GeoCategory& category, std::optional<qint64> previous, qint64 count);

std::optional<GeoErrorKind> errorKindOfReason(const QString& key);
GeoErrorKind singleErrorKindOr(const std::set<GeoErrorKind>& kinds);
GeoErrorKind errorKindOfVerdicts(const std::map<QString, QString>& verdicts,
                                 const std::set<GeoErrorKind>& downloadErrors);

}  // namespace vornak
