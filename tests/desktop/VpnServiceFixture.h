#pragma once
// The VPN service on a scripted host: a host that reports statuses the way the helper core's
// controller does (connecting at once, connected or disconnected after the core's first second),
// guards and a preparation that write what they are asked into one trail, a database and
// preferences of the test's own, and the app state's changes as a list of state names.
#include "DesktopTestSupport.h"

#include "core/builder/CoreConfigError.h"
#include "desktop/VpnService.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/StoredOutbound.h"

#include <deque>
#include <ostream>

// Readable failures for the texts and lists the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) { *out << '[' << list.join(", ").toStdString() << ']'; }

namespace vornak::test {

class FakeVpnHost final : public VpnHost {
public:
    explicit FakeVpnHost(QStringList& trail) : trail_(trail) {}

    // silent: reports nothing and answers success (statuses come from the test).
    enum class Start { connects, refuses, staysConnecting, silent };
    enum class Stop { stops, refuses, staysDisconnecting };
    Start startBehaviour = Start::connects;
    std::deque<Start> starts;  // consumed before startBehaviour applies
    Stop stopBehaviour = Stop::stops;
    QString refusal = QStringLiteral("core did not start");
    std::deque<bool> cleanupAnswers;  // consumed in order; true when empty
    QString proxyStartError;          // runXray's answer

    // The core's status as the host sees it; reported on the stream.
    VpnStatus core = VpnStatus::disconnected;
    void report(VpnStatus s) {
        core = s;
        stream_.publish(s);
    }

