// The network samples after a connect, with PowerShell scripted through the process runner and the
// TCP probes through a scripted connector, on the fake clock.
#include "connect/TunDiagnostics.h"

#include "connect/NetworkSnapshot.h"
#include "connect/RoutingDiagHooks.h"
#include "desktop/SystemTools.h"
#include "support/LoopbackNode.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vornak;

namespace {

// Drives TunDiagnostics with PowerShell answers from a scripted runner, TCP answers from a
// scripted connector and time from a fake clock, then compares the exact texts it logs or returns.
// The parts it receives are mostly callbacks into the fixture, so a test may change the pid,
// source, nodes or status between calls and the same object sees the new value. Scripted probes
// wait on the fake clock, so a task that probes has to be driven together with that clock to
// finish. The last test leaves the scripts aside and runs the system connector on loopback
// sockets.
const QString kPowerShell = QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
const QString kProfile = QStringLiteral("profiles=[Ethernet=Internet/Private] ifs=[Ethernet#4=25]");

// The pid reaches the command only through the script text, so an expectation must be built with
// the pid the fixture reports at the moment of the sample.
QStringList powerShellArguments(qint64 pid) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"),     QStringLiteral("-Command"),        networkProfileScript(pid)};
}

// Per "host:port" (and "@source" for a bound probe): the result and after how long it comes; an
// unscripted probe stays silent until the caller's limit.
class ScriptedProbes final : public TcpConnector {
public:
    // The two times are separate: the one inside result is what gets printed, afterMs is how far
    // the fake clock moves before the answer. A refusal, for example, carries 0 ms but may come
    // after 1 ms.
    struct Answer {
        TcpProbeResult result;
        qint64 afterMs = 0;
    };
    std::map<QString, Answer> answers;
    QStringList asked;

    QCoro::Task<bool> open(QString, quint16, qint64) override { co_return false; }
    QCoro::Task<TcpProbeResult> probe(QString host, quint16 port, qint64 limitMs, QString source) override {
        QString key = host + QLatin1Char(':') + QString::number(port);
        if (!source.isEmpty()) key += QLatin1Char('@') + source;
        asked << key;
        const auto it = answers.find(key);
        if (it == answers.end()) {
            // Waiting out the whole limit makes the clock advance as it would for a silent host,
            // so limits chosen by the caller show up in the timing.
            co_await sleepFor(limitMs);
            co_return TcpProbeResult{TcpProbeResult::Kind::timeout, 0, QStringLiteral("timed out")};
        }
        // The entry stays in the map after use, because a full run asks for the same key in each
        // of its six samples.
        co_await sleepFor(it->second.afterMs);
        TcpProbeResult result = it->second.result;  // co_return would move from the map
        co_return result;
    }
};

TcpProbeResult ok(qint64 ms) { return {TcpProbeResult::Kind::ok, ms, {}}; }
// Kind and message are both filled in: the probe lists print the kind as "reset", while the direct
// path check prints the message.
TcpProbeResult refused() { return {TcpProbeResult::Kind::reset, 0, QStringLiteral("Connection refused")}; }

class TunDiagnosticsTest : public ::testing::Test {
protected:
    TunDiagnosticsTest() {
        // Has to be set before the first sample, so that the PowerShell path built from it equals
        // kPowerShell, which the fallback below and the scripted steps compare with.
        setSystemToolFolder(QStringLiteral("C:\\Windows\\System32"));
        // Answers the calls no test has scripted. The line break after the profile text is there
        // on purpose: the expected samples go straight on with " bind=", so the output must be
        // trimmed.
        runner.setFallback([](const ProcessRequest& r) {
            return r.program == kPowerShell ? test::exitedWith(0, kProfile.toUtf8() + "\r\n") : ProcessResult{};
        });
        hooks.statusLine = [this] { return status; };
        hooks.reachabilityHost = [this] { return directHost; };
        hooks.pauseForDeadDirectPath = [this](int failures) { pauses << failures; };
    }
    // The folder is set through a free function and not held by the fixture, so it is put back
    // here to keep it from reaching later tests in the same process.
    ~TunDiagnosticsTest() override { setSystemToolFolder(QString()); }

