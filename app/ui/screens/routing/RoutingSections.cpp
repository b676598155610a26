/*
 * Turns one snapshot of the routing settings and pack states into the rows, notes and banners of
 * the routing page. RoutingPageData::of copies what the services hold, and the section builders
 * then read only that snapshot and the strings, so they change nothing and can run in any order. A
 * missing pack runs through most of them: it dims rows, replaces subtitles, disables the ad switch
 * and turns off the shadowing marks. The user rules take an extra step, in which userRuleStates
 * works out each rule's effect before the rows are written.
 */
#include "ui/screens/routing/RoutingSections.h"

#include "routing/GeoDirectDns.h"
#include "routing/GeoEntryFilters.h"
#include "routing/GeoPacks.h"
#include "routing/GeoPrograms.h"
#include "routing/GeoRouting.h"
#include "routing/GeoRuleEntries.h"
#include "routing/GeoTitles.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace vornak {

namespace {

// Prefix of the row keys. A section word follows it, so a category and a service both named x get
// routing-category-x and routing-service-x and do not clash.
const QString kRouting = QStringLiteral("routing-");

QString packTitle(GeoPackId pack) { return catalogTitleOrKey(memberName(pack)); }

// An exact rule matches its own name only; any other rule also takes in the subdomains.
GeoDomainEntry entryOf(const GeoUserRule& rule) {
    return GeoDomainEntry(rule.exact ? GeoEntryType::full : GeoEntryType::domain, rule.host);
}

// The listed categories of a pack: what the catalogue offers here, without the internal ones.
QList<GeoCategory> listedCategories(const GeoCatalog& catalog, GeoPackId pack) {
    // Works on a list of its own, so removing the hidden categories leaves the catalogue as it is.
    QList<GeoCategory> out = catalog.categoriesOf(pack);
    out.removeIf([](const GeoCategory& c) { return c.hidden; });
    return out;
}

// Null both when the pack is not ready and when its list lacks the category; missingText tells the
// two kinds of absence apart where needed. The counts are looked up by codeOrName(), not by the
// plain name. The pointer leads into the snapshot and lives no longer than it.
const GeoCodeStats* countsOf(const GeoPackReady* ready, const GeoCategory& category) {
    if (!ready) return nullptr;
    const auto it = ready->counts.find(category.codeOrName());
    return it == ready->counts.end() ? nullptr : &it->second;
}

// A category the downloaded list does not hold: rejected by the growth checks, or simply absent.
QString missingText(const GeoPackReady* ready, const QString& name, const UiStrings& strings) {
    // Only these two rejection reasons get the warning text; another reason reads the same as a
    // category that is simply absent.
    if (ready) {
        const auto it = ready->rejected.find(name);
        if (it != ready->rejected.end() &&
            (it->second == QLatin1String("suspicious") || it->second == QLatin1String("shrunk")))
            return strings.listChangedSuspiciously();
    }
    return strings.notInDownloadedList();
}

QString siteCount(const GeoCodeStats& counts, const UiStrings& strings) {
    // The total is 64-bit but the string takes an int. It is capped before the cast: 3000000000
    // would be shown as 2147483647 instead of wrapping to a negative number.
    const qint64 total = counts.total();
    return strings.sitesCount(int(std::min<qint64>(total, std::numeric_limits<int>::max())));
}

QString pauseReasonText(GeoPauseReason reason, const UiStrings& strings) {
    switch (reason) {
        case GeoPauseReason::panelDisabled:
            return strings.disabledByProviderReason();
        case GeoPauseReason::windowsDirectDead:
            return strings.directPathBrokenReason();
        case GeoPauseReason::whitelistNetwork:
            return strings.carrierWhitelistReason();
    }
    // Reached only by a value outside the enumerators; the text is then empty.
    return {};
}

}  // namespace

// --- The snapshot ---

