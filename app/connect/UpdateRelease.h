#pragma once
// The answer of the release request ("/app/windows-latest") and the names the installer download
// is kept under.
#include "backend/AppUpdateInfo.h"
#include "common/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

namespace vornak {

struct ReleaseInfo {
    QString tag;  // as sent
    QString notes;
    QUrl releasePageUrl;
    QUrl installerUrl;
    QUrl archiveUrl;
    bool isStore = false;
    QString sha256;  // trimmed, lower case
    qint64 sizeBytes = 0;
    QString installerArgs;
    QString fileName;  // "" unless it passes installerFileNameRule
    qint64 build = 0;
    qint64 minBuild = 0;
    qint64 graceDays = 0;
    std::optional<QDateTime> publishedAt;
    bool mandatory = false;
};

// Decodes a release answer object; none when "tag_name" is not a non-empty text or the release
// page address does not parse. `productSite` stands in for a missing "html_url".
std::optional<ReleaseInfo> decodeReleaseInfo(const Json& answer, const QUrl& productSite);

// `name` trimmed when it is 1 to 128 characters of [A-Za-z0-9._+-] and neither "." nor "..";
// else "". A name that passes cannot leave the folder it is put in.
QString installerFileNameRule(const QString& name);
// The name the installer is kept under: the release's file name, else the installer address's last
// path segment when it passes the same rule, else "vornak-setup.exe".
QString installerFileName(const AppUpdateInfo& info);

// The available update made of the running version and the release.
AppUpdateInfo makeAppUpdateInfo(const QString& currentVersion, const QString& version, const ReleaseInfo& release);

}  // namespace vornak
