#include "routing/GeoEntryFilters.h"

#include "routing/GeoCatalog.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vornak {
namespace {

std::set<QString> textSet(std::initializer_list<const char*> items) {
    std::set<QString> out;
    for (const char* item : items) out.insert(QString::fromLatin1(item));
    return out;
}

std::set<QString> unite(std::set<QString> a, const std::set<QString>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Brand zones of services the packs route; baidu and alibaba are also Chinese brand zones.
const std::set<QString>& brandLabels() {
    static const std::set<QString> labels = textSet({"yandex", "google", "baidu", "alibaba"});
    return labels;
}

// The Chinese country zones, the Chinese-script generic zones (in Punycode) and the brand zones of
// Chinese companies.
const std::set<QString>& chineseLabels() {
    static const std::set<QString> labels = textSet({
        "cn",          "xn--fiqs8s",  "xn--fiqz9s",  "xn--55qx5d",     "xn--io0a7i",  "xn--fiq228c5hs", "xn--3ds443g",
        "xn--czru2d",  "xn--hxt814e", "xn--ses554g", "xn--6qq986b3xl", "xn--3bst00m", "xn--unup4y",     "xn--vhquv",
        "xn--fjq720a", "xn--czr694b", "xn--czrs0t",  "xn--kput3i",     "xn--9et52u",  "xn--nyqy26a",    "xn--vuq861b",
        "xn--nqv7f",   "xn--g2xx48c", "xn--xhq521b", "xn--1qqw23a",    "xn--30rr7y",  "xn--55qw42g",    "xn--zfr164b",
        "xn--45q11c",  "xn--imr513n", "xn--jvr189m", "xn--1jqy23i",    "xn--otu796d", "xn--tiq49xqyj",  "xn--3pxu8k",
        "xn--9krt00a", "xn--6frz82g", "baidu",       "alibaba",        "alipay",      "taobao",         "tmall",
        "xin",         "citic",       "sohu",        "weibo",          "jd",          "icbc",           "unicom",
    });
    return labels;
}

}  // namespace

void dedupDomainEntries(GeoDomainList& entries, GeoDropped& dropped) {
    entries.normalise();
    entries.sort();
    dropped.dedup += entries.removeRepeats();

    // Parent domains per attribute group: one table of positions in this list, the group mixed
    // into the hash, so the values are not copied again. Hashes are worked out a few entries
    // ahead of their probes so that the table's cache misses overlap.
    constexpr std::size_t kAhead = 8;
    const auto salted = [](quint64 hash, quint32 group) { return hash ^ (quint64(group) * 0x9e3779b97f4a7c15ull); };
    const auto sameValue = [&](quint32 position, quint32 group, QStringView value) {
        return entries.attributeGroup(position) == group && entries.value(position) == value;
    };
    GeoHashSlots parents(entries.size());
    {
        std::vector<std::pair<quint64, quint32>> domains;  // hash, position
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries.type(i) == GeoEntryType::domain)
                domains.emplace_back(salted(GeoSuffixHash::of(entries.value(i)), entries.attributeGroup(i)),
                                     quint32(i));
        for (std::size_t k = 0; k < domains.size(); ++k) {
            if (k + kAhead < domains.size()) parents.prefetch(domains[k + kAhead].first);
            const auto [hash, position] = domains[k];
            parents.insert(hash, position, [&](quint32 p) {
                return sameValue(p, entries.attributeGroup(position), entries.value(position));
            });
        }
    }

    // The table holds positions, so the list stays in place until every entry is judged. The
    // suffixes are asked in blocks of entries, each block's hashes first.
    std::vector<bool> covered(static_cast<std::size_t>(entries.size()), false);
    struct Probe {
        quint64 hash;
        quint32 position;
        quint32 start;  // where the suffix begins in the value
    };
    std::vector<Probe> probes;
    constexpr qsizetype kBlock = 512;
    for (qsizetype first = 0; first < entries.size(); first += kBlock) {
        probes.clear();
        const qsizetype last = std::min(entries.size(), first + kBlock);
        for (qsizetype i = first; i < last; ++i) {
            if (!entries.isDomainLike(i)) continue;
            const QStringView value = entries.value(i);
            const quint32 group = entries.attributeGroup(i);
            GeoSuffixHash::anySuffix(
                value,
                [&](quint64 hash, QStringView suffix) {
                    probes.push_back(Probe{salted(hash, group), quint32(i), quint32(value.size() - suffix.size())});
                    return false;
                },
                entries.type(i) == GeoEntryType::domain);
        }
        for (std::size_t k = 0; k < probes.size(); ++k) {
            if (k + kAhead < probes.size()) parents.prefetch(probes[k + kAhead].hash);
            const Probe& probe = probes[k];
            if (covered[probe.position]) continue;
            const quint32 group = entries.attributeGroup(probe.position);
            const QStringView suffix = entries.value(probe.position).sliced(probe.start);
            covered[probe.position] =
                parents.contains(probe.hash, [&](quint32 p) { return sameValue(p, group, suffix); });
        }
    }
    dropped.dedup += entries.retain([&](qsizetype i) { return !covered[std::size_t(i)]; });
}

