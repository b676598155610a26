/*
 * Builds the texts that describe routing modes and a settings import before it is applied. The
 * preview combines the imported values with the current routing settings wherever the import
 * leaves something out, counts services against the catalogue and returns the lines in display
 * order. Nothing here changes settings.
 */
#include "ui/screens/routing/RoutingSharePreview.h"

#include "routing/GeoRouting.h"
#include "routing/GeoTitles.h"

namespace vornak {

namespace {

QString packTitle(GeoPackId pack) { return catalogTitleOrKey(memberName(pack)); }

}  // namespace

QString routingModeTitle(GeoMode mode, const UiStrings& strings) {
    switch (mode) {
        case GeoMode::all:
            return strings.everythingThroughTunnel();
        case GeoMode::servicesOnly:
            return strings.onlySelectedServicesThroughTunnel();
        case GeoMode::ruDirect:
            return strings.itemGoesDirect(packTitle(GeoPackId::ru));
        case GeoMode::cnDirect:
            return strings.itemGoesDirect(packTitle(GeoPackId::cn));
        case GeoMode::ruBlockedOnly:
            break;
    }
    // ruBlockedOnly lands here through its break, so the function returns a title after the switch
    // as well.
    return strings.itemGoesThroughTunnel(packTitle(GeoPackId::rublocked));
}

int listedSiteServices(const std::set<QString>& names, const GeoCatalog& catalog) {
    int count = 0;
    // Walks the catalogue rather than the names: with three names, one a visible site, one hidden
    // and one missing from the pack, the count is 1.
    for (const GeoCategory& category : catalog.categoriesOf(GeoPackId::svc))
        if (!category.hidden && category.kind == GeoKind::site && names.count(category.name)) ++count;
    return count;
}

bool routingModeUsable(GeoMode mode, const GeoCatalog& catalog) {
    const std::optional<GeoPackId> pack = geoPackOf(mode);
    return !pack || !catalog.categoriesOf(*pack).isEmpty();
}

QStringList routingImportPreview(const RoutingShareImport& import, const GeoRouting& current,
                                 const GeoCatalog& catalog, bool svcReady, const UiStrings& strings) {
    QStringList lines;
    if (import.mode) lines << strings.routeImportModeLine(routingModeTitle(*import.mode, strings));
    const GeoMode mode = import.mode.value_or(current.mode());
    if (mode == GeoMode::servicesOnly) {
        // An import without services keeps the current selection, so that one is counted; with
        // neither, the set is empty and the count is 0.
        const int services =
            listedSiteServices(import.services.value_or(current.services().value_or(std::set<QString>{})), catalog);
        lines << strings.servicesThroughTunnelCount(services);
        if (services == 0 && svcReady && !current.pauseReason()) lines << strings.routingNothingSelectedAllDirect();
    } else if (import.services && !import.services->empty()) {
        // In other modes the plain size of the set is shown, without the catalogue filter used
        // above.
        lines << strings.servicesThroughTunnelCount(int(import.services->size()));
    }
    if (import.directions && !import.directions->empty())
        lines << strings.routeImportCategoriesLine(int(import.directions->size()));
    // Unlike services and directions, an empty rule list still gets its line, with the count 0.
    if (import.rules) lines << strings.routeImportRulesLine(int(import.rules->size()));
    if (import.adBlock) lines << strings.routeImportAdsLine(*import.adBlock);
    if (import.skipped > 0) lines << strings.routeImportSkippedLine(import.skipped);
    lines << strings.routeImportReplaceWarning();
    return lines;
}

}  // namespace vornak
