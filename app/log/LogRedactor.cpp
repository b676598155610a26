/*
 * Replaces secrets, personal data, addresses and host names in log text with bracketed marks.
 * `setUp` and `setSecrets` load what an instance has to know beforehand; `redact` then runs its
 * rules in a fixed order, each on the result of the one before, from exact secrets through tokens
 * and configured hosts to general host names. Addresses and hosts get numbered marks from
 * `pseudonym`, whose table belongs to the instance and outlives a single call, so a value keeps
 * its number from one text to the next. The built-in patterns are compiled once and shared by the
 * process.
 */
#include "log/LogRedactor.h"

#include "log/RedactorText.h"

#include <QHostAddress>

#include <algorithm>
#include <string>
#include <vector>

namespace vornak {
namespace {

using RE = QRegularExpression;

RE compile(const QString& pattern, bool caseInsensitive) {
    RE re(pattern, caseInsensitive ? RE::CaseInsensitiveOption : RE::NoPatternOption);
    // Compiles the pattern now instead of leaving that to a later match.
    re.optimize();
    return re;
}

// The fixed rules, compiled once for the process.
struct FixedPatterns {
    RE email = compile(QStringLiteral(R"([\w.+-]+@(?:[a-z0-9-]+\.)+[a-z]{2,})"), true);
    RE jwt = compile(QStringLiteral(R"(eyJ[\w-]{8,}\.[\w-]{8,}\.[\w-]{8,})"), false);
    // The word and the blanks after it are captured so that the replacement can put them back and
    // drop only the token.
    RE bearer = compile(QStringLiteral(R"((Bearer\s+)\S+)"), true);
    // The value ends at "&", a blank or a quote, so "token=abc&x=1" becomes "token=[…]&x=1".
    RE secretParam = compile(
        QStringLiteral(R"(\b((?:access_|refresh_)?token|password|secret|signature|sig|pbk|sid)=[^&\s"]+)"), true);
    RE ownDomain;
    // The last label starts with a letter and has at least two characters, so "1.2.3" is no host.
    // The lookarounds refuse a match that begins or ends inside a longer name, yet a full stop
    // that ends a sentence may follow.
    RE host = compile(
        QStringLiteral(
            R"((?<![\w.@-])(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z][a-z0-9-]{0,22}[a-z0-9](?![\w-]|\.[\w-]))"),
        true);
    RE codeIdentifier = compile(QStringLiteral("[a-z][A-Z]"), false);

