/*
 * Carries out the update card's two actions and turns their failures into snack-bar text.
 * install() awaits the update service, then stays silent, opens the installer address or shows a
 * message; openArchiveLink() goes straight to the address. Both use openAddress(), which reports a
 * refused address and a throwing opener alike as false. The fallback opener is a single
 * process-wide function.
 */
#include "connect/UpdateBanner.h"

#include "i18n/UiStrings.h"

namespace vornak {

namespace {
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open;
    return open;
}
}  // namespace

void installUpdateOpener(std::function<bool(const QUrl& url)> open) { opener() = std::move(open); }

// The first test covers the time before an opener is installed, since calling an empty
// std::function throws.
bool openUpdateAddress(const QUrl& url) { return opener() && opener()(url); }

UpdateBanner::UpdateBanner(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.shown) parts_.shown = [] { return true; };
    if (!parts_.snack) parts_.snack = [](const QString&) {};
    if (!parts_.open) parts_.open = openUpdateAddress;
}

QString UpdateBanner::resultText(AppUpdateInstallResult result) {
    const auto strings = currentStrings();
    switch (result) {
        case AppUpdateInstallResult::started:
            return {};
        case AppUpdateInstallResult::integrityFailed:
            return strings->updateFileRejected();
        case AppUpdateInstallResult::downloadFailed:
        // install() asks for this text only after the browser could not be opened, hence the same
        // message as a failed download.
        case AppUpdateInstallResult::useBrowser:
            return strings->updateDownloadFailed();
        case AppUpdateInstallResult::needsInstallPermission:
            return strings->updateAllowInstallApps();
        case AppUpdateInstallResult::signatureMismatch:
            return strings->updateSignatureInvalid();
    }
    return {};
}

bool UpdateBanner::openAddress(const QUrl& url, const QString& what) {
    if (!isOpenableUpdateAddress(url, what)) return false;
    try {
        return parts_.open(url);
    } catch (...) {
        return false;
    }
}

QCoro::Task<> UpdateBanner::install(AppUpdateInfo info) {
    if (busy_) co_return;
    // Set before the first suspension, so a second call during the download returns at once.
    busy_ = true;
    UpdateService& service = parts_.service ? *parts_.service : UpdateService::instance();
    AppUpdateInstallResult result = AppUpdateInstallResult::downloadFailed;
    try {
        auto installing = service.installUpdate(info, parts_.progress);
        result = co_await installing;
    } catch (...) {
        // The folder could not be prepared: as a failed download for the user.
        result = AppUpdateInstallResult::downloadFailed;
    }
    // The card may have gone while the download ran. busy_ is cleared on this path too, or later
    // installs would be ignored.
    if (!parts_.shown()) {
        busy_ = false;
        co_return;
    }
    busy_ = false;
    if (result == AppUpdateInstallResult::started) co_return;
    if (result == AppUpdateInstallResult::useBrowser) {
        if (!openAddress(info.installerUrl, QStringLiteral("installer"))) parts_.snack(resultText(result));
        co_return;
    }
    parts_.snack(resultText(result));
}

void UpdateBanner::openArchiveLink(const AppUpdateInfo& info) {
    // The address is tried in any case; shown() only decides whether a failure is told.
    if (!openAddress(info.archiveUrl, QStringLiteral("archive")) && parts_.shown())
        parts_.snack(currentStrings()->updateDownloadFailed());
}

}  // namespace vornak
