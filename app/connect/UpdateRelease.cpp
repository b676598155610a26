#include "connect/UpdateRelease.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vornak {
namespace {

std::optional<QString> textMember(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return qstr(*it);
}

// A non-empty trimmed text, else none.
std::optional<QString> trimmedText(const Json& obj, const char* key) {
    auto text = textMember(obj, key);
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

qint64 wholeNumber(double d) {
    if (!std::isfinite(d)) return 0;
    if (d >= 9.2e18 || d <= -9.2e18) return 0;
    return static_cast<qint64>(d);  // the fraction dropped
}

// A number taken as an integer; a text trimmed and read as decimal or "0x" hexadecimal; else 0.
qint64 integerMember(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end()) return 0;
    if (it->is_number_integer())
        return it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max())
                   ? 0
                   : it->get<qint64>();
    if (it->is_number_float()) return wholeNumber(it->get<double>());
    if (!it->is_string()) return 0;
    const QString t = qstr(*it).trimmed();
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")))
        value = t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QUrl parsedUrl(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

}  // namespace

QString installerFileNameRule(const QString& name) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._+-]+$"));
    const QString t = name.trimmed();
    if (t.isEmpty() || t.size() > 128 || t == QLatin1String(".") || t == QLatin1String("..")) return {};
    return allowed.match(t).hasMatch() ? t : QString();
}

QString installerFileName(const AppUpdateInfo& info) {
    if (const QString own = installerFileNameRule(info.fileName); !own.isEmpty()) return own;
    // The last segment as sent, then decoded: an encoded "/" or ".." must not pass as a name.
    const QString path = info.installerUrl.path(QUrl::FullyEncoded);
    const QString segment = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    if (const QString last = installerFileNameRule(segment); !last.isEmpty()) return last;
    return QStringLiteral("vornak-setup.exe");
}

std::optional<ReleaseInfo> decodeReleaseInfo(const Json& answer, const QUrl& productSite) {
    if (!answer.is_object()) return std::nullopt;
    ReleaseInfo r;
    const auto tag = textMember(answer, "tag_name");
    if (!tag || tag->isEmpty()) return std::nullopt;
    r.tag = *tag;
    r.notes = textMember(answer, "body").value_or(QString());
    const auto page = textMember(answer, "html_url");
    r.releasePageUrl = page && !page->isEmpty() ? parsedUrl(*page) : productSite;
    if (!r.releasePageUrl.isValid() || r.releasePageUrl.isEmpty()) return std::nullopt;
    const auto installer = trimmedText(answer, "installer_url");
    r.installerUrl = installer ? parsedUrl(*installer) : r.releasePageUrl;
    const auto archive = trimmedText(answer, "archive_url");
    r.archiveUrl = archive ? parsedUrl(*archive) : r.installerUrl;
    const auto channel = textMember(answer, "channel");
    r.isStore = channel && channel->trimmed() == QLatin1String("store");
    r.sha256 = textMember(answer, "sha256").value_or(QString()).trimmed().toLower();
    if (const auto it = answer.find("size_bytes"); it != answer.end() && it->is_number())
        r.sizeBytes = it->is_number_float() ? wholeNumber(it->get<double>()) : integerMember(answer, "size_bytes");
    r.installerArgs = textMember(answer, "installer_args").value_or(QString()).trimmed();
    r.fileName = installerFileNameRule(textMember(answer, "file_name").value_or(QString()));
    r.build = integerMember(answer, "build");
    r.minBuild = integerMember(answer, "min_build");
    r.graceDays = integerMember(answer, "grace_days");
    if (const auto published = textMember(answer, "published_at")) {
        const QDateTime at = QDateTime::fromString(published->trimmed(), Qt::ISODateWithMs);
        if (at.isValid()) r.publishedAt = at.toUTC();
    }
    const auto mandatory = answer.find("mandatory");
    r.mandatory = mandatory != answer.end() && mandatory->is_boolean() && mandatory->get<bool>();
    return r;
}

AppUpdateInfo makeAppUpdateInfo(const QString& currentVersion, const QString& version, const ReleaseInfo& release) {
    AppUpdateInfo info;
    info.currentVersion = currentVersion;
    info.version = version;
    info.notes = release.notes;
    info.releasePageUrl = release.releasePageUrl;
    info.installerUrl = release.installerUrl;
    info.sha256 = release.sha256;
    info.sizeBytes = release.sizeBytes;
    info.installerArgs = release.installerArgs;
    info.fileName = release.fileName;
    info.isStore = release.isStore;
    info.archiveUrl = release.archiveUrl;
    info.build = release.build;
    info.publishedAt = release.publishedAt;
    info.mandatory = release.mandatory;
    info.minBuild = release.minBuild;
    info.graceDays = release.graceDays;
    return info;
}

}  // namespace vornak