    EventStream<VpnStatus>& statusStream() override { return stream_; }
    QCoro::Task<VpnCommandResult> readVpnStatus() override {
        trail_ << QStringLiteral("readVpnStatus");
        report(core);
        co_return VpnCommandResult::success();
    }
    QCoro::Task<VpnCommandResult> startVpn() override {
        trail_ << QStringLiteral("startVpn");
        Start behaviour = startBehaviour;
        if (!starts.empty()) {
            behaviour = starts.front();
            starts.pop_front();
        }
        if (behaviour == Start::silent) co_return VpnCommandResult::success();
        report(VpnStatus::connecting);
        co_await sleepFor(1000);
        switch (behaviour) {
            case Start::connects:
                report(VpnStatus::connected);
                co_return VpnCommandResult::success();
            case Start::refuses:
                report(VpnStatus::disconnecting);
                report(VpnStatus::disconnected);
                co_return VpnCommandResult::failed(refusal);
            case Start::staysConnecting:
            case Start::silent:
                co_return VpnCommandResult::success();
        }
        co_return VpnCommandResult::success();
    }
    QCoro::Task<VpnCommandResult> stopVpn() override {
        trail_ << QStringLiteral("stopVpn");
        report(VpnStatus::disconnecting);
        co_await sleepFor(1000);
        switch (stopBehaviour) {
            case Stop::stops:
                report(VpnStatus::disconnected);
                co_return VpnCommandResult::success();
            case Stop::refuses:
                report(VpnStatus::connected);
                co_return VpnCommandResult::failed(QStringLiteral("core did not stop"));
            case Stop::staysDisconnecting:
                co_return VpnCommandResult::success();
        }
        co_return VpnCommandResult::success();
    }
    QCoro::Task<QString> runXray(QString) override {
        trail_ << QStringLiteral("runXray");
        co_await sleepFor(1000);
        core = proxyStartError.isEmpty() ? VpnStatus::connected : VpnStatus::disconnected;
        co_return proxyStartError;
    }
    QCoro::Task<QString> stopProxyCore() override {
        trail_ << QStringLiteral("stopProxyCore");
        core = VpnStatus::disconnected;
        co_return QString();
    }
    QCoro::Task<bool> isProxyCoreAlive() override { co_return core == VpnStatus::connected; }
    QCoro::Task<bool> cleanupStaleDesktopCore() override {
        trail_ << QStringLiteral("cleanupStaleDesktopCore");
        bool answer = true;
        if (!cleanupAnswers.empty()) {
            answer = cleanupAnswers.front();
            cleanupAnswers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<VpnPermissionInfo> queryPlatformPermission() override { co_return VpnCommandResult::notRequired(); }
    QCoro::Task<VpnPermissionInfo> requestPlatformPermission() override { co_return VpnCommandResult::notRequired(); }

private:
    QStringList& trail_;
    EventStream<VpnStatus> stream_;
};

// Writes "routes +" and "dns +" for the two changes, "routes -" and "dns -" for the two restores.
class FakeGuards final : public VpnNetworkGuards {
public:
    explicit FakeGuards(QStringList& trail) : trail_(trail) {}
    QCoro::Task<> addHostRoutes(std::optional<NetworkAdapter>, QString, QList<NodeEndpoint> endpoints) override {
        trail_ << QStringLiteral("routes +");
        added = endpoints;
        co_return;
    }
    QCoro::Task<> applyDnsPolicy() override {
        trail_ << QStringLiteral("dns +");
        co_return;
    }
    QList<NodeEndpoint> added;
    QCoro::Task<> removeHostRoutes() override {
        trail_ << QStringLiteral("routes -");
        co_return;
    }
    QCoro::Task<> restoreDnsPolicy() override {
        trail_ << QStringLiteral("dns -");
        co_return;
    }

private:
    QStringList& trail_;
};

// Writes "prepare <id>"; raises the error when one is set.
class FakePreparation final : public CoreRuntimePreparation {
public:
    explicit FakePreparation(QStringList& trail) : trail_(trail) {}
    std::exception_ptr error;
    CoreRunMode mode = CoreRunMode::tun;

    QCoro::Task<PreparedCoreRun> buildRuntimeConfig(CoreConfigRow row) override {
        trail_ << QStringLiteral("prepare %1").arg(row.id);
        if (error) std::rethrow_exception(error);
        PreparedCoreRun run;
        run.mode = mode;
        run.ports = LocalCorePorts{QStringLiteral("20001"), QStringLiteral("20002"), PingAuth{}};
        run.request = QStringLiteral("{}");
        co_return run;
    }

private:
    QStringList& trail_;
};

class VpnServiceFixture : public ::testing::Test {
protected:
    VpnServiceFixture() {
        resetAppLogFileForTests();
        db = std::make_unique<AppDatabase>(dir.file(QStringLiteral("db.sqlite")));
        stateSub = state.subscribeVpnActionState([this](VpnActionState s) {
            if (s != lastState) states << memberName(s);
            lastState = s;
        });
        neighbours.showToast = [this](const QString& text) { trail << QStringLiteral("toast ") + text; };
        neighbours.showNotification = [this](const QString& text) { trail << QStringLiteral("notification ") + text; };
        neighbours.deviceNetworkUp = [this] { return deviceNetwork.value(); };
        neighbours.waitForDeviceNetwork = [this](qint64 ms) -> QCoro::Task<bool> {
            auto up = deviceNetwork.waitFor([](bool v) { return v; }, ms);
            co_return (co_await up).has_value();
        };
    }
    ~VpnServiceFixture() override {
        if (service) service->shutdown();
        settle();
        service.reset();
        resetAppLogFileForTests();
    }

    VpnService& make() {
        service = std::make_unique<VpnService>(
            VpnService::Environment{&host, &guards, &preparation, &state, &prefs, db.get(), &commandLog}, neighbours);
        run(service->initialize());
        trail.clear();
        states.clear();
        return *service;
    }

    // Runs `task` to its end on the clock (the database's thread gets real time in between).
    template <typename T>
    T run(QCoro::Task<T> task) {
        EXPECT_TRUE(passUntil([&] { return task.isReady(); }, kRunLimitMs));
        return resultOf(task);
    }
    void run(QCoro::Task<> task) {
        EXPECT_TRUE(passUntil([&] { return task.isReady(); }, kRunLimitMs));
    }
    static constexpr qint64 kRunLimitMs = 3600 * 1000;
    // Lets `ms` of clock time pass in small steps, serving the event loop in between.
    void pass(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 50) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            fake.clock.advance(std::min<qint64>(50, ms - t));
        }
        QCoreApplication::processEvents();
    }
    // Lets clock time pass until `done` holds, at most `maxMs`.
    bool passUntil(const std::function<bool()>& done, qint64 maxMs = 60'000) {
        return passClockUntil(fake.clock, done, maxMs);
    }
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    qint64 addEntry(const QString& name, qint64 subId = 0, qint64 delay = 100) {
        auto id = awaitValue(
            db->coreConfigDao().insert(outboundEntry(name, vlessOutbound("a-1", "1.2.3.4", 443), subId, delay)));
        EXPECT_TRUE(id);
        return id ? *id : 0;
    }

    // Starts `id` by a person's command and checks that it connected.
    void connect(qint64 id) {
        ASSERT_EQ(run(service->startEntry(id, false, QStringLiteral("тумблер"))), VpnCommandResult::success());
        ASSERT_EQ(state.vpnActionState(), VpnActionState::connected);
    }

    // A stop record the platform's service left behind, written now.
    void writeStopRecord(const QString& reason) {
        QDir().mkpath(dir.file(QStringLiteral("run")));
        QFile f(dir.file(QStringLiteral("run/vpn.last_stop")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reason.toUtf8());
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(fake.clock.nowUtc(), QFileDevice::FileModificationTime);
    }

    QStringList logLines() { return appLogTexts(); }
    bool logged(const QString& text) { return logLines().contains(text); }

    TempAppDir dir;
    FakeClockFixture fake;
    KeyValueStore store{dir.file(QStringLiteral("prefs.json"))};
    Preferences prefs{store};
    std::unique_ptr<AppDatabase> db;
    QStringList trail;
    FakeVpnHost host{trail};
    FakeGuards guards{trail};
    FakePreparation preparation{trail};
    LocalVpnAppState state;
    VpnCommandLog commandLog;
    ObservableValue<bool> deviceNetwork{true};
    VpnNeighbours neighbours;
    QStringList states;  // every change of the connection state
    VpnActionState lastState = VpnActionState::idle;
    Subscription stateSub;
    std::unique_ptr<VpnService> service;
};

}  // namespace vornak::test
