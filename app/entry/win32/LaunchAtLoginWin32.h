#pragma once
// What start at login needs of Windows besides the registry: the account the logon task is for,
// and the text of a Windows failure. Plain Win32.
#ifdef _WIN32

#include "entry/win32/LaunchAtLoginApi.h"

#include <string>

namespace vornak::win32 {

// The account of the running process as "DOMAIN\user" (the user itself when elevated); empty when
// it cannot be read.
std::wstring currentUserAccount();

// The SID of the running process's user as text ("S-1-5-21-…"); empty when it cannot be read.
std::wstring currentUserSid();

// A Windows error code as an HRESULT: codes above 0 become (code AND 0xFFFF) OR 0x80070000; others
// stay as they are.
long hresultFromWindowsError(long code);
// "HRESULT 0x80070005: Access is denied." (without the message when the system has none).
std::wstring windowsFailureText(long code);

// The running program, the system folder and the account and SID above.
LogonProcess currentLogonProcess();
// The Run key of Win32Registry.h, its failures as windowsFailureText gives them.
RunKeyApi& currentUserRunKey();

}  // namespace vornak::win32

#endif