RoutingPageData RoutingPageData::of(GeoRouting& routing, GeoPacks& packs) {
    // The mode and the catalogue are read before the resolver URL, which is worked out from both.
    RoutingPageData data;
    data.mode = routing.mode();
    data.directions = routing.directions();
    data.services = routing.services();
    data.adBlock = routing.adBlock();
    data.blockQuic = routing.blockQuic();
    data.pause = routing.pauseReason();
    data.userRules = routing.userRules();
    data.programs = routing.programsDirect();
    data.catalog = packs.catalog();
    data.directDnsUrl = routing.directDnsUrl(data.mode, data.catalog);
    // Only packs with installed data get an entry, so a null from readyPack() means the list is
    // not there.
    for (const auto& member : EnumTraits<GeoPackId>::members)
        if (std::optional<GeoPackReady> ready = packs.readyPack(member.value))
            data.ready.emplace(member.value, std::move(*ready));
    data.serviceHosts = packs.serviceHosts();
    return data;
}

// The pointer leads into the snapshot's own map: it must not outlive the snapshot or a change to
// that map.
const GeoPackReady* RoutingPageData::readyPack(GeoPackId pack) const {
    const auto it = ready.find(pack);
    return it == ready.end() ? nullptr : &it->second;
}

// --- Own rules ---

bool modePackMissing(const RoutingPageData& data) {
    // A mode without a pack counts as missing too, so callers need no separate test for it.
    const std::optional<GeoPackId> pack = geoPackOf(data.mode);
    return !pack || !data.readyPack(*pack);
}

// Marks every rule in two passes: the first splits them into proxy and direct entries, the second
// judges the direct ones against the protected hosts and the proxy rules. Proxy rules stay ok.
// With proxy rules b.c at index 0 and a.b.c at index 2, a direct rule x.a.b.c is shadowed, and
// shadowedBy names b.c because it comes first in the list.
RoutingUserRuleStates userRuleStates(const QList<GeoUserRule>& rules, const std::set<QString>& protectedHosts,
                                     bool packMissing) {
    RoutingUserRuleStates out;
    QList<GeoDomainEntry> proxyEntries;
    // A subdomain rule is covered by the first parent rule in list order; exact proxy rules cover
    // only their own name, which no other rule can share.
    QHash<QString, qsizetype> firstParent;
    QList<GeoDomainEntry> directEntries;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const GeoUserRule& rule = rules[i];
        if (rule.direction == GeoDirection::proxy) {
            proxyEntries << entryOf(rule);
            // Maps a host to its list position, so a parent is found by hash lookup rather than by
            // comparing every pair of rules.
            if (!rule.exact) firstParent.insert(rule.host, i);
        } else {
            directEntries << entryOf(rule);
        }
    }
    // One pass over all direct rules: the filter keeps what captures no protected name.
    GeoDropped dropped;
    // Holds the hosts that came through the filter; a direct rule not found here would capture a
    // protected name.
    std::set<QString> kept;
    for (const GeoDomainEntry& entry : subtractProtectedEntries(directEntries, protectedHosts, dropped))
        kept.insert(entry.value());
    // Holds exact and subdomain proxy rules alike, while firstParent knows only the subdomain
    // ones.
    const GeoHostIndex index(proxyEntries);

    for (const GeoUserRule& rule : rules) {
        GeoUserRuleState state = GeoUserRuleState::ok;
        if (rule.direction == GeoDirection::direct) {
            const GeoDomainEntry entry = entryOf(rule);
            // Tested before shadowing, so a rule that is both gets the protected mark. This test
            // also applies while the pack is missing; the shadowing test does not.
            if (!kept.contains(rule.host)) {
                state = GeoUserRuleState::protectedHost;
            } else if (!packMissing && index.covers(entry)) {
                // Smallest list index among the parents found so far; -1 means none yet.
                qsizetype first = -1;
                // The callback returns false even on a match so that the walk goes on: a later
                // suffix may belong to a rule that stands earlier in the list.
                anyGeoSuffix(QStringView(rule.host), [&](QStringView suffix) {
                    const auto it = firstParent.constFind(suffix.toString());
                    if (it != firstParent.cend() && (first < 0 || *it < first)) first = *it;
                    return false;
                });
                // A rule the index covers but for which no subdomain parent was found stays ok,
                // since there would be no host to name in its note.
                if (first >= 0) {
                    state = GeoUserRuleState::shadowed;
                    out.shadowedBy[rule.host] = rules[first].host;
                }
            }
        }
        // Written for every rule, proxy ones included. The key is the host alone, so this relies
        // on hosts being unique in the list.
        out.states[rule.host] = state;
    }
    return out;
}

