#include "common/ProcessRunner.h"

#include "common/Async.h"
#include "common/Clock.h"

#include <QProcess>

#include <memory>

namespace vornak {
namespace {
ProcessRunner* g_runner = nullptr;
QtProcessRunner& defaultRunner() {
    static QtProcessRunner r;
    return r;
}
}  // namespace

ProcessRunner& processRunner() { return g_runner ? *g_runner : defaultRunner(); }
void setProcessRunner(ProcessRunner* runner) { g_runner = runner; }

QCoro::Task<ProcessResult> QtProcessRunner::run(ProcessRequest request) {
    auto process = std::make_unique<QProcess>();
    auto done = std::make_shared<AsyncEvent>();
    auto result = std::make_shared<ProcessResult>();
    QProcess* p = process.get();
    if (!request.workingDirectory.isEmpty()) p->setWorkingDirectory(request.workingDirectory);
    QObject::connect(p, &QProcess::finished, p, [p, done, result](int code, QProcess::ExitStatus status) {
        result->exitCode = code;
        if (status == QProcess::CrashExit && !result->timedOut) result->errorText = p->errorString();
        done->set();
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, done, result](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            result->started = false;
            result->errorText = p->errorString();
            done->set();
        }
    });
    result->started = true;
    p->start(request.program, request.arguments);
    if (!request.standardInput.isEmpty()) p->write(request.standardInput);
    p->closeWriteChannel();

    SingleShotTimer limit;
    limit.start(request.timeoutMs, [p, result]() {
        result->timedOut = true;
        result->errorText = QStringLiteral("timed out");
        p->kill();
    });
    co_await done->wait();
    limit.stop();
    if (result->started) {
        result->standardOutput = p->readAllStandardOutput();
        result->standardError = p->readAllStandardError();
    }
    if (result->timedOut) result->exitCode = -1;
    // Let the process object settle (a killed process still reports finished) before it goes.
    p->disconnect();
    process.release()->deleteLater();
    co_return *result;
}

QString describeCommand(const ProcessRequest& request) {
    QStringList parts{request.program};
    for (const QString& a : request.arguments) {
        if (a.isEmpty() || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('"')))
            parts << QLatin1Char('"') + QString(a).replace(QLatin1String("\""), QLatin1String("\\\"")) + QLatin1Char('"');
        else
            parts << a;
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace vornak
