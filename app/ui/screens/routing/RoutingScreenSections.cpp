// The routing page's main column: its rows as QML reads them, and the controls' taps, each of
// which ends in a routing setter or a page action.
#include "routing/GeoPacks.h"
#include "routing/GeoRouting.h"
#include "routing/RoutingConnectionRelay.h"
#include "ui/screens/routing/RoutingScreenModel.h"

namespace vornak {

namespace {

// Appends each row's key to names in the same order as the rows, so index i means the same row in
// both lists. The list is never cleared here, so a caller passes an empty one.
QVariant choiceRows(const QList<RoutingChoiceRow>& rows, QStringList& names) {
    QVariantList out;
    for (const RoutingChoiceRow& row : rows) {
        names << row.key;
        out << QVariantMap{{"value", row.value},    {"key", row.key},           {"title", row.title},
                           {"subtitle", row.subtitle}, {"selected", row.selected}, {"opacity", row.opacity}};
    }
    return out;
}

// No banner becomes an invalid QVariant, so the map entry still exists but holds nothing.
QVariant banner(const std::optional<RoutingBanner>& b) {
    if (!b) return QVariant();
    return QVariantMap{{"text", b->text}, {"action", b->action}};
}

QVariantMap switchMap(const RoutingSwitchView& s) {
    return QVariantMap{{"title", s.title},     {"subtitle", s.subtitle},          {"on", s.on},
                       {"enabled", s.enabled}, {"switchOpacity", s.switchOpacity}};
}

}  // namespace

// of() fills the settings and pack states and leaves the connection flags and adder errors at
// their defaults; those belong to this model and are set here. A builder fed by of() alone would
// see no restart, no connection and no error.
RoutingPageData RoutingScreenModel::pageData() const {
    RoutingPageData data = RoutingPageData::of(routing(), packs());
    data.restarting = restarting();
    data.connected = connected();
    data.needsReconnect = needsReconnect();
    data.reconnecting = reconnecting_;
    data.userRuleError = userRuleError_;
    data.programError = programError_;
    return data;
}

// Builds the map QML reads from one snapshot, so the sections agree with each other, and keeps it
// in view_ for the next call.
QVariantMap RoutingScreenModel::view() const {
    const auto strings = currentStrings();
    // Only the locale is compared, so the cached map is returned until view_ is reset or the
    // language changes. Whatever changes the underlying data has to drop view_, or QML keeps
    // getting the old rows.
    if (view_ && viewLocale_ == strings->locale()) return *view_;
    const RoutingPageData data = pageData();
    QVariantMap out;

    // With no bar to show, the "reconnect" key is absent, not empty. "categories" and "services"
    // below follow the same rule.
    if (const auto bar = routingReconnectBar(data, *strings))
        out["reconnect"] = QVariantMap{{"applying", bar->applying},
                                       {"text", bar->text},
                                       {"button", bar->buttonLabel},
                                       {"reconnecting", data.reconnecting}};

    const RoutingModeView mode = routingModeSection(data, *strings);
    QStringList modeNames;
    // Braced initialisers run left to right: choiceRows fills modeNames before the "names" entry
    // copies it. Swapping the two entries would hand QML an empty list.
    out["mode"] = QVariantMap{{"rows", choiceRows(mode.rows, modeNames)},
                              {"names", modeNames},
                              {"pause", banner(mode.pause)},
                              {"inactive", banner(mode.inactive)}};

    if (const auto categories = routingCategoriesSection(data, *strings)) {
        QVariantList rows;
        QStringList names;
        for (const RoutingCategoryRow& row : categories->rows) {
            names << row.key;
            // A category without a direction gets an empty string, which stands for a row with no
            // selector.
            rows << QVariantMap{{"name", row.name},
                                {"key", row.key},
                                {"title", row.title},
                                {"subtitle", row.subtitle},
                                {"direction", row.direction ? memberName(*row.direction) : QString()},
                                {"opacity", row.opacity}};
        }
        out["categories"] = QVariantMap{{"rows", rows}, {"names", names}, {"partial", categories->partialCaption}};
    }

    if (const auto services = routingServicesSection(data, *strings)) {
        QVariantList rows;
        QStringList names;
        for (const RoutingServiceRow& row : services->rows) {
            names << row.key;
            rows << QVariantMap{
                {"name", row.name}, {"key", row.key}, {"title", row.title}, {"subtitle", row.subtitle}, {"on", row.on}};
        }
        out["services"] = QVariantMap{{"rows", rows}, {"names", names}, {"noneHint", services->noneHint}};
    }

    out["quic"] = switchMap(routingQuicCard(data, *strings));
    out["ads"] = switchMap(routingAdBlockSection(data, *strings));

    const RoutingUserRulesView rules = routingUserRulesSection(data, *strings);
    QVariantList ruleRows;
    QStringList hosts;
    for (const RoutingUserRuleRow& row : rules.rows) {
        hosts << row.host;
        ruleRows << QVariantMap{{"host", row.host},
                                {"direction", memberName(row.direction)},
                                {"note", row.note},
                                {"tone", memberName(row.tone)}};
    }
    // Hosts double as the row names here; they are also what the rule taps pass back to find the
    // rule.
    out["userRules"] = QVariantMap{
        {"rows", ruleRows}, {"names", hosts}, {"error", rules.error}, {"counter", rules.counter}, {"hint", rules.hint}};

    QStringList dnsNames;
    // Filled in a statement of its own, so dnsNames is complete before the map below copies it.
    const QVariant dnsRows = choiceRows(routingDirectDnsRows(data), dnsNames);
    out["dns"] = QVariantMap{{"rows", dnsRows}, {"names", dnsNames}};

    const RoutingProgramsView programs = routingProgramsSection(data, *strings);
    out["programs"] = QVariantMap{{"names", programs.rows}, {"error", programs.error}, {"counter", programs.counter}};

    // Stored together with the locale it was built for; the check at the top relies on the two
    // matching.
    view_ = out;
    viewLocale_ = strings->locale();
    return out;
}

// --- Taps ---

void RoutingScreenModel::tapResume() {
    // The provider's pause has no button; a stale tap must not lift it either.
    const std::optional<GeoPauseReason> pause = routing().pauseReason();
    if (pause && *pause != GeoPauseReason::panelDisabled) routing().resume();
}

void RoutingScreenModel::tapDownloadModePack() {
    // Does nothing for a mode without a pack or once the pack is ready, so a late tap starts no
    // second download.
    if (const std::optional<GeoPackId> pack = geoPackOf(routing().mode()); pack && !readyPack(*pack))
        downloadPack(*pack);
}

void RoutingScreenModel::tapCategoryDirection(const QString& name, const QString& direction) {
    // A direction that does not parse is dropped and the stored one stays as it was.
    if (const auto parsed = enumFromWireValue<GeoDirection>(direction)) routing().setCategoryDirection(name, *parsed);
}

void RoutingScreenModel::tapService(const QString& name, bool on) { routing().setService(name, on); }

void RoutingScreenModel::tapBlockQuic(bool on) { routing().setBlockQuic(on); }

void RoutingScreenModel::tapAdBlock(bool on) {
    // Matches the disabled switch of routingAdBlockSection: without the ads pack the tap leads to
    // the pack and leaves the setting untouched.
    if (!readyPack(GeoPackId::ads)) {
        revealPack(GeoPackId::ads);
        return;
    }
    routing().setAdBlock(on);
}

void RoutingScreenModel::tapUserRuleDirection(const QString& host, const QString& direction) {
    if (const auto parsed = enumFromWireValue<GeoDirection>(direction)) routing().setUserRuleDirection(host, *parsed);
}

void RoutingScreenModel::tapRemoveUserRule(const QString& host) { routing().removeUserRule(host); }

void RoutingScreenModel::tapDirectDns(const QString& name) {
    const auto dns = enumFromWireValue<GeoDirectDns>(name);
    if (!dns) return;
    // The cn side has a setter of its own. The rows were listed for the side of the current mode,
    // so the choice is stored by that same side.
    if (geoDnsSideOf(routing().mode()) == GeoDnsSide::cn)
        routing().setDirectDnsCn(*dns);
    else
        routing().setDirectDns(*dns);
}

void RoutingScreenModel::tapRemoveProgram(const QString& name) { routing().removeProgram(name); }

}  // namespace vornak
