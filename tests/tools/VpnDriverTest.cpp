// The command-line driver of the VPN service on the stand-in core and the stand-in Windows tools,
// and the kill-point sweep: the driver is ended with SIGKILL at every tool call of a start and of a
// stop (before and after the call's change) and once the core's inbounds are open; the clean-up
// mode of the program then leaves the emulated registry and route table as they were before the
// start, with no guard record behind.
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "support/StoredOutbound.h"
#include "support/TestSupport.h"
#include "support/WindowsChanges.h"
#include "windows-tools/WindowsSide.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

#include <unistd.h>

using namespace vornak;
using standin::WindowsSideState;

namespace {

struct ProgramRun {
    bool killed = false;
    int exitCode = -1;
    QString out;
    qint64 pid = 0;
};

// Processes whose command line holds every one of `parts` (or, with `prefix`, one that begins so).
QList<qint64> processesWith(const QStringList& parts, const QString& prefix = QString()) {
    QList<qint64> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QStringList args = QString::fromUtf8(cmdline.readAll()).split(QChar(0));
        const bool prefixed = prefix.isEmpty() || std::any_of(args.begin(), args.end(),
                                                              [&](const QString& a) { return a.startsWith(prefix); });
        if (prefixed && std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return args.contains(p); }))
            out << pid;
    }
    return out;
}

class VpnDriverTest : public ::testing::Test {
protected:
    VpnDriverTest() {
        initial.parallel = 0;
        QDir().mkpath(data.path());
        AppDatabase db(data.filePath(QStringLiteral("db.sqlite")));
        // A node on a public address: its host route is one of the changes a start makes.
        const ServerEntry e =
            test::outboundEntry(QStringLiteral("Finland"), test::vlessOutbound("fi-1", "203.0.113.5", 443));
        const auto id = test::awaitValue(db.coreConfigDao().insert(e));
        EXPECT_TRUE(id);
        entryId = id ? *id : 0;
    }

