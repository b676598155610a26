#pragma once
// The state of the desktop start-up settings page: start at login and start hidden, reloaded each
// time the application comes back to the foreground.
#include "common/Observable.h"
#include "entry/LaunchAtLogin.h"

#include <QMetaObject>
#include <optional>

namespace vornak {

class KeyValueStore;

struct DesktopStartupState {
    LaunchAtLoginResult launchAtLogin{LaunchAtLoginState::unavailable, std::nullopt};
    bool startHidden = false;
    bool loading = true;
    bool updatingLaunchAtLogin = false;

    bool operator==(const DesktopStartupState&) const = default;
    // A copy with the given fields replaced.
    DesktopStartupState copy(std::optional<LaunchAtLoginResult> launchAtLogin_ = std::nullopt,
                             std::optional<bool> startHidden_ = std::nullopt, std::optional<bool> loading_ = std::nullopt,
                             std::optional<bool> updatingLaunchAtLogin_ = std::nullopt) const;
};

class DesktopStartupController {
public:
    static inline const QString kStartHiddenPref = QStringLiteral("desktopStartHidden");

    // Loads once at once, and again whenever the application becomes active.
    DesktopStartupController(LaunchAtLoginControl& service, KeyValueStore& prefs);
    ~DesktopStartupController();
    DesktopStartupController(const DesktopStartupController&) = delete;
    DesktopStartupController& operator=(const DesktopStartupController&) = delete;

    ObservableValue<DesktopStartupState>& state() { return state_; }
    const DesktopStartupState& current() const { return state_.value(); }

    QCoro::Task<> load();
    // The start-hidden switch.
    QCoro::Task<> setStartHidden(bool hidden);
    // The start-at-login switch; ignored while a change is under way. True when the change failed
    // (an error or unavailable answer, or a throw) while the holder was open: the page's toast.
    QCoro::Task<bool> setLaunchAtLogin(bool enabled);
    // The application life cycle (called by the application-state hook; tests call it directly).
    void onApplicationStateChanged(Qt::ApplicationState state);
    // Stops observing the life cycle, then stops publishing.
    void close();

private:
    // Only a record that differs from the current one, or the first, reaches the listeners.
    void publish(DesktopStartupState next);

    LaunchAtLoginControl& service_;
    KeyValueStore& prefs_;
    ObservableValue<DesktopStartupState> state_;
    QMetaObject::Connection lifecycle_;
    bool closed_ = false;
    bool published_ = false;
    LifetimeGuard guard_;
};

}  // namespace vornak