    TunDiagnostics::Parts parts() {
        return {.connector = &probes,
                .corePid = [this] { return pid; },
                .binding = [] { return QStringLiteral("«Ethernet»#4/route"); },
                .boundSource = [this] { return source; },
                .nodes = [this] { return nodes; },
                .routing = &hooks,
                .log =
                    [this](const QString& line) {
                        // The stamp is whole seconds since the fixture was built, rounded down, so
                        // the few milliseconds of a quick probe do not show in it.
                        lines << QStringLiteral("%1 %2").arg((fake.clock.monotonicMs() - startMs) / 1000).arg(line);
                    },
                .openResolver = QStringLiteral("1.1.1.1"),
                .dnsResolver = QStringLiteral("8.8.8.8")};
    }
    // The result is read only after the clock has carried the task to its end. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    QString driven(QCoro::Task<QString> task) {
        EXPECT_TRUE(test::driveOnFakeClock(task, fake.clock));
        return test::resultOf(task);
    }
    QString sampleOf(TunDiagnostics& d) { return driven(d.sample()); }

    test::FakeClockFixture fake;
    // Reads the clock of the member above it, so it must stay declared after fake.
    const qint64 startMs = fake.clock.monotonicMs();
    test::ScriptedProcessRunner runner;
    // Refers to runner, so it is declared after it and is destroyed before it.
    test::ScriptedProcessRunner::Scope scope{runner};
    ScriptedProbes probes;
    RoutingDiagHooks hooks;
    QString status = QStringLiteral("geo=off(mode-all)");
    // Empty means no direct test host; the status line then stands alone, without a "direct="
    // item.
    std::optional<QString> directHost;
    QList<int> pauses;
    qint64 pid = 4242;
    QString source = QStringLiteral("192.168.1.20");
    QList<NodeAddress> nodes;
    QStringList lines;
};

}  // namespace

TEST_F(TunDiagnosticsTest, ARunLogsSixSamplesOnItsScheduleAndAnEndLine) {
    // This 2 s probe sets the length of each sample, and a line is stamped when its sample ends.
    // The pauses are the gaps of the schedule, 3, 5, 7, 10 and 15 s, which gives 0+2=2, 2+3+2=7,
    // 7+5+2=14, 14+7+2=23, 23+10+2=35 and 35+15+2=52.
    probes.answers[QStringLiteral("1.1.1.1:443")] = {ok(2000), 2000};
    probes.answers[QStringLiteral("8.8.8.8:53")] = {refused(), 1};
    TunDiagnostics d(parts());
    auto run = d.run();
    ASSERT_TRUE(test::driveOnFakeClock(run, fake.clock));
    const QString sample = kProfile + QStringLiteral(
                                          " bind=«Ethernet»#4/route probe(open443=ok 2000ms,dns53=reset) "
                                          "nodes=[] geo=off(mode-all)");
    // Each wait starts when the sample before it ended (2 s for the slowest probe).
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("0 TUN-DIAG: старт замеров сети после подключения"),
                         QStringLiteral("2 TUN-DIAG t+0s: ") + sample, QStringLiteral("7 TUN-DIAG t+3s: ") + sample,
                         QStringLiteral("14 TUN-DIAG t+8s: ") + sample, QStringLiteral("23 TUN-DIAG t+15s: ") + sample,
                         QStringLiteral("35 TUN-DIAG t+25s: ") + sample, QStringLiteral("52 TUN-DIAG t+40s: ") + sample,
                         QStringLiteral("52 TUN-DIAG: замеры завершены")}));
    // One PowerShell call per sample.
    EXPECT_EQ(runner.calls().size(), 6u);
    EXPECT_EQ(runner.calls()[0].arguments, powerShellArguments(4242)) << "by its absolute path, with the core's id";
    EXPECT_EQ(runner.calls()[0].timeoutMs, 12'000);
}

