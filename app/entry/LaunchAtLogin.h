#pragma once
// Start at login. The program requires administrator rights, and Windows does not start such a
// program from the user's Run key at logon, so start at login is a logon task with the highest
// run level in the Task Scheduler, managed with schtasks.exe from the system folder. A Run value of
// the same name left by an earlier installation is removed whenever the setting is switched.
#include "entry/RunKeyRegistry.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class LaunchAtLoginState { disabled, enabled, error, requiresApproval, unavailable };

QString toString(LaunchAtLoginState state);  // "LaunchAtLoginState.enabled"

struct LaunchAtLoginResult {
    LaunchAtLoginState state = LaunchAtLoginState::unavailable;
    std::optional<QString> message;

    bool operator==(const LaunchAtLoginResult&) const = default;
    QString toString() const;  // "LaunchAtLoginResult(state: LaunchAtLoginState.disabled, message: null)"
};

// The program path quoted as one command-line argument (backslashes before a quote and at the
// end doubled, quotes escaped).
QString quoteProgramPath(const QString& path);

class LaunchAtLoginService {
public:
    static inline const QString kTaskName = QStringLiteral("VORNAK");
    static inline const QString kStaleMessage = QStringLiteral("The existing startup registry entry is stale.");
    static inline const QString kMissingProgramMessage = QStringLiteral("The VORNAK executable does not exist.");
    static constexpr qint64 kToolTimeoutMs = 30000;

    // The service of the process: the running program file, the system folder's schtasks.exe and
    // the real Run key.
    static LaunchAtLoginService& instance();

    // `programPath`: the full (native) path of the program file that start at login must run.
    LaunchAtLoginService(QString programPath, QString systemDirectory, RunKeyRegistry& registry);

    QString programPath() const { return programPath_; }
    QString schtasksPath() const { return schtasksPath_; }

    // Never fails: a failure becomes the state `error` with the failure's text.
    QCoro::Task<LaunchAtLoginResult> readLaunchAtLogin();
    // Registers or removes the logon task, then answers with a fresh read. Never fails.
    QCoro::Task<LaunchAtLoginResult> setLaunchAtLogin(bool enabled);
    // Only platforms that ask the user for approval have such a page.
    QCoro::Task<bool> openLaunchAtLoginSettings();

    // What the scheduler holds for the task, taken from its XML definition.
    struct TaskDefinition {
        QString command;
        QString arguments;
        QString runLevel;
        bool enabled = true;
    };
    static std::optional<TaskDefinition> parseTaskXml(const QByteArray& output);

private:
    struct Query {
        std::optional<TaskDefinition> task;  // nothing: no such task
        std::optional<QString> failure;
    };
    QCoro::Task<Query> queryTask();
    QCoro::Task<std::optional<QString>> runSchtasks(QStringList arguments);  // the failure's text, if any
    bool programExists() const;
    bool matchesProgram(const TaskDefinition& task) const;

    QString programPath_;
    QString schtasksPath_;
    RunKeyRegistry& registry_;
};

// The installer's autostart request: 0 when start at login ends up enabled (the task is registered
// and the program file exists), else 2.
QCoro::Task<int> runInstallerAutostart(LaunchAtLoginService& service = LaunchAtLoginService::instance());

}  // namespace vornak
