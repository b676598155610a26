#pragma once
// PowerShell for the diagnostics after a connect: one command, at most 12 s, its output and error
// output as single lines. The app runs elevated, so PowerShell is started by its absolute path in
// the system folder only, never found by name.
#include <QString>

#include <qcoro/qcorotask.h>

namespace vornak {

inline constexpr qint64 kDiagPowerShellLimitMs = 12'000;

struct DiagPowerShellOutput {
    QString output;  // trimmed, every run of white space one blank
    QString error;   // the same; "timeout …" when it was killed at the limit, why it did not start
};

// Runs "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command <script>".
// Never fails.
QCoro::Task<DiagPowerShellOutput> runDiagPowerShell(QString script);

}  // namespace vornak
