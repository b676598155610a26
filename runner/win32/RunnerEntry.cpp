#ifdef _WIN32
#include "RunnerEntry.h"

#include "CommandLine.h"
#include "Console.h"
#include "ContentHostWindow.h"
#include "StartMode.h"
#include "desktop/InstanceLocks.h"

#include <objbase.h>

namespace vornak::runner::win32 {
namespace {

void WaitForProcess(DWORD pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    // A process that cannot be opened (it ended already, for example) is not waited for.
    if (!process) return;
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
}

}  // namespace

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? L"." : path.substr(0, cut);
}

bool HandOverToRunningWindow() {
    std::wstring title(kWindowTitle, kWindowTitle + sizeof(kWindowTitle) - 1);
    HWND running = ::FindWindowW(kWindowClassName, title.c_str());
    if (!running) return false;
    ::ShowWindow(running, SW_RESTORE);
    ::SetForegroundWindow(running);
    return true;
}

int RunnerEntry(Engine& engine, const wchar_t* commandLine) {
    auto split = SplitCommandLine(commandLine);
    std::vector<std::wstring> options;
    if (split && split->size() > 1) options.assign(split->begin() + 1, split->end());
    const StartDecision decision = decideStartMode(options);

    if (decision.mode == StartMode::NetworkCleanup) {
        if (decision.afterPid != 0) WaitForProcess(decision.afterPid);
        // The clean-up lock is taken before the look for a normal instance: one that starts after
        // the look finds the lock held and waits with its network changes until the undo is done.
        locks::holdNetworkCleanupLock();
        if (decision.afterPid != 0 && locks::normalInstanceRunning()) return exit_code::kNormalInstanceBack;
    } else if (decision.mode == StartMode::Normal) {
        // Any other failure than "already exists" starts this process as the first instance.
        if (locks::claimSingleInstance() == locks::AcquireResult::HeldElsewhere) {
            HandOverToRunningWindow();
            return exit_code::kAnotherInstance;
        }
    }

    PrepareConsole(engine);
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = MakeEngineProject(ProgramFolder() + L"\\data");
    project.entrypointArguments = CollectEntrypointArguments(commandLine);

    auto window = std::make_unique<ContentHostWindow>(engine, project);
    std::wstring title(kWindowTitle, kWindowTitle + sizeof(kWindowTitle) - 1);
    if (!window->CreateScaledWindow(title.c_str(), {10, 10}, {1280, 720})) {
        window.reset();
        return exit_code::kWindowOrEngineFailed;
    }
    window->EnableQuitOnClose(true);

    // The quit message of the destroyed window ends it with 0; the application code may end it
    // with its own code (the special modes).
    const int code = engine.RunMessageLoop();
    ::CoUninitialize();
    window.reset();
    return code;
}

int Engine::RunStandardMessageLoop() {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : exit_code::kLoopEnded;
}

}  // namespace vornak::runner::win32
#endif
