#include "core/links/OutboundJson.h"

#include "core/config/ProtocolSettings.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vornak {

const QStringList& proxyOutboundProtocols() {
    static const QStringList protocols{QStringLiteral("vless"),    QStringLiteral("vmess"),
                                       QStringLiteral("trojan"),   QStringLiteral("shadowsocks"),
                                       QStringLiteral("hysteria"), QStringLiteral("hysteria2"),
                                       QStringLiteral("socks")};
    return protocols;
}

const QStringList& endpointProtocols() {
    static const QStringList protocols{QStringLiteral("vless"),       QStringLiteral("vmess"), QStringLiteral("trojan"),
                                       QStringLiteral("shadowsocks"), QStringLiteral("socks"), QStringLiteral("http")};
    return protocols;
}

QString jsonValueText(const Json& value) {
    if (value.is_string()) return qstr(value);
    if (value.is_null()) return QString();
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number_unsigned()) return QString::number(value.get<quint64>());
    if (value.is_number_integer()) return QString::number(value.get<qint64>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        // The shortest text that reads back as the same number ("0.1", not "0.10000000000000001").
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return fromStd(dumpJson(value, -1));
}

namespace {

QString memberText(const Json& object, const char* key) {
    if (!object.is_object()) return QString();
    auto it = object.find(key);
    return it == object.end() ? QString() : jsonValueText(*it);
}

bool isWhiteSpace(char32_t c) {
    // Unicode white space and line terminators, the byte-order mark included.
    return QChar::isSpace(c) || c == 0xFEFF;
}

}  // namespace

QString cleanOutboundLabel(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    int codePoints = 0;
    const auto ucs4 = text.toUcs4();
    for (const char32_t raw : ucs4) {
        const char32_t c = (raw < 0x20 || raw == 0x7F) ? U' ' : raw;
        if (isWhiteSpace(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) {
            out.append(QLatin1Char(' '));
            ++codePoints;
            pendingSpace = false;
        }
        out.append(QString::fromUcs4(&c, 1));
        ++codePoints;
    }
    if (codePoints <= 64) return out;
    // Cut at 64 code points, never inside a surrogate pair.
    qsizetype units = 0;
    for (int kept = 0; kept < 64; ++kept) units += out.at(units).isHighSurrogate() && units + 1 < out.size() ? 2 : 1;
    return out.left(units);
}

QString outboundDisplayName(const Json& outbound, const QString& remark) {
    const QString label = cleanOutboundLabel(memberText(outbound, "tag"));
    const QString lowered = label.toLower();
    if (!label.isEmpty() && lowered != QLatin1String("proxy") && !proxyOutboundProtocols().contains(lowered))
        return label;
    const QString cleanedRemark = cleanOutboundLabel(remark);
    if (!cleanedRemark.isEmpty()) return cleanedRemark;
    if (outbound.is_object()) {
        auto settings = outbound.find("settings");
        if (settings != outbound.end() && settings->is_object()) {
            const QString address = cleanOutboundLabel(memberText(*settings, "address"));
            if (!address.isEmpty()) return address;
        }
    }
    if (!label.isEmpty()) return label;
    return memberText(outbound, "protocol");
}

QString makeExtOutboundTag(const Json& outbound, QSet<QString>& usedTags) {
    Json copy = outbound;
    if (copy.is_object()) copy.erase("tag");
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(dumpJson(copy, -1)), QCryptographicHash::Sha1).toHex();
    const QString base = QStringLiteral("ext-") + QString::fromLatin1(digest.left(20));
    QString tag = base;
    for (int suffix = 2; usedTags.contains(tag); ++suffix) tag = base + QLatin1Char('-') + QString::number(suffix);
    usedTags.insert(tag);
    return tag;
}

namespace {
// Clears the chaining keys from every "sockopt" object in `value`, at any depth.
bool stripSockopts(Json& value) {
    bool removed = false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "sockopt" && it->is_object()) {
                removed |= it->erase("dialerProxy") > 0;
                removed |= it->erase("interface") > 0;
            }
            removed |= stripSockopts(*it);
        }
    } else if (value.is_array()) {
        for (auto& item : value) removed |= stripSockopts(item);
    }
    return removed;
}
}  // namespace

