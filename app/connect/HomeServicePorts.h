#pragma once
// The home controller's ports on the real services: the VPN service, the database's stored entries
// and the session holder.
#include "connect/HomeController.h"
#include "connect/HomePorts.h"

namespace vornak {

class AppDatabase;
class Preferences;
class SessionSync;
class VpnService;

class VpnServiceControl : public HomeVpnControl {
public:
    explicit VpnServiceControl(VpnService& service) : service_(service) {}
    QCoro::Task<VpnCommandResult> startEntry(qint64 entryId, bool automation, QString reason) override;
    QCoro::Task<VpnCommandResult> requestStop(QString reason) override;
    QCoro::Task<VpnCommandResult> restart(QString reason) override;
    QCoro::Task<> refreshStatus() override;
    bool automationBlocked() const override;
    int busyCount() const override;
    int operationId() const override;
    int personCommands() const override;
    void notePersonCommand() override;

private:
    VpnService& service_;
};

class DatabaseEntryStore : public HomeEntryStore {
public:
    DatabaseEntryStore(AppDatabase& db, Preferences& prefs) : db_(db), prefs_(prefs) {}
    QCoro::Task<Expected<std::optional<CoreConfigRow>>> row(qint64 id) override;
    QCoro::Task<Expected<QList<CoreConfigRow>>> sessionRows() override;
    qint64 sessionSubscriptionId() const override;
    QCoro::Task<Expected<QList<qint64>>> otherSubscriptionIds() override;
    QCoro::Task<Expected<QList<CoreConfigRow>>> subscriptionRows(qint64 subId) override;

private:
    AppDatabase& db_;
    Preferences& prefs_;
};

class SessionSyncPort : public HomeSession {
public:
    explicit SessionSyncPort(SessionSync& sync) : sync_(sync) {}
    QCoro::Task<> sync(bool force) override;
    bool takeSignedOut() override;
    AccessInfo access() const override;
    qint64 refreshIntervalSeconds() const override;
    bool showMeteredTabForView() const override;
    void restoreShowMeteredTab() override;
    bool sessionLoaded() const override;
    std::optional<bool> cachedShowMeteredTab() const override;
    std::optional<QString> supportAddress() const override;
    std::optional<SessionData> currentSession() const override;
    quint64 sessionGeneration() const override;
    Subscription subscribeChanges(std::function<void()> listener) override;

private:
    SessionSync& sync_;
};

// The controller's parts on the process-wide services, for the home screen's `ui`.
HomeController::Parts processHomeParts(HomeUiHost& ui);

}  // namespace vornak
