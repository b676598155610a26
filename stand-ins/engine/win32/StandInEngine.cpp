// Stand-in for the UI engine and the application code it loads, for running the Windows program
// under Wine. The engine "starts" when the project's asset folder exists; its view is a plain child
// window. As the application code, it writes the entry-point arguments to the file named by
// VORNAK_STANDIN_ARGS_FILE (one argument per line, each byte as two hex digits, so empty arguments
// and any bytes survive) and records the registered plugins in VORNAK_STANDIN_PLUGINS_FILE. A
// special start (autostart request or clean-up) ends the process after VORNAK_STANDIN_EXIT_DELAY_MS
// with VORNAK_STANDIN_EXIT_CODE; a normal start keeps running with its window hidden.
#ifdef _WIN32
#include "win32/Engine.h"
#include "win32/MonitorDpi.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

namespace vornak::runner::win32 {
namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t buffer[1024];
    DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
    return (length > 0 && length < 1024) ? std::wstring(buffer, length) : std::wstring();
}

void appendLine(const wchar_t* variable, const std::string& line) {
    std::wstring path = environment(variable);
    if (path.empty()) return;
    if (FILE* f = _wfopen(path.c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

int g_exitCode = 0;
void CALLBACK endProcess(HWND, UINT, UINT_PTR, DWORD) { ::ExitProcess(static_cast<UINT>(g_exitCode)); }

class StandInViewController final : public EngineViewController {
public:
    StandInViewController(int width, int height, const EngineProject& project) {
        DWORD attributes = ::GetFileAttributesW(project.assetsPath.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
        view_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
        startApplication(project.entrypointArguments);
    }
    ~StandInViewController() override {
        if (view_ && ::IsWindow(view_)) ::DestroyWindow(view_);
    }
    bool HasEngine() const override { return view_ != nullptr; }
    HWND ViewWindow() const override { return view_; }
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }
    void ReloadSystemFonts() override {}
    void SetNextFrameCallback(std::function<void()> callback) override { nextFrame_ = std::move(callback); }
    void ForceRedraw() override {
        if (nextFrame_) nextFrame_();
    }
    void RegisterPlugin(PluginKind kind) override {
        appendLine(L"VORNAK_STANDIN_PLUGINS_FILE", std::to_string(static_cast<int>(kind)));
    }

private:
    void startApplication(const std::vector<std::string>& arguments) {
        std::wstring path = environment(L"VORNAK_STANDIN_ARGS_FILE");
        if (!path.empty()) {
            if (FILE* f = _wfopen(path.c_str(), L"wb")) std::fclose(f);
            for (const auto& argument : arguments) appendLine(L"VORNAK_STANDIN_ARGS_FILE", hex(argument));
        }
        bool special = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
            return a == "--enable-autostart" || a == "--network-cleanup";
        });
        if (!special) return;
        g_exitCode = _wtoi(environment(L"VORNAK_STANDIN_EXIT_CODE").c_str());
        ::SetTimer(nullptr, 0, static_cast<UINT>(std::max(0, _wtoi(environment(L"VORNAK_STANDIN_EXIT_DELAY_MS").c_str()))),
                   endProcess);
    }

    HWND view_ = nullptr;
    std::function<void()> nextFrame_;
};

class StandInEngine final : public Engine {
public:
    std::unique_ptr<EngineViewController> CreateViewController(int width, int height,
                                                               const EngineProject& project) override {
        return std::make_unique<StandInViewController>(width, height, project);
    }
    UINT MonitorDpi(HMONITOR monitor) override { return EffectiveMonitorDpi(monitor); }
    void ResyncOutputStreams() override {}
};

}  // namespace

Engine& DefaultEngine() {
    static StandInEngine engine;
    return engine;
}

}  // namespace vornak::runner::win32
#endif
