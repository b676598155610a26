/*
 * A test rig that assembles a TunnelHealth on top of the inherited repair rig and replaces its
 * probes, network checks and reports with lambdas over the rig's own fields. A case fills the
 * scripts and flags, calls make(), then runs coroutines through drive() and leftover work through
 * settleAll(). Scripted probes sleep for their own elapsed time before returning, so a result
 * arrives only after the duration it claims. What the code under test reports back lands in
 * `settings`, `reports` and the inherited `lines`.
 */
#pragma once
// A home controller with its repair and tunnel health on scripted neighbours and the fake clock:
// the probe runs are scripted whole, so each case says what a round saw.
#include "health/repair/RepairRig.h"
#include "health/repair/TunnelHealth.h"

#include <deque>

namespace vornak::test {

inline OverlapProbeResult passed(int attempts, qint64 ms) { return {true, attempts, ms, false, false}; }
inline OverlapProbeResult failed(int attempts, qint64 ms) { return {false, attempts, ms, false, false}; }

inline LoadProbe loadWorks() { return {std::nullopt, true, 3 * 1024 * 1024, 2'000, false, 1'900, false}; }
inline LoadProbe loadDead() { return {QStringLiteral("timeout"), false, 100, 500, false, 100, false}; }
inline LoadProbe loadNothing() { return {QStringLiteral("timeout"), false, 0, 8'000, false, std::nullopt, false}; }

// Rows differ only in id and name; the shared subscription and delay give no entry an edge over
// another.
inline CoreConfigRow plainRow(qint64 id) {
    CoreConfigRow row;
    row.id = id;
    row.name = QStringLiteral("Рига %1").arg(id);
    row.type = QStringLiteral("outbound");
    row.subId = 1;
    row.delay = 120;
    return row;
}

struct HealthRig : RepairRig {
    FakeClockFixture time;
    // One scripted run per probe run, in order; none left: a failing run of the whole budget.
    std::deque<OverlapProbeResult> runs;
    // Called when a run starts (e.g. to bring up a new tunnel generation meanwhile).
    std::function<void(int run)> duringRun;
    QList<OverlapProbe::Settings> settings;
    // Consumed from the front, one per load probe. An empty queue means a working probe, the
    // opposite of `runs`, where it means failure.
    std::deque<LoadProbe> loads;
    bool xdrive = false;
    bool loadThrows = false;
    std::function<QCoro::Task<bool>()> waitNetwork;
    QStringList reports;
    std::shared_ptr<TrafficSampler> sampler = std::make_shared<TrafficSampler>();
    std::shared_ptr<TunnelHealth> health;
    // The probe runs go through the real OverlapProbe and every attempt through `check`.
    bool realOverlap = false;
    std::function<QCoro::Task<ConnectivityCheckResult>(qint64 limitMs, std::function<bool()> quiet)> check;

    // Set `check`, `realOverlap` and any own foreignVpnUp before calling, as they are read once
    // here. The other fields are read through `this` at each call and may change mid-test.
    TunnelHealth& make() {
        repairParts.loadProbe = [this](qint64) -> QCoro::Task<LoadProbe> { co_return loadWorks(); };
        if (!repairParts.foreignVpnUp) repairParts.foreignVpnUp = [] { return false; };
        build();
        entries.put(plainRow(1));
        entries.put(plainRow(2));
        TunnelHealth::Parts parts;
        parts.overlap = [this](OverlapProbe::Settings s, std::function<bool()>,
                               std::function<QCoro::Task<bool>()>) -> QCoro::Task<OverlapProbeResult> {
            settings << s;
            const int index = settings.size();
            // The hook runs before a result is picked, so it can still push the result for this
            // very run. Runs count from 1.
            if (duringRun) duringRun(index);
            // For example, a budget of 10000 ms and a final wait of 5000 ms give a failure lasting
            // 15000 ms.
            OverlapProbeResult r = failed(45, s.budgetMs + s.finalWaitMs);
            if (!runs.empty()) {
                r = runs.front();
                runs.pop_front();
            }
            co_await sleepFor(r.elapsedMs);
            co_return r;
        };
        // `settings`, `runs` and `duringRun` then go unused.
        if (realOverlap) parts.overlap = nullptr;
        parts.check = check;
        parts.loadProbe = [this]() -> QCoro::Task<LoadProbe> {
            if (loadThrows) throw std::runtime_error("probe");
            LoadProbe p = loadWorks();
            if (!loads.empty()) {
                p = loads.front();
                loads.pop_front();
            }
            co_await sleepFor(p.elapsedMs);
            co_return p;
        };
        parts.isXdrive = [this](qint64) -> QCoro::Task<bool> { co_return xdrive; };
        parts.waitForDeviceNetwork = [this]() -> QCoro::Task<bool> {
            if (waitNetwork) co_return co_await waitNetwork();
            // `networkUp` is read after the wait, so a case can restore the network during those
            // 30 seconds.
            co_await sleepFor(30'000);
            co_return networkUp;
        };
        parts.networkOffline = []() -> QCoro::Task<bool> { co_return false; };
        parts.detectForeignVpn = []() -> QCoro::Task<bool> { co_return false; };
        parts.balanceByCountry = [] { return false; };
        parts.deviceNetworkUp = [this] { return networkUp; };
        parts.freezeReport = [this](qint64 id, bool after) {
            // The flag prints as a digit: id 1 with `after` true gives "freeze 1 1".
            reports << QStringLiteral("freeze %1 %2").arg(id).arg(after);
        };
        parts.loadReport = [this](qint64 id, LoadProbe) { reports << QStringLiteral("load %1").arg(id); };
        parts.switchReport = [this](qint64 a, qint64 b, QString r) {
            reports << QStringLiteral("switch %1 %2 %3").arg(a).arg(b).arg(r);
        };
        parts.sampler = sampler;
        parts.log = [this](const QString& line) { lines << line; };
        health = std::make_shared<TunnelHealth>(*home, parts);
        TunnelHealth::attach(*home, health);
        vpn.operation = 5;
        setVpn(VpnActionState::connected, 1);
        home->publish({.selectedEntryId = 1, .tunnelVerifyState = TunnelVerifyState::idle});
        return *health;
    }
    // Detaches while the fields captured by the lambdas still exist; `home` is null if nothing was
    // built.
    ~HealthRig() {
        if (home) TunnelHealth::detachFrom(*home);
    }
    TunnelVerifyState verify() const { return home->state().tunnelVerifyState; }
    template <typename T>
    void drive(QCoro::Task<T>& task) {
        ASSERT_TRUE(driveOnFakeClock(task, time.clock));
    }
    // Lets detached work finish.
    void settleAll() {
        // The cap of 200 ends the loop even if a timer keeps rearming itself. Events go first so
        // that resumed work can register its next timer.
        for (int i = 0; i < 200 && time.clock.pendingTimers() > 0; ++i) {
            QCoreApplication::processEvents();
            time.clock.advanceToNextTimer();
        }
        QCoreApplication::processEvents();
    }
};

}  // namespace vornak::test