    // Built here because the pattern depends on the label list. One label may begin another: for
    // "cdn.vornakvpn.net" the alternative "vornak" fails at the dot that must follow, and
    // "vornakvpn" is tried next.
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

bool isHostOrDigitsDot(QStringView line, qsizetype dot) {
    return redaction::isHostDot(line, dot) || redaction::isDigitsDot(line, dot);
}

// One of the own second-level labels right before a dot.
bool mayHoldOwnDomain(QStringView line) {
    static const std::vector<std::u16string> labels = [] {
        std::vector<std::u16string> out;
        for (const QString& label : LogRedactor::ownDomainLabels()) out.push_back(label.toLower().toStdU16String());
        return out;
    }();
    // These views point into `labels`, which must therefore stay static and unchanged.
    static const std::vector<std::u16string_view> views(labels.begin(), labels.end());
    return redaction::anyRightBefore(line, u'.', views);
}

// Tells a random key from other long runs of characters. Only ASCII counts; a lower-case
// hexadecimal digest has no capital and gives false.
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

// File names such as "config.json" have the form of a host name; the general host rule leaves a
// match alone when its last label is here. Entries are lower case and without a dot, as the label
// is lowered before the lookup.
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

// Looked up with the text that QHostAddress prints, so entries need the plain dotted form. IPv4
// only: an IPv6 address is decided before this lookup.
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

// The common key form for aliases, extra hosts and pseudonyms: "Node.Example.com." and
// "node.example.com" become the same key. Text made only of blanks or dots becomes empty.
QString LogRedactor::normalise(const QString& value) {
    QString s = value.trimmed().toLower();
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char('.')) --end;
    s.truncate(end);
    return s;
}

// Each call replaces the earlier configuration, while pseudonyms already given out keep their
// numbers.
void LogRedactor::setUp(const QList<QStringList>& endpointGroups, const QStringList& extraHosts) {
    aliases_.clear();
    extraHosts_.clear();
    // Must happen before the early return below, or a call with no names would leave the old
    // pattern at work.
    configuredHosts_.reset();
    for (qsizetype g = 0; g < endpointGroups.size(); ++g) {
        for (const QString& host : endpointGroups[g]) {
            const QString n = normalise(host);
            // The first group to name a host wins: with groups {a, b} and {b, c}, b stays "api-1"
            // and c becomes "api-2".
            if (n.isEmpty() || aliases_.contains(n)) continue;
            aliases_.insert(n, QStringLiteral("api-%1").arg(g + 1));
        }
    }
    for (const QString& host : extraHosts) {
        const QString n = normalise(host);
        // A host that already has an alias keeps it; the other extra hosts are numbered as "node"
        // when first met.
        if (!n.isEmpty() && !aliases_.contains(n)) extraHosts_.insert(n);
    }
    QStringList names = aliases_.keys();
    for (const QString& h : extraHosts_) names << h;
    if (names.isEmpty()) return;
    // Longest first, so the alternation prefers a longer name over a shorter one inside it.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    // A name with a dotted label (or dotted digits) and without blanks is met only in the words
    // that hold such a dot; any other name is looked for in the whole text.
    auto inWords = [&names](redaction::LineFilter dotted) {
        return std::all_of(names.begin(), names.end(), [dotted](const QString& n) {
            return !n.contains(QLatin1Char(' ')) && !n.contains(QLatin1Char('\t')) && !n.contains(QLatin1Char('\n')) &&
                   dotted(n);
        });
    };
    // Null means that the whole text is searched. Otherwise the narrowest dot test that suits
    // every name is chosen; a single name that fits neither test, such as one with a blank, is
    // enough to keep null.
    configuredHostDots_ = nullptr;
    if (inWords(redaction::mayHoldHost)) configuredHostDots_ = redaction::isHostDot;
    else if (inWords([](QStringView n) { return redaction::mayHoldHost(n) || redaction::mayHoldDottedDigits(n); }))
        configuredHostDots_ = isHostOrDigitsDot;
    // Escaping changes the names in place, so it has to follow the dot tests above, which need the
    // plain text.
    for (QString& n : names) n = RE::escape(n);
    // The lookarounds keep a configured "a.com" from matching inside "xa.com" or "a.com.org".
    configuredHosts_ = RE(QStringLiteral(R"((?<![\w.-])(%1)(?![\w-]|\.[\w-]))").arg(names.join(QLatin1Char('|'))),
                          RE::CaseInsensitiveOption);
}

// Gives the same mark for the same normalised value. The key leaves out `kind`, so a value first
// marked under one kind keeps that mark if it is asked for under another. Each kind counts from 1:
// "[ip-1]", "[ip-2]", "[host-1]".
QString LogRedactor::pseudonym(const QString& kind, const QString& value) {
    const QString key = normalise(value);
    if (auto it = pseudonyms_.constFind(key); it != pseudonyms_.constEnd()) return *it;
    const int n = ++counters_[kind];
    QString text = QStringLiteral("[%1-%2]").arg(kind).arg(n);
    pseudonyms_.insert(key, text);
    return text;
}

namespace {
// Tells which addresses may stay readable: local, private and other special ranges, and the listed
// public resolvers. Text that did not parse gives false.
bool isKept(const QHostAddress& a) {
    if (a.isNull()) return false;
    if (a.isLoopback() || a.isLinkLocal() || a.isMulticast()) return true;
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR b = a.toIPv6Address();
        bool allZero = true;
        for (int i = 0; i < 16; ++i) allZero = allZero && b[i] == 0;
        // Keeps the unspecified address "::" and the unique local range fc00::/7, whose first byte
        // is either 0xFC or 0xFD.
        return allZero || b[0] == 0xFC || b[0] == 0xFD;
    }
    if (LogRedactor::keptPublicResolvers().contains(a.toString())) return true;
    const quint32 v4 = a.toIPv4Address();
    const quint32 first = v4 >> 24;
    if (first == 0 || first == 10 || first == 127 || first == 255) return true;
    return inV4Net(v4, 0x64400000, 10)      // 100.64.0.0/10
           || inV4Net(v4, 0xA9FE0000, 16)   // 169.254.0.0/16
           || inV4Net(v4, 0xAC100000, 12)   // 172.16.0.0/12
           || inV4Net(v4, 0xC0A80000, 16)   // 192.168.0.0/16
           || inV4Net(v4, 0xC6120000, 15);  // 198.18.0.0/15
}
}  // namespace

bool LogRedactor::isKeptAddress(const QString& addressText) { return isKept(QHostAddress(addressText)); }

QString LogRedactor::maskAddress(const QString& match) {
    const QHostAddress a(match);
    if (a.isNull()) return match;
    // Eight written-out groups need seven colons. Shorter text without "::", such as the time
    // "12:30:00", is returned unchanged.
    if (a.protocol() == QAbstractSocket::IPv6Protocol && !match.contains(QStringLiteral("::")) &&
        match.count(QLatin1Char(':')) < 7)
        return match;
    if (isKept(a)) return match;
    return pseudonym(QStringLiteral("ip"), match);
}

// Replaces the earlier list. Values under 6 characters are dropped, since so short a text could
// also occur inside ordinary words and would be masked there.
void LogRedactor::setSecrets(const QStringList& secrets) {
    QSet<QString> unique;
    for (const QString& secret : secrets)
        if (secret.size() >= 6) unique.insert(secret);
    secrets_ = QStringList(unique.begin(), unique.end());
    // A secret that holds another is masked first, so the shorter one cannot split it.
    std::sort(secrets_.begin(), secrets_.end(),
              [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
}

// The order of the rules matters, because a mark set by one rule hides that text from the later
// ones.
QString LogRedactor::redact(const QString& input) {
    using namespace redaction;
    const FixedPatterns& p = patterns();
    // Declared outside the block so that it outlives `t`, which is built from it when there are
    // secrets.
    QString unmasked;
    if (!secrets_.isEmpty()) {
        unmasked = input;
        for (const QString& secret : secrets_) unmasked.replace(secret, QStringLiteral("[secret]"));
    }
    TextLines t(secrets_.isEmpty() ? input : unmasked);
    t.replace(p.email, mayHoldEmail, [](const auto&) { return QStringLiteral("[email]"); });
    t.replace(p.jwt, mayHoldJwt, [](const auto&) { return QStringLiteral("[token]"); });
    const auto bearer = [](const auto& m) { return m.captured(1) + QStringLiteral("[token]"); };
    // The blanks after "Bearer" may include a line break, so the token can stand on the next line,
    // where a search line by line would miss it.
    if (t.anyLine(bearerEndsLine)) t.replaceAcross(p.bearer, bearer);
    else t.replace(p.bearer, mayHoldBearer, bearer);
    t.replace(p.secretParam, mayHoldSecretParam, [](const auto& m) { return m.captured(1) + QStringLiteral("=[…]"); });
    t.replace(nextUuid, [](QStringView) { return QStringLiteral("[id]"); });
    t.replace(nextLongKey,
              [](QStringView key) { return hasDigitLowerUpper(key) ? QStringLiteral("[key]") : key.toString(); });
    if (configuredHosts_) {
        const auto configured = [this](const auto& m) {
            // The pattern ignores case, but the alias keys are normalised, so the match has to be
            // normalised before the lookup.
            const QString n = normalise(m.captured());
            if (auto it = aliases_.constFind(n); it != aliases_.constEnd()) return QStringLiteral("[%1]").arg(*it);
            return pseudonym(QStringLiteral("node"), n);
        };
        if (configuredHostDots_) t.replaceInDottedWords(*configuredHosts_, configuredHostDots_, configured);
        else t.replaceAcross(*configuredHosts_, configured);
    }
    t.replace(nextMac, [](QStringView) { return QStringLiteral("[mac]"); });
    // A log repeats its addresses and hosts: each distinct text is judged once.
    QHash<QString, QString> judged;
    // Wraps a judging function with the cache. An unchanged result is stored as well, so a kept
    // address is not parsed again.
    auto once = [&judged](auto&& judge) {
        return [&judged, judge](QStringView text) {
            const QString match = text.toString();
            auto it = judged.constFind(match);
            if (it == judged.constEnd()) it = judged.insert(match, judge(match));
            return *it;
        };
    };
    const auto address = once([this](const QString& match) { return maskAddress(match); });
    t.replace(nextIpv6, address);
    t.replace(nextIpv4, address);
    // The cache is keyed by text alone, so it must be emptied whenever the judging function
    // changes.
    judged.clear();
    const auto ownHost = once([this](const QString& match) { return pseudonym(QStringLiteral("host"), match); });
    // Own domains are masked before the general rule and without its exceptions: "api.vornak.sh"
    // would otherwise stay, as "sh" is a listed file extension.
    t.replace(p.ownDomain, mayHoldOwnDomain,
              [&ownHost](const auto& m) { return ownHost(m.capturedView()); });
    judged.clear();
    const auto host = once([this, &p](const QString& match) {
        const QString lower = match.toLower();
        const QString lastLabel = lower.mid(lower.lastIndexOf(QLatin1Char('.')) + 1);
        // Leaves "config.json", "GitHub.com" and "file.readAll" as they are, while
        // "node7.example.net" gets a mark. The last test needs the original spelling, since a
        // lowered text has no capitals.
        if (keptFileExtensions().contains(lastLabel) || keptPublicHosts().contains(lower) ||
            p.codeIdentifier.match(match).hasMatch())
            return match;
        return pseudonym(QStringLiteral("host"), match);
    });
    t.replaceInDottedWords(p.host, isHostDot, [&host](const auto& m) { return host(m.capturedView()); });
    return t.joined();
}

}  // namespace vornak