TEST_F(TunDiagnosticsTest, ANewerRunSilencesTheOlderOne) {
    probes.answers[QStringLiteral("1.1.1.1:443")] = {ok(1), 1};
    probes.answers[QStringLiteral("8.8.8.8:53")] = {ok(1), 1};
    TunDiagnostics d(parts());
    auto first = d.run();
    // The condition is never true, so this simply lets 10 s pass. The first run has then logged
    // its samples for 0, 3 and 8 s and is waiting for the one at 15 s.
    test::passClockUntil(
        fake.clock, [] { return false; }, 10'000);
    auto second = d.run();
    ASSERT_TRUE(test::driveOnFakeClock(second, fake.clock));
    // The older run must still come to its end, although it logs nothing more, not even its
    // closing line.
    ASSERT_TRUE(test::driveOnFakeClock(first, fake.clock));
    // Counts the lines that contain the text. "TUN-DIAG t+" matches samples only, since the start
    // and end lines have a colon after the name.
    const auto count = [this](const QString& part) {
        return std::count_if(lines.begin(), lines.end(), [&part](const QString& l) { return l.contains(part); });
    };
    EXPECT_EQ(count(QStringLiteral("TUN-DIAG: старт")), 2);
    EXPECT_EQ(count(QStringLiteral("TUN-DIAG t+")), 3 + 6) << "the first run's samples at 0, 3 and 8 s only";
    EXPECT_EQ(count(QStringLiteral("TUN-DIAG: замеры завершены")), 1);
}

TEST_F(TunDiagnosticsTest, TheProfileItemWhenPowerShellSaysNothingOrHangs) {
    TunDiagnostics d(parts());
    // Changed after the parts were handed over, which works because corePid is a callback asked
    // for each sample.
    pid = 0;
    // Output of nothing but white space counts as empty. With no error text either, the item
    // becomes a fixed word for "empty".
    runner.expect(kPowerShell, powerShellArguments(0), test::exitedWith(0, "  \r\n", ""));
    EXPECT_TRUE(sampleOf(d).startsWith(QStringLiteral("(пусто) bind=")));
    // With no output the error text is shown instead, with each run of white space made one space
    // so that the sample stays on one line.
    runner.expect(kPowerShell, powerShellArguments(0), test::exitedWith(1, "", "Get-NetRoute :\r\n  not found"));
    EXPECT_TRUE(sampleOf(d).startsWith(QStringLiteral("stderr=Get-NetRoute : not found bind=")));
    runner.expectHang(kPowerShell, powerShellArguments(0));
    const qint64 before = fake.clock.monotonicMs();
    EXPECT_TRUE(sampleOf(d).startsWith(QStringLiteral("stderr=timeout bind=")));
    // A hanging PowerShell holds the sample for its full 12 s limit, and the sample still goes on
    // to the items after it.
    EXPECT_GE(fake.clock.monotonicMs() - before, 12'000);
    // Shows that the three scripted steps were the ones that answered, and not the fixture's
    // fallback.
    EXPECT_TRUE(runner.allStepsUsed());
}

TEST_F(TunDiagnosticsTest, NodesAreProbedAnyWayAndBoundToTheAdapter) {
    nodes = {{QStringLiteral("203.0.113.5"), 443}, {QStringLiteral("198.51.100.7"), 8443}};
    probes.answers[QStringLiteral("1.1.1.1:443")] = {ok(20), 20};
    probes.answers[QStringLiteral("8.8.8.8:53")] = {ok(25), 25};
    probes.answers[QStringLiteral("203.0.113.5:443")] = {ok(40), 40};
    probes.answers[QStringLiteral("203.0.113.5:443@192.168.1.20")] = {ok(44), 44};
    // This node has no bound entry, so its bound probe runs into the limit and reads "timeout"
    // while the plain one reads "reset".
    probes.answers[QStringLiteral("198.51.100.7:8443")] = {refused(), 2};
    TunDiagnostics d(parts());
    // Keeps what follows the first " bind=", which drops the profile item from the comparison.
    EXPECT_EQ(
        sampleOf(d).section(QStringLiteral(" bind="), 1),
        QStringLiteral("«Ethernet»#4/route probe(open443=ok 20ms,dns53=ok 25ms) nodes=[203.0.113.5:443 any=ok 40ms "
                       "bound=ok 44ms; 198.51.100.7:8443 any=reset bound=timeout] geo=off(mode-all)"));

    // A source that is no address cannot be bound; no adapter chosen probes the plain way.
    source = QStringLiteral("adapter?");
    // The scripted connector would have answered an unknown key with a timeout, so "no-source"
    // shows that the text is turned down before the connector is asked.
    EXPECT_TRUE(driven(d.probeNodes()).contains(QStringLiteral("203.0.113.5:443 any=ok 40ms bound=no-source")));
    source.clear();
    // With an empty source the key has no "@" part, so the bound probe gets the plain answer of 40
    // ms and not the 44 ms scripted for the adapter.
    EXPECT_TRUE(driven(d.probeNodes()).contains(QStringLiteral("203.0.113.5:443 any=ok 40ms bound=ok 40ms")));
}

TEST_F(TunDiagnosticsTest, TwoFailedDirectChecksInARowPauseTheRulePacks) {
    TunDiagnostics d(parts());
    EXPECT_EQ(test::runTask(d.directPathCheck()), QStringLiteral("geo=off(mode-all)"));

    status = QStringLiteral("geo=on(ru,ruDirect,site=ok,ip=ok)");
    EXPECT_EQ(test::runTask(d.directPathCheck()), status) << "no direct test host";
    directHost = QStringLiteral("ya.ru");
    // The message has a line break, a run of spaces and more than 60 characters. White space is
    // collapsed first and the text is then cut to 60, which ends it at "of a l".
    probes.answers[QStringLiteral("ya.ru:443")] = {
        {TcpProbeResult::Kind::reset, 0,
         QStringLiteral("Connection\r\n   refused by the remote host at the very end of a long line")},
        3};
    const QString failure =
        QStringLiteral(" direct=fail(Connection refused by the remote host at the very end of a l)");
    auto check = [&d, this] { return driven(d.directPathCheck()); };
    EXPECT_EQ(check(), status + failure + QStringLiteral(" x1"));
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(check(), status + failure + QStringLiteral(" x2"));
    // The hook runs at the second failure in a row and is given the count; the first failure alone
    // left the list empty.
    EXPECT_EQ(pauses, QList<int>{2});

    probes.answers[QStringLiteral("ya.ru:443")] = {ok(31), 31};
    EXPECT_EQ(check(), status + QStringLiteral(" direct=ok 31ms"));
    // A success clears the count, which is why the silent host below is reported as "x1" and not
    // "x3".
    EXPECT_EQ(d.directFailures(), 0);

    // A host that never answers fails at the connect limit of 5 s.
    probes.answers.erase(QStringLiteral("ya.ru:443"));
    EXPECT_EQ(check(), status + QStringLiteral(" direct=fail(timed out) x1"));
}

TEST(SystemTcpProbeTest, OpenRefusedAndUnusableSources) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed one.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpConnector& real = systemTcpConnector();
    const auto probe = [&real](quint16 port, QString source) {
        return test::runTask(real.probe(QStringLiteral("127.0.0.1"), port, 3000, std::move(source)));
    };
    EXPECT_EQ(probe(server.serverPort(), {}).kind, TcpProbeResult::Kind::ok);
    EXPECT_EQ(probe(server.serverPort(), QStringLiteral("127.0.0.1")).kind, TcpProbeResult::Kind::ok);
    EXPECT_EQ(probe(test::LoopbackNode::deadPort(), {}).text(), QStringLiteral("reset"));
    // The first is an address reserved for documentation, which no adapter here should own, so
    // binding to it fails; the second does not parse as an address. Both must read "no-source", so
    // that a bad source is not taken for a dead host.
    for (const char* source : {"192.0.2.77", "not-an-address"})
        EXPECT_EQ(probe(server.serverPort(), QString::fromLatin1(source)).text(), QStringLiteral("no-source"))
            << source;

    struct Case {
        const char* message;
        TcpProbeResult::Kind kind;
    };
    // The kind is taken from the message text: both "timed out" and "timeout" count, in either
    // case, and a message that fits no known pattern becomes a plain fail.
    const Case cases[] = {{"Connection timed out", TcpProbeResult::Kind::timeout},
                          {"Socket operation TIMEOUT", TcpProbeResult::Kind::timeout},
                          {"Connection reset by peer", TcpProbeResult::Kind::reset},
                          {"Network unreachable", TcpProbeResult::Kind::fail}};
    for (const Case& c : cases) EXPECT_EQ(tcpFailureKind(QString::fromLatin1(c.message)), c.kind) << c.message;
}
