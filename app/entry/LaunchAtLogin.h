#pragma once
// Start at login. The program requires administrator rights, and Windows does not start such a
// program from the user's Run key at logon, so start at login is a logon task with the highest
// run level in the Task Scheduler, registered from an XML definition (LogonTaskXml.h) with
// schtasks.exe from the system folder. A Run value of the same name left by an earlier installation
// is removed whenever the setting is switched.
//
// Each user has a task of their own, named after the user's SID: the scheduler's names are
// machine-wide, and one shared task would let one user's switch replace or delete another's. A
// task counts only when its logon trigger and its principal are this user. The unsuffixed task of
// earlier versions is read while the user's own is missing, and replaced by it (or removed) at the
// next switch, but only when it is this user's.
#include "entry/RunKeyRegistry.h"

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

namespace win32 {
struct LogonProcess;
}

enum class LaunchAtLoginState { disabled, enabled, error, requiresApproval, unavailable };

QString toString(LaunchAtLoginState state);  // "LaunchAtLoginState.enabled"

struct LaunchAtLoginResult {
    LaunchAtLoginState state = LaunchAtLoginState::unavailable;
    std::optional<QString> message;

    bool operator==(const LaunchAtLoginResult&) const = default;
    QString toString() const;  // "LaunchAtLoginResult(state: LaunchAtLoginState.disabled, message: null)"
};

// Start at login as the rest of the application reaches it. Neither call fails: a failure is the
// state `error` with the failure's text.
class LaunchAtLoginControl {
public:
    virtual ~LaunchAtLoginControl() = default;
    virtual QCoro::Task<LaunchAtLoginResult> readLaunchAtLogin() = 0;
    // Registers or removes start at login, then answers with a fresh read.
    virtual QCoro::Task<LaunchAtLoginResult> setLaunchAtLogin(bool enabled) = 0;
};

class LaunchAtLoginService final : public LaunchAtLoginControl {
public:
    static inline const QString kTaskName = QStringLiteral("VORNAK");
    static inline const QString kStaleMessage = QStringLiteral("The existing startup registry entry is stale.");
    static inline const QString kMissingProgramMessage = QStringLiteral("The VORNAK executable does not exist.");
    static inline const QString kNoUserMessage = QStringLiteral("The current user's account could not be read.");
    static constexpr qint64 kToolTimeoutMs = 30000;

    // The service of the process: the running program file and user, the system folder's
    // schtasks.exe and the real Run key.
    static LaunchAtLoginService& instance();

    // `programPath`: the full (native) path of the program file that start at login must run;
    // `userAccount`: the user ("DOMAIN\user") whose logon starts it.
    // `userSid`: that user's SID as text; without it nothing can be registered (the task's name
    // needs it).
    LaunchAtLoginService(QString programPath, QString systemDirectory, QString userAccount, RunKeyRegistry& registry,
                         QString userSid = QString());
    LaunchAtLoginService(const win32::LogonProcess& process, RunKeyRegistry& registry);

    QString programPath() const { return programPath_; }
    QString schtasksPath() const { return schtasksPath_; }
    // This user's task: "VORNAK-" and the SID.
    QString taskName() const;

    QCoro::Task<LaunchAtLoginResult> readLaunchAtLogin() override;
    QCoro::Task<LaunchAtLoginResult> setLaunchAtLogin(bool enabled) override;
    // Only platforms that ask the user for approval have such a page.
    QCoro::Task<bool> openLaunchAtLoginSettings();

    // What the scheduler holds for the task, taken from its XML definition. Settings the definition
    // leaves out have the scheduler's defaults.
    struct TaskDefinition {
        QString command;
        QString arguments;
        QString runLevel = QStringLiteral("LeastPrivilege");
        bool enabled = true;
        bool logonTrigger = false;  // an enabled logon trigger
        bool disallowStartIfOnBatteries = true;
        bool stopIfGoingOnBatteries = true;
        QString executionTimeLimit = QStringLiteral("PT72H");
        int priority = 7;  // -1 when it is not a number
        QString multipleInstancesPolicy = QStringLiteral("IgnoreNew");
        QStringList logonTriggerUsers;  // the UserId of each enabled logon trigger ("" when it has none)
        QString principalUser;          // the principal's UserId
    };
    static std::optional<TaskDefinition> parseTaskXml(const QByteArray& output);

private:
    struct Query {
        std::optional<TaskDefinition> task;  // nothing: no such task
        std::optional<QString> failure;
    };
    QCoro::Task<Query> queryTask(QString name);
    // The unsuffixed task of earlier versions when it is this user's; nothing when it is absent or
    // another user's.
    QCoro::Task<Query> queryOwnLegacyTask();
    QCoro::Task<std::optional<QString>> runSchtasks(QStringList arguments);  // the failure's text, if any
    QCoro::Task<std::optional<QString>> registerTask();                      // the failure's text, if any
    bool programExists() const;
    // A UserId of a task definition names this user (as SID or account, in any case).
    bool isThisUser(const QString& userId) const;
    // The task starts this program at this user's logon with the settings of the definition.
    bool isCurrent(const TaskDefinition& task) const;
    LaunchAtLoginResult judge(const TaskDefinition& task) const;

    QString programPath_;
    QString schtasksPath_;
    QString userAccount_;
    QString userSid_;
    RunKeyRegistry& registry_;
};

// The running program, its system folder and user, as this platform tells them.
win32::LogonProcess runningLogonProcess();
// Off Windows: the SID given to the user with this uid (the program's user there).
QString posixUserSid(unsigned uid);

}  // namespace vornak
