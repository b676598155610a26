#pragma once
// The runner's plain top-level window: registers its class once per process, is created hidden at
// the monitor's scale, keeps its one child content fitted and focused, follows the light or dark
// app theme in the title bar, and ends the message loop when destroyed (when asked to).
#ifdef _WIN32
#include <windows.h>

namespace vornak::runner::win32 {

class Engine;

// The window class of the main window; the hand-over of a second start searches by it.
inline constexpr wchar_t kWindowClassName[] = L"VORNAK_RUNNER_WINDOW";

struct LogicalPoint {
    unsigned x;
    unsigned y;
};
struct LogicalSize {
    unsigned width;
    unsigned height;
};
struct PhysicalRect {
    int x;
    int y;
    int width;
    int height;
};

// Logical pixels to physical ones at `dpi` (96 = 100 %), each value truncated toward zero.
PhysicalRect ScaleToDpi(LogicalPoint origin, LogicalSize size, UINT dpi);

class Win32Window {
public:
    explicit Win32Window(Engine& engine);
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the native window hidden; true when it exists and the create step succeeded.
    bool CreateScaledWindow(const wchar_t* title, LogicalPoint origin, LogicalSize size);
    // Runs the destroy step, destroys the native window, unregisters the class when no window
    // object is left.
    void DestroyWindowAndClass();
    void AttachChildContent(HWND content);
    void EnableQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }

    HWND GetHandle() const { return window_; }
    HWND ChildContent() const { return child_; }
    RECT ClientArea() const;

    static LRESULT CALLBACK RunnerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Live window objects and whether the class is registered (process-wide).
    static int LiveCount();
    static bool ClassRegistered();

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Runs once the native window exists.
    virtual bool OnCreate() { return true; }
    // Runs before the native window is destroyed.
    virtual void OnDestroy() {}

    Engine& engine_;

private:
    void UnregisterClassIfLast();

    bool quitOnClose_ = false;
    HWND window_ = nullptr;
    HWND child_ = nullptr;
};

// Sets the title bar dark or light from the user's app theme; changes nothing when the setting
// cannot be read.
void ApplySystemTheme(HWND window);
// The user's "AppsUseLightTheme" value; nothing when it is missing or not a DWORD.
bool ReadAppsUseLightTheme(DWORD* value);

}  // namespace vornak::runner::win32
#endif
