/*
 * Checks how starting at login is read, switched on and switched off through scripted schtasks
 * calls and a fake Run key, so no real task or registry value is touched. A test queues the
 * answers in the order the service will ask, runs the operation to its end and compares the
 * result, the command lines and what is left behind. The file given to /Create has a new name on
 * each call, so a fallback answers that command. Later tests drive the same service through the
 * start-up service, the installer's entry point and the desktop controller, whose published states
 * they follow.
 */
#include "entry/AppStartupService.h"
#include "entry/DesktopStartupController.h"
#include "entry/LaunchAtLogin.h"
#include "entry/LogonTaskXml.h"
#include "entry/StartModes.h"
#include "entry/win32/LaunchAtLoginApi.h"
#include "storage/KeyValueStore.h"
#include "support/FakeRunKeyRegistry.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vornak;
using test::exitedWith;

namespace {

// The tests pass the system folder both with and without a trailing backslash, and both forms must
// lead to exactly this path.
const QString kSchtasks = QStringLiteral("C:\\Windows\\System32\\schtasks.exe");
const QString kUser = QStringLiteral("DESKTOP-7Q\\Анна");
const QString kSid = QStringLiteral("S-1-5-21-1-2-3-1001");
const QString kOtherSid = QStringLiteral("S-1-5-21-1-2-3-1002");
// The task name is "VORNAK-" followed by the SID, which keeps the tasks of two users on one
// machine apart. The arguments must match in order, as the scripted steps are given as whole
// lists.
const QStringList kQuery{"/Query", "/TN", "VORNAK-S-1-5-21-1-2-3-1001", "/XML"};
const QStringList kDelete{"/Delete", "/TN", "VORNAK-S-1-5-21-1-2-3-1001", "/F"};
// The unsuffixed task of earlier versions.
const QStringList kLegacyQuery{"/Query", "/TN", "VORNAK", "/XML"};
const QStringList kLegacyDelete{"/Delete", "/TN", "VORNAK", "/F"};

// Puts the two byte order mark bytes before the text's UTF-16 units. The size counts units, not
// letters or bytes, hence the doubling: a text of 4 units gives 2 + 8 = 10 bytes.
QByteArray utf16(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// The definition this program registers for `program`, with each (from, to) replaced.
QString definition(const QString& program, const std::vector<std::pair<QString, QString>>& changes = {}) {
    QString xml = QString::fromStdString(logon_task::definition(program.toStdString(), kUser.toStdString()));
    for (const auto& [from, to] : changes) {
        // Without this check a reworded definition would make the replacement do nothing, and the
        // case would silently test the unchanged definition.
        EXPECT_TRUE(xml.contains(from)) << from.toStdString();
        // Replaces every occurrence, so a change meant for one place has to include enough of the
        // text around it. The user's name, for one, stands both in the trigger and in the
        // principal.
        xml.replace(from, to);
    }
    return xml;
}

// What "/Query /XML" prints for a task that an earlier version made with "/SC ONLOGON /RL HIGHEST":
// the scheduler's defaults throughout, and a logon trigger for any user.
QByteArray earlierVersionTask(const QString& program, const QString& sid = kSid) {
    // The path is escaped because it lands inside XML, and the quotes around %1 are part of the
    // command itself. Passing both values in one arg() call keeps a "%2" inside the path from
    // being taken for the second placeholder.
    return utf16(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Date>2025-03-01T09:12:44</Date>
    <Author>DESKTOP-7Q\Анна</Author>
    <URI>\VORNAK</URI>
  </RegistrationInfo>
  <Triggers>
    <LogonTrigger>
      <Enabled>true</Enabled>
    </LogonTrigger>
  </Triggers>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>true</StopIfGoingOnBatteries>
    <AllowHardTerminate>true</AllowHardTerminate>
    <IdleSettings>
      <StopOnIdleEnd>true</StopOnIdleEnd>
      <RestartOnIdle>false</RestartOnIdle>
    </IdleSettings>
    <Enabled>true</Enabled>
    <ExecutionTimeLimit>PT72H</ExecutionTimeLimit>
    <Priority>7</Priority>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>"%1"</Command>
    </Exec>
  </Actions>
  <Principals>
    <Principal id="Author">
      <UserId>%2</UserId>
      <LogonType>InteractiveToken</LogonType>
      <RunLevel>HighestAvailable</RunLevel>
    </Principal>
  </Principals>
</Task>
)")
                     .arg(program.toHtmlEscaped(), sid));
}

class LaunchAtLoginTest : public ::testing::Test {
protected:
    // The body runs after the members below are built, so the path is known. The service refuses a
    // program file that does not exist, so an empty one is created in a folder whose name has a
    // space.
    LaunchAtLoginTest() {
        QDir().mkpath(dir.file(QStringLiteral("Vornak App")));
        QFile f(program);
        f.open(QIODevice::WriteOnly);
    }
    // Both helpers block until the coroutine has finished, so the answers for the whole operation
    // must be queued before the call.
    LaunchAtLoginResult read() { return QCoro::waitFor(service.readLaunchAtLogin()); }
    LaunchAtLoginResult set(bool enabled) { return QCoro::waitFor(service.setLaunchAtLogin(enabled)); }
    QByteArray current() const { return utf16(definition(program)); }
    // Neither the user's own task nor the earlier versions' one exists.
    void expectNoTask() {
        runner.expect(kSchtasks, kQuery, exitedWith(1));
        runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
    }