QList<GeoDomainEntry> dedupDomainEntries(QList<GeoDomainEntry> entries, GeoDropped& dropped) {
    GeoDomainList list = GeoDomainList::from(entries);
    entries.clear();
    dedupDomainEntries(list, dropped);
    return list.toEntries();
}

void keepDomainLikeEntries(GeoDomainList& entries, GeoDropped& dropped) {
    entries.retain([&](qsizetype i) {
        if (entries.isDomainLike(i)) return true;
        if (entries.type(i) == GeoEntryType::plain)
            ++dropped.keyword;
        else
            ++dropped.regex;
        return false;
    });
}

QList<GeoDomainEntry> keepDomainLikeEntries(const QList<GeoDomainEntry>& entries, GeoDropped& dropped) {
    GeoDomainList list = GeoDomainList::from(entries);
    keepDomainLikeEntries(list, dropped);
    return list.toEntries();
}

QList<GeoDomainEntry> removeCoveredEntries(const QList<GeoDomainEntry>& entries, const QList<GeoDomainEntry>& covering,
                                           GeoDropped& dropped) {
    return removeCoveredEntries(entries, GeoHostIndex(covering), dropped);
}

QList<GeoDomainEntry> removeCoveredEntries(const QList<GeoDomainEntry>& entries, const GeoHostIndex& index,
                                           GeoDropped& dropped) {
    GeoDomainList list = GeoDomainList::from(entries);
    removeCoveredEntries(list, index, dropped);
    return list.toEntries();
}

void removeCoveredEntries(GeoDomainList& entries, const GeoHostIndex& index, GeoDropped& dropped) {
    dropped.overlap += entries.retain([&](qsizetype i) { return !index.covers(entries.type(i), entries.value(i)); });
}

std::set<QString> normaliseProtectedDomains(const QStringList& texts) {
    std::set<QString> out;
    for (const QString& text : texts) {
        QString name = text.trimmed().toLower();
        while (name.endsWith(QLatin1Char('.'))) name.chop(1);
        if (!name.isEmpty()) out.insert(name);
    }
    return out;
}

std::set<QString> normaliseProtectedDomains(const std::set<QString>& texts) {
    return normaliseProtectedDomains(QStringList(texts.begin(), texts.end()));
}

void subtractProtectedEntries(GeoDomainList& entries, const std::set<QString>& protectedNames, GeoDropped& dropped) {
    if (protectedNames.empty()) return;
    const std::set<QString> normalised = normaliseProtectedDomains(protectedNames);
    const QStringList nameList(normalised.begin(), normalised.end());
    GeoSuffixTextSet names;
    // The protected names and their parents that still hold a dot: a domain entry for any of them
    // would capture a protected name below it.
    GeoSuffixTextSet parents;
    for (const QString& name : normalised) {
        names.insert(name);
        anyGeoSuffix(name, [&](QStringView suffix) {
            if (suffix.contains(QLatin1Char('.'))) parents.insert(suffix);
            return false;
        });
    }

    auto captures = [&](qsizetype i) {
        const QStringView value = entries.value(i);
        switch (entries.type(i)) {
            case GeoEntryType::full:
                return names.coversName(value);
            case GeoEntryType::domain:
                return GeoSuffixHash::anySuffix(value, [&](quint64 hash, QStringView suffix) {
                    return names.contains(hash, suffix) ||
                           (suffix.size() == value.size() && parents.contains(hash, suffix));
                });
            case GeoEntryType::regex:
                return matchesAnyPattern(value.toString(), nameList);
            case GeoEntryType::plain:
                return std::any_of(nameList.cbegin(), nameList.cend(),
                                   [&](const QString& name) { return name.contains(value); });
        }
        return false;
    };
    dropped.protected_ += entries.retain([&](qsizetype i) { return !captures(i); });
}

