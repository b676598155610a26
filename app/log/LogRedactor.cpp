#include "log/LogRedactor.h"

#include <QHostAddress>

#include <algorithm>

namespace vornak {
namespace {

using RE = QRegularExpression;

RE compile(const QString& pattern, bool caseInsensitive) {
    RE re(pattern, caseInsensitive ? RE::CaseInsensitiveOption : RE::NoPatternOption);
    re.optimize();
    return re;
}

// The fixed rules, compiled once for the process.
struct FixedPatterns {
    RE email = compile(QStringLiteral(R"([\w.+-]+@(?:[a-z0-9-]+\.)+[a-z]{2,})"), true);
    RE jwt = compile(QStringLiteral(R"(eyJ[\w-]{8,}\.[\w-]{8,}\.[\w-]{8,})"), false);
    RE bearer = compile(QStringLiteral(R"((Bearer\s+)\S+)"), true);
    RE secretParam = compile(
        QStringLiteral(R"(\b((?:access_|refresh_)?token|password|secret|signature|sig|pbk|sid)=[^&\s"]+)"), true);
    RE uuid = compile(QStringLiteral(R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)"), true);
    RE longKey =
        compile(QStringLiteral(R"((?<![A-Za-z0-9+/=_-])[A-Za-z0-9+/_-]{40,}={0,2}(?![A-Za-z0-9+/=_-]))"), false);
    RE mac = compile(QStringLiteral(R"((?<![0-9a-f:-])(?:[0-9a-f]{2}[:-]){5}[0-9a-f]{2}(?![0-9a-f:-]))"), true);
    RE ipv6 = compile(QStringLiteral(R"((?<![\w:.])(?:[0-9a-f]{0,4}:){2,7}[0-9a-f]{0,4}(?![\w:.]))"), true);
    RE ipv4 = compile(QStringLiteral(R"((?<![\w.])\d{1,3}(?:\.\d{1,3}){3}(?![\w]|\.\d))"), false);
    RE ownDomain;
    RE host = compile(
        QStringLiteral(
            R"((?<![\w.@-])(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z][a-z0-9-]{0,22}[a-z0-9](?![\w-]|\.[\w-]))"),
        true);
    RE codeIdentifier = compile(QStringLiteral("[a-z][A-Z]"), false);

    FixedPatterns() {
        QStringList labels;
        for (const QString& l : LogRedactor::ownDomainLabels()) labels << RE::escape(l);
        ownDomain = compile(QStringLiteral(R"((?<![\w.-])(?:[a-z0-9-]+\.)*(?:%1)\.[a-z]{2,}(?![\w-]|\.[\w-]))")
                                .arg(labels.join(QLatin1Char('|'))),
                            true);
    }
};

const FixedPatterns& patterns() {
    static const FixedPatterns p;
    return p;
}

template <typename Fn>
QString replaceMatches(const QString& input, const RE& re, Fn&& replacement) {
    auto it = re.globalMatch(input);
    if (!it.hasNext()) return input;
    QString out;
    out.reserve(input.size());
    qsizetype last = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(input).mid(last, m.capturedStart() - last);
        out += replacement(m);
        last = m.capturedEnd();
    }
    out += QStringView(input).mid(last);
    return out;
}

bool hasDigitLowerUpper(QStringView s) {
    bool digit = false, lower = false, upper = false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        digit = digit || (u >= '0' && u <= '9');
        lower = lower || (u >= 'a' && u <= 'z');
        upper = upper || (u >= 'A' && u <= 'Z');
    }
    return digit && lower && upper;
}

bool inV4Net(quint32 a, quint32 net, int prefix) {
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return (a & mask) == (net & mask);
}

}  // namespace