    // "schtasks /Create /TN VORNAK /XML <file> /F": the file is new on every call, so the runner's
    // fallback answers it and keeps the command line and what the file held at that moment.
    struct Create {
        QStringList arguments;
        QByteArray file;
    };
    // The fallback stays in place until it is replaced, so further /Create calls get the same
    // result. Steps queued beside it are for the commands with fixed arguments.
    void answerCreate(ProcessResult result) {
        runner.setFallback([this, result](const ProcessRequest& r) {
            EXPECT_EQ(r.program, kSchtasks);
            // The file must be read here, during the call, because the service removes it
            // afterwards. value() gives an empty name when the argument is missing, so a wrong
            // command line fails a check instead of stopping the test run.
            QFile f(r.arguments.value(4));
            created.push_back({r.arguments, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()});
            return result;
        });
    }

    // The order of these members matters, as they are built from top to bottom: the path needs the
    // folder, the scope needs the runner, and the service needs the path and the registry. They
    // are destroyed in reverse, so the service goes before what it refers to.
    test::TempAppDir dir;
    QString program = dir.file(QStringLiteral("Vornak App/Vornak.exe"));
    test::ScriptedProcessRunner runner;
    test::ScriptedProcessRunner::Scope scope{runner};
    test::FakeRunKeyRegistry registry;
    LaunchAtLoginService service{program, QStringLiteral("C:\\Windows\\System32\\"), kUser, registry, kSid};
    std::vector<Create> created;
};

const LaunchAtLoginResult kDisabled{LaunchAtLoginState::disabled, std::nullopt};
const LaunchAtLoginResult kEnabled{LaunchAtLoginState::enabled, std::nullopt};
// Stale is the disabled state plus a message, so comparing the state alone would not tell it from
// kDisabled.
const LaunchAtLoginResult kStale{LaunchAtLoginState::disabled, LaunchAtLoginService::kStaleMessage};

}  // namespace

