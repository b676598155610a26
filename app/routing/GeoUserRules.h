#pragma once
// The user's own host rules: the normaliser that turns anything pasted (a URL, "host:port", a
// "*.name.", a Cyrillic name) into a bare lower-case ASCII host or refuses it with a reason, the
// stored JSON form of a rule, and the reader of stored lists with their limit.
#include "common/Json.h"
#include "routing/GeoEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace vornak {

inline constexpr int kGeoMaxUserRules = 200;
inline constexpr int kGeoMaxRuleInput = 2048;
inline constexpr int kGeoMaxHostLength = 253;
inline constexpr int kGeoMaxLabelLength = 63;

// The result of normalising one input: a host (exact: only this host, not its subdomains) or an
// error (empty, invalid, ip or singleLabel).
struct GeoUserRuleParse {
    QString host;
    bool exact = false;
    std::optional<GeoUserRuleError> error;

    bool ok() const { return !error.has_value(); }
    static GeoUserRuleParse parse(const QString& input);
    bool operator==(const GeoUserRuleParse&) const = default;
};

struct GeoUserRule {
    QString host;
    GeoDirection direction = GeoDirection::direct;
    bool exact = false;

    // {"h": host, "d": "direct"|"proxy", "x": 1 only when exact}.
    Json toJson() const;
    // None unless an object with a text "h" that normalises and a "d" naming a direction. "full:"
    // in "h", or "x" equal to 1 or true, makes the rule exact.
    static std::optional<GeoUserRule> fromJson(const Json& value);
    // The rule as a domain entry: "domain:<host>", or "full:<host>" when exact.
    QString entryText() const;
    // The same host and exactness sending its traffic the other way.
    GeoUserRule withDirection(GeoDirection to) const { return {host, to, exact}; }
    bool operator==(const GeoUserRule&) const = default;
};

struct GeoUserRuleList {
    QList<GeoUserRule> rules;
    int dropped = 0;
};

// Walks the items in order, dropping (and counting) items that do not read as rules, repeated hosts
// and everything after the 200th rule. Anything but a JSON list gives no rules and nothing dropped.
GeoUserRuleList parseUserRules(const Json& list);
// The stored text of the rules: a compact JSON list of their objects, in list order.
QString encodeGeoUserRules(const QList<GeoUserRule>& rules);

// The parse error; duplicate when a rule has the same host; limit at 200 rules; else none.
std::optional<GeoUserRuleError> validateNewUserRule(const QList<GeoUserRule>& rules, const GeoUserRuleParse& parsed);

// The trimmed text is an IPv4 or IPv6 address.
bool isIpAddressText(const QString& text);

}  // namespace vornak
