#include "desktop/SystemTools.h"

#include "desktop/SystemFolder.h"

namespace vornak {
namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}
}  // namespace

QString systemToolFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
#ifdef VORNAK_TEST_BUILD
    const QString standIn = qEnvironmentVariable("VORNAK_STANDIN_TOOLS");
    if (!standIn.isEmpty()) return standIn;
#endif
    return QString::fromStdWString(systemFolder());
}

QString systemToolPath(const QString& fileName) {
    QString folder = systemToolFolder();
    if (folder.isEmpty()) return QString();
    // Joined with the folder's own separator, so a Windows folder stays a Windows path everywhere.
    const QChar separator = folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    while (folder.endsWith(separator)) folder.chop(1);
    QString name = fileName;
    name.replace(separator == QLatin1Char('/') ? QLatin1Char('\\') : QLatin1Char('/'), separator);
    return folder + separator + name;
}

void setSystemToolFolder(const QString& folder) { overrideFolder() = folder; }

QCoro::Task<ProcessResult> runSystemTool(const QString& fileName, QStringList arguments, qint64 timeoutMs) {
    const QString program = systemToolPath(fileName);
    if (program.isEmpty()) {
        ProcessResult none;
        none.errorText = fileName + QStringLiteral(": the system folder is not known");
        co_return none;
    }
    auto run = processRunner().run(ProcessRequest(program, std::move(arguments), timeoutMs));
    co_return co_await run;
}

QCoro::Task<ProcessResult> runPowerShellCommand(QString script, qint64 timeoutMs) {
    return runSystemTool(
        QStringLiteral("WindowsPowerShell/v1.0/powershell.exe"),
        {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-ExecutionPolicy"),
         QStringLiteral("Bypass"), QStringLiteral("-Command"), std::move(script)},
        timeoutMs);
}

}  // namespace vornak