// An empty and a malformed name share one text.
QString userRuleErrorText(GeoUserRuleError error, const UiStrings& strings) {
    switch (error) {
        case GeoUserRuleError::empty:
        case GeoUserRuleError::invalid:
            return strings.siteRuleInvalidName();
        case GeoUserRuleError::ip:
            return strings.siteRuleIpNotSupported();
        case GeoUserRuleError::singleLabel:
            return strings.siteRuleZoneNotAllowed();
        case GeoUserRuleError::duplicate:
            return strings.ruleAlreadyExists();
        case GeoUserRuleError::limit:
            return strings.userRulesLimit();
    }
    return {};
}

// Folder and own-app entries have texts of their own, while an empty and a malformed name are told
// the same thing.
QString programErrorText(GeoProcessError error, const UiStrings& strings) {
    switch (error) {
        case GeoProcessError::empty:
        case GeoProcessError::invalid:
            return strings.programNameInvalid();
        case GeoProcessError::folder:
            return strings.programRuleFolderError();
        case GeoProcessError::duplicate:
            return strings.programAlreadyListed();
        case GeoProcessError::limit:
            return strings.programsLimitNote();
        case GeoProcessError::ownApp:
            return strings.splitTunnelSelfAppNote();
    }
    return {};
}

// --- Reconnect bar and mode ---

std::optional<RoutingReconnectBarView> routingReconnectBar(const RoutingPageData& data, const UiStrings& strings) {
    // A running restart wins over pending changes and shows no button, whether or not the
    // connection is up at that moment.
    if (data.restarting) return RoutingReconnectBarView{true, strings.rulesUpdatedReconnecting(), QString()};
    // Pending changes are announced only while connected; without a connection there is nothing to
    // reconnect.
    if (data.connected && data.needsReconnect)
        return RoutingReconnectBarView{false, strings.changesApplyAfterReconnect(), strings.reconnectAction()};
    return std::nullopt;
}

RoutingModeView routingModeSection(const RoutingPageData& data, const UiStrings& strings) {
    RoutingModeView view;
    for (const auto& member : EnumTraits<GeoMode>::members) {
        const GeoMode mode = member.value;
        const std::optional<GeoPackId> pack = geoPackOf(mode);
        // A mode whose pack has no categories in the catalogue is left out, except when it is the
        // current one: the selected row must stay visible so the user can see it and switch away.
        if (pack && mode != data.mode && data.catalog.categoriesOf(*pack).isEmpty()) continue;
        RoutingChoiceRow row;
        row.value = memberName(mode);
        row.key = kRouting + QStringLiteral("mode-") + row.value;
        row.selected = mode == data.mode;
        // The three list modes dereference pack for their titles, so geoPackOf has to return a
        // pack for each of them. A new mode needs a case here, or its row has no title.
        switch (mode) {
            case GeoMode::all:
                row.title = strings.everythingThroughTunnel();
                row.subtitle = strings.routingAllThroughTunnelNoLists();
                break;
            case GeoMode::servicesOnly:
                row.title = strings.onlySelectedServicesThroughTunnel();
                row.subtitle = strings.otherTrafficGoesDirect();
                break;
            case GeoMode::ruDirect:
            case GeoMode::cnDirect:
                row.title = strings.itemGoesDirect(packTitle(*pack));
                row.subtitle = strings.listSitesBypassTunnel();
                break;
            case GeoMode::ruBlockedOnly:
                row.title = strings.itemGoesThroughTunnel(packTitle(*pack));
                row.subtitle = strings.onlyListSitesThroughTunnel();
                break;
        }
        // Has to follow the switch, because it replaces the subtitle set there. The row is dimmed
        // but keeps its title and its selection.
        if (pack && !data.readyPack(*pack)) {
            row.subtitle = strings.routingListNeeded(packTitle(*pack));
            row.opacity = kRoutingDimmedRow;
        }
        view.rows << row;
    }
    // A pause hides the missing-list banner, so at most one of the two is set. The provider's
    // pause gets an empty action and thus no button, in line with tapResume, which refuses to lift
    // it.
    if (data.pause) {
        // The provider's switch is not the user's to undo.
        view.pause = RoutingBanner{strings.pausedReason(pauseReasonText(*data.pause, strings)),
                                   *data.pause == GeoPauseReason::panelDisabled ? QString() : strings.turnOnAction()};
    } else if (const std::optional<GeoPackId> pack = geoPackOf(data.mode); pack && !data.readyPack(*pack)) {
        // The banner and inactivePack are set together, so the download button has a pack to act
        // on.
        view.inactive = RoutingBanner{strings.modeInactiveListMissing(packTitle(*pack)), strings.downloadAction()};
        view.inactivePack = pack;
    }
    return view;
}