TEST(LaunchAtLoginResultTest, TextForms) {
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
    const QString kUserXml = kUser.toHtmlEscaped();
    // Answers with the registered definition after a single replacement, so a stale result can be
    // traced to that one difference.
    const auto stale = [&](const QString& from, const QString& to) { return exitedWith(0, utf16(definition(program, {{from, to}}))); };
    // The accepted variants differ only in form: extra elements, a SID for the name, quotes,
    // letter case or encoding. A difference in who triggers the task, what it runs or under which
    // settings makes it stale. An answer that cannot be parsed is an error, not a missing task.
    const std::vector<Case> cases = {
        {"no task, no Run value", exitedWith(1, {}, "ERROR: The system cannot find the file specified."), false, true, kDisabled},
        {"no task, old Run value", exitedWith(1), true, true, kStale},
        {"this program's definition", exitedWith(0, current()), false, true, kEnabled},
        {"as the scheduler prints it back: more elements, the user as a SID, a quoted path, UTF-8",
         exitedWith(0, definition(program, {{"<Triggers>", "<RegistrationInfo><URI>\\VORNAK</URI></RegistrationInfo>\n  <Triggers>"},
                                            {"<Enabled>true</Enabled>\n    <Exec", "<Enabled>true</Enabled>\n    <Hidden>false</Hidden>\n    <Exec"},
                                            {"<UserId>" + kUser.toHtmlEscaped() + "</UserId>\n      <LogonType>",
                                             "<UserId>S-1-5-21-1-2-3-1001</UserId>\n      <LogonType>"},
                                            {"<Command>" + program.toHtmlEscaped(), "<Command>\"" + program.toHtmlEscaped() + "\""}})
                              .toUtf8()),
         false, true, kEnabled},
        {"made by an earlier version with the scheduler's defaults", exitedWith(0, earlierVersionTask(program)), false, true, kStale},
        {"names in another case", exitedWith(0, utf16(definition(program, {{kUser, kUser.toUpper()}}))), false, true, kEnabled},
        {"another user's logon", stale(kUserXml + "</UserId>\n    </LogonTrigger>", "DESKTOP-7Q\\Борис</UserId>\n    </LogonTrigger>"),
         false, true, kStale},
        {"every user's logon", stale("\n      <UserId>" + kUserXml + "</UserId>\n    </LogonTrigger>", "\n    </LogonTrigger>"), false,
         true, kStale},
        {"a second logon trigger of another user",
         stale("</LogonTrigger>", "</LogonTrigger>\n    <LogonTrigger><UserId>" + kOtherSid + "</UserId></LogonTrigger>"), false,
         true, kStale},
        {"run as another user", stale(kUserXml + "</UserId>\n      <LogonType>", kOtherSid + "</UserId>\n      <LogonType>"), false,
         true, kStale},
        {"not started on battery", stale("<DisallowStartIfOnBatteries>false", "<DisallowStartIfOnBatteries>true"), false, true, kStale},
        {"stopped when unplugged", stale("<StopIfGoingOnBatteries>false", "<StopIfGoingOnBatteries>true"), false, true, kStale},
        {"battery settings left to their defaults",
         stale("<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n", ""),
         false, true, kStale},
        {"stopped after 72 hours", stale("<ExecutionTimeLimit>PT0S", "<ExecutionTimeLimit>PT72H"), false, true, kStale},
        {"below-normal priority", stale("<Priority>5", "<Priority>7"), false, true, kStale},
        {"instances run side by side", stale("<MultipleInstancesPolicy>IgnoreNew", "<MultipleInstancesPolicy>Parallel"), false, true, kStale},
        {"not elevated", stale("<RunLevel>HighestAvailable", "<RunLevel>LeastPrivilege"), false, true, kStale},
        {"no logon trigger", stale("LogonTrigger>", "BootTrigger>"), false, true, kStale},
        {"logon trigger switched off", stale("<Enabled>true</Enabled>\n      <UserId>", "<Enabled>false</Enabled>\n      <UserId>"), false, true, kStale},
        {"task switched off", stale("<Enabled>true</Enabled>\n    <ExecutionTimeLimit>", "<Enabled>false</Enabled>\n    <ExecutionTimeLimit>"), false, true, kStale},
        {"arguments after the path", stale("</Command>", "</Command><Arguments>--x</Arguments>"), false, true, kStale},
        {"path without its quotes on one side", stale("<Command>", "<Command>\""), false, true, kStale},
        {"another program", exitedWith(0, utf16(definition(QStringLiteral("C:\\Old\\Vornak.exe")))), false, true, kStale},
        {"program file gone", exitedWith(0, current()), false, false, kStale},
        {"unreadable definition", exitedWith(0, "garbage"), false, true,
         {LaunchAtLoginState::error, QStringLiteral("schtasks.exe /Query: the task definition is unreadable")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.values.clear();
        // The old value names this very program and still counts as stale, so its mere presence
        // decides, not the path in it.
        if (c.runValue) registry.values.insert(QStringLiteral("VORNAK"), QLatin1Char('"') + program + QLatin1Char('"'));
        // Moves the file away so that a correct definition points at nothing. It is moved back at
        // the end of the case, or the cases after it would be judged without a program file.
        if (!c.programPresent) QFile::rename(program, program + ".moved");
        runner.expect(kSchtasks, kQuery, c.answer);
        // The unsuffixed task is asked for only when the user's own query exits with a code other
        // than 0. An own task that is stale or unreadable ends the search there.
        if (c.answer.exitCode != 0) runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
        EXPECT_EQ(read(), c.expected);
        if (!c.programPresent) QFile::rename(program + ".moved", program);
    }
    EXPECT_TRUE(runner.unexpectedCalls().empty());

    // Carries only an error text, as when the tool itself cannot be run. That must come out as an
    // error, since "disabled" would claim knowledge of the scheduler that was never gained.
    ProcessResult notStarted;
    notStarted.errorText = QStringLiteral("No such file");
    runner.expect(kSchtasks, kQuery, notStarted);
    EXPECT_EQ(read(), (LaunchAtLoginResult{LaunchAtLoginState::error,
                                           QStringLiteral("schtasks.exe /Query could not be started: No such file")}));
    // With no task found, the answer hangs on the Run value, so failing to read it gives an error
    // with the registry's own text instead of kDisabled.
    registry.readFailure = QStringLiteral("HRESULT 0x80070005: Access is denied.");
    expectNoTask();
    EXPECT_EQ(read(), (LaunchAtLoginResult{LaunchAtLoginState::error, *registry.readFailure}));
}

TEST_F(LaunchAtLoginTest, EnableRegistersTheUsersOwnTaskFromTheProtectedFolderAndReplacesTheEarlierOne) {
    // Sets up two leftovers at once, a Run value with an old path and the unsuffixed task. Reading
    // reports them as stale, and enabling has to clear both.
    registry.values.insert(QStringLiteral("VORNAK"), QStringLiteral("\"C:\\Old\\Vornak.exe\""));
    runner.expect(kSchtasks, kQuery, exitedWith(1));
    runner.expectOk(kSchtasks, kLegacyQuery, earlierVersionTask(program));
    EXPECT_EQ(read(), kStale);

    // The new task is created first. Only then is the unsuffixed one looked up, recognised as this
    // user's and deleted, and the last query reads the new task back. The result of enabling is
    // thus what the scheduler holds, not merely that /Create succeeded.
    answerCreate(exitedWith(0));
    runner.expectOk(kSchtasks, kLegacyQuery, earlierVersionTask(program));
    runner.expectOk(kSchtasks, kLegacyDelete);
    runner.expectOk(kSchtasks, kQuery, current());
    EXPECT_EQ(set(true), kEnabled);
    EXPECT_EQ(service.taskName(), QStringLiteral("VORNAK-") + kSid);
    ASSERT_EQ(created.size(), 1u);
    const QStringList& args = created[0].arguments;
    ASSERT_EQ(args.size(), 6);
    EXPECT_EQ(args.mid(0, 4), (QStringList{"/Create", "/TN", "VORNAK-S-1-5-21-1-2-3-1001", "/XML"}));
    EXPECT_EQ(args[5], QStringLiteral("/F"));
    // Compares raw bytes, so the encoding and the byte order mark are checked together with the
    // text.
    EXPECT_EQ(created[0].file, current()) << "UTF-16 with its byte order mark, as the definition declares";
    EXPECT_EQ(QFileInfo(args[4]).absolutePath(), QFileInfo(dir.file(QStringLiteral("run"))).absoluteFilePath())
        << "elevated schtasks reads it from the folder only administrators can change, never from %TEMP%";
    EXPECT_FALSE(QFile::exists(args[4])) << "the definition's file is removed after the call";
    EXPECT_TRUE(registry.values.isEmpty()) << "the Run value of an earlier installation is gone";
    EXPECT_TRUE(runner.allStepsUsed());
}

// One user's switch never replaces, removes or reads as its own the task of another user: neither
// the earlier versions' shared task nor one of another user's logon.
TEST_F(LaunchAtLoginTest, AnotherUsersTaskIsNeitherReadNorTouched) {
    struct Case {
        const char* name;
        QByteArray legacy;
        LaunchAtLoginResult read;
    };
    const Case cases[] = {
        {"this user's, current", current(), kEnabled},
        {"this user's, with the scheduler's defaults", earlierVersionTask(program), kStale},
        {"another user's, by SID", earlierVersionTask(program, kOtherSid), kDisabled},
        {"another user's, current for them",
         utf16(definition(program, {{kUser.toHtmlEscaped(), QStringLiteral("DESKTOP-7Q\\Борис")}})), kDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.expect(kSchtasks, kQuery, exitedWith(1));
        runner.expectOk(kSchtasks, kLegacyQuery, c.legacy);
        EXPECT_EQ(read(), c.read);

        // Derives ownership from the expected reading: current and stale both mean the unsuffixed
        // task is this user's, while kDisabled means it belongs to someone else. The deletions
        // queued below follow from this.
        const bool own = c.read != kDisabled;
        answerCreate(exitedWith(0));
        runner.expectOk(kSchtasks, kLegacyQuery, c.legacy);
        if (own) runner.expectOk(kSchtasks, kLegacyDelete);
        runner.expectOk(kSchtasks, kQuery, current());
        EXPECT_EQ(set(true), kEnabled);

        // Switching off first finds and deletes the suffixed task, then looks at the unsuffixed
        // one, then reads both again for the result. Another user's task is still there at that
        // last reading, yet the answer has to be kDisabled.
        runner.expectOk(kSchtasks, kQuery, current());
        runner.expectOk(kSchtasks, kDelete);
        runner.expectOk(kSchtasks, kLegacyQuery, c.legacy);
        if (own) runner.expectOk(kSchtasks, kLegacyDelete);
        runner.expect(kSchtasks, kQuery, exitedWith(1));
        if (own)
            runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
        else
            runner.expectOk(kSchtasks, kLegacyQuery, c.legacy);
        EXPECT_EQ(set(false), kDisabled);
        EXPECT_TRUE(runner.allStepsUsed());
    }
    // Counts over all cases together: each of the two own cases deletes once on enabling and once
    // on disabling, 2 x 2 = 4, and the other two add 0.
    QStringList legacyDeletes;
    for (const ProcessRequest& call : runner.calls())
        if (call.arguments == kLegacyDelete) legacyDeletes << call.arguments.join(QLatin1Char(' '));
    EXPECT_EQ(legacyDeletes.size(), 4) << "twice for each of this user's two, never for another user's";
}

TEST_F(LaunchAtLoginTest, EnableFailuresAreResultsNotErrors) {
    // The missing file has to be noticed before any process is run or the Run value is removed. A
    // failed attempt then leaves the earlier registration as it was.
    QFile::remove(program);
    registry.values.insert(QStringLiteral("VORNAK"), QStringLiteral("x"));
    EXPECT_EQ(set(true), (LaunchAtLoginResult{LaunchAtLoginState::error, QStringLiteral("The VORNAK executable does not exist.")}));
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_EQ(registry.deletes, 0) << "nothing is written";

    // Creates the file again, so that the next failures come from the missing user or SID and not
    // from the missing program.
    QFile(program).open(QIODevice::WriteOnly);
    LaunchAtLoginService nobody{program, QStringLiteral("C:\\Windows\\System32"), QString(), registry, kSid};
    LaunchAtLoginService noSid{program, QStringLiteral("C:\\Windows\\System32"), kUser, registry};
    for (LaunchAtLoginService* unknown : {&nobody, &noSid})
        EXPECT_EQ(QCoro::waitFor(unknown->setLaunchAtLogin(true)),
                  (LaunchAtLoginResult{LaunchAtLoginState::error, LaunchAtLoginService::kNoUserMessage}))
            << "a logon trigger without a user would start the program for everyone, and the task needs the SID";
    // Reading needs the SID as well, because the name of the task to query is built from it.
    EXPECT_EQ(QCoro::waitFor(noSid.readLaunchAtLogin()),
              (LaunchAtLoginResult{LaunchAtLoginState::error, LaunchAtLoginService::kNoUserMessage}));
    EXPECT_TRUE(runner.calls().empty());

    // The tool's text ends in a line break that the message below lacks: output is trimmed before
    // it is joined to the exit code.
    answerCreate(exitedWith(1, {}, "ERROR: Access is denied.\r\n"));
    EXPECT_EQ(set(true), (LaunchAtLoginResult{LaunchAtLoginState::error,
                                              QStringLiteral("schtasks.exe /Create failed with exit code 1: ERROR: Access is denied.")}));
    ASSERT_EQ(created.size(), 1u);
    // The definition's file must go on the failing path too, not just after a successful /Create.
    EXPECT_FALSE(QFile::exists(created[0].arguments.value(4)));
}

TEST_F(LaunchAtLoginTest, DisableDeletesAnExistingTaskOnly) {
    // Five calls in all: query, delete and the look at the unsuffixed task, then the two queries
    // that read the final state.
    runner.expectOk(kSchtasks, kQuery, current());
    runner.expectOk(kSchtasks, kDelete);
    runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
    expectNoTask();
    EXPECT_EQ(set(false), kDisabled);
    EXPECT_EQ(runner.calls().size(), 5u);
    EXPECT_TRUE(runner.allStepsUsed());

    // Nothing registered: the deletion counts as done without running it.
    expectNoTask();
    // The first pair answers the checks before deletion, the second the reading afterwards. With
    // no /Delete between them that is 4 calls, which takes the total from 5 to 9.
    expectNoTask();
    registry.values.insert(QStringLiteral("VORNAK"), QStringLiteral("x"));
    registry.deleteFailure = QStringLiteral("HRESULT 0x80070005: Access is denied.");
    EXPECT_EQ(set(false), kStale) << "a Run value that cannot be removed still reads as stale";
    EXPECT_EQ(runner.calls().size(), 9u);

    // Emptied so that the leftover value plays no part in the next result, which must come from
    // the failed /Delete alone.
    registry.values.clear();
    runner.expectOk(kSchtasks, kQuery, current());
    runner.expect(kSchtasks, kDelete, exitedWith(1, {}, "ERROR: Access is denied."));
    EXPECT_EQ(set(false), (LaunchAtLoginResult{LaunchAtLoginState::error,
                                               QStringLiteral("schtasks.exe /Delete failed with exit code 1: ERROR: Access is denied.")}));
    EXPECT_FALSE(QCoro::waitFor(service.openLaunchAtLoginSettings()));
}

// The service as Windows builds it, from the running process's facts in wide texts: the user's
// non-Latin name and the program's path reach the definition intact.
TEST_F(LaunchAtLoginTest, ServiceFromTheWindowsProcessFacts) {
    // The folder ends in a backslash here, and the path checked below must still hold just one
    // before the tool's name.
    const win32::LogonProcess process{program.toStdWString(), L"C:\\Windows\\System32\\", kUser.toStdWString(),
                                      kSid.toStdWString()};
    LaunchAtLoginService fromWindows{process, registry};
    EXPECT_EQ(fromWindows.programPath(), program);
    EXPECT_EQ(fromWindows.schtasksPath(), kSchtasks);
    EXPECT_EQ(fromWindows.taskName(), QStringLiteral("VORNAK-") + kSid);

    answerCreate(exitedWith(0));
    runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
    runner.expectOk(kSchtasks, kQuery, current());
    EXPECT_EQ(QCoro::waitFor(fromWindows.setLaunchAtLogin(true)), kEnabled);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].file, current());
}

// The installer's request goes through the start-up service as the program runs it, and the
// service answers the whole result, message included.
TEST_F(LaunchAtLoginTest, InstallerAutostartGoesThroughTheStartupService) {
    AppStartupService startup;
    // The start-up service takes ownership of the control, but the control still refers to the
    // fixture's registry. As a local variable, startup is gone before the fixture's members are.
    startup.setLaunchAtLoginControl(
        std::make_unique<LaunchAtLoginService>(program, QStringLiteral("C:\\Windows\\System32"), kUser, registry, kSid));

    answerCreate(exitedWith(0));
    runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
    runner.expectOk(kSchtasks, kQuery, current());
    // The exit code is 0 only when the result read back is enabled. The failures below, a refused
    // /Create as well as a stale result, both give 2.
    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(startup)), 0);

    answerCreate(exitedWith(1, {}, "ERROR: Access is denied."));
    EXPECT_EQ(QCoro::waitFor(startup.setLaunchAtLogin(true)),
              (LaunchAtLoginResult{LaunchAtLoginState::error,
                                   QStringLiteral("schtasks.exe /Create failed with exit code 1: ERROR: Access is denied.")}));
    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(startup)), 2);

    // Accepted by the scheduler, but the program file vanished before the check.
    runner.setFallback([&](const ProcessRequest&) {
        QFile::remove(program);
        return exitedWith(0);
    });
    runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
    runner.expectOk(kSchtasks, kQuery, current());
    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(startup)), 2);
    // The file is still gone, so this run stops at the first check. An unchanged call count shows
    // that not even a query was made.
    const auto callsBefore = runner.calls().size();
    EXPECT_EQ(QCoro::waitFor(runInstallerAutostart(startup)), 2);
    EXPECT_EQ(runner.calls().size(), callsBefore) << "no program file: nothing is registered";
}

