#pragma once
// The filters that clean a rule list before it is written. Each counts what it removes in a
// GeoDropped record and keeps the input order unless it says it sorts. Every containment test is a
// suffix walk over hash sets, so a list is filtered in time linear in its entries and labels.
#include "routing/GeoCounters.h"
#include "routing/GeoDomainList.h"
#include "routing/GeoEnums.h"
#include "routing/GeoRuleEntries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>

namespace vornak {

// Normalises, removes repeats and entries covered by a parent domain entry of the same attribute
// group (dedup), and sorts.
QList<GeoDomainEntry> dedupDomainEntries(QList<GeoDomainEntry> entries, GeoDropped& dropped);
// Only the domain and full entries (keywords count as keyword, expressions as regex).
QList<GeoDomainEntry> keepDomainLikeEntries(const QList<GeoDomainEntry>& entries, GeoDropped& dropped);
// The entries that the covering list does not already cover (overlap).
QList<GeoDomainEntry> removeCoveredEntries(const QList<GeoDomainEntry>& entries, const QList<GeoDomainEntry>& covering,
                                           GeoDropped& dropped);
// The same against an index made once for several lists.
QList<GeoDomainEntry> removeCoveredEntries(const QList<GeoDomainEntry>& entries, const GeoHostIndex& covering,
                                           GeoDropped& dropped);
// The entries that would capture none of the protected names (protected).
QList<GeoDomainEntry> subtractProtectedEntries(const QList<GeoDomainEntry>& entries,
                                               const std::set<QString>& protectedNames, GeoDropped& dropped);
// The same filters in place on the compact list a pack's compile uses; the forms above are these.
void dedupDomainEntries(GeoDomainList& entries, GeoDropped& dropped);
void keepDomainLikeEntries(GeoDomainList& entries, GeoDropped& dropped);
void removeCoveredEntries(GeoDomainList& entries, const GeoHostIndex& covering, GeoDropped& dropped);
void subtractProtectedEntries(GeoDomainList& entries, const std::set<QString>& protectedNames, GeoDropped& dropped);
void dropSingleLabelEntries(GeoDomainList& entries, const std::set<QString>& allowance, GeoDropped& dropped);
// Trimmed, without empty texts, lower-cased, without trailing dots.
std::set<QString> normaliseProtectedDomains(const QStringList& texts);
std::set<QString> normaliseProtectedDomains(const std::set<QString>& texts);

// A domain or full entry whose value has no dot.
bool isSingleLabelEntry(const GeoDomainEntry& entry);
bool isSingleLabelEntry(GeoEntryType type, QStringView value);
// Without the single labels whose lower-cased value the allowance does not hold (singleLabel).
QList<GeoDomainEntry> dropSingleLabelEntries(const QList<GeoDomainEntry>& entries, const std::set<QString>& allowance,
                                             GeoDropped& dropped);
// The top-level labels a pack's lists may hold alone: brand labels, and for ru and cn their
// country's zones.
const std::set<QString>& singleLabelAllowance(GeoPackId pack);
// The ru and cn allowances together: where no pack's allowance is given.
const std::set<QString>& allSingleLabelAllowance();
// The special-use local names a direct list may always hold alone.
const std::set<QString>& localSingleLabels();

// One sorted list without repeated ranges (dedup).
QList<GeoCidrEntry> dedupCidrs(const QList<QList<GeoCidrEntry>>& lists, GeoDropped& dropped);
// The direct ranges that are safe to send past the tunnel: without wide ranges, and nothing at
// all when the rest covers more than 1/8 of the IPv4 or 2^-12 of the IPv6 space (cidrWide).
QList<GeoCidrEntry> filterDirectCidrs(const QList<QList<GeoCidrEntry>>& lists, GeoDropped& dropped);
// The share of the IPv4 and of the IPv6 address space the ranges cover, nested ranges counted
// once.
std::pair<double, double> cidrCoverage(const QList<GeoCidrEntry>& ranges);

// Whether the pattern, as a case-sensitive regular expression, matches somewhere in any of the
// texts; an expression that does not compile matches nothing.
bool matchesAnyPattern(const QString& pattern, const QStringList& texts);

}  // namespace vornak