// --- Categories and services ---

std::optional<RoutingCategoriesView> routingCategoriesSection(const RoutingPageData& data, const UiStrings& strings) {
    if (data.mode != GeoMode::ruDirect && data.mode != GeoMode::cnDirect) return std::nullopt;
    // The guard above leaves only two modes, so anything that is not cnDirect is ruDirect here.
    const GeoPackId pack = data.mode == GeoMode::cnDirect ? GeoPackId::cn : GeoPackId::ru;
    const QList<GeoCategory> categories = listedCategories(data.catalog, pack);
    if (categories.isEmpty()) return std::nullopt;
    const GeoPackReady* ready = data.readyPack(pack);
    RoutingCategoriesView view;
    for (const GeoCategory& category : categories) {
        RoutingCategoryRow row;
        row.name = category.name;
        row.key = kRouting + QStringLiteral("category-") + category.name;
        row.title = catalogTitleOrKey(category.name);
        // Counts decide whether the row can be used. With them it shows the user's direction or,
        // if none was chosen, the category's built-in one; without them it gets no direction, is
        // dimmed and says why.
        if (const GeoCodeStats* counts = countsOf(ready, category)) {
            row.subtitle = siteCount(*counts, strings);
            const auto chosen = data.directions.find(category.name);
            row.direction = chosen != data.directions.end() ? chosen->second : category.builtInDirection();
        } else {
            row.subtitle = missingText(ready, category.name, strings);
            row.opacity = kRoutingDimmedRow;
        }
        view.rows << row;
    }
    if (ready && ready->partial) view.partialCaption = strings.partialListUpdate();
    return view;
}

std::optional<RoutingServicesView> routingServicesSection(const RoutingPageData& data, const UiStrings& strings) {
    if (data.mode != GeoMode::servicesOnly) return std::nullopt;
    const QList<GeoCategory> services = listedCategories(data.catalog, GeoPackId::svc);
    if (services.isEmpty()) return std::nullopt;
    const GeoPackReady* ready = data.readyPack(GeoPackId::svc);
    // Services never chosen are treated like an empty choice: every row is off.
    const std::set<QString> chosen = data.services.value_or(std::set<QString>{});
    RoutingServicesView view;
    bool siteChosen = false;
    for (const GeoCategory& service : services) {
        RoutingServiceRow row;
        row.name = service.name;
        row.key = kRouting + QStringLiteral("service-") + service.name;
        row.title = catalogTitleOrKey(service.name);
        row.on = chosen.contains(service.name);
        // Only site services count. A chosen service of another kind turns its own row on but does
        // not put the hint away.
        if (row.on && service.kind == GeoKind::site) siteChosen = true;
        // Naming the covered items comes before the site count. A service with neither counts nor
        // a rejection keeps an empty subtitle, and unlike a category it stays undimmed and can
        // still be switched.
        if (!service.related.isEmpty()) {
            QStringList titles;
            for (const QString& covered : service.related) titles << catalogTitleOrKey(covered);
            row.subtitle = strings.includesItems(titles.join(QStringLiteral(" · ")));
        } else if (const GeoCodeStats* counts = countsOf(ready, service)) {
            row.subtitle = siteCount(*counts, strings);
        } else if (ready && ready->rejected.contains(service.name)) {
            row.subtitle = missingText(ready, service.name, strings);
        }
        view.rows << row;
    }
    // The hint needs a ready pack and no pause, so it does not compete with the banners for those
    // states. With one site service on, it goes away.
    view.noneHint = !siteChosen && ready && !data.pause;
    return view;
}

// --- Switches ---

RoutingSwitchView routingQuicCard(const RoutingPageData& data, const UiStrings& strings) {
    // Needs no pack, so the switch is enabled in every mode.
    return RoutingSwitchView{strings.blockQuicTitle(), strings.blockQuicHint(), data.blockQuic, true, 1.0};
}

