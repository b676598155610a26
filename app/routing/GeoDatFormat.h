#pragma once
// The core's binary list files: a site file (codes with domain rules) and an IP file (codes with
// address ranges), each one protocol-buffers message with no header of its own. The core loads a
// list as "ext:<file>:<code>". Writing is exact and ordered (codes ascending, entries in entry
// order), so equal lists give equal bytes. Reading is strict about structure (any malformed field
// ends the read with a GeoFormatError) and lenient about content (an item it cannot use is
// skipped). Codes are matched in upper case.
#include "routing/GeoCounters.h"
#include "routing/GeoDomainList.h"
#include "routing/GeoManifest.h"
#include "routing/GeoRuleEntries.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace vornak {

// Code → entries, codes in order of first appearance in the file.
using GeoSiteList = GeoKeyedList<QList<GeoDomainEntry>>;
using GeoIpList = GeoKeyedList<QList<GeoCidrEntry>>;

// 1 to 127 characters from '!' to '~', without a–z, ':' or '@'.
bool isValidGeoCode(const QString& code);

// Fail on the first invalid code (in ascending order) with the argument error "code".
QByteArray writeSiteList(const std::map<QString, QList<GeoDomainEntry>>& lists);
QByteArray writeCompactSiteList(const std::map<QString, GeoDomainList>& lists);
QByteArray writeIpList(const std::map<QString, QList<GeoCidrEntry>>& lists);

// Entries that repeat a code are merged in file order. Fail with GeoFormatError ("varint",
// "length", "skip", "wire type", "запись без кода"), or with the argument error "prefix" for a
// negative prefix length.
GeoSiteList readSiteList(QByteArrayView bytes);
GeoIpList readIpList(QByteArrayView bytes);

// The first of the given codes (in ascending order) whose list, read from the bytes as the
// readers above would, is not exactly its given entries; none when all match. Compares item by
// item without keeping what it read, so checking a large file costs no second copy of it. Fails
// as the readers do.
std::optional<QString> firstSiteListMismatch(QByteArrayView bytes,
                                             const std::map<QString, QList<GeoDomainEntry>>& lists);
std::optional<QString> firstCompactSiteListMismatch(QByteArrayView bytes,
                                                    const std::map<QString, GeoDomainList>& lists);
std::optional<QString> firstIpListMismatch(QByteArrayView bytes, const std::map<QString, QList<GeoCidrEntry>>& lists);

struct GeoDatEntrySummary {
    std::optional<QString> code;  // none when absent or not printable ASCII
    GeoCodeStats stats;
};
// One entry's code and, when `countItems`, its item counts, without decoding any value.
GeoDatEntrySummary summariseDatEntry(QByteArrayView entry, bool countItems);
// One item: a single 1 under its kind, or all zero for an item that counts as nothing.
GeoCodeStats summariseDatItem(QByteArrayView item);
// Code (upper case) → counts of a whole file, repeated codes summed; none for empty bytes, an
// entry without a code, any top-level field but the entry list, and any read error.
std::optional<std::map<QString, GeoCodeStats>> readCodeStats(QByteArrayView bytes, bool countItems);
// The codes of a stored file; none when it is unreadable.
std::optional<std::set<QString>> datFileCodes(QByteArrayView bytes);

GeoCodeStats codeStatsOf(const QList<GeoDomainEntry>& domains = {}, const QList<GeoCidrEntry>& cidrs = {});

}  // namespace vornak
