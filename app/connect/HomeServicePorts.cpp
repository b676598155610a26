#include "connect/HomeServicePorts.h"

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"
#include "common/ToastService.h"
#include "connect/AppStateStore.h"
#include "connect/NetworkContext.h"
#include "connect/NetworkModeDetector.h"
#include "desktop/VpnService.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"

#include <algorithm>

namespace vornak {

QCoro::Task<VpnCommandResult> VpnServiceControl::startEntry(qint64 entryId, bool automation, QString reason) {
    auto starting = service_.startEntry(entryId, automation, reason);
    co_return co_await starting;
}
QCoro::Task<VpnCommandResult> VpnServiceControl::requestStop(QString reason) {
    auto stopping = service_.requestStop(reason);
    co_return co_await stopping;
}
QCoro::Task<VpnCommandResult> VpnServiceControl::restart(QString reason) {
    auto restarting = service_.restart(reason);
    co_return co_await restarting;
}
QCoro::Task<> VpnServiceControl::refreshStatus() {
    auto refreshing = service_.refreshStatus2();
    co_await refreshing;
}
bool VpnServiceControl::automationBlocked() const { return service_.automationBlockedSince().has_value(); }
int VpnServiceControl::busyCount() const { return service_.busyCount(); }
int VpnServiceControl::operationId() const { return service_.operationId(); }
int VpnServiceControl::personCommands() const { return service_.personCommands(); }
void VpnServiceControl::notePersonCommand() { service_.notePersonCommand(); }

QCoro::Task<Expected<std::optional<CoreConfigRow>>> DatabaseEntryStore::row(qint64 id) {
    auto reading = db_.coreConfigDao().byId(id);
    co_return co_await reading;
}

QCoro::Task<Expected<QList<CoreConfigRow>>> DatabaseEntryStore::sessionRows() {
    const qint64 subId = prefs_.read(prefkeys::vnSessionSubId).valueOr(0);
    if (subId <= 0) co_return QList<CoreConfigRow>{};
    auto reading = db_.coreConfigDao().outboundsOfSubscription(subId);
    auto rows = co_await reading;
    if (!rows) co_return rows;
    QList<CoreConfigRow> sorted = rows.value();
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    co_return sorted;
}

qint64 DatabaseEntryStore::sessionSubscriptionId() const { return prefs_.read(prefkeys::vnSessionSubId).valueOr(0); }

QCoro::Task<Expected<QList<qint64>>> DatabaseEntryStore::otherSubscriptionIds() {
    const qint64 session = sessionSubscriptionId();
    auto reading = db_.subscriptionDao().select();
    const auto rows = co_await reading;
    if (!rows) co_return unexpected(rows.error());
    QList<qint64> ids;
    for (const SubscriptionRow& row : *rows)
        if (row.id != session) ids << row.id;
    co_return ids;
}

QCoro::Task<Expected<QList<CoreConfigRow>>> DatabaseEntryStore::subscriptionRows(qint64 subId) {
    auto reading = db_.coreConfigDao().outboundsOf(subId);
    co_return co_await reading;
}

QCoro::Task<> SessionSyncPort::sync(bool force) {
    auto syncing = sync_.sync(force);
    (void)co_await syncing;
}
bool SessionSyncPort::takeSignedOut() { return sync_.takeSignedOutByServer(); }
AccessInfo SessionSyncPort::access() const { return sync_.access(); }
qint64 SessionSyncPort::refreshIntervalSeconds() const { return sync_.refreshInterval(); }
bool SessionSyncPort::showMeteredTabForView() const { return sync_.showMeteredTabForView(); }
void SessionSyncPort::restoreShowMeteredTab() { sync_.restoreShowMeteredTab(); }
bool SessionSyncPort::sessionLoaded() const { return sync_.currentData().has_value(); }
std::optional<bool> SessionSyncPort::cachedShowMeteredTab() const { return sync_.showMeteredTab(); }
std::optional<QString> SessionSyncPort::supportAddress() const {
    const std::optional<SessionData> session = sync_.currentData();
    return session ? session->supportUrl : std::nullopt;
}
std::optional<SessionData> SessionSyncPort::currentSession() const { return sync_.currentData(); }
quint64 SessionSyncPort::sessionGeneration() const { return ApiClient::instance().sessionGeneration(); }
Subscription SessionSyncPort::subscribeChanges(std::function<void()> listener) {
    return sync_.syncCounter().subscribe([listener](const qint64&) { listener(); });
}

HomeController::Parts processHomeParts(HomeUiHost& ui) {
    static VpnServiceControl vpn(VpnService::instance());
    static DatabaseEntryStore entries(AppDatabase::instance(), Preferences::instance());
    static SessionSyncPort session(SessionSync::instance());
    return HomeController::Parts{
        .store = &AppStateStore::instance(),
        .prefs = &Preferences::instance(),
        .vpn = &vpn,
        .ui = &ui,
        .entries = &entries,
        .session = &session,
        .toasts = &ToastService::instance(),
        .quotaExhausted = meteredQuotaSpent,
        .networkMode = [] { return NetworkContext::instance().mode; },
        .networkKind = [] { return NetworkContext::instance().kind; },
        .foreignVpn = [] { return NetworkContext::instance().foreignVpn; },
        .networkKindChanges = &NetworkModeDetector::instance().kindChanges(),
        .startNetworkWatch = [] { NetworkModeDetector::instance().startWatching(); },
        .devicePath = &NetworkContext::instance().deviceNetworkUp,
        .detectNetworkMode =
            [] {
                // Not awaited, and bounded: the sweep does not wait for the verdict.
                detach(withTimeout(NetworkModeDetector::instance().detect(true), 12000));
            },
    };
}

}  // namespace vornak
