#include "connect/UpdateService.h"

#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "backend/AppBuildConfig.h"
#include "backend/DeviceInfo.h"
#include "backend/UpdateDownload.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "connect/ReleaseVersion.h"
#include "connect/UpdateRelease.h"
#include "desktop/CommandLineSplit.h"
#include "desktop/FolderProtection.h"
#include "log/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vornak {
namespace {

const QString kReleasePath = QStringLiteral("/app/") + QStringLiteral("windows") + QStringLiteral("-latest");

bool isLowerHex64(const QString& s) {
    if (s.size() != 64) return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

bool jsonIs(const Json& obj, const char* key, bool value) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>() == value;
}

// Removes whatever lies at the path without following a link.
bool removeEntry(const QString& path) {
    const QFileInfo at(path);
    if (!at.isSymLink() && !at.exists()) return true;
    if (at.isDir() && !at.isSymLink()) return false;
    return QFile::remove(path);
}

}  // namespace

UpdateService::UpdateService() : UpdateService(Parts{}) {}

UpdateService::UpdateService(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.getPublic)
        parts_.getPublic = [](QString path) { return ApiClient::instance().getPublic(std::move(path)); };
    if (!parts_.runningVersion)
        parts_.runningVersion = []() -> std::optional<QString> { return builtPackage().version; };
    if (!parts_.supportFolder) parts_.supportFolder = [] { return AppPaths::supportDir(); };
    if (!parts_.download)
        parts_.download = [](QUrl url, QString path, UpdateProgress progress) {
            return downloadUpdateFile(std::move(url), std::move(path), std::move(progress),
                                      ApiEndpointManager::instance());
        };
    if (!parts_.launch) parts_.launch = [](const InstallerLaunchRequest& r) { return launchVerifiedInstaller(r); };
    if (!parts_.protectFolder)
        parts_.protectFolder = [](const QString& folder) { return protectPrivateFolder(folder.toStdString()).ok; };
    if (!parts_.log) parts_.log = [](const QString& line) { appLog(line); };
}

UpdateService& UpdateService::instance() {
    static UpdateService service;
    return service;
}

Preferences& UpdateService::prefs() { return parts_.prefs ? *parts_.prefs : Preferences::instance(); }

void UpdateService::log(const QString& line) { parts_.log(line); }

QCoro::Task<UpdateCheckResult> UpdateService::check(bool ignoreBanner) {
    const UpdateCheckResult failed{AppUpdateCheckStatus::failed, std::nullopt};
    try {
        const std::optional<QString> runningText = parts_.runningVersion();
        const auto running = runningText ? parseReleaseVersion(*runningText) : std::nullopt;
        if (!running) co_return failed;
        auto asking = parts_.getPublic(kReleasePath);
        const std::optional<Json> answer = co_await asking;
        if (!answer || !answer->is_object()) co_return failed;
        if (jsonIs(*answer, "update_available", false))
            co_return UpdateCheckResult{AppUpdateCheckStatus::upToDate, std::nullopt};
        if (!ignoreBanner && jsonIs(*answer, "banner_enabled", false))
            co_return UpdateCheckResult{AppUpdateCheckStatus::upToDate, std::nullopt};
        const auto release = decodeReleaseInfo(*answer, QUrl(appBuildConfig().siteUrl));
        if (!release) co_return failed;
        const auto version = parseReleaseVersion(release->tag);
        if (!version) co_return failed;
        // "update_available": true offers the release whatever its version (a rollback too).
        if (!jsonIs(*answer, "update_available", true) && compareReleaseVersions(*version, *running) <= 0)
            co_return UpdateCheckResult{AppUpdateCheckStatus::upToDate, std::nullopt};
        QString versionText = release->tag.trimmed();
        if (versionText.startsWith(QLatin1Char('v')) || versionText.startsWith(QLatin1Char('V')))
            versionText.remove(0, 1);
        co_return UpdateCheckResult{AppUpdateCheckStatus::available,
                                    makeAppUpdateInfo(*runningText, versionText, *release)};
    } catch (...) {
        co_return failed;
    }
}

bool UpdateService::isCheckDue() {
    const auto last = prefs().read(prefkeys::appUpdateLastCheckTimestamp);
    if (!last || !*last) return true;
    return clock().epochMs() / 1000 - (*last)->toSecsSinceEpoch() >= kCheckIntervalSeconds;
}

void UpdateService::markChecked() {
    (void)prefs().write(prefkeys::appUpdateLastCheckTimestamp,
                        QDateTime::fromSecsSinceEpoch(clock().epochMs() / 1000, Qt::UTC));
}

