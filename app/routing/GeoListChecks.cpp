#include "routing/GeoListChecks.h"

#include "routing/GeoEntryFilters.h"
#include "routing/GeoRuleListText.h"

#include <cmath>
#include <set>

namespace vornak {

bool isDirectSide(const GeoCategory& category) {
    if (category.kind != GeoKind::site) return false;
    if (category.budgetClass == GeoBudgetClass::ads) return true;
    return category.defaultDirection == GeoDirection::direct && category.pack != GeoPackId::svc;
}

namespace {

// Lower case ASCII without a trailing dot: what nearly every value of a fetched list already is.
bool isPlainHost(QStringView value) {
    if (value.endsWith(QLatin1Char('.'))) return false;
    for (QChar c : value)
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) return false;
    return true;
}

}  // namespace

void checkAnchors(const GeoCategory& category, const GeoDomainList& entries) {
    if (category.minAnchors <= 0 || category.anchors.isEmpty()) return;
    // Only an anchor's name and the names after its dots can count, so the list is matched
    // against those few texts instead of being indexed whole.
    GeoSuffixTextSet wanted;
    for (const QString& anchor : category.anchors) {
        for (QString name = anchor.toLower(); !name.isEmpty();) {
            wanted.insert(name);
            const auto dot = name.indexOf(QLatin1Char('.'));
            name = dot < 0 ? QString() : name.mid(dot + 1);
        }
    }
    std::set<QString> domains, fulls;
    QString normal;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.isDomainLike(i)) continue;
        QStringView value = entries.value(i);
        if (!isPlainHost(value)) {
            normal = GeoDomainEntry::normalised(entries.type(i), value.toString()).value();
            value = normal;
        }
        if (wanted.contains(value))
            (entries.type(i) == GeoEntryType::domain ? domains : fulls).insert(value.toString());
    }
    int found = 0;
    for (const QString& anchor : category.anchors) {
        QString name = anchor.toLower();
        bool hit = fulls.count(name) > 0;
        while (!hit && !name.isEmpty()) {
            if (domains.count(name)) hit = true;
            const auto dot = name.indexOf(QLatin1Char('.'));
            name = dot < 0 ? QString() : name.mid(dot + 1);
        }
        if (hit) ++found;
    }
    if (found < category.minAnchors) throw GeoRejection{QStringLiteral("anchors"), std::nullopt};
}

void checkAnchors(const GeoCategory& category, const QList<GeoDomainEntry>& entries) {
    checkAnchors(category, GeoDomainList::from(entries));
}

void checkAnchors(const GeoCategory& category, const QList<GeoCidrEntry>& ranges) {
    if (category.minAnchors <= 0 || category.anchors.isEmpty()) return;
    int found = 0;
    for (const QString& anchor : category.anchors) {
        const auto point = parseCidrEntry(anchor.trimmed());
        if (!point) continue;
        for (const auto& r : ranges) {
            if (r.contains(*point)) {
                ++found;
                break;
            }
        }
    }
    if (found < category.minAnchors) throw GeoRejection{QStringLiteral("anchors"), std::nullopt};
}

void checkAsciiAndLabels(const GeoCategory& category, const GeoDomainList& entries,
                         const std::set<QString>& topLevelLabels) {
    if (!entries.isPrintableAscii()) {
        qint64 nonAscii = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            bool bad = false;
            for (const QChar c : entries.value(i)) bad |= c.unicode() < 32 || c.unicode() > 126;
            nonAscii += bad;
        }
        if (nonAscii > 0) {
            GeoDropped dropped;
            dropped.nonAscii = nonAscii;
            throw GeoRejection{QStringLiteral("nonAscii"), dropped};
        }
    }
    if (!isDirectSide(category)) return;
    const auto& allowance = singleLabelAllowance(category.pack);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.isDomainLike(i)) continue;
        bool dot = false;
        for (const QChar c : entries.value(i)) dot |= c == QLatin1Char('.');
        if (dot) continue;
        const QString label = entries.value(i).toString().toLower();
        if (!allowance.count(label) && !topLevelLabels.count(label))
            throw GeoRejection{QStringLiteral("singleLabel"), std::nullopt};
    }
}

void checkAsciiAndLabels(const GeoCategory& category, const QList<GeoDomainEntry>& entries,
                         const std::set<QString>& topLevelLabels) {
    checkAsciiAndLabels(category, GeoDomainList::from(entries), topLevelLabels);
}

void checkCidrWidth(const GeoCategory& category, const QList<GeoCidrEntry>& ranges) {
    if (category.pack == GeoPackId::svc) return;
    for (const auto& r : ranges)
        if (r.isWide()) throw GeoRejection{QStringLiteral("cidrWide"), std::nullopt};
    const auto [v4, v6] = cidrCoverage(ranges);
    const double v4Limit = category.pack == GeoPackId::cn ? 0.125 : 0.03125;
    if (v4 > v4Limit || v6 > 0.000244140625) throw GeoRejection{QStringLiteral("cidrWide"), std::nullopt};
}

std::optional<QString> boundsVerdict(const GeoCategory& category, qint64 count) {
    const double expected = category.expectedCount;
    const double low = std::floor(category.bounds.low * expected);
    if (double(count) < low) return QStringLiteral("bounds");
    if (category.bounds.high && double(count) > *category.bounds.high * expected) return QStringLiteral("bounds");
    return std::nullopt;
}

std::optional<QString> growthVerdict(const GeoCategory& category, std::optional<qint64> previous, qint64 count) {
    if (!previous || *previous < 1) return std::nullopt;
    const qint64 p = *previous;
    if (category.shrinkGuard) {
        if (double(count) < 0.85 * double(p) && p - count >= 20) return QStringLiteral("shrunk");
        return std::nullopt;
    }
    const bool guarded = isDirectSide(category) || (category.kind == GeoKind::ip && category.pack != GeoPackId::svc);
    if (!guarded) return std::nullopt;
    const qint64 base = std::max<qint64>(p, category.expectedCount);
    if (double(count) > 1.5 * double(base) && count - base >= 20) return QStringLiteral("suspicious");
    return std::nullopt;
}

std::optional<GeoErrorKind> errorKindOfReason(const QString& key) {
    static const std::set<QString> corrupt{
        QStringLiteral("parse"),    QStringLiteral("anchors"),  QStringLiteral("bounds"), QStringLiteral("singleLabel"),
        QStringLiteral("nonAscii"), QStringLiteral("cidrWide"), QStringLiteral("extra")};
    if (key == QLatin1String("suspicious") || key == QLatin1String("shrunk")) return GeoErrorKind::suspicious;
    if (corrupt.count(key)) return GeoErrorKind::corrupt;
    return std::nullopt;
}

GeoErrorKind singleErrorKindOr(const std::set<GeoErrorKind>& kinds) {
    return kinds.size() == 1 ? *kinds.begin() : GeoErrorKind::sourceDown;
}

GeoErrorKind errorKindOfVerdicts(const std::map<QString, QString>& verdicts,
                                 const std::set<GeoErrorKind>& downloadErrors) {
    bool corrupt = false;
    for (const auto& [name, key] : verdicts) {
        const auto kind = errorKindOfReason(key);
        if (kind == GeoErrorKind::suspicious) return GeoErrorKind::suspicious;
        if (kind == GeoErrorKind::corrupt) corrupt = true;
    }
    return corrupt ? GeoErrorKind::corrupt : singleErrorKindOr(downloadErrors);
}

}  // namespace vornak
