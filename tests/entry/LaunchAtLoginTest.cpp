#include "entry/DesktopStartupController.h"
#include "entry/LaunchAtLogin.h"
#include "storage/KeyValueStore.h"
#include "support/FakeRunKeyRegistry.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vornak;
using test::exitedWith;

namespace {

const QString kSchtasks = QStringLiteral("C:\\Windows\\System32\\schtasks.exe");
const QStringList kQuery{"/Query", "/TN", "VORNAK", "/XML"};
const QStringList kDelete{"/Delete", "/TN", "VORNAK", "/F"};

QByteArray taskXml(const QString& command, const QString& arguments = {}, const QString& runLevel = QStringLiteral("HighestAvailable"),
                   bool enabled = true, bool utf16 = true) {
    QString escaped = command.toHtmlEscaped();
    QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>
  <Principals><Principal id="Author"><LogonType>InteractiveToken</LogonType><RunLevel>%1</RunLevel></Principal></Principals>
  <Settings><Enabled>%2</Enabled></Settings>
  <Actions Context="Author"><Exec><Command>%3</Command>%4</Exec></Actions>
</Task>
)")
                      .arg(runLevel, enabled ? QStringLiteral("true") : QStringLiteral("false"), escaped,
                           arguments.isEmpty() ? QString() : QStringLiteral("<Arguments>%1</Arguments>").arg(arguments));
    if (!utf16) return xml.toUtf8();
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
    return bytes;
}

class LaunchAtLoginTest : public ::testing::Test {
protected:
    LaunchAtLoginTest() {
        QDir().mkpath(dir.file(QStringLiteral("Vornak App")));
        QFile f(program);
        f.open(QIODevice::WriteOnly);
    }
    LaunchAtLoginResult read() { return QCoro::waitFor(service.readLaunchAtLogin()); }
    LaunchAtLoginResult set(bool enabled) { return QCoro::waitFor(service.setLaunchAtLogin(enabled)); }
    QStringList createArgs() const {
        return {"/Create", "/TN", "VORNAK", "/TR", quoteProgramPath(program), "/SC", "ONLOGON", "/RL", "HIGHEST", "/F"};
    }
    std::vector<QStringList> argumentsRun() const {
        std::vector<QStringList> out;
        for (const auto& c : runner.calls()) {
            EXPECT_EQ(c.program, kSchtasks);
            out.push_back(c.arguments);
        }
        return out;
    }

    test::TempAppDir dir;
    QString program = dir.file(QStringLiteral("Vornak App/Vornak.exe"));
    test::ScriptedProcessRunner runner;
    test::ScriptedProcessRunner::Scope scope{runner};
    test::FakeRunKeyRegistry registry;
    LaunchAtLoginService service{program, QStringLiteral("C:\\Windows\\System32\\"), registry};
};

const LaunchAtLoginResult kDisabled{LaunchAtLoginState::disabled, std::nullopt};
const LaunchAtLoginResult kEnabled{LaunchAtLoginState::enabled, std::nullopt};
const LaunchAtLoginResult kStale{LaunchAtLoginState::disabled, LaunchAtLoginService::kStaleMessage};

}  // namespace

TEST(LaunchAtLoginQuotingTest, QuotesAsOneCommandLineArgument) {
    const std::vector<std::pair<QString, QString>> cases = {
        {R"(C:\Program Files\Vornak\Vornak.exe)", R"("C:\Program Files\Vornak\Vornak.exe")"},
        {R"(C:\Vornak\)", R"("C:\Vornak\\")"},
        {R"(C:\odd"name.exe)", R"("C:\odd\"name.exe")"},
        {R"(C:\a\\"b)", R"("C:\a\\\\\"b")"},
        {QString(), R"("")"},
    };
    for (const auto& [path, quoted] : cases) EXPECT_EQ(quoteProgramPath(path), quoted) << path.toStdString();
}

TEST(LaunchAtLoginQuotingTest, WindowsErrorsBecomeHresults) {
    EXPECT_EQ(hresultFromWindowsError(5), 0x80070005LL);
    EXPECT_EQ(hresultFromWindowsError(0x12345), 0x80072345LL);
    EXPECT_EQ(hresultFromWindowsError(0), 0);
    EXPECT_EQ(hresultFromWindowsError(-2147024891LL), -2147024891LL);
    EXPECT_EQ(windowsFailureText(5, QStringLiteral("Access is denied.")), QStringLiteral("HRESULT 0x80070005: Access is denied."));
    EXPECT_EQ(toString(LaunchAtLoginState::requiresApproval), QStringLiteral("LaunchAtLoginState.requiresApproval"));
    EXPECT_EQ(kStale.toString(),
              QStringLiteral("LaunchAtLoginResult(state: LaunchAtLoginState.disabled, message: The existing startup registry entry is stale.)"));
}

