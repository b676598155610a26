#include "connect/AccountDataCleaner.h"

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"
#include "common/AppPaths.h"
#include "common/FolderWipe.h"
#include "connect/AppStateStore.h"
#include "connect/CoreMonitor.h"
#include "desktop/DnsPolicyGuard.h"
#include "desktop/HostRouteGuard.h"
#include "desktop/RunFolder.h"
#include "desktop/VpnService.h"
#include "log/AppLog.h"
#include "log/HostErrors.h"
#include "servers/ProfilesService.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/DbSchema.h"
#include "storage/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace vornak {
namespace {

const QString kLogPrefix = QStringLiteral("clear app data: ");
const QString kDnsRecord = QStringLiteral("dns-guard.json");
const QString kRoutesRecord = QStringLiteral("host-routes.json");

[[noreturn]] void fail(const QString& why) { throw std::runtime_error(why.toStdString()); }

void check(const Status& status) {
    if (!status) fail(status.error());
}

// The support folder, and the cache root where the platform keeps it apart.
QStringList appRoots() {
    QStringList roots;
    if (const auto support = AppPaths::supportDir()) roots << *support;
    if (const auto cache = AppPaths::cacheDir()) roots << *cache;
    return roots;
}

bool sameOrInside(const QString& path, const QString& folder) {
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    const QString f = QDir::cleanPath(QDir(folder).absolutePath());
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

}  // namespace

AccountDataCleaner& AccountDataCleaner::instance() {
    static AccountDataCleaner cleaner;
    return cleaner;
}

AccountDataCleaner::AccountDataCleaner() : AccountDataCleaner(Parts{}) {}

AccountDataCleaner::AccountDataCleaner(Parts parts) { setParts(std::move(parts)); }

void AccountDataCleaner::setParts(Parts parts) {
    if (!parts.refreshVpnStatus)
        parts.refreshVpnStatus = []() -> QCoro::Task<> {
            VpnService& vpn = VpnService::instance();
            auto ready = vpn.initialize();
            co_await ready;
            auto reading = vpn.refreshStatus2();
            co_await reading;
        };
    if (!parts.vpnUpOrStarting) parts.vpnUpOrStarting = [] { return VpnService::instance().isUpOrStarting(); };
    if (!parts.stopVpn)
        parts.stopVpn = [](QString reason) { return VpnService::instance().requestStop(std::move(reason)); };
    if (!parts.removeHostRoutes) parts.removeHostRoutes = [] { return HostRouteGuard::instance().removeAll(); };
    if (!parts.restoreDnsPolicy) parts.restoreDnsPolicy = [] { return DnsPolicyGuard::instance().restore(); };
    if (!parts.disableLaunchAtLogin) parts.disableLaunchAtLogin = []() -> QCoro::Task<bool> { co_return true; };
    if (!parts.resetUserAgent) parts.resetUserAgent = []() -> QCoro::Task<> { co_return; };
    if (!parts.stopCoreMonitor) parts.stopCoreMonitor = [] { CoreMonitor::instance().stop(); };
    if (!parts.clearSession) parts.clearSession = [] { SessionSync::instance().clear(); };
    if (!parts.publishSubscriptionCount)
        parts.publishSubscriptionCount = [](int n) { ProfilesService::instance().importedSubscriptionCount().set(n); };
    parts_ = std::move(parts);
}

void AccountDataCleaner::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

bool AccountDataCleaner::isVpnIdle() const {
    const AppState& s = (parts_.store ? *parts_.store : AppStateStore::instance()).state();
    return s.runningConfigId == 0 && s.targetConfigId == 0 && s.vpnActionState == VpnActionState::idle;
}

QCoro::Task<bool> AccountDataCleaner::stopVpnForSignOut() {
    if (isVpnIdle()) {
        try {
            auto refreshing = parts_.refreshVpnStatus();
            co_await refreshing;
        } catch (...) {
        }
        if (isVpnIdle() && !parts_.vpnUpOrStarting()) co_return true;
    }
    auto stopping = parts_.stopVpn(kStopReason);
    const VpnCommandResult result = co_await stopping;
    co_return result.state == NativeVpnCommandState::success;
}

QCoro::Task<bool> AccountDataCleaner::runCleanupStep(QString name, std::function<QCoro::Task<>()> step) {
    std::exception_ptr error;
    try {
        auto running = step();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return true;
    log(kLogPrefix + QStringLiteral("шаг «") + name + QStringLiteral("» упал (") + describeHostError(error) +
        QStringLiteral(")\n") +
        errorTraceLine(QStringLiteral("clean-up step ") + name, error));
    co_return false;
}

QCoro::Task<bool> AccountDataCleaner::clearAppData() {
    bool result = false;
    bool tunnelStopped = false;
    try {
        try {
            auto stopping = stopVpnForSignOut();
            tunnelStopped = co_await stopping;
            if (!tunnelStopped) log(kLogPrefix + QStringLiteral("VPN не остановился, чистим данные всё равно"));
        } catch (...) {
            log(kLogPrefix + QStringLiteral("стоп VPN упал (") + describeHostError(std::current_exception()) +
                QStringLiteral("), чистим данные всё равно"));
        }
        result = tunnelStopped;

        try {
            auto disabling = parts_.disableLaunchAtLogin();
            if (!co_await disabling) result = false;
        } catch (...) {
            result = false;
        }

        const std::pair<QString, std::function<QCoro::Task<>()>> steps[] = {
            {QStringLiteral("prefs"), [this] { return resetPreferences(); }},
            {QStringLiteral("user-agent"), [this] { return parts_.resetUserAgent(); }},
            {QStringLiteral("db"), [this] { return clearDatabase(); }},
            {QStringLiteral("runtime-files"), [this, tunnelStopped] { return clearRuntimeFiles(tunnelStopped); }},
            {QStringLiteral("dat"), [this] { return resetDatFolder(); }},
            {QStringLiteral("cache"), [this] { return clearCache(); }},
        };
        for (const auto& [name, step] : steps) {
            auto running = runCleanupStep(name, step);
            if (!co_await running) result = false;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    co_return result;
}

QCoro::Task<> AccountDataCleaner::resetPreferences() {
    Preferences& prefs = parts_.prefs ? *parts_.prefs : Preferences::instance();
    check(prefs.resetAll());
    // Read back as "nothing ran, nothing chosen, no setting picked" rather than as absent keys.
    check(prefs.write(prefkeys::runningConfigId, 0));
    check(prefs.write(prefkeys::lastConfigId, 0));
    check(prefs.write(prefkeys::xraySettingId, -1));
    co_return;
}

QCoro::Task<> AccountDataCleaner::clearDatabase() {
    AppDatabase& db = parts_.db ? *parts_.db : AppDatabase::instance();
    for (const TableDef* table : {&schema::geoData(), &schema::coreConfig(), &schema::subscription()}) {
        auto removing = db.remove(*table, DbWhere::all());
        const Expected<qint64> removed = co_await removing;
        if (!removed) fail(removed.error());
    }
    parts_.publishSubscriptionCount(0);
}

QCoro::Task<> AccountDataCleaner::clearRuntimeFiles(bool tunnelStopped) {
    // A core still running may be using these files, and the guard records in them are what puts
    // the network back once it ends.
    if (!tunnelStopped) fail(QStringLiteral("the tunnel did not stop; the run folder stays"));
    const std::optional<QString> run = RunFolder::path();
    if (!run || !QFileInfo(*run).exists()) co_return;
    check(checkWipeableFolder(*run, appRoots()));

    auto routes = parts_.removeHostRoutes();
    co_await routes;
    auto dns = parts_.restoreDnsPolicy();
    co_await dns;

    QStringList kept;
    if (DnsPolicyGuard::readSaved()) kept << kDnsRecord;
    if (!HostRouteGuard::readSaved().isEmpty() || !HostRouteGuard::readPending().isEmpty()) kept << kRoutesRecord;
    if (kept.isEmpty()) {
        if (!removeEntryNoFollow(*run)) fail(QStringLiteral("the run folder could not be removed"));
        co_return;
    }
    wipeFolderEntries(*run, [&kept](const QFileInfo& entry) { return entry.isFile() && kept.contains(entry.fileName()); });
    fail(QStringLiteral("a network change is still recorded (") + kept.join(QStringLiteral(", ")) +
         QStringLiteral("); its record stays for the next restore"));
}

QCoro::Task<> AccountDataCleaner::resetDatFolder() {
    const std::optional<QString> dat = AppPaths::supportFile(QStringLiteral("dat"));
    if (!dat) fail(QStringLiteral("the application support folder is not known"));
    if (QFileInfo(*dat).exists() || QFileInfo(*dat).isSymLink()) {
        check(checkWipeableFolder(*dat, appRoots()));
        // The rule packs' own files ("vn-*.dat") are the routing settings' and survive the account.
        wipeFolderEntries(*dat, [](const QFileInfo& entry) {
            const QString name = entry.fileName();
            return entry.isFile() && name.startsWith(QLatin1String("vn-")) && name.endsWith(QLatin1String(".dat"));
        });
    } else {
        QDir().mkpath(*dat);
    }
    if (!parts_.readAsset) co_return;
    for (const QString& asset : parts_.coreDataAssets) {
        const std::optional<QByteArray> bytes = parts_.readAsset(asset);
        if (!bytes) continue;
        const QString target = *dat + QLatin1Char('/') + asset.section(QLatin1Char('/'), -1);
        QFile file(target);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(*bytes);
    }
}

QCoro::Task<> AccountDataCleaner::clearCache() {
    const std::optional<QString> cache = AppPaths::cacheDir();
    if (!cache || !(QFileInfo(*cache).exists() || QFileInfo(*cache).isSymLink())) co_return;
    check(checkWipeableFolder(*cache, appRoots()));
    // A cache root set to the support folder (or above it) would take the account-free data with it.
    if (const auto support = AppPaths::supportDir(); support && sameOrInside(*support, *cache))
        fail(QStringLiteral("the cache folder holds the application support folder"));
    wipeFolderEntries(*cache);
}

void AccountDataCleaner::finish() {
    parts_.stopCoreMonitor();
    AppStateStore& store = parts_.store ? *parts_.store : AppStateStore::instance();
    store.setRunningConfigId(0);
    store.setTargetConfigId(0);
    store.setVpnActionState(VpnActionState::idle);
    store.setVpnError(QString());
    store.resetIpProbes();
    store.resetTrafficStats();
    store.setSelectedConfigId(-2);
    parts_.clearSession();
    TrafficQuota& quota = parts_.quota ? *parts_.quota : TrafficQuota::instance();
    if (quota.value().active) quota.reset();
    cleared_.set(cleared_.value() + 1);
}

QCoro::Task<bool> endAccountSession(ApiClient& api, AccountDataCleaner& cleaner) {
    auto resetting = api.resetSession();
    co_await resetting;
    auto clearing = cleaner.clearAppData();
    co_return co_await clearing;
}

}  // namespace vornak
