#include "routing/GeoUserRules.h"

#include "routing/GeoIdna.h"

#include <QHostAddress>
#include <QSet>

namespace vornak {
namespace {

bool isAsciiDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool isLabelChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           c == QLatin1Char('_');
}

// "^[a-z0-9_]([a-z0-9_-]*[a-z0-9_])?$"
bool isHostLabel(const QString& label) {
    if (label.isEmpty() || !isLabelChar(label.front()) || !isLabelChar(label.back())) return false;
    for (QChar c : label)
        if (!isLabelChar(c) && c != QLatin1Char('-')) return false;
    return true;
}

GeoUserRuleParse refused(GeoUserRuleError error) { return GeoUserRuleParse{{}, false, error}; }

}  // namespace

GeoUserRuleParse GeoUserRuleParse::parse(const QString& input) {
    QString text = input.trimmed();
    if (text.isEmpty()) return refused(GeoUserRuleError::empty);
    if (text.size() > kGeoMaxRuleInput) return refused(GeoUserRuleError::invalid);

    bool exact = false;
    if (text.left(5).toLower() == QLatin1String("full:")) {
        text = text.mid(5).trimmed();
        exact = true;
    } else if (text.left(7).toLower() == QLatin1String("domain:")) {
        text = text.mid(7).trimmed();
    }

    if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0) text = text.mid(scheme + 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('\\')) {
            text.truncate(i);
            break;
        }
    }
    if (const qsizetype at = text.lastIndexOf(QLatin1Char('@')); at >= 0) text = text.mid(at + 1);
    if (text.startsWith(QLatin1Char('['))) return refused(GeoUserRuleError::ip);

    const qsizetype colons = text.count(QLatin1Char(':'));
    if (colons >= 2) return refused(GeoUserRuleError::ip);
    if (colons == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const QStringView port = QStringView(text).mid(colon + 1);
        if (!port.isEmpty() && !isAsciiDigits(port)) return refused(GeoUserRuleError::invalid);
        text.truncate(colon);
    }

    text = text.toLower();
    for (QChar& c : text)
        if (c == QChar(0x3002) || c == QChar(0xFF0E) || c == QChar(0xFF61)) c = QLatin1Char('.');

    for (;;) {
        if (text.startsWith(QLatin1String("*.")))
            text.remove(0, 2);
        else if (text.startsWith(QLatin1Char('.')))
            text.remove(0, 1);
        else
            break;
    }
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);

    if (text.isEmpty()) return refused(GeoUserRuleError::empty);
    if (isIpAddressText(text)) return refused(GeoUserRuleError::ip);
    if (isAsciiDigits(text.section(QLatin1Char('.'), -1))) return refused(GeoUserRuleError::ip);
    for (QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() == 0x7F) return refused(GeoUserRuleError::invalid);

    const auto mapped = geoHostToAscii(text);
    if (!mapped) return refused(GeoUserRuleError::invalid);
    // Mapping may have made an address of it (full-width digits, say).
    if (isIpAddressText(*mapped)) return refused(GeoUserRuleError::ip);
    const QStringList ascii = mapped->split(QLatin1Char('.'));
    if (isAsciiDigits(ascii.back())) return refused(GeoUserRuleError::ip);
    for (const QString& label : ascii)
        if (label.size() > kGeoMaxLabelLength || !isHostLabel(label)) return refused(GeoUserRuleError::invalid);
    const QString host = *mapped;
    if (host.size() > kGeoMaxHostLength) return refused(GeoUserRuleError::invalid);
    if (ascii.size() < 2) return refused(GeoUserRuleError::singleLabel);
    return GeoUserRuleParse{host, exact, std::nullopt};
}

Json GeoUserRule::toJson() const {
    Json out = Json::object();
    out["h"] = jsonString(host);
    out["d"] = jsonString(memberName(direction));
    if (exact) out["x"] = 1;
    return out;
}

std::optional<GeoUserRule> GeoUserRule::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto h = value.find("h");
    const auto d = value.find("d");
    if (h == value.end() || !h->is_string() || d == value.end() || !d->is_string()) return std::nullopt;
    const auto direction = enumFromWireValue<GeoDirection>(qstr(*d));
    if (!direction) return std::nullopt;
    const GeoUserRuleParse parsed = GeoUserRuleParse::parse(qstr(*h));
    if (!parsed.ok()) return std::nullopt;
    bool exact = parsed.exact;
    if (const auto x = value.find("x"); x != value.end()) {
        if ((x->is_boolean() && x->get<bool>()) || (x->is_number() && x->get<double>() == 1.0)) exact = true;
    }
    return GeoUserRule{parsed.host, *direction, exact};
}

QString GeoUserRule::entryText() const { return (exact ? QStringLiteral("full:") : QStringLiteral("domain:")) + host; }

GeoUserRuleList parseUserRules(const Json& list) {
    GeoUserRuleList out;
    if (!list.is_array()) return out;
    QSet<QString> hosts;
    for (const Json& item : list) {
        auto rule = GeoUserRule::fromJson(item);
        if (!rule || out.rules.size() >= kGeoMaxUserRules || hosts.contains(rule->host)) {
            ++out.dropped;
            continue;
        }
        hosts.insert(rule->host);
        out.rules << *rule;
    }
    return out;
}

QString encodeGeoUserRules(const QList<GeoUserRule>& rules) {
    Json list = Json::array();
    for (const GeoUserRule& rule : rules) list.push_back(rule.toJson());
    return fromStd(dumpJson(list, -1));
}

std::optional<GeoUserRuleError> validateNewUserRule(const QList<GeoUserRule>& rules, const GeoUserRuleParse& parsed) {
    if (parsed.error) return parsed.error;
    for (const GeoUserRule& rule : rules)
        if (rule.host == parsed.host) return GeoUserRuleError::duplicate;
    if (rules.size() >= kGeoMaxUserRules) return GeoUserRuleError::limit;
    return std::nullopt;
}

bool isIpAddressText(const QString& text) {
    QHostAddress address;
    return address.setAddress(text.trimmed());
}

}  // namespace vornak
