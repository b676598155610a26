#pragma once
// The end of an account's session on this device: everything that belonged to it, or would carry
// it over to the next account, goes — the running tunnel, start at login, the account's
// preferences, the stored entries, the run files, the downloaded rule data, the cache and the
// in-memory state. The steps run in a fixed order; a failing step is logged and the rest still runs,
// and the in-memory state is reset whatever happened.
//
// The run folder holds the only records from which the DNS client policy and the host routes are
// put back, so it goes only once the tunnel has stopped, after the guards have undone their changes,
// and a record that still lists a change stays.
#include "bridge/VpnCommandResult.h"
#include "common/Observable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class ApiClient;
class AppDatabase;
class AppStateStore;
class Preferences;
class TrafficQuota;

class AccountDataCleaner {
public:
    // Each missing part is the process-wide service of its layer; the composition root fills the
    // ones from above (start at login, the IP-check client, the shipped rule files).
    struct Parts {
        AppStateStore* store = nullptr;
        Preferences* prefs = nullptr;
        AppDatabase* db = nullptr;
        TrafficQuota* quota = nullptr;
        // The VPN service: its status re-read (after its set-up), its "up or starting" test and its stop.
        std::function<QCoro::Task<>()> refreshVpnStatus;
        std::function<bool()> vpnUpOrStarting;
        std::function<QCoro::Task<VpnCommandResult>(QString reason)> stopVpn;
        // The network guards' undo from their records.
        std::function<QCoro::Task<>()> removeHostRoutes;
        std::function<QCoro::Task<>()> restoreDnsPolicy;
        // Switches start at login off; true when it then reads disabled.
        std::function<QCoro::Task<bool>()> disableLaunchAtLogin;
        // The IP-check client's one-time set-up, then its User-Agent set again.
        std::function<QCoro::Task<>()> resetUserAgent;
        // The rule files that ship with the program, copied back into "dat" under their last segment.
        QStringList coreDataAssets;
        std::function<std::optional<QByteArray>(const QString& asset)> readAsset;
        std::function<void()> stopCoreMonitor;
        std::function<void()> clearSession;
        std::function<void(int count)> publishSubscriptionCount;
        std::function<void(const QString&)> log;
    };

    static inline const QString kStopReason = QStringLiteral("выход из аккаунта: очистка данных");

    static AccountDataCleaner& instance();
    AccountDataCleaner();
    explicit AccountDataCleaner(Parts parts);
    // Replaces the parts (missing ones become the process-wide services again).
    void setParts(Parts parts);

    // The whole clean-up: true when the tunnel was stopped (or none ran), start at login is off and
    // every step succeeded.
    QCoro::Task<bool> clearAppData();
    // True when the tunnel was stopped or was not running.
    QCoro::Task<bool> stopVpnForSignOut();
    // No running entry, no start under way and the action state idle.
    bool isVpnIdle() const;
    // Runs one step; its error becomes one log line and false.
    QCoro::Task<bool> runCleanupStep(QString name, std::function<QCoro::Task<>()> step);

    // Raised at the end of every clean-up; the home controller and the top-up orders follow it.
    ObservableValue<qint64>& dataClearedCounter() { return cleared_; }

private:
    QCoro::Task<> resetPreferences();
    QCoro::Task<> clearDatabase();
    QCoro::Task<> clearRuntimeFiles(bool tunnelStopped);
    QCoro::Task<> resetDatFolder();
    QCoro::Task<> clearCache();
    void finish();
    void log(const QString& line) const;

    Parts parts_;
    ObservableValue<qint64> cleared_{0};
};

// Ends the account's session on this device in the one order that is allowed: the backend client
// forgets the tokens and account keys, then the clean-up runs. Gives the clean-up's result.
QCoro::Task<bool> endAccountSession(ApiClient& api, AccountDataCleaner& cleaner);

}  // namespace vornak
