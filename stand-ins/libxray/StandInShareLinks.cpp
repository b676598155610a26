#include "StandInShareLinks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace standin {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& s, bool plusIsSpace) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::optional<std::string> base64Decode(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) || c == '='; }), s.end());
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    if (s.size() % 4 == 1) return std::nullopt;
    return out;
}

struct Uri {
    std::string scheme, user, host, path, fragment;
    int port = 0;
    std::vector<std::pair<std::string, std::string>> query;

    std::string param(const std::string& name, const std::string& fallback = {}) const {
        for (const auto& [k, v] : query)
            if (k == name) return v;
        return fallback;
    }
    bool has(const std::string& name) const {
        return std::any_of(query.begin(), query.end(), [&](const auto& kv) { return kv.first == name; });
    }
};

std::optional<int> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int port = std::stoi(text);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// Splits "host:port" (host may be "[v6]").
bool splitHostPort(const std::string& hostPort, std::string& host, int& port) {
    std::string portText;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string::npos || close + 1 >= hostPort.size() || hostPort[close + 1] != ':') return false;
        host = hostPort.substr(1, close - 1);
        portText = hostPort.substr(close + 2);
    } else {
        const auto colon = hostPort.rfind(':');
        if (colon == std::string::npos) return false;
        host = hostPort.substr(0, colon);
        portText = hostPort.substr(colon + 1);
    }
    auto p = parsePort(portText);
    if (host.empty() || !p) return false;
    port = *p;
    return true;
}

// Takes the "#fragment" and the "?query" off the end of `rest` into `u`. False when a parameter
// comes twice and `uniqueKeys` makes that refuse the link.
bool takeFragmentAndQuery(std::string& rest, Uri& u, bool uniqueKeys) {
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        u.fragment = percentDecode(rest.substr(hash + 1), false);
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        std::stringstream query(rest.substr(q + 1));
        std::string pair;
        while (std::getline(query, pair, '&')) {
            if (pair.empty()) continue;
            const auto eq = pair.find('=');
            const std::string key = percentDecode(pair.substr(0, eq), true);
            if (uniqueKeys && u.has(key)) return false;
            u.query.emplace_back(key, eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), true));
        }
        rest = rest.substr(0, q);
    }
    return true;
}

std::optional<Uri> parseUri(const std::string& line, bool requireUser) {
    Uri u;
    const auto schemeEnd = line.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) return std::nullopt;
    u.scheme = lower(line.substr(0, schemeEnd));
    std::string rest = line.substr(schemeEnd + 3);
    takeFragmentAndQuery(rest, u, false);
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        u.path = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        u.user = percentDecode(rest.substr(0, at), false);
        rest = rest.substr(at + 1);
    } else if (requireUser) {
        return std::nullopt;
    }
    if (!splitHostPort(rest, u.host, u.port)) return std::nullopt;
    return u;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!trim(item).empty()) out.push_back(trim(item));
    return out;
}

// "a,b" as ["a", "b"], every part as written.
Json commaList(const std::string& text) {
    Json out = Json::array();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    return out;
}

bool isHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// The real library builds every outbound before it answers, so a value the core cannot use
// loses its link instead of reaching the client.
struct Refused {};

// A REALITY public key as the core reads it: 32 bytes in unpadded base64url.
bool isRealityKey(const std::string& key) {
    if (key.size() != 43) return false;
    const bool alphabet = std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
    const auto bytes = alphabet ? base64Decode(key) : std::nullopt;
    return bytes && bytes->size() == 32;
}

// Certificate pins: SHA-256 digests in hex, separated by commas.
bool isPinList(const std::string& text) {
    const auto pins = splitList(text);
    return !pins.empty() && std::all_of(pins.begin(), pins.end(), [](const std::string& pin) {
        return pin.size() == 64 && isHex(pin);
    });
}

// A JSON object carried in a query parameter ("extra", "fm").
Json objectParam(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) throw Refused{};
    return value;
}

// The TLS parameters every scheme shares.
Json tlsSettings(const Uri& u, const std::string& sni) {
    Json tls = Json::object();
    if (!sni.empty()) tls["serverName"] = sni;
    if (!u.param("fp").empty()) tls["fingerprint"] = u.param("fp");
    if (!u.param("alpn").empty()) tls["alpn"] = splitList(u.param("alpn"));
    if (!u.param("ech").empty()) tls["echConfigList"] = u.param("ech");
    if (!u.param("pcs").empty()) {
        if (!isPinList(u.param("pcs"))) throw Refused{};
        tls["pinnedPeerCertSha256"] = u.param("pcs");
    }
    if (!u.param("vcn").empty()) tls["verifyPeerCertByName"] = u.param("vcn");
    return tls;
}