QList<GeoDomainEntry> subtractProtectedEntries(const QList<GeoDomainEntry>& entries,
                                               const std::set<QString>& protectedNames, GeoDropped& dropped) {
    if (protectedNames.empty()) return entries;
    GeoDomainList list = GeoDomainList::from(entries);
    subtractProtectedEntries(list, protectedNames, dropped);
    return list.toEntries();
}

bool isSingleLabelEntry(GeoEntryType type, QStringView value) {
    return (type == GeoEntryType::domain || type == GeoEntryType::full) && !value.contains(QLatin1Char('.'));
}

bool isSingleLabelEntry(const GeoDomainEntry& entry) { return isSingleLabelEntry(entry.type(), entry.value()); }

void dropSingleLabelEntries(GeoDomainList& entries, const std::set<QString>& allowance, GeoDropped& dropped) {
    dropped.singleLabel += entries.retain([&](qsizetype i) {
        return !isSingleLabelEntry(entries.type(i), entries.value(i)) ||
               allowance.contains(entries.value(i).toString().toLower());
    });
}

QList<GeoDomainEntry> dropSingleLabelEntries(const QList<GeoDomainEntry>& entries, const std::set<QString>& allowance,
                                             GeoDropped& dropped) {
    GeoDomainList list = GeoDomainList::from(entries);
    dropSingleLabelEntries(list, allowance, dropped);
    return list.toEntries();
}

const std::set<QString>& singleLabelAllowance(GeoPackId pack) {
    static const std::set<QString> ru = [] {
        const QStringList& zones = geoRuTopLevelLabels();
        return unite(brandLabels(), std::set<QString>(zones.begin(), zones.end()));
    }();
    static const std::set<QString> cn = unite(brandLabels(), chineseLabels());
    switch (pack) {
        case GeoPackId::ru:
            return ru;
        case GeoPackId::cn:
            return cn;
        case GeoPackId::svc:
        case GeoPackId::ads:
        case GeoPackId::rublocked:
            break;
    }
    return brandLabels();
}

const std::set<QString>& allSingleLabelAllowance() {
    static const std::set<QString> all =
        unite(singleLabelAllowance(GeoPackId::ru), singleLabelAllowance(GeoPackId::cn));
    return all;
}

const std::set<QString>& localSingleLabels() {
    static const std::set<QString> labels =
        textSet({"localhost", "local", "localdomain", "lan", "home", "internal", "invalid", "test", "example"});
    return labels;
}

// --- Address ranges ---

QList<GeoCidrEntry> dedupCidrs(const QList<QList<GeoCidrEntry>>& lists, GeoDropped& dropped) {
    QList<GeoCidrEntry> all;
    for (const auto& list : lists) all += list;
    std::sort(all.begin(), all.end());
    const auto end = std::unique(all.begin(), all.end());
    dropped.dedup += all.end() - end;
    all.erase(end, all.end());
    return all;
}

QList<GeoCidrEntry> filterDirectCidrs(const QList<QList<GeoCidrEntry>>& lists, GeoDropped& dropped) {
    QList<GeoCidrEntry> ranges = dedupCidrs(lists, dropped);
    const auto wide = std::remove_if(ranges.begin(), ranges.end(), [](const GeoCidrEntry& r) { return r.isWide(); });
    dropped.cidrWide += ranges.end() - wide;
    ranges.erase(wide, ranges.end());
    const auto [ipv4, ipv6] = cidrCoverage(ranges);
    if (ipv4 > 0.125 || ipv6 > std::ldexp(1.0, -12)) {
        dropped.cidrWide += ranges.size();
        return {};
    }
    return ranges;
}

std::pair<double, double> cidrCoverage(const QList<GeoCidrEntry>& ranges) {
    QList<GeoCidrEntry> sorted = ranges;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    double ipv4 = 0, ipv6 = 0;
    const GeoCidrEntry* last = nullptr;
    for (const GeoCidrEntry& range : sorted) {
        if (last && last->contains(range)) continue;
        (range.isIpv6() ? ipv6 : ipv4) += std::ldexp(1.0, -range.prefix());
        last = &range;
    }
    return {ipv4, ipv6};
}

bool matchesAnyPattern(const QString& pattern, const QStringList& texts) {
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) return false;
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&](const QString& text) { return expression.match(text).hasMatch(); });
}

}  // namespace vornak