    QProcessEnvironment environment(const QString& coreSwitches = QString()) const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VORNAK_DATA_DIR", data.path());
        env.insert("XDG_RUNTIME_DIR", session.path());
        env.insert("VORNAK_STANDIN_TOOLS", toolsDir.path());
        if (coreSwitches.isEmpty())
            env.remove("VORNAK_STANDIN_CORE");
        else
            env.insert("VORNAK_STANDIN_CORE", coreSwitches);
        return env;
    }

    // Runs a program in a session of its own: its search for stale helper cores sees no other test's.
    ProgramRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env) const {
        QProcess p;
        p.setChildProcessModifier([] { ::setsid(); });
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(10'000));
        const qint64 pid = p.processId();
        EXPECT_TRUE(p.waitForFinished(60'000));
        return {p.exitStatus() == QProcess::CrashExit, p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), pid};
    }
    ProgramRun drive(const QString& coreSwitches = QString()) const {
        return runProgram(QStringLiteral(VORNAK_BIN_DIR "/vornak-vpn-driver"),
                          {QStringLiteral("--guard"), QStringLiteral(VORNAK_BIN_DIR "/vornak"), QStringLiteral("start"),
                           QString::number(entryId), QStringLiteral("stop")},
                          environment(coreSwitches));
    }
    ProgramRun cleanUp() const {
        return runProgram(QStringLiteral(VORNAK_BIN_DIR "/vornak"), {QStringLiteral("--network-cleanup")},
                          environment());
    }

    void resetWindows(int killAt = 0, bool afterChange = false) {
        // A tool call that a killed driver left running would write its old state over the new one.
        ASSERT_TRUE(test::spinUntil([this] { return processesWith({}, toolsDir.path()).isEmpty(); }, 10'000));
        WindowsSideState state = initial;
        state.killCallerAt = killAt;
        state.killAfterChange = afterChange;
        ASSERT_TRUE(standin::makeStandInToolsFolder(toolsDir.path(), VORNAK_BIN_DIR "/vornak-windows-tools", state));
    }
    WindowsSideState windows() const { return standin::readStandInState(toolsDir.path()); }
    bool guardRecordsLeft() const {
        return QFile::exists(data.filePath(QStringLiteral("run/host-routes.json"))) ||
               QFile::exists(data.filePath(QStringLiteral("run/dns-guard.json")));
    }
    // The network guard of a killed driver: how long it took to give the network back (real ms),
    // or nothing when none ran. Waits until it has ended.
    std::optional<qint64> guardRestoreTime(qint64 driverPid) {
        const QStringList guard{QStringLiteral("--network-cleanup"), QStringLiteral("--after-pid"),
                                QString::number(driverPid)};
        if (processesWith(guard).isEmpty() && test::changesOf(windows()) != test::changesOf(initial))
            return std::nullopt;
        QElapsedTimer timer;
        timer.start();
        // A guard whose deletes fail ends without restoring: then the clean-up mode's run must.
        test::spinUntil([&] {
            return test::changesOf(windows()) == test::changesOf(initial) || processesWith(guard).isEmpty();
        }, 10'000);
        const bool restored = test::changesOf(windows()) == test::changesOf(initial);
        const qint64 took = timer.elapsed();
        EXPECT_TRUE(test::spinUntil([&] { return processesWith(guard).isEmpty(); }, 10'000));
        return restored ? std::optional<qint64>(took) : std::nullopt;
    }

    // Ends the driver at every tool call of a start and a stop (before and after the change) and
    // once the core's inbounds are open, from the state `initial`.
    void sweep() {
        resetWindows();
        const ProgramRun whole = drive();
        ASSERT_EQ(whole.exitCode, 0);
        const int calls = int(windows().calls.size());
        ASSERT_GE(calls, 4) << "a start and a stop each change the routes and the DNS policy";
        guardRestoreTime(whole.pid);

        QStringList measured;
        auto check = [&](const QString& point, const ProgramRun& run) {
            SCOPED_TRACE(point.toStdString());
            EXPECT_TRUE(run.killed) << run.out.toStdString();
            // The network guard runs once the first TUN core is up.
            const bool guarded = run.out.contains(QStringLiteral("start %1: success").arg(entryId));
            if (const auto took = guardRestoreTime(run.pid); took && guarded)
                measured << QStringLiteral("%1: %2 ms").arg(point).arg(*took);
            EXPECT_TRUE(test::spinUntil([this] { return processesWith({}, toolsDir.path()).isEmpty(); }, 10'000));
            ProgramRun cleanup = cleanUp();
            // A delete that failed leaves its route recorded, and the next run removes it.
            if (initial.failingDeletes > 0 && cleanup.exitCode != 0) cleanup = cleanUp();
            EXPECT_EQ(cleanup.exitCode, 0);
            if (cleanup.exitCode != 0) {
                QFile log(data.filePath(QStringLiteral("vornak-diag.log")));
                log.open(QIODevice::ReadOnly);
                std::cerr << log.readAll().toStdString() << windows().calls.join('\n').toStdString();
                FAIL();
            }
            EXPECT_EQ(test::changesOf(windows()), test::changesOf(initial));
            EXPECT_FALSE(guardRecordsLeft());
        };
        for (int call = 1; call <= calls; ++call) {
            for (bool afterChange : {false, true}) {
                resetWindows(call, afterChange);
                check(QStringLiteral("call %1 %2").arg(call).arg(afterChange ? "after" : "before"), drive());
            }
        }
        resetWindows();
        check(QStringLiteral("inbounds open"), drive(QStringLiteral("kill-parent")));
        // The network guard's time from the end of the driver to a restored network (goal 2 s).
        std::cout << "kill → restored by the network guard: " << measured.join(QStringLiteral("; ")).toStdString() << "\n";
    }

    QTemporaryDir data;
    QTemporaryDir toolsDir;
    QTemporaryDir session;
    WindowsSideState initial;
    qint64 entryId = 0;
};

}  // namespace

TEST_F(VpnDriverTest, TheDriverStartsAndStopsAnEntryAndPrintsEveryStateChange) {
    resetWindows();
    const ProgramRun run = drive();
    ASSERT_FALSE(run.killed);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"state: idle → preparing", "state: preparing → connecting",
                                  "state: connecting → connected", QStringLiteral("start %1: success").arg(entryId),
                                  "state: connected → disconnecting", "state: disconnecting → idle", "stop: success"}));
    EXPECT_EQ(test::changesOf(windows()), test::changesOf(initial));
    EXPECT_FALSE(guardRecordsLeft());
    EXPECT_FALSE(windows().calls.isEmpty());

    EXPECT_EQ(runProgram(QStringLiteral(VORNAK_BIN_DIR "/vornak-vpn-driver"), {QStringLiteral("start")}, environment())
                  .exitCode,
              2);
}

// Swept on a fresh machine, and on one whose DNS policy key holds values of others and whose route
// table holds routes of others (one to the node's own address through another gateway), where the
// first delete of a route in the table fails: that route stays recorded, and a further clean-up run
// removes it.
TEST_F(VpnDriverTest, AKillAtAnyToolCallOrOnceTheCoreRunsIsUndoneByTheCleanUp) {
    WindowsSideState occupied;
    occupied.policyKeyExists = true;
    occupied.policyKeyOtherEntries = 2;
    occupied.parallel = 1;
    occupied.routes = {{"0.0.0.0", "0.0.0.0", "192.0.2.1", 25, 4},
                       {"198.51.100.7", "255.255.255.255", "192.0.2.254", 1, 4},
                       {"203.0.113.5", "255.255.255.255", "192.0.2.254", 1, 4}};
    occupied.failingDeletes = 1;
    for (const auto& [name, state] : {std::pair{"fresh machine", initial}, std::pair{"occupied machine", occupied}}) {
        SCOPED_TRACE(name);
        initial = state;
        sweep();
    }
}
