#pragma once
// An emulator of the Windows side that the network guards change: the two DNS client registry
// values with the existence of the policy key, and the IPv4 route table. It understands exactly the
// two PowerShell script templates of the DNS policy guard (policy with or without a record, and
// restore), the network snapshot of the diagnostics after a connect, and "route add" / "route
// delete" with host-route arguments and "route print -4"; anything else is answered as an error. Every tool can be told to fail, to stay silent or to hang.
//
// Two ways in:
// - in-process (WindowsSideEmulator::run), as the scripted process runner's fallback in tests, with
//   delays and hangs on the app clock;
// - the program vornak-windows-tools (main.cpp), which answers as powershell.exe and route.exe from
//   a stand-in tools folder over a state file, and can kill its caller at a chosen call.
#include "common/ProcessRunner.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vornak::standin {

enum class ToolFault {
    none,
    fail,    // an error on standard error and exit code 1; nothing changes (the policy script has
             // by then written its record, as a script stopped by its first registry write would)
    silent,  // exit code 0 without any output; nothing changes
    hang,    // never answers; the caller's time limit ends it; nothing changes
};

struct EmulatedRoute {
    QString ip;
    QString mask;
    QString gateway;
    int metric = 0;
    qint64 ifIndex = 0;
    bool operator==(const EmulatedRoute&) const = default;
};

struct WindowsSideState {
    // Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows NT\DNSClient and its value
    // DisableSmartNameResolution; HKLM\SYSTEM\CurrentControlSet\Services\Dnscache\Parameters and
    // its value DisableParallelAandAAAA. None: the value does not exist.
    bool policyKeyExists = false;
    int policyKeyOtherEntries = 0;  // values or subkeys someone else keeps in the policy key
    std::optional<qint64> smart;
    std::optional<qint64> parallel;
    std::vector<EmulatedRoute> routes;

    // Behaviour.
    ToolFault policyFault = ToolFault::none;   // the policy script
    ToolFault restoreFault = ToolFault::none;  // the restore script
    ToolFault routeFault = ToolFault::none;    // every route.exe call
    QSet<QString> refusedAdds;                 // "route add" of these addresses fails
    QSet<QString> refusedDeletes;              // "route delete" of these addresses fails
    int failingDeletes = 0;                    // so many of the next deletes of a route in the table fail
                                               // (access denied)
    qint64 delayMs = 0;                        // every call takes this long before it answers

    // The program only: at its n-th call (counted from 1 over both tools; 0: never) it ends its
    // caller with SIGKILL, before the call changes anything or right after.
    int killCallerAt = 0;
    bool killAfterChange = false;

    // Every call, in order: "powershell.exe policy <record path>", "powershell.exe policy
    // without record", "powershell.exe restore", "powershell.exe snapshot", "powershell.exe unknown
    // script", or "route.exe" and the arguments joined by blanks.
    QStringList calls;

    QJsonObject toJson() const;
    static WindowsSideState fromJson(const QJsonObject& json);
};

struct ToolAnswer {
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    bool hangs = false;
};

// "powershell.exe" or "route.exe" for a program path that names one (either separator, any case);
// empty otherwise.
QString emulatedToolName(const QString& program);

// One call of `tool` with `arguments`: records it in `state.calls`, applies its change and gives
// the answer. The delay and the kill point are the caller's business.
ToolAnswer answerToolCall(WindowsSideState& state, const QString& tool, const QStringList& arguments);

// In-process form over one state.
class WindowsSideEmulator {
public:
    WindowsSideState state;
    // Answers as the tool the request's program names; other programs are not started.
    QCoro::Task<ProcessResult> run(ProcessRequest request);
};

// A stand-in tools folder: "route.exe" and "WindowsPowerShell/v1.0/powershell.exe" linked to the
// program, and the state file "windows-side.json" beside them.
inline constexpr char kStateFileName[] = "windows-side.json";
bool makeStandInToolsFolder(const QString& folder, const QString& program, const WindowsSideState& state);
WindowsSideState readStandInState(const QString& folder);
bool writeStandInState(const QString& folder, const WindowsSideState& state);

}  // namespace vornak::standin