TEST_F(LaunchAtLoginTest, DesktopStartupStateFollowsLoadsAndSwitches) {
    KeyValueStore prefs(dir.file(QStringLiteral("prefs.json")));
    prefs.writeBool(QStringLiteral("desktopStartHidden"), true);
    // Must be queued before the controller is built, because its constructor already loads the
    // state. The preference is written earlier for the same reason.
    expectNoTask();
    DesktopStartupController controller(service, prefs);
    EXPECT_EQ(controller.state().value(), (DesktopStartupState{kDisabled, true, false, false}));

    // Coming back to the foreground reloads.
    std::vector<DesktopStartupState> seen;
    // Subscribing does not deliver the current value: the list below holds exactly two states, the
    // one that announces loading and the loaded one.
    Subscription sub = controller.state().subscribe([&](const DesktopStartupState& s) { seen.push_back(s); });
    runner.expectOk(kSchtasks, kQuery, current());
    controller.onApplicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].loading);
    EXPECT_EQ(seen[1], (DesktopStartupState{kEnabled, true, false, false}));
    controller.onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(seen.size(), 2u);

    // The start-at-login switch: one change at a time.
    {
        // The fake clock lives only in this block, so the blocking waits further down do not run
        // under it.
        test::FakeClockFixture fc;
        runner.expectOk(kSchtasks, kQuery, current());
        // The deletion never answers, which keeps the first change open long enough to try a
        // second. Moving the clock by the tool's time limit ends it as a failure, and the updating
        // flag must then be cleared, or the switch would stay locked.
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
    // Both queries report no task, so the startup state alone would read as disabled. The error
    // expected below therefore comes from the preference, and startHidden keeps the false set just
    // before.
    expectNoTask();
    QCoro::waitFor(controller.load());
    EXPECT_EQ(controller.state().value().launchAtLogin.state, LaunchAtLoginState::error);
    EXPECT_FALSE(controller.state().value().loading);
    EXPECT_FALSE(controller.state().value().startHidden);

    // Once closed, the controller may still be asked to load, but it must not publish anything to
    // the subscriber.
    controller.close();
    const size_t before = seen.size();
    expectNoTask();
    QCoro::waitFor(controller.load());
    EXPECT_EQ(seen.size(), before);
}

