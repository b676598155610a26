#include "desktop/DiagPowerShell.h"

#include "desktop/SystemTools.h"

namespace vornak {

namespace {
QString oneLine(const QString& text) { return text.simplified(); }
}  // namespace

QCoro::Task<DiagPowerShellOutput> runDiagPowerShell(QString script) {
    DiagPowerShellOutput out;
    try {
        auto running = runPowerShellCommand(std::move(script), kDiagPowerShellLimitMs);
        const ProcessResult result = co_await running;
        out.output = oneLine(QString::fromUtf8(result.standardOutput));
        out.error = oneLine(QString::fromUtf8(result.standardError));
        if (!result.started)
            out.error = oneLine(result.errorText);
        else if (result.timedOut)
            out.error = (QStringLiteral("timeout ") + out.error).trimmed();
    } catch (const std::exception& e) {
        out.error = oneLine(QString::fromUtf8(e.what()));
    }
    co_return out;
}

}  // namespace vornak
