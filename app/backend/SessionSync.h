#pragma once
// The single holder of the account's current session answer. Loads GET "/session" (one load at a
// time, full or conditional), interprets every outcome, hands a new answer to the apply that turns
// its servers into stored entries, and keeps the session's stored rows consistent while a tunnel
// may be running one of them.
//
// The entries part of the apply (the answer's servers into stored entries) belongs to the servers
// layer, which installs it through setEntriesApply at start-up.
#include "backend/Residence.h"
#include "backend/SessionData.h"
#include "common/Async.h"
#include "common/Expected.h"
#include "common/Observable.h"
#include "storage/DbRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vornak {

class ApiClient;
class AppDatabase;
class DbTransaction;
class Preferences;

enum class SessionSyncStatus { success, network, notLoggedIn, noServers, parserRejected };
QString toString(SessionSyncStatus status);

struct SessionSyncResult {
    SessionSyncStatus status = SessionSyncStatus::network;
    std::optional<SessionData> session;
    // Set when the apply's database work failed (the transaction was undone).
    QString error;
    bool operator==(const SessionSyncResult&) const = default;
};

// What the session code needs from the services around it. The defaults behave as if no tunnel
// ran and nothing else listened.
struct SessionSyncHooks {
    // The sign-out clean-up of local data, run after the session was reset.
    std::function<QCoro::Task<bool>()> clearAppData;
    // The VPN service is up or starting.
    std::function<bool()> vpnUpOrStarting;
    // Stops the tunnel with a reason.
    std::function<QCoro::Task<>(QString reason)> stopVpn;
    // The local notification that the connection was turned off because access was withdrawn.
    std::function<void()> notifyAccessRevoked;
    // The app state's running config id and the target config id of a start in progress.
    std::function<qint64()> runningConfigId;
    std::function<qint64()> targetConfigId;
    // The VPN action state's name and whether the VPN service has been started (failure line).
    std::function<QString()> vpnActionStateName;
    std::function<bool()> vpnServiceStarted;
    // Starts the endpoint probe report after an answer.
    std::function<void()> startProbeReport;
    // The reconnect after a plan change took away the entry in use: its id, its name and whether
    // the mobile quota ran out.
    std::function<void(qint64 entryId, QString name, bool mobileQuotaOut)> onPlanEntryUnavailable;
    // Moves the tunnel off a running entry the answer no longer offers, inside the VPN service's
    // guard: the entry's id, its outbound tag ("?" when unknown) and whether the mobile quota ran out.
    std::function<QCoro::Task<>(qint64 runningId, QString runningTag, bool mobileLimitExceeded)> runUnderVpnGuard;
};

// The duplicate merge of the row writing, on ids and row contents only.
struct MergeInputRow {
    qint64 id = 0;
    QString data;
    QString name;
    QString tags;
};
struct DuplicateMerge {
    QList<qint64> ids;              // the final id list, in insert order
    QList<qint64> deleteIds;        // new rows superseded by kept rows
    QList<MergeInputRow> rewrites;  // kept rows taking the new row's name and tags
    bool operator==(const DuplicateMerge& o) const;
};
// `oldRows`: the kept rows of the subscription (not among the new ids); `newRows`: the inserted
// rows in insert order. A kept row takes the place of the first new row with equal data that no
// other kept row claimed; the running row chooses first, then the target row, then the others in
// ascending id order. The running and the target id are never deleted.
DuplicateMerge mergeDuplicateRows(const QList<MergeInputRow>& oldRows, const QList<MergeInputRow>& newRows,
                                  qint64 runningConfigId, qint64 targetConfigId);

class SessionSync {
public:
    using EntriesApply = std::function<QCoro::Task<SessionSyncResult>(SessionData session, quint64 generation)>;

    struct WriteRowsResult {
        qint64 inserted = 0;
        QList<qint64> ids;
    };

    static SessionSync& instance();
    SessionSync(ApiClient& api, AppDatabase& db, Preferences& prefs);
    ~SessionSync();
    SessionSync(const SessionSync&) = delete;
    SessionSync& operator=(const SessionSync&) = delete;

    void setHooks(SessionSyncHooks hooks);
    const SessionSyncHooks& hooks() const { return hooks_; }
    // Installs the entries part of the apply (what runs after the common steps). Without one an
    // answer is kept in memory only and no entry is written.
    void setEntriesApply(EntriesApply apply);
    void setLogSink(std::function<void(const QString&)> sink) { log_ = std::move(sink); }

