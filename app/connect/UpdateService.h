#pragma once
// The app's own update: the release check against the backend, the daily automatic check that
// offers an update to the home screen, the skipped version, and the installer's download,
// verification and start.
//
// The installer runs elevated, so it is kept where no unelevated process can change it: the folder
// "vornak-update" of the application support folder, made and protected afresh before each download
// (Administrators and SYSTEM only; 0700 elsewhere). The downloaded file is opened without following
// links, held so nothing can change it, and hashed and started through that same hold
// (InstallerLaunch.h).
#include "backend/AppUpdateInfo.h"
#include "common/Json.h"
#include "desktop/InstallerLaunch.h"
#include "storage/Preferences.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class AppUpdateCheckStatus { available, upToDate, failed };

struct UpdateCheckResult {
    AppUpdateCheckStatus status = AppUpdateCheckStatus::failed;
    std::optional<AppUpdateInfo> info;  // only with available
};

// The installer of this platform gives the first four; the screens know the other two as well.
enum class AppUpdateInstallResult {
    started,
    integrityFailed,
    downloadFailed,
    useBrowser,
    needsInstallPermission,
    signatureMismatch
};

// Bytes received so far and the total (-1 when the answer gives no length or is compressed).
using UpdateProgress = std::function<void(qint64 received, qint64 total)>;

class UpdateService {
public:
    // Missing parts are this platform's own.
    struct Parts {
        // The backend's public GET (no bearer token): the body of a 2xx answer, else none.
        std::function<QCoro::Task<std::optional<Json>>(QString path)> getPublic;
        // The running app's version text (without the build number); none when unknown.
        std::function<std::optional<QString>()> runningVersion;
        Preferences* prefs = nullptr;
        // The application support folder; none while unknown.
        std::function<std::optional<QString>()> supportFolder;
        // Fetches the installer address into the file; true when the file was written whole.
        std::function<QCoro::Task<bool>(QUrl url, QString path, UpdateProgress progress)> download;
        std::function<InstallerLaunchOutcome(const InstallerLaunchRequest&)> launch;
        // Makes the folder only administrators can write (FolderProtection.h); true when it is.
        std::function<bool(const QString& folder)> protectFolder;
        std::function<void(const QString& line)> log;
    };

    static constexpr qint64 kCheckIntervalSeconds = 24 * 60 * 60;

    UpdateService();
    explicit UpdateService(Parts parts);
    static UpdateService& instance();

    QCoro::Task<UpdateCheckResult> check(bool ignoreBanner = false);
    bool isCheckDue();
    void markChecked();
    bool isNotSkipped(const AppUpdateInfo& info);
    void skipVersion(const AppUpdateInfo& info);
    // Throws std::runtime_error when the download folder cannot be prepared or an earlier file
    // cannot be removed; every other failure is a result.
    QCoro::Task<AppUpdateInstallResult> installUpdate(AppUpdateInfo info, UpdateProgress onProgress = {});
    // The folder the installer is downloaded into; none while the support folder is unknown.
    std::optional<QString> downloadFolder() const;

private:
    Preferences& prefs();
    void log(const QString& line);
    Parts parts_;
};

// The automatic check the home screen starts when it opens: after 3 s, with the privacy terms
// accepted and the last check at least a day old, marks the check and asks; an available update that
// was not skipped is published into the app state, up to date clears it, a failure changes nothing.
// `stillShown` answers whether the home screen is still there (asked after each wait).
struct AutoUpdateCheckParts {
    UpdateService* service = nullptr;
    Preferences* prefs = nullptr;
    std::function<bool()> stillShown;
    std::function<void(const std::optional<AppUpdateInfo>& update)> setAvailableUpdate;
};
QCoro::Task<> autoUpdateCheck(AutoUpdateCheckParts parts);

// An address the elevated app may hand to the system's opener: https with a host. Anything else is
// refused with one app-log line, and the caller takes its failure path.
bool isOpenableUpdateAddress(const QUrl& url, const QString& what);

// Opens a link of the release notes in the system's handler; an empty text, a text that is not an
// address or not https, and a failure to open are dropped. `open` is the system's opener. True only
// when the opener took the address.
bool openUpdateLink(const QString& text, const std::function<bool(const QUrl&)>& open);

}  // namespace vornak
