/*
 * Runs an update's install and reports it in a message bar. installWithMessages is the outer
 * layer: it shows the first text, passes a progress callback down and turns the result into a
 * closing message. installUpdateOrOpenBrowser, the inner layer, awaits the install and sends the
 * user to the browser when the outcome asks for it. Exceptions pass through the inner layer and
 * are caught in the outer one, so a caller of the inner one alone has to catch them itself.
 */
#include "ui/screens/update/UpdateInstallFlow.h"

#include "connect/UpdateBanner.h"
#include "log/HostErrors.h"
#include "ui/shell/ToastHost.h"

#include <QPointer>
#include <memory>

namespace vornak {

QString installOutcomeMessage(AppUpdateInstallResult result, const UiStrings& s) {
    switch (result) {
        case AppUpdateInstallResult::started:
        case AppUpdateInstallResult::useBrowser:
            return {};
        case AppUpdateInstallResult::integrityFailed:
            return s.updateFileRejected();
        case AppUpdateInstallResult::downloadFailed:
            return s.updateDownloadFailed();
        case AppUpdateInstallResult::needsInstallPermission:
            return s.updateAllowInstallApps();
        case AppUpdateInstallResult::signatureMismatch:
            return s.updateSignatureInvalid();
    }
    // Reached only by a value outside the named outcomes. The switch has no default, so a compiler
    // can warn when a new outcome gets no case.
    return {};
}

QString downloadingText(std::optional<int> percent, const UiStrings& s) {
    return percent ? s.updateDownloadingPercent(*percent) : s.updateDownloading();
}

std::optional<int> InstallProgressThrottle::next(qint64 received, qint64 total) {
    if (total <= 0) return std::nullopt;
    // Multiplies before dividing, as whole numbers would otherwise lose the fraction: 1 of 3 gives
    // 33, where dividing first would give 0.
    const auto percent = static_cast<int>(received * 100 / total);
    // Starting from -1, 3 lies 4 points above and is held back, while 4 lies 5 above and is shown;
    // after that 8 is held back and 9 shown. A figure that falls is never shown.
    if (percent - lastShown_ <= 4) return std::nullopt;
    lastShown_ = percent;
    return percent;
}

// The parameters are taken by value, so the coroutine keeps its own copies while it is suspended
// and the caller's may go.
QCoro::Task<AppUpdateInstallResult> installUpdateOrOpenBrowser(UpdateInstallParts parts, AppUpdateInfo release,
                                                               UpdateProgress onProgress) {
    AppUpdateInstallResult result = AppUpdateInstallResult::downloadFailed;
    if (parts.install) {
        // The release is passed on without a move, because its addresses are still needed after
        // the wait.
        auto installing = parts.install(release, std::move(onProgress));
        result = co_await installing;
    } else {
        auto installing = UpdateService::instance().installUpdate(release, std::move(onProgress));
        result = co_await installing;
    }
    if (result == AppUpdateInstallResult::useBrowser) {
        const QUrl address = release.installerUrl.isEmpty() ? release.releasePageUrl : release.installerUrl;
        // An address of the backend's answer: only https with a host reaches this elevated
        // program's opener. A refusal leaves nothing to do; the outcome stays what it was.
        (void)openUpdateLink(address.toString(QUrl::FullyEncoded),
                             parts.open ? parts.open : std::function<bool(const QUrl&)>(openUpdateAddress));
    }
    co_return result;
}

InstallMessageBar windowMessageBar(QQuickItem* context) {
    // Both functions keep a guarded pointer to the host. A window closed during the download turns
    // them into calls that do nothing.
    QPointer<ToastHost> host = ToastHost::of(context);
    if (!host) return {};
    InstallMessageBar bar;
    bar.show = [host](const QString& text, int ms) {
        if (host) host->showSnackbar(text, ms);
    };
    bar.hide = [host] {
        if (host) host->hideSnackbar();
    };
    return bar;
}

QCoro::Task<AppUpdateInstallResult> installWithMessages(UpdateInstallParts parts, AppUpdateInfo release,
                                                        InstallMessageBar bar, std::function<bool()> stillShown,
                                                        std::function<void(const QString& errorType)> onError) {
    // The progress texts keep the language the install began in; the outcome asks for the strings
    // again and so follows a change made meanwhile.
    const auto strings = currentStrings();
    if (bar.show) bar.show(downloadingText(std::nullopt, *strings), kInstallProgressMessageMs);
    // Shared, because a std::function may be copied, and each copy with a throttle of its own
    // would remember a different last figure.
    auto throttle = std::make_shared<InstallProgressThrottle>();
    UpdateProgress progress = [throttle, bar, strings](qint64 received, qint64 total) {
        if (!bar.show) return;
        const std::optional<int> percent = throttle->next(received, total);
        if (!percent) return;
        // The message on show can have most of its 300 s left, so it is taken down before the new
        // figure goes up.
        if (bar.hide) bar.hide();
        bar.show(downloadingText(percent, *strings), kInstallProgressMessageMs);
    };
    AppUpdateInstallResult result = AppUpdateInstallResult::downloadFailed;
    try {
        auto installing = installUpdateOrOpenBrowser(std::move(parts), std::move(release), std::move(progress));
        result = co_await installing;
    } catch (const std::exception& e) {
        if (onError) onError(errorTypeName(e));
        result = AppUpdateInstallResult::downloadFailed;
    } catch (...) {
        if (onError) onError(QStringLiteral("unknown exception"));
        result = AppUpdateInstallResult::downloadFailed;
    }
    // Ends the long-lived progress message after success and failure alike. An outcome without a
    // text, such as a started installer, leaves the bar empty.
    if (bar.hide) bar.hide();
    const QString message = installOutcomeMessage(result, *currentStrings());
    // An empty stillShown counts as a screen that is still there. It is asked only now, after the
    // wait, and only when there is a message to show.
    if (!message.isEmpty() && bar.show && (!stillShown || stillShown())) bar.show(message, kInstallOutcomeMessageMs);
    co_return result;
}

}  // namespace vornak
