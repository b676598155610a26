#include "ui/screens/routing/RoutingPackView.h"

#include "common/SizeDateText.h"
#include "routing/GeoPacks.h"

#include <algorithm>
#include <cmath>

namespace vornak {

namespace {

// The error of the same name; every other kind is a damaged or unexpected file.
RoutingPackError packErrorOf(GeoErrorKind kind) {
    return enumFromWireValue<RoutingPackError>(memberName(kind)).value_or(RoutingPackError::corrupt);
}

QString sizeText(qint64 bytes, const UiStrings& strings) { return strings.megabytesValue(formatMegabytes2(bytes)); }

}  // namespace

std::optional<double> RoutingPackView::progress() const {
    if (!bytesTotal || *bytesTotal <= 0) return std::nullopt;
    return std::clamp(double(bytesReceived) / double(*bytesTotal), 0.0, 1.0);
}

const QList<GeoPackId>& routingPacks() {
    static const QList<GeoPackId> packs = {GeoPackId::ru, GeoPackId::svc, GeoPackId::ads, GeoPackId::cn,
                                           GeoPackId::rublocked};
    return packs;
}

QString routingPackKey(GeoPackId pack) { return QStringLiteral("routing-pack-") + memberName(pack); }

RoutingPackView packStatusOf(const GeoPackStatus& status) {
    RoutingPackView view;
    switch (status.kind) {
        case GeoPackStatus::Kind::none:
            break;
        case GeoPackStatus::Kind::downloading:
            view.kind = RoutingPackView::Kind::downloading;
            view.filesDone = status.done;
            view.filesTotal = status.total;
            view.bytesReceived = status.bytes;
            view.bytesTotal = status.totalBytes;
            break;
        case GeoPackStatus::Kind::compiling:
            view.kind = RoutingPackView::Kind::compiling;
            break;
        case GeoPackStatus::Kind::ready:
            view.kind = RoutingPackView::Kind::ready;
            view.installed = status.ready;
            break;
        case GeoPackStatus::Kind::stale:
            view.kind = RoutingPackView::Kind::stale;
            view.installed = status.ready;
            break;
        case GeoPackStatus::Kind::interrupted:
            view.kind = RoutingPackView::Kind::interrupted;
            view.installed = status.ready;
            break;
        case GeoPackStatus::Kind::error:
            // A stop by the user is an interruption, never a failure.
            view.kind = status.error == GeoErrorKind::cancelled ? RoutingPackView::Kind::interrupted
                                                                : RoutingPackView::Kind::failed;
            view.error = packErrorOf(status.error);
            view.installed = status.ready;
            break;
    }
    // A ready status always carries its data; the guard keeps a malformed one from showing as ready.
    if ((view.kind == RoutingPackView::Kind::ready || view.kind == RoutingPackView::Kind::stale) && !view.installed)
        view.kind = RoutingPackView::Kind::none;
    return view;
}

RoutingPackView packStatusOf(GeoPacks& packs, GeoPackId pack) { return packStatusOf(packs.packStatus(pack)); }

bool packsBusy(GeoPacks& packs) {
    return std::any_of(routingPacks().begin(), routingPacks().end(), [&](GeoPackId pack) {
        const GeoPackStatus::Kind kind = packs.packStatus(pack).kind;
        return kind == GeoPackStatus::Kind::downloading || kind == GeoPackStatus::Kind::compiling;
    });
}

QList<GeoPackId> packsWithCategories(const GeoCatalog& catalog) {
    QList<GeoPackId> out;
    for (GeoPackId pack : routingPacks())
        if (!catalog.categoriesOf(pack).isEmpty()) out << pack;
    return out;
}

bool isBuiltinPack(const GeoPackReady& ready) { return ready.source == QLatin1String("builtin"); }
bool isPanelPack(const GeoPackReady& ready) { return ready.source == QLatin1String("panel"); }

QDateTime packBuiltAt(const GeoPackReady& ready) {
    return QDateTime::fromMSecsSinceEpoch(ready.builtAt.value_or(0) / 1000, Qt::UTC);
}

qint64 estimatedBytes(const GeoPackReady& ready, const GeoCatalog& catalog, const GeoBudget& budget) {
    GeoCountsMap counts = ready.counts;
    // Lists the core never loads from a pack: the whitelist, private ranges and the guard list.
    for (const char* tag : {"WHITELIST", "PRIVATE", "RU-GUARDS"}) counts.erase(QString::fromLatin1(tag));
    QStringList huge;
    for (const GeoCategory& category : catalog.categories()) {
        if (!category.platforms.contains(GeoPlatform::windows) && geoBuiltinCategory(category.name))
            counts.erase(category.codeOrName());
        if (category.budgetClass == GeoBudgetClass::huge) huge << category.codeOrName();
    }
    const QString ru = QStringLiteral("RU");
    const QString ruV4 = QStringLiteral("RU-V4");
    if (const auto it = counts.find(ru); it != counts.end() && it->second.cidr4 > 0 && !counts.contains(ruV4)) {
        GeoCodeStats v4;
        v4.cidr4 = it->second.cidr4;
        counts[ruV4] = v4;
    }
    return budget.estimateResident(budget.fit(counts, huge).kept);
}

QString packDownloadedText(const GeoPackReady& ready, const UiStrings& strings) {
    return strings.listDownloadedInfo(formatDayMonthYear(packBuiltAt(ready)), sizeText(ready.bytes, strings));
}

QString packStatusText(const RoutingPackView& view, const UiStrings& strings) {
    using Kind = RoutingPackView::Kind;
    switch (view.kind) {
        case Kind::ready:
            return isBuiltinPack(*view.installed) ? strings.listReadyDetail(sizeText(view.installed->bytes, strings))
                                                  : packDownloadedText(*view.installed, strings);
        case Kind::compiling:
            return strings.listBuilding();
        case Kind::downloading: {
            QString text = strings.listDownloadProgress(view.filesDone, view.filesTotal) + QLatin1Char(' ');
            if (const auto progress = view.progress())
                return text + QString::number(std::llround(*progress * 100.0)) + QLatin1Char('%');
            return text + sizeText(view.bytesReceived, strings);
        }
        case Kind::none:
            return strings.listNotDownloaded();
        case Kind::stale:
            return strings.listUpdateAvailable();
        case Kind::interrupted:
            return strings.listInterruptedRetry();
        case Kind::failed:
            switch (view.error) {
                case RoutingPackError::noNetwork:
                    return strings.listNoNetwork();
                case RoutingPackError::sourceDown:
                    return strings.listSourceUnavailable();
                case RoutingPackError::tooBig:
                    return strings.rulePackFileTooLarge();
                case RoutingPackError::corrupt:
                    return strings.rulePackFileCorrupt();
                case RoutingPackError::suspicious:
                    return strings.listChangedSuspiciously();
                case RoutingPackError::buildFailed:
                    return strings.listBuildFailedRetry();
            }
    }
    return {};
}

RoutingTone packStatusTone(const RoutingPackView& view) {
    switch (view.kind) {
        case RoutingPackView::Kind::ready:
            return RoutingTone::success;
        case RoutingPackView::Kind::stale:
        case RoutingPackView::Kind::interrupted:
            return RoutingTone::warning;
        case RoutingPackView::Kind::failed:
            return RoutingTone::danger;
        default:
            return RoutingTone::muted;
    }
}

QString packSizeLine(const GeoPackReady& ready, qint64 estimated, const UiStrings& strings) {
    return sizeText(ready.bytes, strings) + QStringLiteral(" · ") + strings.coreMemoryApprox(formatMegabytes2(estimated));
}

QString packOriginLine(const GeoPackReady& ready, const UiStrings& strings) {
    if (isBuiltinPack(ready)) return strings.builtInListDetail(formatDayMonthYear(packBuiltAt(ready)));
    if (isPanelPack(ready)) return strings.fromMirrorSource();
    return strings.fromPublicSourceUnsigned();
}

QList<RoutingPackButton> packButtons(const RoutingPackView& view, bool busy) {
    using Action = RoutingPackAction;
    const RoutingPackButton remove{Action::remove, !busy, true, false};
    switch (view.kind) {
        case RoutingPackView::Kind::ready:
        case RoutingPackView::Kind::stale:
            return {remove, {Action::update, !busy, false, true}};
        case RoutingPackView::Kind::interrupted:
        case RoutingPackView::Kind::failed:
            if (view.installed) return {remove, {Action::retry, !busy, false, true}};
            return {{Action::retry, !busy, false, true}};
        case RoutingPackView::Kind::downloading:
        case RoutingPackView::Kind::compiling:
            return {{Action::cancel, true, false, true}};
        case RoutingPackView::Kind::none:
            break;
    }
    return {{Action::download, !busy, false, true}};
}

QString packButtonLabel(RoutingPackAction action, const UiStrings& strings) {
    switch (action) {
        case RoutingPackAction::remove:
            return strings.deleteAction();
        case RoutingPackAction::update:
            return strings.updateButton();
        case RoutingPackAction::retry:
            return strings.retryButton();
        case RoutingPackAction::cancel:
            return strings.cancelAction();
        case RoutingPackAction::download:
            break;
    }
    return strings.downloadAction();
}

QString packStatesKey(GeoPacks& packs) {
    QStringList parts;
    for (GeoPackId pack : routingPacks()) {
        const auto ready = packs.readyPack(pack);
        parts << memberName(pack) + QLatin1Char('=') +
                     (ready ? ready->version.value_or(QString()) : QStringLiteral("null"));
    }
    return parts.join(QLatin1Char(';'));
}

}  // namespace vornak
