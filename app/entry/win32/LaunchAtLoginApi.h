#pragma once
// What start at login reads and changes of Windows, as plain values and calls, so the service and
// the registry adapter over them build and are tested on every platform while the real ones
// (LaunchAtLoginWin32.h) exist on Windows only. Plain C++.
#include <optional>
#include <string>

namespace vornak::win32 {

// The process start at login registers; each part is empty when it cannot be read.
struct LogonProcess {
    std::wstring programPath;      // the running program file
    std::wstring systemDirectory;  // where schtasks.exe is started from
    std::wstring userAccount;      // "DOMAIN\user", whose logon starts the program
    std::wstring userSid;          // that user's SID ("S-1-5-21-…"), which names the user's own task
};

// The current user's Run key.
class RunKeyApi {
public:
    virtual ~RunKeyApi() = default;
    // 0 on success (`value` empty when there is no such value), else the Windows error code.
    virtual long readRunValue(const std::wstring& name, std::optional<std::wstring>& value) = 0;
    // 0 when deleted or already absent, else the Windows error code.
    virtual long deleteRunValue(const std::wstring& name) = 0;
    // "HRESULT 0x80070005: Access is denied." for a Windows error code.
    virtual std::wstring failureText(long code) = 0;
};

}  // namespace vornak::win32