// The transport and security of a link's query, in Xray's stream settings form.
Json streamSettings(const Uri& u, const std::string& defaultSecurity) {
    std::string network = lower(u.param("type", "tcp"));
    if (network == "tcp") network = "raw";
    std::string security = lower(u.param("security", defaultSecurity));
    if (security.empty()) security = "none";
    Json s = Json::object();
    s["network"] = network;
    s["security"] = security;
    const std::string sni = u.param("sni", u.param("peer"));
    if (security == "tls") {
        Json tls = tlsSettings(u, sni);
        const std::string insecure = u.param("allowInsecure", u.param("insecure"));
        if (insecure == "1" || lower(insecure) == "true") tls["allowInsecure"] = true;
        s["tlsSettings"] = tls;
    } else if (security == "reality") {
        Json reality = Json::object();
        if (!sni.empty()) reality["serverName"] = sni;
        if (!u.param("fp").empty()) reality["fingerprint"] = u.param("fp");
        if (!isRealityKey(u.param("pbk"))) throw Refused{};
        reality["publicKey"] = u.param("pbk");
        if (!u.param("sid").empty()) reality["shortId"] = u.param("sid");
        if (!u.param("spx").empty()) reality["spiderX"] = u.param("spx");
        s["realitySettings"] = reality;
    }
    const std::string path = u.param("path");
    const std::string host = u.param("host");
    if (network == "ws" || network == "httpupgrade" || network == "xhttp") {
        Json t = Json::object();
        if (!path.empty()) t["path"] = path;
        if (!host.empty()) t["host"] = host;
        if (network == "xhttp" && !u.param("mode").empty()) t["mode"] = u.param("mode");
        if (network == "xhttp" && !u.param("extra").empty()) t["extra"] = objectParam(u.param("extra"));
        s[network + "Settings"] = t;
    } else if (network == "grpc") {
        Json g = Json::object();
        if (!u.param("serviceName").empty()) g["serviceName"] = u.param("serviceName");
        if (!u.param("authority").empty()) g["authority"] = u.param("authority");
        if (u.param("mode") == "multi") g["multiMode"] = true;
        s["grpcSettings"] = g;
    } else if (network == "raw" && u.param("headerType") == "http") {
        // Several paths or hosts of the HTTP header come as one comma-separated parameter.
        Json request = Json::object();
        if (!path.empty()) request["path"] = commaList(path);
        if (!host.empty()) request["headers"] = Json{{"Host", commaList(host)}};
        s["rawSettings"] = Json{{"header", Json{{"type", "http"}, {"request", request}}}};
    } else if (network == "kcp") {
        s["kcpSettings"] = Json::object();
    }
    if (!u.param("fm").empty()) s["finalmask"] = objectParam(u.param("fm"));
    return s;
}

// Every key of the stream form, unset ones as null, as the core library writes its structures.
Json withNullMembers(Json stream) {
    for (const char* key : {"rawSettings", "xhttpSettings", "kcpSettings", "grpcSettings", "wsSettings",
                            "httpupgradeSettings", "hysteriaSettings", "tlsSettings", "realitySettings", "finalmask",
                            "sockopt"})
        if (!stream.contains(key)) stream[key] = nullptr;
    return stream;
}

// An outbound in the core library's own answer shape: the link's remark in "sendThrough" (which its
// checks take for a name), an empty tag, the settings in the flat form and every unset member null.
Json outbound(const char* protocol, Json settings, Json stream, const Uri& u) {
    const std::string remark = trim(u.fragment);
    Json out = Json::object();
    out["sendThrough"] = remark.empty() ? Json(nullptr) : Json(remark);
    out["protocol"] = protocol;
    out["settings"] = std::move(settings);
    out["tag"] = "";
    out["streamSettings"] = stream.is_null() ? Json(nullptr) : withNullMembers(std::move(stream));
    out["proxySettings"] = nullptr;
    out["mux"] = nullptr;
    return out;
}

Json orNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json vlessOrVmess(const Uri& u) {
    const bool vless = u.scheme == "vless";
    if (u.user.empty()) return nullptr;
    Json settings = Json{{"address", u.host}, {"port", u.port}, {"id", u.user}};
    if (vless) {
        settings["encryption"] = u.param("encryption", "none");
        settings["flow"] = orNull(u.param("flow"));
    } else {
        settings["security"] = u.param("encryption", "auto");
    }
    return outbound(vless ? "vless" : "vmess", std::move(settings), streamSettings(u, "none"), u);
}