RoutingSwitchView routingAdBlockSection(const RoutingPageData& data, const UiStrings& strings) {
    // The stored setting is shown only with the list present. If adBlock is true and the pack is
    // gone, the switch reads off though the setting itself is unchanged, and it reads on again
    // once the pack is back.
    if (data.readyPack(GeoPackId::ads))
        return RoutingSwitchView{strings.blockAdsAndTrackers(), strings.listDomainsEmptyAnswer(), data.adBlock, true, 1.0};
    // Without the list nothing could be blocked, so the switch must not claim it is.
    return RoutingSwitchView{strings.blockAdsAndTrackers(), strings.routingListNeeded(packTitle(GeoPackId::ads)), false,
                             false, kRoutingDisabledSwitch};
}

// --- Own rules, direct DNS, programs ---

RoutingUserRulesView routingUserRulesSection(const RoutingPageData& data, const UiStrings& strings) {
    // Used twice: it turns off the shadowing marks and picks the hint under the list.
    const bool packMissing = modePackMissing(data);
    const RoutingUserRuleStates states = userRuleStates(data.userRules, data.serviceHosts, packMissing);
    RoutingUserRulesView view;
    view.rows.reserve(data.userRules.size());
    for (const GeoUserRule& rule : data.userRules) {
        RoutingUserRuleRow row;
        row.host = rule.host;
        row.direction = rule.direction;
        // The notes have a fixed rank: protected, then shadowed, then exact. An exact rule with a
        // warning therefore shows the warning and not the note on its scope.
        const auto state = states.states.find(rule.host);
        if (state != states.states.end() && state->second == GeoUserRuleState::protectedHost) {
            row.note = strings.serviceAddressNotDirectNote();
            row.tone = RoutingNoteTone::warning;
        } else if (state != states.states.end() && state->second == GeoUserRuleState::shadowed) {
            // at() throws for an unknown host, so userRuleStates must fill shadowedBy for every
            // rule it marks shadowed.
            row.note = strings.ruleNoEffectTunnelled(states.shadowedBy.at(rule.host));
            row.tone = RoutingNoteTone::warning;
        } else if (rule.exact) {
            row.note = strings.siteRuleExactNameNote();
            row.tone = RoutingNoteTone::muted;
        }
        view.rows << row;
    }
    if (data.userRuleError) view.error = userRuleErrorText(*data.userRuleError, strings);
    view.counter = strings.countOfTotal(int(data.userRules.size()), kGeoMaxUserRules);
    view.hint = packMissing ? strings.routingAllViaTunnelNote() : strings.siteRuleScopeHint();
    return view;
}

QList<RoutingChoiceRow> routingDirectDnsRows(const RoutingPageData& data) {
    QList<RoutingChoiceRow> rows;
    // Only the resolvers accepted on the current mode's side are listed, so switching between
    // modes of different sides can change the rows.
    for (GeoDirectDns dns : geoDnsAccepted(geoDnsSideOf(data.mode))) {
        RoutingChoiceRow row;
        row.value = memberName(dns);
        row.key = kRouting + QStringLiteral("dns-") + row.value;
        // The address is the title on its own; a catalogue title, where there is one, is added
        // behind it.
        row.title = geoDnsAddress(dns);
        if (const std::optional<QString> title = catalogTitle(QStringLiteral("dns-") + row.value))
            row.title += QStringLiteral(" · ") + *title;
        // A resolver named by the pack's manifest matches no row, and then none is selected.
        row.selected = geoDnsUrl(dns) == data.directDnsUrl;
        rows << row;
    }
    return rows;
}

RoutingProgramsView routingProgramsSection(const RoutingPageData& data, const UiStrings& strings) {
    RoutingProgramsView view;
    // Program names are shown as stored and need no row model of their own.
    view.rows = data.programs;
    if (data.programError) view.error = programErrorText(*data.programError, strings);
    // Counts against the same kind of cap as the user rules: 3 programs read as 3 of
    // kGeoMaxPrograms.
    view.counter = strings.countOfTotal(int(data.programs.size()), kGeoMaxPrograms);
    return view;
}

}  // namespace vornak
