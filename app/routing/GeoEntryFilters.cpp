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
    // into the hash, so the values are not copied again. One walk over each name gives its own
    // hash and those of its suffixes.
    const auto salted = [](quint64 hash, quint32 group) { return hash ^ (quint64(group) * 0x9e3779b97f4a7c15ull); };
    const auto sameValue = [&](quint32 position, quint32 group, QStringView value) {
        return entries.attributeGroup(position) == group && entries.value(position) == value;
    };
    // The table holds positions, so the list stays in place until every entry is judged.
    std::vector<bool> covered(static_cast<std::size_t>(entries.size()), false);

    // A name's last label is one of a few zones for nearly every name; only a domain entry of a
    // single label can cover through it, and there are few or none of those, so that suffix is
    // asked of them alone rather than stored as a probe.
    GeoHashSlots singleLabels;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.type(i) != GeoEntryType::domain || entries.value(i).contains(QLatin1Char('.'))) continue;
        const QStringView value = entries.value(i);
        const quint32 group = entries.attributeGroup(i);
        singleLabels.insert(salted(GeoSuffixHash::of(value), group), quint32(i),
                            [&](quint32 p) { return sameValue(p, group, value); });
    }

    struct Probe {
        quint64 hash;
        quint32 position;
        quint32 start;  // where the name or suffix begins in the value
    };
    std::vector<Probe> domains;  // each domain entry's own name
    std::vector<Probe> probes;   // what would cover an entry: its suffixes, and a full entry's name
    // Sized once up front: growing vectors of a million probes step by step wrote them several
    // times over into fresh memory.
    std::size_t domainCount = 0, fullCount = 0;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.isDomainLike(i)) ++(entries.type(i) == GeoEntryType::domain ? domainCount : fullCount);
    domains.reserve(domainCount);
    probes.reserve(fullCount + std::size_t(entries.characterCount(u'.')));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.isDomainLike(i)) continue;
        const QStringView value = entries.value(i);
        const quint32 group = entries.attributeGroup(i);
        quint64 h = GeoSuffixHash::kStart;
        bool lastLabel = true;
        for (qsizetype j = value.size(); j >= 1; --j) {
            if (value[j - 1] == QLatin1Char('.')) {
                const quint64 hash = salted(GeoSuffixHash::finish(h), group);
                if (!lastLabel)
                    probes.push_back(Probe{hash, quint32(i), quint32(j)});
                else if (singleLabels.count() > 0 && !covered[std::size_t(i)])
                    covered[std::size_t(i)] =
                        singleLabels.contains(hash, [&](quint32 p) { return sameValue(p, group, value.sliced(j)); });
                lastLabel = false;
            }
            h = GeoSuffixHash::fold(h, value[j - 1].unicode());
        }
        const Probe whole{salted(GeoSuffixHash::finish(h), group), quint32(i), 0};
        (entries.type(i) == GeoEntryType::domain ? domains : probes).push_back(whole);
    }

    // Most domains are nobody's parent and most probes find nothing, and a table of every domain
    // is too large for the cache: each side first asks a bit set of the other side's hashes (a
    // few megabytes at most), and only what passes meets the table.
    const auto bitsFor = [](std::size_t count) {
        int shift = 6;
        while ((std::size_t(1) << shift) < count * 8) ++shift;
        return shift;
    };
    const int probeShift = bitsFor(probes.size());
    const int domainShift = bitsFor(domains.size());
    std::vector<quint64> probeBits(std::size_t(1) << (probeShift - 6));
    std::vector<quint64> domainBits(std::size_t(1) << (domainShift - 6));
    const auto mark = [](std::vector<quint64>& bits, int shift, quint64 hash) {
        const quint64 bit = hash >> (64 - shift);
        bits[bit >> 6] |= quint64(1) << (bit & 63);
    };
    const auto marked = [](const std::vector<quint64>& bits, int shift, quint64 hash) {
        const quint64 bit = hash >> (64 - shift);
        return (bits[bit >> 6] >> (bit & 63)) & 1;
    };
    for (const Probe& probe : probes) mark(probeBits, probeShift, probe.hash);
    for (const Probe& domain : domains) mark(domainBits, domainShift, domain.hash);

    GeoHashSlots parents;
    for (const Probe& domain : domains) {
        if (!marked(probeBits, probeShift, domain.hash)) continue;
        const quint32 position = domain.position;
        parents.insert(domain.hash, position, [&](quint32 p) {
            return sameValue(p, entries.attributeGroup(position), entries.value(position));
        });
    }
    domains = {};
    probeBits = {};

    for (const Probe& probe : probes) {
        if (covered[probe.position] || !marked(domainBits, domainShift, probe.hash)) continue;
        const quint32 group = entries.attributeGroup(probe.position);
        const QStringView suffix = entries.value(probe.position).sliced(probe.start);
        covered[probe.position] = parents.contains(probe.hash, [&](quint32 p) { return sameValue(p, group, suffix); });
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

    // Every name a host entry could capture through ends in the entry's own last label, so an
    // entry whose last label ends no protected name is passed over without its walk.
    GeoSuffixTextSet lastLabels;
    for (const QString& name : normalised)
        lastLabels.insert(QStringView(name).sliced(name.lastIndexOf(QLatin1Char('.')) + 1));
    const auto lastLabelProtected = [&](QStringView value) {
        quint64 h = GeoSuffixHash::kStart;
        qsizetype j = value.size();
        for (; j > 0 && value[j - 1] != QLatin1Char('.'); --j) h = GeoSuffixHash::fold(h, value[j - 1].unicode());
        return lastLabels.contains(GeoSuffixHash::finish(h), value.sliced(j));
    };

    auto captures = [&](qsizetype i) {
        const QStringView value = entries.value(i);
        switch (entries.type(i)) {
            case GeoEntryType::full:
                return lastLabelProtected(value) && names.coversName(value);
            case GeoEntryType::domain:
                return lastLabelProtected(value) &&
                       GeoSuffixHash::anySuffix(value, [&](quint64 hash, QStringView suffix) {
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
    // Address lists are usually published in order.
    if (!std::is_sorted(all.cbegin(), all.cend())) std::sort(all.begin(), all.end());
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
    if (!std::is_sorted(sorted.cbegin(), sorted.cend())) std::sort(sorted.begin(), sorted.end());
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
