#pragma once
// The decisions of the settings pages that need no window: the DNS server check, the routing
// summary line, the advanced page's column rule and the split-tunnel list's order and filter.
#include "common/AppPaths.h"
#include "i18n/UiStrings.h"
#include "routing/GeoEnums.h"
#include "routing/GeoPackStatus.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vornak {

enum class DnsFamily { ipv4, ipv6 };

// The answer trimmed of surrounding blanks when it is an address literal of the family, else none.
// Stricter than QHostAddress, which takes "1.1.1", "127.1" and "0x7f.1.1.1" as IPv4 and an IPv6
// address with a zone index: a resolver address with either would not mean what the user typed.
std::optional<QString> parseDnsServer(const QString& answer, DnsFamily family);

// From this content width on the advanced page stands in two columns.
inline constexpr qreal kAdvancedTwoColumnsFrom = 880;
bool advancedUsesTwoColumns(qreal contentWidth);

// The routing row's subtitle: the pause reason alone, or the mode's label followed by the state of
// its rule pack. `readyPack` answers the installed pack, none when it is not downloaded.
using ReadyPackLookup = std::function<std::optional<GeoPackReady>(GeoPackId)>;
QString routingSummaryText(GeoMode mode, std::optional<GeoPauseReason> pause, const ReadyPackLookup& readyPack,
                           const UiStrings& strings);
QString pauseReasonText(GeoPauseReason reason, const UiStrings& strings);

// The entries whose identifier is in `ticked` first, each group by the lower-case name.
QList<InstalledApp> sortedInstalledApps(QList<InstalledApp> apps, const QStringList& ticked);
// The entries whose lower-case name or identifier holds the trimmed, lower-case query; all of them
// for a blank query.
QList<InstalledApp> filteredInstalledApps(const QList<InstalledApp>& apps, const QString& query);

}  // namespace vornak
