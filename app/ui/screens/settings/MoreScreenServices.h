#pragma once
// The services the more tab works with: the process-wide ones unless a test or the screenshot tool
// hands the page its own.
#include "backend/DeviceInfo.h"
#include "connect/UpdateService.h"
#include "ui/screens/update/UpdateInstallFlow.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class AppStateStore;
class Preferences;

struct MoreScreenServices {
    // None: the process-wide preferences and app state.
    Preferences* prefs = nullptr;
    AppStateStore* state = nullptr;
    // Awaited before the page's first reads; empty: they are read at once.
    std::function<QCoro::Task<>()> ready;
    // The version and build number; empty: the program's own.
    std::function<std::optional<PackageInfo>()> packageInfo;
    // The manual release check; empty: the update service's.
    std::function<QCoro::Task<UpdateCheckResult>()> checkUpdate;
    UpdateInstallParts install;
    // The page's message bar; empty: the snack bar of the window the page is in.
    InstallMessageBar messageBar;
    // A short text without a page; empty: the app-wide toasts.
    std::function<void(const QString&)> toast;
    // A short text over the page; empty: the toast host above the page.
    std::function<void(const QString&)> pageToast;
    // A yes-or-no question over the page; empty: the confirmation dialog.
    std::function<QCoro::Task<bool>(QString title, QString body, QString confirmLabel)> confirm;
    // The session reset and the clean-up after it; empty: the account's own.
    std::function<QCoro::Task<bool>()> endSession;
    // Navigation; empty: the app's router (`go` replaces the stack).
    std::function<void(const QString&)> go;
    std::function<void(const QString&)> push;
    std::function<QCoro::Task<>(QString)> pushUntilPopped;
    // Runs after the next frame is drawn; empty: after the page's window shows its next frame.
    std::function<void(std::function<void()>)> afterFrame;
    // Shows the guided tour on the home page again; empty: the first-run tip's.
    std::function<void()> showTour;
    // Empty: the app log.
    std::function<void(const QString&)> log;

    static MoreScreenServices current();
    // Installed by tests and the screenshot tool (empty: the process-wide services).
    static std::function<MoreScreenServices()>& provider();
};

}  // namespace vornak
