#pragma once
// Every external tool (PowerShell, route, sc.exe, schtasks.exe, taskkill.exe, …) runs through this
// one interface, so tests can check exact command lines and script the tools' answers.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vornak {

struct ProcessRequest {
    ProcessRequest() = default;
    ProcessRequest(QString program_, QStringList arguments_, qint64 timeoutMs_ = 30000)
        : program(std::move(program_)), arguments(std::move(arguments_)), timeoutMs(timeoutMs_) {}

    QString program;          // absolute path where the caller can know it
    QStringList arguments;    // passed as separate arguments, never through a shell
    qint64 timeoutMs = 30000; // clock time; the process is killed when it runs longer
    QString workingDirectory; // empty: inherit
    QByteArray standardInput; // written and closed right after start
};

struct ProcessResult {
    bool started = false;  // false: the program could not be started
    bool timedOut = false; // killed at the time limit
    int exitCode = -1;     // valid when started and not timed out
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;     // why it did not start or did not finish normally

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessResult> run(ProcessRequest request) = 0;
};

// The process-wide runner (real processes unless a test installed another). Not owning.
ProcessRunner& processRunner();
void setProcessRunner(ProcessRunner* runner);

// Runs real processes with QProcess; the time limit runs on the application clock.
class QtProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(ProcessRequest request) override;
};

// The command line as one text, for logs: arguments with blanks or quotes are quoted.
QString describeCommand(const ProcessRequest& request);

}  // namespace vornak
