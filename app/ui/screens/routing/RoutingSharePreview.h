#pragma once
// Texts of the routing page that the import's question and the mode rows share: the mode titles,
// the listed site services, and the lines that tell what an imported settings line holds.
#include "i18n/UiStrings.h"
#include "routing/GeoCatalog.h"
#include "routing/GeoEnums.h"
#include "routing/GeoTransfer.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace vornak {

class GeoRouting;

// "Everything through the tunnel", "<ru title> direct", ...; pack titles from the catalogue titles.
QString routingModeTitle(GeoMode mode, const UiStrings& strings);
// How many of the names are services the svc pack lists as sites (hidden ones and address lists
// do not count, nor names the catalogue no longer has).
int listedSiteServices(const std::set<QString>& names, const GeoCatalog& catalog);
// Whether a shared line's mode can act here: always for `all`, else when its pack has categories.
bool routingModeUsable(GeoMode mode, const GeoCatalog& catalog);

// The lines shown before an import replaces the settings, in order, each only when it applies; the
// last one always says what is replaced.
QStringList routingImportPreview(const RoutingShareImport& import, const GeoRouting& current,
                                 const GeoCatalog& catalog, bool svcReady, const UiStrings& strings);

}  // namespace vornak
