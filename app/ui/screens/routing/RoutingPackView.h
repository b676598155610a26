#pragma once
// The routing page's view of one rule pack: what its card says and offers, derived from the pack
// service's status on every build and never stored. The installed data is the pack service's own
// record (`GeoPackReady`), the same the removal takes, so the card and its delete question agree.
#include "i18n/UiStrings.h"
#include "routing/GeoBudget.h"
#include "routing/GeoCatalog.h"
#include "routing/GeoEnums.h"
#include "routing/GeoPackStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vornak {

class GeoPacks;

// Why a pack failed, as the card tells it.
VN_GEO_ENUM(RoutingPackError, noNetwork, sourceDown, tooBig, corrupt, suspicious, buildFailed)
// The card's colour roles; the page maps them onto the theme's tokens.
VN_GEO_ENUM(RoutingTone, muted, success, warning, danger)
// What a card's button does.
VN_GEO_ENUM(RoutingPackAction, remove, update, retry, cancel, download)

struct RoutingPackView {
    enum class Kind { none, downloading, compiling, ready, stale, interrupted, failed };

    Kind kind = Kind::none;
    // downloading
    int filesDone = 0;
    int filesTotal = 0;
    qint64 bytesReceived = 0;
    std::optional<qint64> bytesTotal;
    // The installed data: of a ready pack the pack itself; of a stale, interrupted or failed one
    // what it kept (none when it kept nothing).
    std::optional<GeoPackReady> installed;
    // failed
    RoutingPackError error = RoutingPackError::corrupt;

    // Received of total, within 0..1; none while the total is unknown or not above 0.
    std::optional<double> progress() const;
    bool operator==(const RoutingPackView&) const = default;
};

// One button of a card.
struct RoutingPackButton {
    RoutingPackAction action = RoutingPackAction::download;
    bool enabled = true;
    bool destructive = false;
    bool primary = false;
    bool operator==(const RoutingPackButton&) const = default;
};

// The five packs in the page's order.
const QList<GeoPackId>& routingPacks();
// "routing-pack-" and the pack name.
QString routingPackKey(GeoPackId pack);

RoutingPackView packStatusOf(const GeoPackStatus& status);
RoutingPackView packStatusOf(GeoPacks& packs, GeoPackId pack);
// Any pack downloading or building: then only that pack's cancel button acts.
bool packsBusy(GeoPacks& packs);
// Of the five, those the catalogue offers at least one category of on this system.
QList<GeoPackId> packsWithCategories(const GeoCatalog& catalog);

bool isBuiltinPack(const GeoPackReady& ready);
bool isPanelPack(const GeoPackReady& ready);
// The build moment; the Unix epoch for a pack that names none.
QDateTime packBuiltAt(const GeoPackReady& ready);
// The memory the pack's rules take in the core: its counts without the lists no rule reads,
// with the IPv4 part of the Russian ranges offered as the budget's smaller stand-in, trimmed to
// the budget and estimated by it.
qint64 estimatedBytes(const GeoPackReady& ready, const GeoCatalog& catalog, const GeoBudget& budget);

QString packStatusText(const RoutingPackView& view, const UiStrings& strings);
RoutingTone packStatusTone(const RoutingPackView& view);
// "12 MB · ≈ 30 MB of core memory".
QString packSizeLine(const GeoPackReady& ready, qint64 estimated, const UiStrings& strings);
QString packOriginLine(const GeoPackReady& ready, const UiStrings& strings);
// "Downloaded 01.03.2025 · 12 MB".
QString packDownloadedText(const GeoPackReady& ready, const UiStrings& strings);
QList<RoutingPackButton> packButtons(const RoutingPackView& view, bool busy);
QString packButtonLabel(RoutingPackAction action, const UiStrings& strings);

// "ru=2026.01.10;svc=null;ads=;cn=null;rublocked=null": the installed version of each pack,
// empty without a version, "null" without installed data.
QString packStatesKey(GeoPacks& packs);

}  // namespace vornak
