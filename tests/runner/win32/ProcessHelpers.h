#pragma once
// Starting and watching the runner program (and helper programs) from Windows tests.
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

namespace vornak::test {

inline std::wstring binFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/"));
}

inline std::wstring programPath() { return binFolder() + L"\\Vornak.exe"; }

inline std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// A fresh file name in the temporary folder (the file is not created).
inline std::wstring tempFile(const wchar_t* prefix) {
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    wchar_t name[MAX_PATH];
    ::GetTempFileNameW(folder, prefix, 0, name);
    ::DeleteFileW(name);
    return name;
}

class Process {
public:
    // `commandLine` is passed as it is; the program path is its first entry.
    Process(const std::wstring& program, const std::wstring& commandLine) {
        std::wstring line = commandLine;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        started_ = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                    &info_);
    }
    ~Process() {
        if (!started_) return;
        if (running()) {
            ::TerminateProcess(info_.hProcess, 99);
            ::WaitForSingleObject(info_.hProcess, 5000);
        }
        ::CloseHandle(info_.hThread);
        ::CloseHandle(info_.hProcess);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return started_; }
    DWORD pid() const { return info_.dwProcessId; }
    bool running() const { return ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or -1 when it did not end within `timeoutMs`.
    long waitExit(DWORD timeoutMs) {
        if (::WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(info_.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

// Sets an environment variable for the programs this test starts; restores it on destruction.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedEnv() { ::SetEnvironmentVariableW(name_, nullptr); }

private:
    const wchar_t* name_;
};

inline std::string readFile(const std::wstring& path, bool* exists = nullptr) {
    std::string text;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (exists) *exists = f != nullptr;
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

}  // namespace vornak::test