    // The only entry for loads. Non-forced callers join a load in flight; forced callers during a
    // load share one further load after it.
    QCoro::Task<SessionSyncResult> sync(bool force = false);
    QCoro::Task<SessionSyncResult> forceSync() { return sync(true); }

    // None once the account was reset after the answer was stored.
    std::optional<SessionData> currentData() const;
    std::optional<bool> showMeteredTab() const;
    // What the home view shows: the session's flag, else the cached flag of this account, else
    // true (the tab stays until the backend says otherwise).
    bool showMeteredTabForView() const;
    // The access record of the current session; VPN allowed without one.
    AccessInfo access() const;
    // Seconds to the next session refresh: the session's ttl, within 300..1800 s.
    qint64 refreshInterval() const;
    static constexpr qint64 kMinRefreshSeconds = 300;
    static constexpr qint64 kMaxRefreshSeconds = 1800;
    // The account's devices reach its device limit (a limit of 0 is none). Without session data,
    // whether the last "/session" request was answered with 409.
    bool isPlanLimitReached() const;
    // The HTTP status of the last "/session" request: -1 while none has ended yet (the start of a
    // signed-in user, before the first answer), 0 for no answer.
    int lastSessionStatus() const { return lastSessionStatus_; }
    // Hands a plan change's lost entry to the reconnect (nothing while no one took it).
    void onPlanEntryUnavailable(qint64 entryId, const QString& name, bool mobileQuotaOut) const;
    bool parserRejected() const { return parserRejected_; }
    void setParserRejected(bool v) { parserRejected_ = v; }
    ObservableValue<qint64>& syncCounter() { return syncCounter_; }
    ObservableValue<qint64>& dataVersion() { return dataVersion_; }
    // Read and cleared in one step by the screens, which then open the sign-in.
    bool takeSignedOutByServer() { return std::exchange(signedOutByServer_, false); }
    bool signedOutByServer() const { return signedOutByServer_; }

    // Applies a decoded answer: a forced logout, or the common steps and then the entries part.
    QCoro::Task<SessionSyncResult> apply(SessionData session);
    // The stored "show_metered_tab" until the first answer of the account arrives.
    void restoreShowMeteredTab();
    // The body of the row-writing transaction for the session subscription `subId`.
    QCoro::Task<Expected<WriteRowsResult>> writeRows(DbTransaction& tx, qint64 subId, QList<ServerEntry> rows,
                                                     QHash<QString, qint64> previousDelays, qint64 targetConfigId);
    // Removes rows that lost to a newer row of the same outbound tag. Never fails.
    QCoro::Task<> removeGhostRows();
    QCoro::Task<bool> hasStoredOutbounds();
    QCoro::Task<> stopTunnelAccessRevoked(QString reason);
    // Brings the stored residence country and the backend's view together. Never fails.
    void reconcileResidence(const SessionData& session, quint64 generation);
    // Forgets the session (sign-out clean-up).
    void clear();

private:
    struct Flight;
    QCoro::Task<SessionSyncResult> load(bool force);
    std::shared_ptr<Flight> startLoad(bool force);
    QCoro::Task<SessionSyncResult> forcedAfter(std::shared_ptr<Flight> previous);
    static QCoro::Task<SessionSyncResult> await(std::shared_ptr<Flight> flight);
    std::function<void()> clearerOf(std::shared_ptr<Flight>* slot, std::shared_ptr<Flight> flight);
    QCoro::Task<Status> recount(DbTransaction* tx, qint64 subId);
    void log(const QString& line) const;
    QString failureLine(const QString& vpnStateThen, int commandCountThen, int commandThen, qint64 stepMs);

    ApiClient& api_;
    AppDatabase& db_;
    Preferences& prefs_;
    SessionSyncHooks hooks_;
    EntriesApply entriesApply_;
    std::function<void(const QString&)> log_;

    std::optional<SessionData> data_;
    quint64 dataGeneration_ = 0;
    std::optional<bool> showMeteredTab_;
    quint64 showMeteredTabGeneration_ = 0;
    bool parserRejected_ = false;
    int lastSessionStatus_ = -1;
    bool signedOutByServer_ = false;
    ObservableValue<qint64> syncCounter_{0};
    ObservableValue<qint64> dataVersion_{0};
    std::shared_ptr<Flight> inFlight_;
    std::shared_ptr<Flight> forcedFollowUp_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
