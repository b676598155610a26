/*
 * Ties a C++ object to a native window and keeps the two in step, whichever goes first. Creation
 * passes the object through CreateWindowExW; RunnerWindowProc stores it in the window's user data
 * at WM_NCCREATE, and later messages reach the virtual HandleWindowMessage through it. Destruction
 * can start from the object or from WM_DESTROY, and both ways meet in DestroyWindowAndClass. A
 * process-wide object count and flag decide when the window class is unregistered.
 */
#ifdef _WIN32
#include "Win32Window.h"

#include "Engine.h"
#include "resource.h"

#include <dwmapi.h>

namespace vornak::runner::win32 {
namespace {

// Counts objects, not native windows, so an object between two creations still keeps the class
// registered.
int g_liveCount = 0;
bool g_classRegistered = false;

// The immersive dark mode attribute of the desktop window manager.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

void EnableNonClientDpiScalingIfPresent(HWND window) {
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32) return;
    using Fn = BOOL(WINAPI*)(HWND);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (fn) fn(window);
    ::FreeLibrary(user32);
}

}  // namespace

// At 120 DPI the scale is 1.25, so an origin of 10 gives 12 and a width of 1280 gives 1600.
PhysicalRect ScaleToDpi(LogicalPoint origin, LogicalSize size, UINT dpi) {
    const double scale = static_cast<double>(dpi) / 96.0;
    return PhysicalRect{static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
                        static_cast<int>(size.width * scale), static_cast<int>(size.height * scale)};
}

Win32Window::Win32Window(Engine& engine) : engine_(engine) { ++g_liveCount; }

Win32Window::~Win32Window() {
    // Counted down first, or the last object would still count itself and leave the class
    // registered. A derived part is already gone here, so the OnDestroy that runs is the base one;
    // a derived class has to clean up in its own destructor.
    --g_liveCount;
    DestroyWindowAndClass();
}

int Win32Window::LiveCount() { return g_liveCount; }
bool Win32Window::ClassRegistered() { return g_classRegistered; }

bool Win32Window::CreateScaledWindow(const wchar_t* title, LogicalPoint origin, LogicalSize size) {
    DestroyWindowAndClass();
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    if (!g_classRegistered) {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = RunnerWindowProc;
        wc.hInstance = module;
        wc.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(IDI_APP_ICON));
        wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kWindowClassName;
        ::RegisterClassW(&wc);
        g_classRegistered = true;
    }
    POINT point{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // The unscaled origin picks the monitor, because the scale is not known until the monitor is.
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    const PhysicalRect rect = ScaleToDpi(origin, size, engine_.MonitorDpi(monitor));
    HWND window = ::CreateWindowExW(0, kWindowClassName, title, WS_OVERLAPPEDWINDOW, rect.x, rect.y, rect.width,
                                    rect.height, nullptr, nullptr, module, this);
    if (!window) return false;
    ApplySystemTheme(window);
    // WM_NCCREATE has set window_ by now, so OnCreate can use the handle. If it answers false, the
    // native window stays until the next clean-up.
    return OnCreate();
}

// DestroyWindow sends WM_DESTROY before it returns, which enters this method again. OnDestroy can
// therefore run twice and overrides must bear that, while the handle cleared beforehand prevents a
// second DestroyWindow.
void Win32Window::DestroyWindowAndClass() {
    OnDestroy();
    if (window_) {
        HWND window = window_;
        window_ = nullptr;
        ::DestroyWindow(window);
    }
    UnregisterClassIfLast();
}

void Win32Window::UnregisterClassIfLast() {
    // While a window of the class is still being destroyed the class cannot go: the flag stays,
    // and the call that started the destruction unregisters it afterwards.
    if (g_liveCount == 0 && g_classRegistered && ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr)))
        g_classRegistered = false;
}

// Needs the native window first: SetParent with a null parent would make the desktop the content's
// parent.
void Win32Window::AttachChildContent(HWND content) {
    child_ = content;
    ::SetParent(content, window_);
    RECT frame = ClientArea();
    ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(child_);
}

RECT Win32Window::ClientArea() const {
    RECT frame{};
    ::GetClientRect(window_, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::RunnerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientDpiScalingIfPresent(window);
        self->window_ = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Some messages, WM_GETMINMAXINFO among them, can arrive before WM_NCCREATE; with no object
    // stored yet they get the default handling.
    if (auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleWindowMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // The native window is going away on its own: forget it first so that the clean-up does
        // not destroy it a second time.
        window_ = nullptr;
        DestroyWindowAndClass();
        // The member is read after OnDestroy has run, so an override must not delete this object.
        if (quitOnClose_) ::PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (child_) {
            RECT frame = ClientArea();
            ::MoveWindow(child_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (child_) ::SetFocus(child_);
        return 0;
    case WM_DPICHANGED: {
        // Windows proposes a rectangle for the new scale; when taking it changes the size, the
        // WM_SIZE that follows refits the child.
        auto* suggested = reinterpret_cast<RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

bool ReadAppsUseLightTheme(DWORD* value) {
    DWORD size = sizeof(DWORD);
    return ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                          L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, value, &size) == ERROR_SUCCESS;
}

void ApplySystemTheme(HWND window) {
    DWORD light = 0;
    if (!ReadAppsUseLightTheme(&light)) return;
    // The setting names light and the attribute dark, so the value is turned round: 0 gives TRUE,
    // 1 gives FALSE.
    BOOL dark = light == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace vornak::runner::win32
#endif
