#pragma once
// What the screens that install an app update share: the message of each outcome, the download's
// progress texts and the throttle of the message bar's percentages, the install that opens the
// browser for a release the app cannot install itself, and that install with its messages in the
// message bar of the screen it was started from (the more tab and the update dialog).
#include "backend/AppUpdateInfo.h"
#include "connect/UpdateService.h"
#include "i18n/UiStrings.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QQuickItem;

namespace vornak {

// The message of an install's outcome; empty where nothing more is said (the installer runs, or
// the browser took over).
QString installOutcomeMessage(AppUpdateInstallResult result, const UiStrings& s);

// "Downloading…" before the first percentage, then "Downloading N%".
QString downloadingText(std::optional<int> percent, const UiStrings& s);

// The message bar's percentages: a figure is shown only when it lies more than 4 points above the
// last one shown, so the first is 4 % and each later one at least 5 points further.
class InstallProgressThrottle {
public:
    // The whole percentage to show for this progress call, or none (nothing new, or no total).
    std::optional<int> next(qint64 received, qint64 total);

private:
    int lastShown_ = -1;
};

// What an install needs of the services; the process's own where a member is missing.
struct UpdateInstallParts {
    // Downloads, checks and starts the installer (the update service's install).
    std::function<QCoro::Task<AppUpdateInstallResult>(AppUpdateInfo, UpdateProgress)> install;
    // The system's opener of an update's web addresses (the installed update opener).
    std::function<bool(const QUrl&)> open;
};

// Runs the install and, when the release is one for the browser, opens its installer address (the
// release page when it names none) through the update links' own checks. Gives the outcome as the
// install gave it.
QCoro::Task<AppUpdateInstallResult> installUpdateOrOpenBrowser(UpdateInstallParts parts, AppUpdateInfo release,
                                                               UpdateProgress onProgress);

// The message bar of the screen an install reports to; an empty `show` is a screen without one.
struct InstallMessageBar {
    std::function<void(const QString& text, int ms)> show;
    std::function<void()> hide;
};

// The snack bar of the window that `context` is in; none outside a frame.
InstallMessageBar windowMessageBar(QQuickItem* context);

inline constexpr int kInstallProgressMessageMs = 300'000;
inline constexpr int kInstallOutcomeMessageMs = 4'000;

// The install with its messages: "Downloading…" and then the throttled percentages, each for
// 300 s, then the outcome's message for 4 s while `stillShown` holds. An install that throws
// counts as a failed download; `onError` gets the error's type name first.
QCoro::Task<AppUpdateInstallResult> installWithMessages(UpdateInstallParts parts, AppUpdateInfo release,
                                                        InstallMessageBar bar, std::function<bool()> stillShown,
                                                        std::function<void(const QString& errorType)> onError);

}  // namespace vornak