Json trojan(const Uri& u) {
    if (u.user.empty()) return nullptr;
    Json settings = Json{{"address", u.host}, {"port", u.port}, {"password", u.user}, {"flow", nullptr}};
    return outbound("trojan", std::move(settings), streamSettings(u, "tls"), u);
}

Json shadowsocks(const std::string& line) {
    // SIP002: ss://base64url(method:password)@host:port or ss://method:password@host:port (percent
    // encoded); legacy: ss://base64(method:password@host:port).
    auto u = parseUri(line, false);
    std::string userInfo;
    if (u && !u->user.empty()) {
        userInfo = u->user;
        if (userInfo.find(':') == std::string::npos) {
            auto decoded = base64Decode(userInfo);
            if (!decoded) return nullptr;
            userInfo = *decoded;
        }
    } else {
        const auto schemeEnd = line.find("://");
        std::string body = line.substr(schemeEnd + 3);
        std::string fragment;
        if (auto hash = body.find('#'); hash != std::string::npos) {
            fragment = body.substr(hash);
            body = body.substr(0, hash);
        }
        auto decoded = base64Decode(body);
        if (!decoded) return nullptr;
        u = parseUri("ss://" + *decoded + fragment, true);
        if (!u) return nullptr;
        userInfo = u->user;
    }
    const auto colon = userInfo.find(':');
    if (colon == std::string::npos || colon == 0) return nullptr;
    Json settings = Json{{"address", u->host},
                         {"port", u->port},
                         {"method", lower(userInfo.substr(0, colon))},
                         {"password", userInfo.substr(colon + 1)}};
    return outbound("shadowsocks", std::move(settings), Json{{"network", "raw"}, {"security", "none"}}, *u);
}

// Hysteria 2 ports: "443", "5000-5002" or a comma list of both; the list's text as written.
std::optional<std::vector<std::pair<int, int>>> hysteriaPorts(const std::string& text) {
    std::vector<std::pair<int, int>> ranges;
    std::stringstream in(text);
    std::string item;
    bool any = false;
    while (std::getline(in, item, ',')) {
        any = true;
        const auto dash = item.find('-');
        const auto from = parsePort(item.substr(0, dash));
        const auto to = dash == std::string::npos ? from : parsePort(item.substr(dash + 1));
        if (!from || !to || *from > *to) return std::nullopt;
        ranges.emplace_back(*from, *to);
    }
    if (!any || text.back() == ',') return std::nullopt;
    return ranges;
}

bool isFalseFlag(const std::string& text) {
    return text == "0" || text == "f" || text == "F" || text == "false" || text == "False" || text == "FALSE";
}

// A bandwidth such as "50 mbps", "100mbps" or "1 gbps".
bool isBandwidth(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
    if (i == 0) return false;
    std::string unit = lower(trim(text.substr(i)));
    if (unit.empty()) return true;
    for (const char* known : {"b", "bps", "k", "kb", "kbps", "m", "mb", "mbps", "g", "gb", "gbps", "t", "tb", "tbps"})
        if (unit == known) return true;
    return false;
}

