// Writes each argument it was given (as CommandLineToArgvW reads its command line) on a line of its
// own, in brackets, as UTF-8 to the file named by the environment variable the test sets.
#include "common/win32/Utf8.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t out[MAX_PATH];
    if (!argv || GetEnvironmentVariableW(L"VORNAK_TEST_ARGS_FILE", out, MAX_PATH) == 0) return 2;
    std::string text;
    for (int i = 1; i < argc; ++i) text += "[" + vornak::win32::narrowToUtf8(argv[i]) + "]\n";
    const std::wstring part = std::wstring(out) + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(part.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