bool stripOutboundChaining(Json& outbound) {
    if (!outbound.is_object()) return false;
    const bool hadProxySettings = outbound.erase("proxySettings") > 0;
    const bool strippedSockopt = stripSockopts(outbound);
    return hadProxySettings || strippedSockopt;
}

namespace {
// An address as the core reads one: four dotted decimal bytes without leading zeros, or an IPv6
// address without a zone.
bool isCoreIpAddress(const QString& text) {
    if (text.contains(QLatin1Char(':')))
        return !text.contains(QLatin1Char('%')) && QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
    const QStringList bytes = text.split(QLatin1Char('.'));
    if (bytes.size() != 4) return false;
    for (const QString& byte : bytes) {
        bool ok = false;
        const int value = byte.toInt(&ok);
        if (!ok || byte.size() > 3 || value > 255 || (byte.size() > 1 && byte.startsWith(QLatin1Char('0'))) ||
            !std::all_of(byte.begin(), byte.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            return false;
    }
    return true;
}
}  // namespace

bool isSendThroughAddress(const Json& value) {
    if (!value.is_string()) return false;
    const QString text = qstr(value);
    if (text == QLatin1String("origin")) return true;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) return isCoreIpAddress(text);
    const QString address = text.left(slash);
    const QString prefix = text.mid(slash + 1);
    bool ok = false;
    const int bits = prefix.toInt(&ok);
    const int maxBits = address.contains(QLatin1Char(':')) ? 128 : 32;
    return ok && !prefix.startsWith(QLatin1Char('+')) && !prefix.startsWith(QLatin1Char('-')) && bits >= 0 &&
           bits <= maxBits && isCoreIpAddress(address);
}

QString takeSendThroughName(Json& outbound, const QString& remark) {
    if (!outbound.is_object()) return remark;
    auto it = outbound.find("sendThrough");
    if (it == outbound.end() || isSendThroughAddress(*it)) return remark;
    const QString name = it->is_string() ? qstr(*it).trimmed() : QString();
    outbound.erase(it);
    if (name.isEmpty() || !memberText(outbound, "tag").trimmed().isEmpty()) return remark;
    return name;
}

bool isProxyOutbound(const Json& object) {
    return object.is_object() && proxyOutboundProtocols().contains(memberText(object, "protocol").toLower());
}

void collectConfigOutbounds(const Json& config, std::vector<OutboundCandidate>& out) {
    if (!config.is_object()) return;
    auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array()) return;
    const QString remark = memberText(config, "remarks").trimmed();
    for (const auto& item : *outbounds)
        if (isProxyOutbound(item)) out.push_back(OutboundCandidate{item, remark});
}

namespace {
bool hasOutboundList(const Json& object) {
    auto it = object.find("outbounds");
    return it != object.end() && it->is_array();
}
}  // namespace

std::optional<std::vector<OutboundCandidate>> outboundsFromXrayJson(const QString& text) {
    auto decoded = parseJson(text.toUtf8());
    if (!decoded) return std::nullopt;
    std::vector<OutboundCandidate> out;
    if (decoded->is_object()) {
        if (hasOutboundList(*decoded)) {
            collectConfigOutbounds(*decoded, out);
            return out;
        }
        if (!isProxyOutbound(*decoded)) return std::nullopt;
        out.push_back(OutboundCandidate{*decoded, QString()});
        return out;
    }
    if (decoded->is_array()) {
        for (const auto& item : *decoded) {
            if (!item.is_object()) continue;
            if (hasOutboundList(item))
                collectConfigOutbounds(item, out);
            else if (isProxyOutbound(item))
                out.push_back(OutboundCandidate{item, QString()});
        }
        return out;
    }
    return std::nullopt;
}

namespace {

// The first element of `list` in `object` when it is a non-empty list starting with an object.
const Json* firstObject(const Json& object, const char* list) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(list);
    if (it == object.end() || !it->is_array() || it->empty() || !it->front().is_object()) return nullptr;
    return &it->front();
}