// hysteria2://[auth@]host[:ports][/][?query][#name], in the core's hysteria outbound form. The port
// may be a list or ranges (port hopping); obfuscation, hopping and bandwidth become the stream's
// final masks.
Json hysteria2(const std::string& line) {
    const auto schemeEnd = line.find("://");
    std::string rest = line.substr(schemeEnd + 3);
    Uri u;
    // A parameter given twice is ambiguous.
    if (!takeFragmentAndQuery(rest, u, true)) return nullptr;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        if (rest.substr(slash) != "/") return nullptr;
        rest = rest.substr(0, slash);
    }
    std::string auth;
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        auth = percentDecode(rest.substr(0, at), false);
        rest = rest.substr(at + 1);
    }
    std::string host = rest, portText = "443";
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return nullptr;
        host = rest.substr(1, close - 1);
        const std::string tail = rest.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':') return nullptr;
            portText = tail.substr(1);
        }
    } else if (auto colon = rest.find(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    }
    auto ports = hysteriaPorts(portText);
    if (host.empty() || !ports) return nullptr;

    // The core no longer skips certificate checks, and its own pin is not Hysteria's pin.
    for (const char* key : {"insecure", "allowInsecure"})
        if (u.has(key) && !isFalseFlag(u.param(key))) return nullptr;
    if (!u.param("pinSHA256").empty()) return nullptr;
    if (!u.param("security").empty() && u.param("security") != "tls") return nullptr;
    // Older links name the hopping ports in the query instead of the authority.
    for (const char* key : {"ports", "mport"}) {
        if (!u.has(key)) continue;
        const bool single = ports->size() == 1 && ports->front().first == ports->front().second;
        if (!single || (std::string(key) == "mport" && u.has("ports"))) return nullptr;
        portText = u.param(key);
        ports = hysteriaPorts(portText);
        if (!ports) return nullptr;
    }

    Json stream = Json::object();
    stream["network"] = "hysteria";
    stream["security"] = "tls";
    Json tls;
    try {
        tls = tlsSettings(u, u.param("sni", u.param("peer")));
    } catch (const Refused&) {
        return nullptr;
    }
    if (!tls.empty()) stream["tlsSettings"] = tls;
    stream["hysteriaSettings"] = Json{{"version", 2}, {"auth", auth}};

    Json mask = Json::object();
    Json udp = Json::array();
    const std::string obfs = u.param("obfs");
    if (!obfs.empty() && obfs != "none") {
        const std::string password = u.param("obfs-password");
        if (obfs != "salamander" || password.size() < 4) return nullptr;
        udp.push_back(Json{{"type", "salamander"}, {"settings", Json{{"password", password}}}});
    } else if (!u.param("obfs-password").empty()) {
        return nullptr;
    }
    const bool hopping = ports->size() > 1 || ports->front().first != ports->front().second;
    if (hopping) {
        int interval = 30;
        if (u.has("hop-interval")) {
            const std::string text = u.param("hop-interval");
            if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
                    return std::isdigit(c);
                }))
                return nullptr;
            interval = std::stoi(text);
            if (interval < 5) return nullptr;
        }
        // Hopping wraps the raw socket, so it comes last: the core applies the masks in reverse.
        udp.push_back(Json{{"type", "udphop"},
                           {"settings", Json{{"mode", "intervalLocal,intervalRemote"},
                                             {"remotePorts", portText},
                                             {"interval", interval}}}});
    } else if (u.has("hop-interval")) {
        return nullptr;
    }
    if (!udp.empty()) mask["udp"] = udp;
    if (!u.param("up").empty() || !u.param("down").empty()) {
        Json quic = Json{{"congestion", "brutal"}};
        for (const auto& [param, key] : {std::pair{"up", "brutalUp"}, std::pair{"down", "brutalDown"}}) {
            if (u.param(param).empty()) continue;
            if (!isBandwidth(u.param(param))) return nullptr;
            quic[key] = u.param(param);
        }
        mask["quicParams"] = quic;
    }
    if (!mask.empty()) stream["finalmask"] = mask;

    // This scheme's remark becomes the tag, not "sendThrough" as for the other schemes.
    Json out = outbound("hysteria",
                        Json{{"version", 2}, {"address", host}, {"port", ports->front().first}}, std::move(stream), Uri{});
    out["tag"] = trim(u.fragment);
    return out;
}

Json socks(const Uri& u) {
    Json settings = Json{{"address", u.host}, {"port", u.port}, {"user", nullptr}, {"pass", nullptr}};
    if (!u.user.empty()) {
        std::string userInfo = u.user;
        if (userInfo.find(':') == std::string::npos) {
            auto decoded = base64Decode(userInfo);
            if (!decoded || decoded->find(':') == std::string::npos) return nullptr;
            userInfo = *decoded;
        }
        const auto colon = userInfo.find(':');
        settings["user"] = userInfo.substr(0, colon);
        settings["pass"] = userInfo.substr(colon + 1);
    }
    return outbound("socks", std::move(settings), nullptr, u);
}

}  // namespace

Json convertShareLink(const std::string& rawLine) {
    const std::string line = trim(rawLine);
    const auto schemeEnd = line.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) return nullptr;
    const std::string scheme = lower(line.substr(0, schemeEnd));
    try {
        if (scheme == "ss") return shadowsocks(line);
        if (scheme == "hysteria2" || scheme == "hy2") return hysteria2(line);
        auto u = parseUri(line, scheme != "socks");
        if (!u) return nullptr;
        if (scheme == "vless" || scheme == "vmess") return vlessOrVmess(*u);
        if (scheme == "trojan") return trojan(*u);
        if (scheme == "socks") return socks(*u);
    } catch (const Refused&) {
    }
    return nullptr;
}

Json convertShareLinks(const std::string& text, int& skipped) {
    Json outbounds = Json::array();
    skipped = 0;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (trim(line).empty()) continue;
        Json outbound = convertShareLink(line);
        if (outbound.is_null()) {
            ++skipped;
            continue;
        }
        outbounds.push_back(std::move(outbound));
    }
    return outbounds;
}

}  // namespace standin
