/*
 * Checks typed DNS addresses and builds the texts and list orders that the settings pages show.
 * Nothing is stored here: each result follows from the arguments, with wording taken from the
 * passed strings and pack titles from the catalog. The address check runs on string views and
 * hands back the trimmed text itself, not a normalised form. The routing line is put together from
 * a mode label and the state of that mode's rule pack, unless a pause reason replaces both.
 */
#include "ui/screens/settings/SettingsPageRules.h"

#include "common/SizeDateText.h"
#include "routing/GeoTitles.h"

#include <algorithm>

namespace vornak {
namespace {

// Exactly four decimal parts of 0..255, each one to three digits, no sign and no blanks.
bool isStrictIPv4(QStringView text) {
    // The split keeps empty parts, so "1..2.3" still has four and is refused by the length check
    // below.
    const auto parts = text.split(u'.');
    if (parts.size() != 4) return false;
    for (QStringView part : parts) {
        // The three-digit limit also keeps the value at 999 or less, so the sum below cannot
        // overflow.
        if (part.isEmpty() || part.size() > 3) return false;
        int value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255) return false;
    }
    return true;
}

bool isHexGroup(QStringView group) {
    if (group.isEmpty() || group.size() > 4) return false;
    return std::all_of(group.begin(), group.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// Eight groups of one to four hex digits, at most one "::" standing for one or more zero groups,
// and an optional dotted IPv4 tail counting as two groups. No zone index, no brackets, no prefix.
bool isStrictIPv6(QStringView text) {
    if (text.size() < 2) return false;
    const qsizetype gap = text.indexOf(u"::");
    // Searching from one character past the first match also catches overlapping pairs, so ":::"
    // is refused.
    if (gap >= 0 && text.indexOf(u"::", gap + 1) >= 0) return false;
    auto countGroups = [](QStringView part, bool tailMayBeIPv4, int& groups) {
        // An empty side of the gap adds no groups, which lets "::", "::1" and "fe80::" through.
        if (part.isEmpty()) return true;
        const auto pieces = part.split(u':');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QStringView piece = pieces[i];
            // A dotted part counts only as the very last piece; anywhere else it reaches the hex
            // check and fails on its dots.
            if (tailMayBeIPv4 && i == pieces.size() - 1 && piece.contains(u'.')) {
                if (!isStrictIPv4(piece)) return false;
                groups += 2;
            } else {
                if (!isHexGroup(piece)) return false;
                ++groups;
            }
        }
        return true;
    };
    int groups = 0;
    if (gap < 0) return countGroups(text, true, groups) && groups == 8;
    const QStringView head = text.left(gap);
    const QStringView tail = text.mid(gap + 2);
    if (!countGroups(head, false, groups) || !countGroups(tail, true, groups)) return false;
    return groups <= 7;
}

QString packStateText(const std::optional<GeoPackReady>& ready, const UiStrings& strings) {
    if (!ready) return strings.listNotDownloaded();
    const QString size = strings.megabytesValue(formatMegabytes2(ready->bytes));
    if (ready->source == QLatin1String("builtin")) return strings.builtInListDetail(size);
    // The build time is divided from microseconds to milliseconds: 1700000000000000 becomes
    // 1700000000000, which is 14 November 2023 in UTC. A pack without a build time shows the
    // epoch's date.
    const QDateTime builtAt = QDateTime::fromMSecsSinceEpoch(ready->builtAt.value_or(0) / 1000, Qt::UTC);
    return strings.listDownloadedInfo(formatDayMonthYear(builtAt), size);
}

QString packTitle(GeoPackId pack) { return catalogTitleOrKey(memberName(pack)); }

}  // namespace

std::optional<QString> parseDnsServer(const QString& answer, DnsFamily family) {
    const QString trimmed = answer.trimmed();
    const bool valid = family == DnsFamily::ipv4 ? isStrictIPv4(trimmed) : isStrictIPv6(trimmed);
    if (!valid) return std::nullopt;
    return trimmed;
}

bool advancedUsesTwoColumns(qreal contentWidth) { return contentWidth >= kAdvancedTwoColumnsFrom; }

QString pauseReasonText(GeoPauseReason reason, const UiStrings& strings) {
    switch (reason) {
        case GeoPauseReason::panelDisabled:
            return strings.disabledByProviderReason();
        case GeoPauseReason::windowsDirectDead:
            return strings.directPathBrokenReason();
        case GeoPauseReason::whitelistNetwork:
            // Leaves the switch for the return below, which also gives the function a result on
            // every path.
            break;
    }
    return strings.carrierWhitelistReason();
}

QString routingSummaryText(GeoMode mode, std::optional<GeoPauseReason> pause, const ReadyPackLookup& readyPack,
                           const UiStrings& strings) {
    if (pause) return strings.pausedReason(pauseReasonText(*pause, strings));
    // Each mode that reaches the end of the switch has to set this, as it is dereferenced there
    // without a check. `all` returns early because it has no pack to describe.
    std::optional<GeoPackId> pack;
    QString label;
    switch (mode) {
        case GeoMode::all:
            return strings.everythingThroughTunnel();
        case GeoMode::ruDirect:
            pack = GeoPackId::ru;
            label = strings.itemGoesDirect(packTitle(GeoPackId::ru));
            break;
        case GeoMode::cnDirect:
            pack = GeoPackId::cn;
            label = strings.itemGoesDirect(packTitle(GeoPackId::cn));
            break;
        case GeoMode::servicesOnly:
            pack = GeoPackId::svc;
            label = strings.onlySelectedServicesThroughTunnel();
            break;
        case GeoMode::ruBlockedOnly:
            pack = GeoPackId::rublocked;
            label = strings.itemGoesThroughTunnel(packTitle(GeoPackId::rublocked));
            break;
    }
    // With an empty lookup the pack is described as not downloaded.
    const std::optional<GeoPackReady> ready = readyPack ? readyPack(*pack) : std::nullopt;
    return label + QStringLiteral(" · ") + packStateText(ready, strings);
}

QList<InstalledApp> sortedInstalledApps(QList<InstalledApp> apps, const QStringList& ticked) {
    // The sort is stable, so entries with equal lower-case names keep the order they came in. With
    // "b" ticked, the names C, b, A come out as b, A, C.
    std::stable_sort(apps.begin(), apps.end(), [&ticked](const InstalledApp& a, const InstalledApp& b) {
        const bool aTicked = ticked.contains(a.id);
        const bool bTicked = ticked.contains(b.id);
        if (aTicked != bTicked) return aTicked;
        return a.name.toLower() < b.name.toLower();
    });
    return apps;
}

QList<InstalledApp> filteredInstalledApps(const QList<InstalledApp>& apps, const QString& query) {
    const QString needle = query.trimmed().toLower();
    // Trimming comes first, so a query of blanks alone counts as no filter. Matches keep the order
    // of the incoming list.
    if (needle.isEmpty()) return apps;
    QList<InstalledApp> shown;
    for (const InstalledApp& app : apps)
        if (app.name.toLower().contains(needle) || app.id.toLower().contains(needle)) shown << app;
    return shown;
}

}  // namespace vornak
