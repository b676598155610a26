#pragma once
// The routing page's main column as row models: every text, mark, selection and dimming the page
// shows, made from one snapshot of the settings and the pack states. The QML only lays the rows
// out; what a row offers to tap is decided here, so the same rules hold for the mouse, the keyboard
// and the tests. The page rebuilds on every settings or pack change, so one build stays cheap:
// each builder walks its own rows once and the rule marks use hash lookups, not pairwise tests.
#include "i18n/UiStrings.h"
#include "routing/GeoCatalog.h"
#include "routing/GeoEnums.h"
#include "routing/GeoPackStatus.h"
#include "routing/GeoUserRules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>

namespace vornak {

class GeoPacks;
class GeoRouting;

// Row opacities: a row that needs a missing list, and a switch that cannot be used without one.
inline constexpr double kRoutingDimmedRow = 0.55;
inline constexpr double kRoutingDisabledSwitch = 0.45;

// Everything the sections read, taken once per build.
struct RoutingPageData {
    GeoMode mode = GeoMode::ruDirect;
    std::map<QString, GeoDirection> directions;
    std::optional<std::set<QString>> services;
    bool adBlock = false;
    bool blockQuic = true;
    std::optional<GeoPauseReason> pause;
    QList<GeoUserRule> userRules;
    QStringList programs;
    // The direct resolver in use for the mode's side.
    QString directDnsUrl;
    // The packs with installed data.
    std::map<GeoPackId, GeoPackReady> ready;
    // What a direct rule may not capture.
    std::set<QString> serviceHosts;
    GeoCatalog catalog;
    // The reconnect bar's inputs.
    bool restarting = false;
    bool connected = false;
    bool needsReconnect = false;
    bool reconnecting = false;
    // The adders' last answers.
    std::optional<GeoUserRuleError> userRuleError;
    std::optional<GeoProcessError> programError;

    static RoutingPageData of(GeoRouting& routing, GeoPacks& packs);
    const GeoPackReady* readyPack(GeoPackId pack) const;
};

// Notes under a rule carry one of these tones.
VN_GEO_ENUM(RoutingNoteTone, none, muted, warning)

struct RoutingChoiceRow {
    QString value;  // the mode's or resolver's name
    QString key;
    QString title;
    QString subtitle;
    bool selected = false;
    double opacity = 1.0;
    bool operator==(const RoutingChoiceRow&) const = default;
};

// A banner under the mode rows; `action` empty: no button.
struct RoutingBanner {
    QString text;
    QString action;
    bool operator==(const RoutingBanner&) const = default;
};

struct RoutingReconnectBarView {
    bool applying = false;
    QString text;
    QString buttonLabel;  // empty in the applying form
    bool operator==(const RoutingReconnectBarView&) const = default;
};

struct RoutingModeView {
    QList<RoutingChoiceRow> rows;
    std::optional<RoutingBanner> pause;
    std::optional<RoutingBanner> inactive;
    // The pack the inactive banner downloads.
    std::optional<GeoPackId> inactivePack;
};

struct RoutingCategoryRow {
    QString name;
    QString key;
    QString title;
    QString subtitle;
    // None: the row has no selector and takes no tap.
    std::optional<GeoDirection> direction;
    double opacity = 1.0;
    bool operator==(const RoutingCategoryRow&) const = default;
};

struct RoutingCategoriesView {
    QList<RoutingCategoryRow> rows;
    QString partialCaption;  // empty unless the pack's build left categories out
};

struct RoutingServiceRow {
    QString name;
    QString key;
    QString title;
    QString subtitle;
    bool on = false;
    bool operator==(const RoutingServiceRow&) const = default;
};

struct RoutingServicesView {
    QList<RoutingServiceRow> rows;
    bool noneHint = false;
};

struct RoutingSwitchView {
    QString title;
    QString subtitle;
    bool on = false;
    // False: the switch ignores input and a tap on the row reveals the missing pack.
    bool enabled = true;
    double switchOpacity = 1.0;
    bool operator==(const RoutingSwitchView&) const = default;
};

// Which rules take effect: each host's mark, and for shadowed ones the host of the proxy rule that
// covers them.
struct RoutingUserRuleStates {
    std::map<QString, GeoUserRuleState> states;
    std::map<QString, QString> shadowedBy;
};

struct RoutingUserRuleRow {
    QString host;
    GeoDirection direction = GeoDirection::direct;
    QString note;
    RoutingNoteTone tone = RoutingNoteTone::none;
    bool operator==(const RoutingUserRuleRow&) const = default;
};

struct RoutingUserRulesView {
    QList<RoutingUserRuleRow> rows;
    QString error;
    QString counter;
    QString hint;
};

struct RoutingProgramsView {
    QStringList rows;
    QString error;
    QString counter;
};

// True in mode all, or while the mode's pack has no installed data: then nothing but the user's
// own direct rules leaves the tunnel.
bool modePackMissing(const RoutingPageData& data);
RoutingUserRuleStates userRuleStates(const QList<GeoUserRule>& rules, const std::set<QString>& protectedHosts,
                                     bool modePackMissing);
QString userRuleErrorText(GeoUserRuleError error, const UiStrings& strings);
QString programErrorText(GeoProcessError error, const UiStrings& strings);

std::optional<RoutingReconnectBarView> routingReconnectBar(const RoutingPageData& data, const UiStrings& strings);
RoutingModeView routingModeSection(const RoutingPageData& data, const UiStrings& strings);
// None outside ruDirect and cnDirect, or when the pack lists no category here.
std::optional<RoutingCategoriesView> routingCategoriesSection(const RoutingPageData& data, const UiStrings& strings);
// None outside servicesOnly, or when the services pack lists none here.
std::optional<RoutingServicesView> routingServicesSection(const RoutingPageData& data, const UiStrings& strings);
RoutingSwitchView routingQuicCard(const RoutingPageData& data, const UiStrings& strings);
RoutingSwitchView routingAdBlockSection(const RoutingPageData& data, const UiStrings& strings);
RoutingUserRulesView routingUserRulesSection(const RoutingPageData& data, const UiStrings& strings);
QList<RoutingChoiceRow> routingDirectDnsRows(const RoutingPageData& data);
RoutingProgramsView routingProgramsSection(const RoutingPageData& data, const UiStrings& strings);

}  // namespace vornak