bool UpdateService::isNotSkipped(const AppUpdateInfo& info) {
    const auto skipped = prefs().read(prefkeys::appUpdateSkippedVersion);
    return !(skipped && *skipped && **skipped == info.version);
}

void UpdateService::skipVersion(const AppUpdateInfo& info) {
    (void)prefs().write(prefkeys::appUpdateSkippedVersion, info.version);
}

std::optional<QString> UpdateService::downloadFolder() const {
    const auto support = parts_.supportFolder();
    if (!support || support->isEmpty()) return std::nullopt;
    return QDir(*support).filePath(QStringLiteral("vornak-update"));
}

QCoro::Task<AppUpdateInstallResult> UpdateService::installUpdate(AppUpdateInfo info, UpdateProgress onProgress) {
    if (info.isStore) co_return AppUpdateInstallResult::useBrowser;
    info.sha256 = info.sha256.toLower();
    if (!isLowerHex64(info.sha256)) co_return AppUpdateInstallResult::integrityFailed;

    const auto folder = downloadFolder();
    if (!folder) throw std::runtime_error("the application support folder is unknown");
    // Made (or its protection set again) right before each download: an unelevated process must
    // never be able to put a file there that the elevated app then starts.
    if (!parts_.protectFolder(*folder)) throw std::runtime_error("the update folder cannot be protected");
    const QString path = QDir(*folder).filePath(installerFileName(info));
    if (!removeEntry(path)) throw std::runtime_error("an earlier update file cannot be removed");

    auto downloading = parts_.download(info.installerUrl, path, std::move(onProgress));
    if (!co_await downloading) co_return AppUpdateInstallResult::downloadFailed;
    const QFileInfo file(path);
    if (!file.isSymLink() && !file.exists()) co_return AppUpdateInstallResult::downloadFailed;

    InstallerLaunchRequest request;
    request.path = QDir::toNativeSeparators(path).toStdString();
    request.sha256 = info.sha256.toStdString();
    request.sizeBytes = info.sizeBytes;
    request.args = splitWindowsParameters(info.installerArgs.toStdString());
    switch (parts_.launch(request)) {
        case InstallerLaunchOutcome::started:
            co_return AppUpdateInstallResult::started;
        case InstallerLaunchOutcome::missing:
            co_return AppUpdateInstallResult::downloadFailed;
        case InstallerLaunchOutcome::mismatch:
        case InstallerLaunchOutcome::refused:
            removeEntry(path);
            co_return AppUpdateInstallResult::integrityFailed;
        case InstallerLaunchOutcome::failed:
            break;
    }
    log(QStringLiteral("обновление: установщик не запустился"));
    co_return AppUpdateInstallResult::downloadFailed;
}

QCoro::Task<> autoUpdateCheck(AutoUpdateCheckParts parts) {
    try {
        co_await sleepFor(3000);
        if (!parts.stillShown()) co_return;
        Preferences& prefs = parts.prefs ? *parts.prefs : Preferences::instance();
        UpdateService& service = parts.service ? *parts.service : UpdateService::instance();
        const auto accepted = prefs.read(prefkeys::privacyAccepted04);
        if (!accepted || !*accepted) co_return;
        if (!service.isCheckDue()) co_return;
        // Marked before asking, so a failed check also waits a day.
        service.markChecked();
        auto checking = service.check(false);
        const UpdateCheckResult result = co_await checking;
        if (!parts.stillShown()) co_return;
        switch (result.status) {
            case AppUpdateCheckStatus::failed:
                co_return;
            case AppUpdateCheckStatus::upToDate:
                parts.setAvailableUpdate(std::nullopt);
                co_return;
            case AppUpdateCheckStatus::available:
                parts.setAvailableUpdate(service.isNotSkipped(*result.info) ? result.info : std::nullopt);
                co_return;
        }
    } catch (...) {
    }
}

bool isOpenableUpdateAddress(const QUrl& url, const QString& what) {
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return true;
    appLog(QStringLiteral("обновление: адрес не открыт (") + what + QStringLiteral("): не https"));
    return false;
}

bool openUpdateLink(const QString& text, const std::function<bool(const QUrl&)>& open) {
    if (text.trimmed().isEmpty() || !open) return false;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !isOpenableUpdateAddress(url, QStringLiteral("notes"))) return false;
    try {
        return open(url);
    } catch (...) {
        return false;
    }
}

}  // namespace vornak
