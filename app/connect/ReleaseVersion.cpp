#include "connect/ReleaseVersion.h"

namespace vornak {
namespace {

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool identifierChars(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s) {
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-');
        if (!ok) return false;
    }
    return true;
}

// A numeric identifier of the core or of a pre-release: digits without a leading zero.
bool numericIdentifier(const QString& s) { return allDigits(s) && (s.size() == 1 || s[0] != QLatin1Char('0')); }

// Digit texts compared as numbers (leading zeros, allowed in build parts, do not count).
int compareNumbers(QString a, QString b) {
    while (a.size() > 1 && a[0] == QLatin1Char('0')) a.remove(0, 1);
    while (b.size() > 1 && b[0] == QLatin1Char('0')) b.remove(0, 1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int compareIdentifiers(const QStringList& a, const QStringList& b) {
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        const bool an = allDigits(a[i]), bn = allDigits(b[i]);
        int c = 0;
        if (an && bn)
            c = compareNumbers(a[i], b[i]);
        else if (an != bn)
            c = an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
        else
            c = a[i].compare(b[i]);  // ASCII order
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

QString ReleaseVersion::text() const {
    QString out = major + QLatin1Char('.') + minor + QLatin1Char('.') + patch;
    if (!preRelease.isEmpty()) out += QLatin1Char('-') + preRelease.join(QLatin1Char('.'));
    if (!build.isEmpty()) out += QLatin1Char('+') + build.join(QLatin1Char('.'));
    return out;
}

std::optional<ReleaseVersion> parseReleaseVersion(const QString& text) {
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('v')) || rest.startsWith(QLatin1Char('V'))) rest.remove(0, 1);
    ReleaseVersion v;
    const qsizetype plus = rest.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        v.build = rest.mid(plus + 1).split(QLatin1Char('.'));
        rest.truncate(plus);
        for (const QString& id : v.build)
            if (!identifierChars(id)) return std::nullopt;
    }
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        v.preRelease = rest.mid(dash + 1).split(QLatin1Char('.'));
        rest.truncate(dash);
        for (const QString& id : v.preRelease)
            if (!identifierChars(id) || (allDigits(id) && !numericIdentifier(id))) return std::nullopt;
    }
    const QStringList core = rest.split(QLatin1Char('.'));
    if (core.size() != 3) return std::nullopt;
    for (const QString& n : core)
        if (!numericIdentifier(n)) return std::nullopt;
    v.major = core[0];
    v.minor = core[1];
    v.patch = core[2];
    return v;
}

int compareReleaseVersions(const ReleaseVersion& a, const ReleaseVersion& b) {
    for (auto [x, y] : {std::pair{&a.major, &b.major}, std::pair{&a.minor, &b.minor}, std::pair{&a.patch, &b.patch}}) {
        const int c = compareNumbers(*x, *y);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    // A pre-release ranks below its release.
    if (a.preRelease.isEmpty() != b.preRelease.isEmpty()) return a.preRelease.isEmpty() ? 1 : -1;
    if (const int c = compareIdentifiers(a.preRelease, b.preRelease); c != 0) return c;
    if (a.build.isEmpty() != b.build.isEmpty()) return a.build.isEmpty() ? -1 : 1;
    return compareIdentifiers(a.build, b.build);
}

}  // namespace vornak
