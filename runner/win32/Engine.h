#pragma once
// What the runner needs of the UI engine, and nothing more: a view controller for a size and a
// project, the view's native window, a hook that sees top-level window messages first, a redraw,
// a next-frame callback, font reloading, plugin registration, the monitor DPI, a resync of the
// engine's output streams and the message loop. The program links one implementation of
// `DefaultEngine()`.
#ifdef _WIN32
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace vornak::runner::win32 {

// Where the application code lives and what it is started with.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::string entrypoint;                        // empty: the library's default entry point
    std::vector<std::string> entrypointArguments;  // UTF-8, as the command line gave them
    std::vector<std::string> engineSwitches;       // further engine options, passed on as they are
};

// The project for a data folder: its asset folder, "icudtl.dat" and "app.so".
EngineProject MakeEngineProject(const std::wstring& dataFolder);

// The platform plugins, in the order the runner registers them.
enum class PluginKind {
    DeepLinks,
    FileSelector,
    PushMessagingCore,
    SecureStorage,
    Permissions,
    ScreenInformation,
    Sharing,
    TrayIcon,
    UrlLauncher,
    WindowManager,
};

class EngineViewController {
public:
    virtual ~EngineViewController() = default;
    virtual bool HasEngine() const = 0;
    // The view's native window; null when there is no view.
    virtual HWND ViewWindow() const = 0;
    // Offered every top-level window message first; an answer ends the message's handling.
    virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void ReloadSystemFonts() = 0;
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual void ForceRedraw() = 0;
    virtual void RegisterPlugin(PluginKind kind) = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // A view controller of `width` by `height` physical pixels; its engine or view may be missing
    // when the engine could not start.
    virtual std::unique_ptr<EngineViewController> CreateViewController(int width, int height,
                                                                       const EngineProject& project) = 0;
    virtual UINT MonitorDpi(HMONITOR monitor) = 0;
    virtual void ResyncOutputStreams() = 0;
    // Runs the thread's message loop until the quit message (or until the engine's application
    // ends it) and answers the process exit code. An engine with its own loop (one that also
    // delivers the engine's own queued work) runs that one; it dispatches the runner's window
    // messages all the same.
    virtual int RunMessageLoop() { return RunStandardMessageLoop(); }

    // Get, translate and dispatch until the quit message; answers its exit code.
    static int RunStandardMessageLoop();
};

// The engine the program is linked with.
Engine& DefaultEngine();

}  // namespace vornak::runner::win32
#endif