void copyPresent(Json& to, const Json& from, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = from.find(key);
        if (it != from.end() && !it->is_null()) to[key] = *it;
    }
}

}  // namespace

Json flattenOutboundSettings(const Json& outbound) {
    Json copy = outbound;
    if (!copy.is_object()) return copy;
    QString protocol = memberText(copy, "protocol").trimmed().toLower();
    if (protocol == QLatin1String("hysteria2")) protocol = QStringLiteral("hysteria");
    if (auto it = copy.find("protocol"); it != copy.end() && !it->is_null()) *it = toStd(protocol);
    auto settingsIt = copy.find("settings");
    const Json settings = settingsIt != copy.end() && settingsIt->is_object() ? *settingsIt : Json::object();

    const bool vnextProtocol = protocol == QLatin1String("vless") || protocol == QLatin1String("vmess");
    const bool serverProtocol = protocol == QLatin1String("trojan") || protocol == QLatin1String("shadowsocks");
    const bool userProtocol = protocol == QLatin1String("socks") || protocol == QLatin1String("http");
    if (!vnextProtocol && !serverProtocol && !userProtocol) return copy;

    const Json* server = firstObject(settings, vnextProtocol ? "vnext" : "servers");
    if (!server) return copy;
    Json flat = Json::object();
    copyPresent(flat, *server, {"address", "port"});
    const Json* user = firstObject(*server, "users");
    static const Json noUser = Json::object();
    if (!user) user = &noUser;
    if (vnextProtocol) copyPresent(flat, *user, {"id", "flow", "encryption", "security"});
    if (serverProtocol) copyPresent(flat, *server, {"password", "method"});
    if (protocol == QLatin1String("shadowsocks")) copyPresent(flat, *server, {"uot", "UoTVersion"});
    if (userProtocol) copyPresent(flat, *user, {"user", "pass"});
    copy["settings"] = std::move(flat);
    return copy;
}

std::vector<Json> flattenOutbounds(const std::vector<Json>& outbounds) {
    std::vector<Json> out;
    out.reserve(outbounds.size());
    for (const auto& o : outbounds) out.push_back(flattenOutboundSettings(o));
    return out;
}

QStringList droppedSettingsKeys(const Json& outbound) {
    if (!outbound.is_object()) return {};
    const QString protocol = memberText(outbound, "protocol").trimmed().toLower();
    const QStringList kept = protocolSettingsKeys(protocol);
    auto settingsIt = outbound.find("settings");
    if (kept.isEmpty() || settingsIt == outbound.end() || !settingsIt->is_object()) return {};
    // The keys as the flat form would hold them: the settings' own, and in the array forms those
    // of the first server and its first user, which is all that flattening looks at.
    QStringList present;
    const auto collect = [&present](const Json& object, std::initializer_list<const char*> skip) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it->is_null() || std::any_of(skip.begin(), skip.end(), [&](const char* s) { return it.key() == s; }))
                continue;
            const QString key = fromStd(it.key());
            if (!present.contains(key)) present << key;
        }
    };
    collect(*settingsIt, {"vnext", "servers"});
    for (const char* list : {"vnext", "servers"}) {
        if (const Json* server = firstObject(*settingsIt, list)) {
            collect(*server, {"users"});
            if (const Json* user = firstObject(*server, "users")) collect(*user, {});
        }
    }
    QStringList dropped;
    for (const QString& key : present)
        if (!kept.contains(key)) dropped << key;
    return dropped;
}

bool outboundLacksEndpoint(const Json& outbound) {
    const QString protocol = memberText(outbound, "protocol").trimmed().toLower();
    if (!endpointProtocols().contains(protocol)) return false;
    auto settings = outbound.find("settings");
    if (settings == outbound.end() || !settings->is_object()) return true;
    const QString address = memberText(*settings, "address").trimmed();
    const QString port = memberText(*settings, "port").trimmed();
    return address.isEmpty() || port.isEmpty() || port == QLatin1String("0");
}

}  // namespace vornak
