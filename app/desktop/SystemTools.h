#pragma once
// Where the platform's tools are started from. On Windows that is the system folder, by absolute
// path; where there is no such folder (Linux) there is no path, and a tool counts as not started.
// Logs name the tools by their bare file names.
//
// Test builds only: the environment variable VORNAK_STANDIN_TOOLS names a folder that stands in for
// the system folder (stand-ins/windows-tools fills one), so flows that run Windows tools can run on
// Linux end to end.
#include "common/ProcessRunner.h"

#include <QString>

namespace vornak {

// The folder, or the empty text where it is unknown.
QString systemToolFolder();
// `fileName` inside that folder; the empty text when the folder is unknown. A name with sub-folders
// ("WindowsPowerShell/v1.0/powershell.exe") is joined with the folder's own separator.
QString systemToolPath(const QString& fileName);
// Points the tools at another folder (tests); the empty text restores the platform's folder (or, in
// a test build, the stand-in folder the environment names).
void setSystemToolFolder(const QString& folder);

// Runs the tool `fileName` from the system folder through the process runner (arguments one by
// one, no shell). Where the folder is unknown the tool is not started and nothing runs.
QCoro::Task<ProcessResult> runSystemTool(const QString& fileName, QStringList arguments, qint64 timeoutMs = 30000);

// PowerShell from the system folder with one command: no profile, no prompts, scripts allowed.
QCoro::Task<ProcessResult> runPowerShellCommand(QString script, qint64 timeoutMs);

}  // namespace vornak