TEST_F(LaunchAtLoginTest, ReadJudgesWhatTheSchedulerHolds) {
    struct Case {
        const char* name;
        ProcessResult answer;
        bool runValue;
        bool programPresent;
        LaunchAtLoginResult expected;
    };
    const QString quoted = quoteProgramPath(program);
    const std::vector<Case> cases = {
        {"no task, no Run value", exitedWith(1, {}, "ERROR: The system cannot find the file specified."), false, true, kDisabled},
        {"no task, old Run value", exitedWith(1), true, true, kStale},
        {"quoted path, UTF-16 answer", exitedWith(0, taskXml(quoted)), false, true, kEnabled},
        {"bare path, UTF-8 answer", exitedWith(0, taskXml(program, {}, "HighestAvailable", true, false)), false, true, kEnabled},
        {"path without its quotes on one side", exitedWith(0, taskXml(QLatin1Char('"') + program)), false, true, kStale},
        {"another program", exitedWith(0, taskXml(QStringLiteral("\"C:\\Old\\Vornak.exe\""))), false, true, kStale},
        {"program file gone", exitedWith(0, taskXml(quoted)), false, false, kStale},
        {"arguments after the path", exitedWith(0, taskXml(quoted, QStringLiteral("--x"))), false, true, kStale},
        {"not elevated", exitedWith(0, taskXml(quoted, {}, QStringLiteral("LeastPrivilege"))), false, true, kStale},
        {"task switched off", exitedWith(0, taskXml(quoted, {}, QStringLiteral("HighestAvailable"), false)), false, true, kStale},
        {"unreadable definition", exitedWith(0, "garbage"), false, true,
         {LaunchAtLoginState::error, QStringLiteral("schtasks.exe /Query: the task definition is unreadable")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.values.clear();
        if (c.runValue) registry.values.insert(QStringLiteral("VORNAK"), quoteProgramPath(program));
        if (!c.programPresent) QFile::rename(program, program + ".moved");
        runner.expect(kSchtasks, kQuery, c.answer);
        EXPECT_EQ(read(), c.expected);
        if (!c.programPresent) QFile::rename(program + ".moved", program);
    }
    EXPECT_TRUE(runner.unexpectedCalls().empty());

    ProcessResult notStarted;
    notStarted.errorText = QStringLiteral("No such file");
    runner.expect(kSchtasks, kQuery, notStarted);
    EXPECT_EQ(read(), (LaunchAtLoginResult{LaunchAtLoginState::error,
                                           QStringLiteral("schtasks.exe /Query could not be started: No such file")}));
    registry.readFailure = QStringLiteral("HRESULT 0x80070005: Access is denied.");
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    EXPECT_EQ(read(), (LaunchAtLoginResult{LaunchAtLoginState::error, *registry.readFailure}));
}

TEST_F(LaunchAtLoginTest, EnableRegistersTheLogonTaskAndRemovesTheOldRunValue) {
    registry.values.insert(QStringLiteral("VORNAK"), QStringLiteral("\"C:\\Old\\Vornak.exe\""));
    runner.expectOk(kSchtasks, createArgs());
    runner.expectOk(kSchtasks, kQuery, taskXml(quoteProgramPath(program)));
    EXPECT_EQ(set(true), kEnabled);
    EXPECT_EQ(argumentsRun(), (std::vector<QStringList>{createArgs(), kQuery}));
    EXPECT_TRUE(registry.values.isEmpty());
    EXPECT_TRUE(createArgs()[4].startsWith(QLatin1Char('"')));
}

TEST_F(LaunchAtLoginTest, EnableFailuresAreResultsNotErrors) {
    QFile::remove(program);
    registry.values.insert(QStringLiteral("VORNAK"), QStringLiteral("x"));
    EXPECT_EQ(set(true), (LaunchAtLoginResult{LaunchAtLoginState::error, QStringLiteral("The VORNAK executable does not exist.")}));
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_EQ(registry.deletes, 0) << "nothing is written";

    QFile(program).open(QIODevice::WriteOnly);
    runner.expect(kSchtasks, createArgs(), exitedWith(1, {}, "ERROR: Access is denied.\r\n"));
    EXPECT_EQ(set(true), (LaunchAtLoginResult{LaunchAtLoginState::error,
                                              QStringLiteral("schtasks.exe /Create failed with exit code 1: ERROR: Access is denied.")}));
}

TEST_F(LaunchAtLoginTest, DisableDeletesAnExistingTaskOnly) {
    runner.expectOk(kSchtasks, kQuery, taskXml(quoteProgramPath(program)));
    runner.expectOk(kSchtasks, kDelete);
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    EXPECT_EQ(set(false), kDisabled);
    EXPECT_EQ(argumentsRun(), (std::vector<QStringList>{kQuery, kDelete, kQuery}));

    // Nothing registered: the deletion counts as done without running it.
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    registry.values.insert(QStringLiteral("VORNAK"), QStringLiteral("x"));
    registry.deleteFailure = QStringLiteral("HRESULT 0x80070005: Access is denied.");
    EXPECT_EQ(set(false), kStale) << "a Run value that cannot be removed still reads as stale";
    EXPECT_EQ(runner.calls().size(), 5u);

    registry.values.clear();
    runner.expectOk(kSchtasks, kQuery, taskXml(quoteProgramPath(program)));
    runner.expect(kSchtasks, kDelete, exitedWith(1, {}, "ERROR: Access is denied."));
    EXPECT_EQ(set(false), (LaunchAtLoginResult{LaunchAtLoginState::error,
                                               QStringLiteral("schtasks.exe /Delete failed with exit code 1: ERROR: Access is denied.")}));
    EXPECT_FALSE(QCoro::waitFor(service.openLaunchAtLoginSettings()));
}

TEST_F(LaunchAtLoginTest, InstallerAutostartExitCodes) {
    runner.expectOk(kSchtasks, createArgs());
    runner.expectOk(kSchtasks, kQuery, taskXml(quoteProgramPath(program)));
    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(service)), 0);

    runner.expect(kSchtasks, createArgs(), exitedWith(1, {}, "ERROR"));
    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(service)), 2);

    // Accepted by the scheduler, but the program file vanished before the check.
    runner.expectOk(kSchtasks, createArgs());
    runner.setFallback([&](const ProcessRequest&) {
        QFile::remove(program);
        return exitedWith(0, taskXml(quoteProgramPath(program)));
    });
    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(service)), 2);

    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(service)), 2) << "no program file: nothing is registered";
}

