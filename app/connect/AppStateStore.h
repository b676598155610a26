#pragma once
// The holder of the current app state. Services write through its named setters, which each make
// one new record from the current one; screens and services read the current record or follow the
// stream of records. Its two log lines trace the connection state.
#include "connect/AppState.h"
#include "connect/StateHolder.h"
#include "i18n/Locales.h"

#include <functional>

namespace vornak {

class Preferences;

class AppStateStore : public StateHolder<AppState> {
public:
    using LogSink = std::function<void(const QString&)>;

    // What the sign-out reset asks of services around the store; each step may be missing. The
    // process-wide store resets the session holder and the traffic quota.
    struct SignOutSteps {
        std::function<void()> stopCoreMonitor{};
        std::function<void()> resetSession{};
        std::function<void()> resetTrafficQuota{};
        std::function<void()> raiseAccountDataGeneration{};
    };

    // The one store of the process, created with the default record. Its creation makes the
    // interface locale follow the record's language.
    static AppStateStore& instance();
    // `prefs` none: the process-wide preferences; `log` none: the app log.
    explicit AppStateStore(Preferences* prefs = nullptr, LogSink log = {});

    void setSignOutSteps(SignOutSteps steps) { signOut_ = std::move(steps); }

    // Open until closed; writes to a closed store are dropped without a word.
    bool isOpen() const { return !closed_ && isActive(); }
    void update(AppState state) {
        if (isOpen()) emitIfActive(std::move(state));
    }
    // Once, at shutdown: marks the store closed, runs `shutdownServices`, closes the stream.
    void close(const std::function<void()>& shutdownServices = {});
    // The interface locale of the record's language.
    VnLang uiLocale() const { return uiLocaleForLanguage(state().languageCode); }

    void setVpnActionState(VpnActionState next);
    void setVpnError(const QString& text);
    void setPermission(PlatformPermissionKind kind, PlatformPermissionState permission);
    void setTargetConfigId(qint64 id) { change({.targetConfigId = id}); }
    void setRunningConfigId(qint64 id) { change({.runningConfigId = id}); }
    void clearSelectedConfigId() { change({.selectedConfigId = -1}); }
    // -2 after an account's data was cleared: nothing selected, and not even a wish to restore one.
    void setSelectedConfigId(qint64 id) { change({.selectedConfigId = id}); }
    // Nothing selected survives a restart; the running entry does (preference runningConfigId).
    void loadConfigIds();
    // The saved theme and language (unknown or absent: system and ru).
    void loadAppearance();
    void setThemeCode(ThemeCode code) { change({.themeCode = code}); }
    void setLanguageCode(LanguageCode code) { change({.languageCode = code}); }
    void setPinging(bool pinging) { change({.pinging = pinging}); }
    void setRefreshing(bool refreshing) { change({.refreshing = refreshing}); }
    void setUnreadNotifications(qint64 count) { change({.unreadNotifications = count}); }
    void setUnreadSupport(qint64 count);
    void setAvailableUpdate(const std::optional<AppUpdateInfo>& update);
    void setActiveOutboundTag(const std::optional<QString>& tag);
    void setTrafficStats(const TrafficStats& stats) { change({.trafficStats = stats}); }
    void resetTrafficStats() { change({.trafficStats = TrafficStats{}, .clearActiveOutboundTag = true}); }

    // The probe fields of the running connection; each raises ipInfoGeneration.
    void setIpInfoSuccess(const IpInfo& found);
    void setIpInfoFailed();
    void setLatencySuccess(qint64 delayMs);
    void setLatencyFailed();
    void setIpProbesLoading();
    void resetIpProbes();
    void setConnectionDuration(const QString& text);

    // Leaves the account: unless `keepTunnel`, the connection fields go back to idle first.
    void resetForSignOut(bool keepTunnel);

private:
    void change(const AppStateChange& c) { update(state().copyWith(c)); }
    void changeIpInfo(IpInfo info, std::optional<ConnectivityProbeState> latency,
                      std::optional<ConnectivityProbeState> ipInfo);
    Preferences& prefs();
    void log(const QString& line) const;

    Preferences* prefs_;
    LogSink log_;
    SignOutSteps signOut_;
    bool closed_ = false;
};

}  // namespace vornak
