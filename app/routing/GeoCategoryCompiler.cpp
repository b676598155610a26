#include "routing/GeoCategoryCompiler.h"

#include "common/EnumTraits.h"
#include "routing/GeoDatFormat.h"
#include "routing/GeoEntryFilters.h"
#include "routing/GeoErrors.h"
#include "routing/GeoListChecks.h"
#include "routing/GeoListParsers.h"
#include "routing/GeoRuleListText.h"
#include "routing/GeoSourceUrls.h"

#include <algorithm>

namespace vornak {

namespace {

[[noreturn]] void reject(const char* key) { throw GeoRejection{QString::fromLatin1(key), std::nullopt}; }

int categoryPosition(const QString& name) {
    const auto& builtins = geoBuiltinCategories();
    for (qsizetype i = 0; i < builtins.size(); ++i)
        if (builtins[i].name == name) return int(i);
    return int(builtins.size());
}

int sourcePosition(const GeoRawSource& raw) {
    const auto& sources = raw.category.sources;
    const auto at = std::find(sources.begin(), sources.end(), raw.source);
    return int(at - sources.begin());
}

const QString& textOf(const GeoRawSource& raw, const QString& name) {
    const auto it = raw.texts.find(name);
    if (it == raw.texts.end()) reject("missing");
    return it->second;
}

// What one source gave, domains in the compact form the compile works on.
struct ParsedSource {
    GeoDomainList domains;
    QList<GeoCidrEntry> ranges;
    std::set<QString> topLevelLabels;  // single labels the source's own top-level lists give
};

// The single labels of a flat list of top-level domains.
void addTopLevelLabels(const QString& text, std::set<QString>& labels) {
    for (const GeoDomainEntry& entry : parseMetaList(text))
        if (isSingleLabelEntry(entry)) labels.insert(entry.value());
}

ParsedSource compileSource(const GeoRawSource& raw) {
    const bool site = raw.category.kind == GeoKind::site;
    ParsedSource out;
    const auto add = [&](const QList<GeoDomainEntry>& entries) { out.domains.append(GeoDomainList::from(entries)); };
    switch (raw.source.kind) {
        case GeoSourceKind::metaList:
            for (const QString& list : raw.source.lists) parseMetaListInto(textOf(raw, list), out.domains);
            for (const QString& list : raw.source.topLevelLists) {
                const auto it = raw.includeTexts.find(list);
                if (it == raw.includeTexts.end()) reject("missing");
                addTopLevelLabels(it->second, out.topLevelLabels);
            }
            break;
        case GeoSourceKind::v2flyData: {
            GeoIncludeResolver resolver(raw.texts, raw.includeTexts);
            for (const QString& list : raw.source.lists) add(resolver.resolve(list));
            out.topLevelLabels = resolver.topLevelLabels();
            break;
        }
        case GeoSourceKind::cidrText:
            for (const QString& list : raw.source.lists) out.ranges << parseCidrText(textOf(raw, list));
            break;
        case GeoSourceKind::vendorCode: {
            GeoSourceEntries vendor = readVendorCodes(raw, site);
            add(vendor.domains);
            out.ranges = std::move(vendor.ranges);
            break;
        }
        case GeoSourceKind::builtin:
            if (site)
                add(parseRuleListText(raw.source.inlineEntries));
            else
                out.ranges = parseCidrText(raw.source.inlineEntries.join(QLatin1Char('\n')));
            break;
        case GeoSourceKind::panelText: {
            const QString* text = nullptr;
            if (const auto it = raw.texts.find(raw.category.name); it != raw.texts.end())
                text = &it->second;
            else if (raw.texts.size() == 1)
                text = &raw.texts.begin()->second;
            if (!text) reject("missing");
            if (site)
                add(parseRuleListText(text->split(QLatin1Char('\n'))));
            else
                out.ranges = parseCidrText(*text);
            break;
        }
        case GeoSourceKind::domainText:
            for (const QString& list : raw.source.lists)
                add(parseRuleListText(textOf(raw, list).split(QLatin1Char('\n'))));
            break;
    }
    return out;
}

ParsedSource parseSource(const GeoRawSource& raw) {
    try {
        return compileSource(raw);
    } catch (const GeoListFormatException&) {
    } catch (const GeoFormatError&) {
    } catch (const GeoArgumentError&) {
        // A range the file format cannot hold is as malformed as a broken line.
    }
    reject("parse");
}

bool hasRuTopLevel(const GeoDomainList& list, qsizetype i, const std::set<QString>& labels) {
    if (!list.isDomainLike(i)) return false;
    const QStringView value = list.value(i);
    const auto dot = value.lastIndexOf(QLatin1Char('.'));
    return labels.count((dot < 0 ? value : value.sliced(dot + 1)).toString()) > 0;
}

QList<GeoCidrEntry> sortedDistinct(QList<GeoCidrEntry> entries) {
    if (std::is_sorted(entries.cbegin(), entries.cend()) &&
        std::adjacent_find(entries.cbegin(), entries.cend()) == entries.cend())
        return entries;
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

// A code filled by one category arrives sorted and distinct from the de-duplication; sorting a
// million names again only to find them in place was a sixth of a large pack's compile.
void makeSortedDistinct(GeoDomainList& entries) {
    if (entries.isSortedDistinct()) return;
    entries.sort();
    entries.removeRepeats();
}

class GeoCompiler {
public:
    GeoCompiler(GeoPackId pack, const std::map<QString, qint64>& previousCounts,
                const std::optional<QByteArray>& previousIp, const std::optional<QByteArray>& previousSite,
                const std::set<QString>& protectedNames)
        : pack_(pack),
          protected_(normaliseProtectedDomains(protectedNames)),
          previousCounts_(previousCounts),
          previousIp_(previousIp),
          previousSite_(previousSite) {}

    void compileCategory(const GeoCategory& category, const QList<GeoRawSource>& raws);
    void runPasses();
    GeoCompileResult finish();

private:
    // The categories still in the build, in category order.
    QList<GeoCategoryResult*> live(bool siteOnly = false);
    void capRegexEntries();
    void subtractProtected();
    void checkBounds(bool ruRest);
    void removeOverlaps();
    void checkGrowth();

    GeoPackId pack_;
    std::set<QString> protected_;
    const std::map<QString, qint64>& previousCounts_;
    const std::optional<QByteArray>& previousIp_;
    const std::optional<QByteArray>& previousSite_;
    QStringList order_;
    std::map<QString, GeoCategoryResult> results_;
    std::map<QString, QString> failed_;
};

void GeoCompiler::compileCategory(const GeoCategory& category, const QList<GeoRawSource>& raws) {
    GeoCategoryResult& result = results_[category.name];
    order_ << category.name;
    result.category = category;
    const bool site = category.kind == GeoKind::site;
    std::optional<ParsedSource> chosen;
    QString lastKey;
    for (const GeoRawSource& raw : raws) {
        const int position = sourcePosition(raw);
        try {
            ParsedSource entries = parseSource(raw);
            if (site) {
                checkAnchors(category, entries.domains);
                checkAsciiAndLabels(category, entries.domains, entries.topLevelLabels);
            } else {
                checkAnchors(category, entries.ranges);
                checkCidrWidth(category, entries.ranges);
            }
            result.chosen = position;
            chosen = std::move(entries);
            break;
        } catch (const GeoRejection& rejection) {
            result.rejected[position] = rejection.key;
            if (rejection.dropped) result.dropped.nonAscii += rejection.dropped->nonAscii;
            lastKey = rejection.key;
        }
    }
    if (!chosen) {
        failed_[category.name] = lastKey;
        return;
    }
    if (!site) {
        result.ranges = dedupCidrs({chosen->ranges}, result.dropped);
        return;
    }
    GeoDomainList domains = std::move(chosen->domains);
    result.topLevelLabels = std::move(chosen->topLevelLabels);
    chosen.reset();
    if (!category.extraEntries.isEmpty()) {
        const auto extras = parseCategoryExtras(category);
        if (!extras) {
            failed_[category.name] = QStringLiteral("extra");
            return;
        }
        domains.append(GeoDomainList::from(*extras));
    }
    const bool direct = isDirectSide(category);
    if (!direct) {
        std::set<QString> allowance = singleLabelAllowance(pack_);
        allowance.insert(result.topLevelLabels.begin(), result.topLevelLabels.end());
        dropSingleLabelEntries(domains, allowance, result.dropped);
    }
    dedupDomainEntries(domains, result.dropped);
    if (direct) keepDomainLikeEntries(domains, result.dropped);
    if (category.name == QLatin1String("ru-rest")) {
        const auto& labelList = geoRuTopLevelLabels();
        const std::set<QString> labels(labelList.begin(), labelList.end());
        domains.retain([&](qsizetype i) { return !hasRuTopLevel(domains, i, labels); });
    }
    result.domains = std::move(domains);
}

QList<GeoCategoryResult*> GeoCompiler::live(bool siteOnly) {
    QList<GeoCategoryResult*> out;
    for (const QString& name : order_) {
        GeoCategoryResult& r = results_[name];
        if (!r.chosen || failed_.count(name)) continue;
        if (siteOnly && r.category.kind != GeoKind::site) continue;
        out << &r;
    }
    return out;
}

void GeoCompiler::capRegexEntries() {
    int kept = 0;
    for (GeoCategoryResult* r : live(true)) {
        r->domains.retain([&](qsizetype i) {
            if (r->domains.type(i) != GeoEntryType::regex) return true;
            if (kept < kGeoMaxRegexEntries) {
                ++kept;
                return true;
            }
            ++r->dropped.regex;
            return false;
        });
    }
}

void GeoCompiler::subtractProtected() {
    for (GeoCategoryResult* r : live(true)) {
        if (isDirectSide(r->category)) subtractProtectedEntries(r->domains, protected_, r->dropped);
        r->count = r->domains.size();
    }
}

void GeoCompiler::checkBounds(bool ruRest) {
    for (GeoCategoryResult* r : live()) {
        if ((r->category.name == QLatin1String("ru-rest")) != ruRest) continue;
        const qint64 count = r->category.kind == GeoKind::site ? r->domains.size() : r->ranges.size();
        if (const auto verdict = boundsVerdict(r->category, count)) failed_[r->category.name] = *verdict;
    }
}

void GeoCompiler::removeOverlaps() {
    QList<GeoCategoryResult*> ranked;
    for (GeoCategoryResult* r : live(true))
        if (r->category.priority > 0) ranked << r;
    std::stable_sort(ranked.begin(), ranked.end(), [](const GeoCategoryResult* a, const GeoCategoryResult* b) {
        return a->category.priority > b->category.priority;
    });
    for (qsizetype i = 0; i < ranked.size(); ++i) {
        const GeoHostIndex index(ranked[i]->domains);
        for (qsizetype j = i + 1; j < ranked.size(); ++j) {
            if (ranked[j]->category.priority >= ranked[i]->category.priority) continue;
            removeCoveredEntries(ranked[j]->domains, index, ranked[j]->dropped);
        }
    }
}

void GeoCompiler::checkGrowth() {
    for (GeoCategoryResult* r : live()) {
        const auto previous = previousCounts_.find(r->category.name);
        const qint64 count = r->category.kind == GeoKind::site ? r->domains.size() : r->ranges.size();
        const auto verdict = growthVerdict(
            r->category, previous == previousCounts_.end() ? std::nullopt : std::optional(previous->second), count);
        if (verdict) failed_[r->category.name] = *verdict;
    }
}

void GeoCompiler::runPasses() {
    capRegexEntries();
    subtractProtected();
    checkBounds(false);
    removeOverlaps();
    checkBounds(true);
    checkGrowth();
}

GeoCompileResult GeoCompiler::finish() {
    GeoCompileResult out;
    std::map<QString, GeoDomainList> siteMap;
    std::map<QString, QList<GeoCidrEntry>> ipMap;
    // The entries move into the maps: nothing reads a category's list after this, and a second
    // copy of the largest one is what the read-back below cannot afford.
    for (GeoCategoryResult* r : live()) {
        const QString code = r->category.codeOrName();
        if (r->category.kind == GeoKind::site) {
            out.counts[r->category.name] = r->domains.size();
            out.topLevelLabels.insert(r->topLevelLabels.begin(), r->topLevelLabels.end());
            siteMap[code].take(std::move(r->domains));
        } else {
            out.counts[r->category.name] = r->ranges.size();
            QList<GeoCidrEntry>& target = ipMap[code];
            if (target.isEmpty())
                target = std::move(r->ranges);
            else
                target << std::move(r->ranges);
            r->ranges.clear();
        }
    }

    // A list that suddenly grew or shrank is more likely a broken mirror than a real change, so
    // the last good list stays in use.
    std::optional<GeoSiteList> oldSite;
    std::optional<GeoIpList> oldIp;
    for (const QString& name : order_) {
        const auto verdict = failed_.find(name);
        if (verdict == failed_.end() ||
            (verdict->second != QLatin1String("suspicious") && verdict->second != QLatin1String("shrunk")))
            continue;
        const GeoCategory& category = results_[name].category;
        const QString code = category.codeOrName();
        if (category.kind == GeoKind::site) {
            if (!oldSite) {
                try {
                    oldSite = previousSite_ ? readSiteList(*previousSite_) : GeoSiteList{};
                } catch (const std::exception&) {
                    oldSite = GeoSiteList{};
                }
            }
            const auto* list = oldSite->find(code);
            if (!list || list->isEmpty()) continue;
            siteMap[code].append(GeoDomainList::from(*list));
            out.counts[name] = list->size();
        } else {
            if (!oldIp) {
                try {
                    oldIp = previousIp_ ? readIpList(*previousIp_) : GeoIpList{};
                } catch (const std::exception&) {
                    oldIp = GeoIpList{};
                }
            }
            const auto* list = oldIp->find(code);
            if (!list || list->isEmpty()) continue;
            ipMap[code] << *list;
            out.counts[name] = list->size();
        }
        out.keptPrevious.insert(name);
    }
    oldSite.reset();
    oldIp.reset();

    if (const auto ru = ipMap.find(QStringLiteral("RU")); ru != ipMap.end()) {
        QList<GeoCidrEntry> v4;
        for (const auto& range : ru->second)
            if (!range.isIpv6()) v4 << range;
        if (!v4.isEmpty()) ipMap[QStringLiteral("RU-V4")] = v4;
    }

    // Two categories may share a code; the file holds each entry of a code once.
    for (auto& [code, entries] : siteMap) makeSortedDistinct(entries);
    for (auto& [code, ranges] : ipMap) ranges = sortedDistinct(std::move(ranges));
    if (!siteMap.empty()) {
        out.siteBytes = writeCompactSiteList(siteMap);
        if (const auto code = firstCompactSiteListMismatch(*out.siteBytes, siteMap))
            throw GeoStateError(QStringLiteral("гео: файл доменов %1 не читается обратно").arg(*code));
    }
    if (!ipMap.empty()) {
        out.ipBytes = writeIpList(ipMap);
        if (const auto code = firstIpListMismatch(*out.ipBytes, ipMap))
            throw GeoStateError(QStringLiteral("гео: файл адресов %1 не читается обратно").arg(*code));
    }

    for (const QString& name : order_) {
        const GeoCategoryResult& r = results_[name];
        if (r.chosen) out.accepted[name] = *r.chosen;
        out.dropped[name] = r.dropped;
        if (!r.rejected.empty()) out.rejectedSources[name] = r.rejected;
    }
    out.failed = failed_;
    return out;
}

}  // namespace

GeoSourceEntries readVendorCodes(const GeoRawSource& raw, bool site) {
    if (!raw.source.vendorFile) reject("missing");
    const auto file = raw.vendorFiles.find(vendorKey(*raw.source.vendorFile));
    if (file == raw.vendorFiles.end()) reject("missing");
    GeoSourceEntries out;
    try {
        if (site) {
            const GeoSiteList list = readSiteList(file->second);
            for (const QString& code : raw.source.vendorCodes) {
                const auto* entries = list.find(code.toUpper());
                if (!entries) reject("vendorCode");
                out.domains << *entries;
            }
        } else {
            const GeoIpList list = readIpList(file->second);
            for (const QString& code : raw.source.vendorCodes) {
                const auto* ranges = list.find(code.toUpper());
                if (!ranges) reject("vendorCode");
                out.ranges << *ranges;
            }
        }
    } catch (const GeoFormatError&) {
        reject("parse");
    } catch (const GeoArgumentError&) {
        reject("parse");
    }
    return out;
}

std::optional<QList<GeoDomainEntry>> parseCategoryExtras(const GeoCategory& category) {
    QList<GeoDomainEntry> extras;
    try {
        extras = parseRuleListText(category.extraEntries);
    } catch (const GeoListFormatException&) {
        return std::nullopt;
    }
    if (isDirectSide(category)) {
        const auto& allowance = singleLabelAllowance(category.pack);
        for (const auto& e : extras)
            if (isSingleLabelEntry(e) && !allowance.count(e.value().toLower())) return std::nullopt;
    }
    return extras;
}

GeoCompileResult compileCategories(GeoPackId pack, const QList<GeoRawSource>& raws,
                                   const std::map<QString, qint64>& previousCounts,
                                   const std::optional<QByteArray>& previousIpBytes,
                                   const std::optional<QByteArray>& previousSiteBytes,
                                   const std::set<QString>& protectedNames) {
    std::map<QString, QList<GeoRawSource>> byCategory;
    for (const GeoRawSource& raw : raws) {
        if (raw.category.pack != pack)
            throw GeoArgumentError(QStringLiteral("raws"), QStringLiteral("категория пакета %1, собирается %2")
                                                               .arg(memberName(raw.category.pack), memberName(pack)));
        if (!raw.category.platforms.contains(GeoPlatform::windows)) continue;
        byCategory[raw.category.name] << raw;
    }
    QStringList names;
    for (const auto& [name, list] : byCategory) names << name;
    // std::map already gives names ascending, so a stable sort keeps that as the tie order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return categoryPosition(a) < categoryPosition(b); });

    GeoCompiler compiler(pack, previousCounts, previousIpBytes, previousSiteBytes, protectedNames);
    for (const QString& name : names) {
        QList<GeoRawSource>& list = byCategory[name];
        std::stable_sort(list.begin(), list.end(), [](const GeoRawSource& a, const GeoRawSource& b) {
            return sourcePosition(a) < sourcePosition(b);
        });
        compiler.compileCategory(list.first().category, list);
    }
    compiler.runPasses();
    return compiler.finish();
}

}  // namespace vornak
