#pragma once
// A search's world: session entries with the delays a ping pass would find, a VPN service that
// connects or refuses each entry, generate_204 and load probes that pass or fail per running entry.
#include "health/choice/ChoiceTestRows.h"
#include "health/repair/RepairRig.h"
#include "servers/LockedServers.h"
#include "servers/RouteHealthMemory.h"
#include "servers/ThrottledEntriesStore.h"

#include <gtest/gtest.h>

namespace vornak::test {

// Starts become connected (or failed for refused entries) at once; each command is one operation.
class StandInVpn : public HomeVpnControl {
public:
    explicit StandInVpn(AppStateStore& store) : store_(store) {}
    QSet<qint64> refuses;
    bool waitForPermission = false;
    int operation = 0;
    int person = 0;
    QStringList calls;
    std::function<void(qint64)> onStart;

    QCoro::Task<VpnCommandResult> startEntry(qint64 entryId, bool, QString reason) override {
        ++operation;
        calls << QStringLiteral("start %1").arg(entryId);
        (void)reason;
        if (onStart) onStart(entryId);
        if (waitForPermission) {
            store_.setVpnActionState(VpnActionState::waitingForPlatformPermission);
            co_return VpnCommandResult::success();
        }
        if (refuses.contains(entryId)) {
            store_.setRunningConfigId(0);
            store_.setVpnActionState(VpnActionState::failed);
            co_return VpnCommandResult::failed(QStringLiteral("refused"));
        }
        store_.setRunningConfigId(entryId);
        store_.setVpnActionState(VpnActionState::connected);
        co_return VpnCommandResult::success();
    }
    QCoro::Task<VpnCommandResult> requestStop(QString) override {
        ++operation;
        calls << QStringLiteral("stop");
        store_.setRunningConfigId(0);
        store_.setVpnActionState(VpnActionState::idle);
        co_return VpnCommandResult::success();
    }
    QCoro::Task<VpnCommandResult> restart(QString) override {
        ++operation;
        calls << QStringLiteral("restart");
        co_return VpnCommandResult::success();
    }
    QCoro::Task<> refreshStatus() override { co_return; }
    bool automationBlocked() const override { return false; }
    int busyCount() const override { return 0; }
    int operationId() const override { return operation; }
    int personCommands() const override { return person; }
    void notePersonCommand() override { ++person; }

private:
    AppStateStore& store_;
};

class SearchTestBase : public ::testing::Test {
protected:
    FakeClockFixture time;
    RepairRig rig;
    StandInVpn vpn{rig.store};
    LockedServers locked{&rig.prefs, [](const QString&) {}};
    ThrottledEntriesStore throttled{&rig.prefs};
    RouteHealthMemory health{&rig.prefs};
    // Delay a ping pass finds per entry (none: n/a, 10000).
    QMap<qint64, qint64> pingDelay;
    QList<QList<qint64>> pinged;
    QSet<qint64> alive;        // generate_204 passes through these
    QSet<qint64> loadStalls;   // the load probe gets nothing through these
    QSet<qint64> measuredNow;  // measured less than 60 s ago
    QList<std::pair<qint64, qint64>> switches;
    QList<qint64> penalised;
    int maxTargets = 3;
    HomeRepair* repair = nullptr;

    void SetUp() override {
        (void)rig.prefs.write(prefkeys::vnSessionSubId, 1);
        rig.vpnPort = &vpn;
        rig.repairParts.locked = &locked;
        rig.repairParts.throttled = &throttled;
        rig.repairParts.routeHealth = &health;
        rig.repairParts.penalise = [this](qint64 id) -> QCoro::Task<> {
            penalised << id;
            co_return;
        };
        rig.repairParts.pingIds = [this](QList<qint64> ids, RepairPing pass) -> QCoro::Task<> {
            pinged << ids;
            int done = 0;
            for (qint64 id : ids) {
                if (pass.shouldStop && pass.shouldStop()) break;
                rig.entries.rows[id].delay = pingDelay.value(id, 10000);
                if (pass.onProgress) pass.onProgress(++done, int(ids.size()));
            }
            co_return;
        };
        rig.repairParts.measuredWithin = [this](qint64 id, qint64) { return measuredNow.contains(id); };
        rig.repairParts.recentlyNa = [](qint64) { return false; };
        rig.repairParts.selectTargets = [this](const QList<qint64>& ids) { return ids.mid(0, maxTargets); };
        rig.repairParts.maxTargets = [this] { return maxTargets; };
        rig.repairParts.detectMode = [this]() -> QCoro::Task<NetworkMode> { co_return rig.mode; };
        rig.repairParts.check = [this](qint64, std::function<bool()>) -> QCoro::Task<ConnectivityCheckResult> {
            co_return ConnectivityCheckResult{alive.contains(rig.store.state().runningConfigId), 120};
        };
        rig.repairParts.loadProbe = [this](qint64) -> QCoro::Task<LoadProbe> {
            LoadProbe p;
            if (!loadStalls.contains(rig.store.state().runningConfigId)) {
                p.ok = true;
                p.bytes = 1 << 20;
                p.elapsedMs = 900;
            } else {
                p.bytes = 3000;
                p.elapsedMs = 400;
                p.lastByteMs = 400;
            }
            co_return p;
        };
        rig.repairParts.loadReport = [](qint64, LoadProbe) {};
        rig.repairParts.switchReport = [this](qint64 from, qint64 to, QString) { switches << std::pair{from, to}; };
        rig.repairParts.meteredOffered = [] { return false; };
        repair = &rig.build();
    }

    // An ordinary (or limit) entry of the session under a place label.
    CoreConfigRow add(qint64 id, const QString& place, qint64 delay = 9000, bool reserve = false, bool limit = false,
                      const QString& security = QStringLiteral("reality")) {
        CoreConfigRow row = choiceRow(spec(id, QStringLiteral("t%1").arg(id))
                                          .withName(QStringLiteral("%1 #%2").arg(place).arg(id))
                                          .withAddress(QStringLiteral("198.51.100.%1").arg(id))
                                          .withSecurity(security)
                                          .withLabel(labelOf(place, reserve, limit))
                                          .withDelay(delay));
        row.subId = 1;
        rig.entries.put(row);
        return row;
    }
    void connectTo(qint64 id) {
        rig.home->publish({.selectedEntryId = id});
        rig.store.setRunningConfigId(id);
        rig.store.setVpnActionState(VpnActionState::connected);
    }
    // A search inside a repair body, as the repair flows run it.
    void search(qint64 failing, bool excludeFailing = true) {
        HomeRepair* r = repair;
        auto task = repair->runRepair([r, failing, excludeFailing]() {
            return r->searchWorkingServer(failing, {.excludeFailing = excludeFailing});
        });
        ASSERT_TRUE(driveOnFakeClock(task, time.clock));
    }
    QStringList starts() const { return vpn.calls.filter(QStringLiteral("start")); }
    std::optional<FixResult> result() const { return repair->progress() ? repair->progress()->result : std::nullopt; }
};

}  // namespace vornak::test