TEST_F(LaunchAtLoginTest, DesktopStartupStateFollowsLoadsAndSwitches) {
    KeyValueStore prefs(dir.file(QStringLiteral("prefs.json")));
    prefs.writeBool(QStringLiteral("desktopStartHidden"), true);
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    DesktopStartupController controller(service, prefs);
    EXPECT_EQ(controller.state().value(), (DesktopStartupState{kDisabled, true, false, false}));

    // Coming back to the foreground reloads.
    std::vector<DesktopStartupState> seen;
    Subscription sub = controller.state().subscribe([&](const DesktopStartupState& s) { seen.push_back(s); });
    runner.expectOk(kSchtasks, kQuery, taskXml(quoteProgramPath(program)));
    controller.onApplicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].loading);
    EXPECT_EQ(seen[1], (DesktopStartupState{kEnabled, true, false, false}));
    controller.onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(seen.size(), 2u);

    // The start-at-login switch: one change at a time.
    {
        test::FakeClockFixture fc;
        runner.expectOk(kSchtasks, kQuery, taskXml(quoteProgramPath(program)));
        runner.expectHang(kSchtasks, kDelete);
        auto first = controller.setLaunchAtLogin(false);
        EXPECT_TRUE(controller.state().value().updatingLaunchAtLogin);
        auto second = controller.setLaunchAtLogin(true);
        EXPECT_TRUE(second.isReady()) << "ignored while the first runs";
        fc.clock.advance(LaunchAtLoginService::kToolTimeoutMs);
        ASSERT_TRUE(first.isReady());
    }
    EXPECT_FALSE(controller.state().value().updatingLaunchAtLogin);
    EXPECT_EQ(controller.state().value().launchAtLogin.state, LaunchAtLoginState::error);

    QCoro::waitFor(controller.setStartHidden(false));
    EXPECT_EQ(prefs.readBool(QStringLiteral("desktopStartHidden")).value(), std::optional<bool>(false));
    EXPECT_FALSE(controller.state().value().startHidden);

    // An unreadable preference shows the error and keeps start hidden as it was.
    prefs.writeText(QStringLiteral("desktopStartHidden"), QStringLiteral("yes"));
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    QCoro::waitFor(controller.load());
    EXPECT_EQ(controller.state().value().launchAtLogin.state, LaunchAtLoginState::error);
    EXPECT_FALSE(controller.state().value().loading);
    EXPECT_FALSE(controller.state().value().startHidden);

    controller.close();
    const size_t before = seen.size();
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    QCoro::waitFor(controller.load());
    EXPECT_EQ(seen.size(), before);
}
