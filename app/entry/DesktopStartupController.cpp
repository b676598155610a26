#include "entry/DesktopStartupController.h"

#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"

#include <QGuiApplication>

namespace vornak {

DesktopStartupState DesktopStartupState::copy(std::optional<LaunchAtLoginResult> launchAtLogin_, std::optional<bool> startHidden_,
                                              std::optional<bool> loading_, std::optional<bool> updatingLaunchAtLogin_) const {
    DesktopStartupState next = *this;
    if (launchAtLogin_) next.launchAtLogin = *launchAtLogin_;
    if (startHidden_) next.startHidden = *startHidden_;
    if (loading_) next.loading = *loading_;
    if (updatingLaunchAtLogin_) next.updatingLaunchAtLogin = *updatingLaunchAtLogin_;
    return next;
}

DesktopStartupController::DesktopStartupController(LaunchAtLoginControl& service, KeyValueStore& prefs)
    : service_(service), prefs_(prefs) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lifecycle_ = QObject::connect(app, &QGuiApplication::applicationStateChanged,
                                      [this](Qt::ApplicationState s) { onApplicationStateChanged(s); });
    }
    detach(load());
}

DesktopStartupController::~DesktopStartupController() { close(); }

void DesktopStartupController::close() {
    if (lifecycle_) QObject::disconnect(lifecycle_);
    closed_ = true;
    guard_.invalidate();
}

void DesktopStartupController::onApplicationStateChanged(Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive && !closed_) detach(load());
}

void DesktopStartupController::publish(DesktopStartupState next) {
    if (closed_ || (published_ && next == state_.value())) return;
    published_ = true;
    state_.set(std::move(next));
}

QCoro::Task<> DesktopStartupController::load() {
    auto alive = guard_.watch();
    publish(state_.value().copy(std::nullopt, std::nullopt, true));
    LaunchAtLoginResult result;
    try {
        result = co_await service_.readLaunchAtLogin();
    } catch (const std::exception& error) {
        // Without this the page would stay on its spinner-less "loading" for good.
        if (alive) publish(state_.value().copy(LaunchAtLoginResult{LaunchAtLoginState::error, QString::fromUtf8(error.what())},
                                               std::nullopt, false));
        co_return;
    }
    if (!alive) co_return;
    auto hidden = Preferences(prefs_).read(prefkeys::desktopStartHidden);
    if (!hidden) {
        publish(state_.value().copy(LaunchAtLoginResult{LaunchAtLoginState::error, hidden.error()}, std::nullopt, false));
        co_return;
    }
    publish(state_.value().copy(result, *hidden, false));
}

QCoro::Task<> DesktopStartupController::setStartHidden(bool hidden) {
    Preferences(prefs_).write(prefkeys::desktopStartHidden, hidden);
    publish(state_.value().copy(std::nullopt, hidden));
    co_return;
}

QCoro::Task<bool> DesktopStartupController::setLaunchAtLogin(bool enabled) {
    if (state_.value().updatingLaunchAtLogin || closed_) co_return false;
    auto alive = guard_.watch();
    publish(state_.value().copy(std::nullopt, std::nullopt, std::nullopt, true));
    LaunchAtLoginResult result;
    try {
        result = co_await service_.setLaunchAtLogin(enabled);
    } catch (const std::exception&) {
        // The switch keeps its last known state; a flag left set would block it for good.
        if (!alive || closed_) co_return false;
        publish(state_.value().copy(std::nullopt, std::nullopt, std::nullopt, false));
        co_return true;
    }
    if (!alive || closed_) co_return false;
    publish(state_.value().copy(result, std::nullopt, std::nullopt, false));
    co_return result.state == LaunchAtLoginState::error || result.state == LaunchAtLoginState::unavailable;
}

}  // namespace vornak