const QSet<QString>& LogRedactor::keptFileExtensions() {
    static const QSet<QString> s = {
        "json", "log",    "txt",    "dat",        "db",   "sqlite", "so",        "dll",         "exe",   "dylib",
        "yaml", "yml",    "plist",  "swift",      "kt",   "kts",    "java",      "go",          "cpp",   "hpp",
        "mm",   "js",     "ts",     "html",       "htm",  "css",    "png",       "jpg",         "jpeg",  "webp",
        "gif",  "svg",    "xml",    "conf",       "cfg",  "ini",    "sh",        "ps1",         "bat",   "cmd",
        "apk",  "aab",    "ipa",    "msi",        "msix", "deb",    "rpm",       "zip",         "gz",    "tgz",
        "xz",   "tar",    "lock",   "pem",        "crt",  "cer",    "der",       "key",         "tmp",   "bak",
        "old",  "pid",    "sock",   "mmdb",       "qml",  "dmg",    "pkg",       "iss",         "md",    "csv",
        "env",  "toml",   "gradle", "properties", "jar",  "aar",    "framework", "xcframework", "appex", "bundle",
        "arb",  "freezed"};
    return s;
}

const QSet<QString>& LogRedactor::keptPublicHosts() {
    static const QSet<QString> s = {// connectivity checks (HTTP 204)
                                    "connectivitycheck.gstatic.com", "www.gstatic.com", "cp.cloudflare.com",
                                    "www.msftconnecttest.com", "captive.apple.com",
                                    // DNS over HTTPS / TLS
                                    "cloudflare-dns.com", "one.one.one.one", "dns.google", "dns.quad9.net",
                                    "dns.adguard-dns.com", "doh.opendns.com", "common.dot.dns.yandex.net",
                                    // speed test downloads
                                    "speed.cloudflare.com", "speed.hetzner.de",
                                    // rule lists and releases
                                    "cdn.jsdelivr.net", "fastly.jsdelivr.net", "raw.githubusercontent.com",
                                    "objects.githubusercontent.com", "github.com",
                                    // push services
                                    "fcm.googleapis.com", "firebaseinstallations.googleapis.com",
                                    // the providers' home hosts and the national search portal
                                    "google.com", "cloudflare.com", "quad9.net", "adguard-dns.com", "opendns.com",
                                    "jsdelivr.net", "yandex.ru"};
    return s;
}

const QSet<QString>& LogRedactor::keptPublicResolvers() {
    static const QSet<QString> s = {"1.1.1.1",      "1.0.0.1",         "8.8.8.8",        "8.8.4.4",
                                    "9.9.9.9",      "149.112.112.112", "208.67.222.222", "208.67.220.220",
                                    "94.140.14.14", "94.140.15.15",    "77.88.8.8",      "77.88.8.1"};
    return s;
}

const QStringList& LogRedactor::ownDomainLabels() {
    static const QStringList l = {QStringLiteral("vornak"), QStringLiteral("vornakvpn")};
    return l;
}

QString LogRedactor::normalise(const QString& value) {
    QString s = value.trimmed().toLower();
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char('.')) --end;
    s.truncate(end);
    return s;
}

void LogRedactor::setUp(const QList<QStringList>& endpointGroups, const QStringList& extraHosts) {
    aliases_.clear();
    extraHosts_.clear();
    configuredHosts_.reset();
    for (qsizetype g = 0; g < endpointGroups.size(); ++g) {
        for (const QString& host : endpointGroups[g]) {
            const QString n = normalise(host);
            if (n.isEmpty() || aliases_.contains(n)) continue;
            aliases_.insert(n, QStringLiteral("api-%1").arg(g + 1));
        }
    }
    for (const QString& host : extraHosts) {
        const QString n = normalise(host);
        if (!n.isEmpty() && !aliases_.contains(n)) extraHosts_.insert(n);
    }
    QStringList names = aliases_.keys();
    for (const QString& h : extraHosts_) names << h;
    if (names.isEmpty()) return;
    // Longest first, so the alternation prefers a longer name over a shorter one inside it.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    for (QString& n : names) n = RE::escape(n);
    configuredHosts_ = RE(QStringLiteral(R"((?<![\w.-])(%1)(?![\w-]|\.[\w-]))").arg(names.join(QLatin1Char('|'))),
                          RE::CaseInsensitiveOption);
}