TEST(AppStartupLaunchAtLoginTest, ReadsGoThroughThePlatformServiceByDefault) {
    test::ScriptedProcessRunner runner;
    test::ScriptedProcessRunner::Scope scope{runner};
    // No control is set here, so the start-up service uses its own default. The expected SID and
    // program path are therefore taken from the running test process, not from the constants
    // above.
    AppStartupService startup;
    const QString sid = posixUserSid(::getuid());
    const QStringList query{"/Query", "/TN", QStringLiteral("VORNAK-") + sid, "/XML"};
    runner.expect(kSchtasks, query, exitedWith(1));
    runner.expect(kSchtasks, kLegacyQuery, exitedWith(1));
    EXPECT_EQ(QCoro::waitFor(startup.readLaunchAtLogin()), kDisabled);
    const QString running = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    // The definition names the user by SID and comes as UTF-8 without a byte order mark, and it
    // must still read as enabled.
    runner.expectOk(kSchtasks, query,
                    QString::fromStdString(logon_task::definition(running.toStdString(), sid.toStdString())).toUtf8());
    EXPECT_EQ(QCoro::waitFor(startup.readLaunchAtLogin()), kEnabled);
    EXPECT_FALSE(QCoro::waitFor(startup.openLaunchAtLoginSettings()));
    // Two queries for the first reading and one for the second make 3, so asking for the settings
    // page ran no process.
    EXPECT_TRUE(runner.calls().size() == 3u) << "nothing else is run";
}
