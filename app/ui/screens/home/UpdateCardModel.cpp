#include "ui/screens/home/UpdateCardModel.h"

#include "ui/screens/ScreenStrings.h"

namespace vornak {

UpdateCardModel::UpdateCardModel(QObject* parent) : QObject(parent) {}

void UpdateCardModel::setVersion(const QString& v) {
    if (v == version_) return;
    version_ = v;
    emit changed();
}

QString UpdateCardModel::gateLevel() const {
    switch (gate_) {
    case ApkGateLevel::ok: return QStringLiteral("ok");
    case ApkGateLevel::soft: return QStringLiteral("soft");
    case ApkGateLevel::blocked: return QStringLiteral("blocked");
    }
    return {};
}

void UpdateCardModel::setGateLevel(const QString& level) {
    const ApkGateLevel g = level == QLatin1String("soft")      ? ApkGateLevel::soft
                           : level == QLatin1String("blocked") ? ApkGateLevel::blocked
                                                               : ApkGateLevel::ok;
    if (g == gate_) return;
    gate_ = g;
    emit changed();
}

void UpdateCardModel::setGateDaysLeft(int days) {
    if (days == gateDays_) return;
    gateDays_ = days;
    emit changed();
}

UpdateCardText UpdateCardModel::texts() const {
    const std::optional<int> days = gate_ == ApkGateLevel::soft ? std::optional(gateDays_) : std::nullopt;
    return updateCardText(version_, downloading_, progress_, days, *screenStrings());
}

void UpdateCardModel::install() {
    if (downloading_) return;
    UpdateCardPort* port = UpdateCardPort::instance();
    const std::optional<AppUpdateInfo> info = port ? port->offeredUpdate() : std::nullopt;
    if (!info) return;
    downloading_ = true;
    progress_ = 0;
    emit changed();
    detach(runInstall(*info));
}

QCoro::Task<> UpdateCardModel::runInstall(AppUpdateInfo info) {
    const LifetimeGuard::Watch alive = guard_.watch();
    UpdateCardPort* port = UpdateCardPort::instance();
    AppUpdateInstallResult result = AppUpdateInstallResult::downloadFailed;
    try {
        auto task = port->installUpdate(info, [this, alive](qint64 received, qint64 total) {
            if (total <= 0 || !alive) return;
            progress_ = std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
            emit changed();
        });
        result = co_await task;
    } catch (...) {
        result = AppUpdateInstallResult::downloadFailed;  // every failure is one snackbar
    }
    if (!alive) co_return;
    downloading_ = false;
    emit changed();
    finish(result, info);
}

void UpdateCardModel::finish(AppUpdateInstallResult result, const AppUpdateInfo& info) {
    const auto s = screenStrings();
    switch (result) {
    case AppUpdateInstallResult::started: return;
    case AppUpdateInstallResult::integrityFailed: emit snackbar(s->updateFileRejected()); return;
    case AppUpdateInstallResult::downloadFailed: emit snackbar(s->updateDownloadFailed()); return;
    case AppUpdateInstallResult::needsInstallPermission: emit snackbar(s->updateAllowInstallApps()); return;
    case AppUpdateInstallResult::signatureMismatch: emit snackbar(s->updateSignatureInvalid()); return;
    case AppUpdateInstallResult::useBrowser: {
        // The address comes from the backend and this program runs elevated: web addresses only.
        const QString address = info.installerUrl.toString();
        bool opened = false;
        try {
            opened = isOpenableUpdateAddress(address) && UpdateCardPort::instance() &&
                     UpdateCardPort::instance()->openExternal(address);
        } catch (...) {
            opened = false;
        }
        if (!opened) emit snackbar(s->updateDownloadFailed());
        return;
    }
    }
}

void UpdateCardModel::openReleasePage() {
    UpdateCardPort* port = UpdateCardPort::instance();
    const std::optional<AppUpdateInfo> info = port ? port->offeredUpdate() : std::nullopt;
    bool opened = false;
    try {
        opened = info && port->openArchiveLink(*info);
    } catch (...) {
        opened = false;
    }
    if (!opened) emit snackbar(screenStrings()->updateDownloadFailed());
}

}  // namespace vornak