QString LogRedactor::pseudonym(const QString& kind, const QString& value) {
    const QString key = normalise(value);
    if (auto it = pseudonyms_.constFind(key); it != pseudonyms_.constEnd()) return *it;
    const int n = ++counters_[kind];
    QString text = QStringLiteral("[%1-%2]").arg(kind).arg(n);
    pseudonyms_.insert(key, text);
    return text;
}

bool LogRedactor::isKeptAddress(const QString& addressText) {
    const QHostAddress a(addressText);
    if (a.isNull()) return false;
    if (a.isLoopback() || a.isLinkLocal() || a.isMulticast()) return true;
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR b = a.toIPv6Address();
        bool allZero = true;
        for (int i = 0; i < 16; ++i) allZero = allZero && b[i] == 0;
        return allZero || b[0] == 0xFC || b[0] == 0xFD;
    }
    if (keptPublicResolvers().contains(a.toString())) return true;
    const quint32 v4 = a.toIPv4Address();
    const quint32 first = v4 >> 24;
    if (first == 0 || first == 10 || first == 127 || first == 255) return true;
    return inV4Net(v4, 0x64400000, 10)      // 100.64.0.0/10
           || inV4Net(v4, 0xA9FE0000, 16)   // 169.254.0.0/16
           || inV4Net(v4, 0xAC100000, 12)   // 172.16.0.0/12
           || inV4Net(v4, 0xC0A80000, 16)   // 192.168.0.0/16
           || inV4Net(v4, 0xC6120000, 15);  // 198.18.0.0/15
}

QString LogRedactor::maskAddress(const QString& match) {
    const QHostAddress a(match);
    if (a.isNull()) return match;
    if (a.protocol() == QAbstractSocket::IPv6Protocol && !match.contains(QStringLiteral("::")) &&
        match.count(QLatin1Char(':')) < 7)
        return match;
    if (isKeptAddress(match)) return match;
    return pseudonym(QStringLiteral("ip"), match);
}

QString LogRedactor::redact(const QString& input) {
    const FixedPatterns& p = patterns();
    QString t = input;
    t = replaceMatches(t, p.email, [](const auto&) { return QStringLiteral("[email]"); });
    t = replaceMatches(t, p.jwt, [](const auto&) { return QStringLiteral("[token]"); });
    t = replaceMatches(t, p.bearer, [](const auto& m) { return m.captured(1) + QStringLiteral("[token]"); });
    t = replaceMatches(t, p.secretParam, [](const auto& m) { return m.captured(1) + QStringLiteral("=[…]"); });
    t = replaceMatches(t, p.uuid, [](const auto&) { return QStringLiteral("[id]"); });
    t = replaceMatches(t, p.longKey, [](const auto& m) {
        return hasDigitLowerUpper(m.capturedView()) ? QStringLiteral("[key]") : m.captured();
    });
    if (configuredHosts_) {
        t = replaceMatches(t, *configuredHosts_, [this](const auto& m) {
            const QString n = normalise(m.captured());
            if (auto it = aliases_.constFind(n); it != aliases_.constEnd()) return QStringLiteral("[%1]").arg(*it);
            return pseudonym(QStringLiteral("node"), n);
        });
    }
    t = replaceMatches(t, p.mac, [](const auto&) { return QStringLiteral("[mac]"); });
    t = replaceMatches(t, p.ipv6, [this](const auto& m) { return maskAddress(m.captured()); });
    t = replaceMatches(t, p.ipv4, [this](const auto& m) { return maskAddress(m.captured()); });
    t = replaceMatches(t, p.ownDomain,
                       [this](const auto& m) { return pseudonym(QStringLiteral("host"), m.captured()); });
    t = replaceMatches(t, p.host, [this, &p](const auto& m) {
        const QString match = m.captured();
        const QString lower = match.toLower();
        const QString lastLabel = lower.mid(lower.lastIndexOf(QLatin1Char('.')) + 1);
        if (keptFileExtensions().contains(lastLabel) || keptPublicHosts().contains(lower) ||
            p.codeIdentifier.match(match).hasMatch())
            return match;
        return pseudonym(QStringLiteral("host"), match);
    });
    return t;
}

}  // namespace vornak
