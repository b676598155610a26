#ifdef _WIN32

#include "entry/win32/LaunchAtLoginWin32.h"

#include "desktop/win32/SystemFolder.h"
#include "entry/win32/Win32Registry.h"

#include <windows.h>

#include <sddl.h>

#include <cwchar>
#include <vector>

namespace vornak::win32 {

namespace {

// The TOKEN_USER of the running process; empty when it cannot be read.
std::vector<BYTE> processTokenUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!ok) return {};
    return buffer;
}

}  // namespace

std::wstring currentUserSid() {
    std::vector<BYTE> buffer = processTokenUser();
    if (buffer.empty()) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

std::wstring currentUserAccount() {
    std::vector<BYTE> buffer = processTokenUser();
    if (buffer.empty()) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    DWORD nameLength = 0, domainLength = 0;
    SID_NAME_USE use;
    LookupAccountSidW(nullptr, sid, nullptr, &nameLength, nullptr, &domainLength, &use);
    if (nameLength == 0) return {};
    std::vector<wchar_t> name(nameLength), domain(domainLength + 1, L'\0');
    if (!LookupAccountSidW(nullptr, sid, name.data(), &nameLength, domain.data(), &domainLength, &use)) return {};
    const std::wstring user(name.data(), nameLength);
    const std::wstring domainName(domain.data(), domainLength);
    return domainName.empty() ? user : domainName + L"\\" + user;
}

long hresultFromWindowsError(long code) {
    if (code > 0) return static_cast<long>((static_cast<unsigned long>(code) & 0xFFFFu) | 0x80070000u);
    return code;
}

std::wstring windowsFailureText(long code) {
    wchar_t head[32];
    std::swprintf(head, 32, L"HRESULT 0x%08lX", static_cast<unsigned long>(hresultFromWindowsError(code)));
    std::wstring text = head;
    const std::wstring message = describeWindowsError(code);
    if (!message.empty()) text += L": " + message;
    return text;
}

LogonProcess currentLogonProcess() {
    return LogonProcess{runningProgramPath(), systemDirectory(), currentUserAccount(), currentUserSid()};
}

RunKeyApi& currentUserRunKey() {
    class Registry final : public RunKeyApi {
    public:
        long readRunValue(const std::wstring& name, std::optional<std::wstring>& value) override {
            return win32::readRunValue(name, value);
        }
        long deleteRunValue(const std::wstring& name) override { return win32::deleteRunValue(name); }
        std::wstring failureText(long code) override { return windowsFailureText(code); }
    };
    static Registry registry;
    return registry;
}

}  // namespace vornak::win32

#endif
