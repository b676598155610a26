// Holds a log file the way the helper core does: opened for appending only, sharing read and write
// but not delete, for as long as it runs. Started as "test_log_holder <path>": appends "holder
// ready\n", waits until "<path>.go" exists, appends "after the cut\n" and ends.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

bool append(HANDLE file, const char* text) {
    DWORD written = 0;
    return WriteFile(file, text, static_cast<DWORD>(std::char_traits<char>::length(text)), &written, nullptr) != 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 2) return 2;
    const std::wstring path = args[1];
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    if (!append(file, "holder ready\n")) return 4;
    const std::wstring go = path + L".go";
    for (int i = 0; i < 3000 && GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    const bool ok = append(file, "after the cut\n");
    CloseHandle(file);
    LocalFree(args);
    return ok ? 0 : 5;
}
