/*
 * Shows, sizes, drags and closes a top-level window handed in by the caller, and answers two
 * window messages that shape it. Sizes come in as logical client pixels and go out as outer
 * physical pixels: scaled by the nearest monitor's DPI, then widened by the non-client part
 * measured at that moment. Placement and the minimum size share that calculation. FrameOptions
 * holds the only state kept between calls, and it takes effect only while the window procedure
 * passes messages to HandleMessage.
 */
#ifdef _WIN32
#include "FrameControl.h"

#include "MonitorDpi.h"
#include "Win32Window.h"

#include <cwchar>

namespace vornak::runner::win32 {
namespace {

// MulDiv rounds to the nearest pixel: 333 at 144 DPI is 499.5 and becomes 500. A result too large
// for an int comes back as -1.
int toPhysical(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), 96); }

// The non-client part of the window as it stands (title bar and borders, or nothing when hidden).
SIZE nonClientSize(HWND frame) {
    RECT window{}, client{};
    ::GetWindowRect(frame, &window);
    ::GetClientRect(frame, &client);
    return SIZE{(window.right - window.left) - (client.right - client.left),
                (window.bottom - window.top) - (client.bottom - client.top)};
}

// The resize drag's hit code for a set of edges; 0 for none or an impossible set.
WPARAM sizeHitCode(unsigned edges) {
    const bool top = edges & kFrameEdgeTop, bottom = edges & kFrameEdgeBottom;
    const bool left = edges & kFrameEdgeLeft, right = edges & kFrameEdgeRight;
    // Opposite edges cannot be dragged together: 0x9, top and bottom, gives 0, while 0x3 gives the
    // top-left corner. No WMSZ code is 0, so it can stand for none.
    if ((top && bottom) || (left && right)) return 0;
    if (top) return left ? WMSZ_TOPLEFT : right ? WMSZ_TOPRIGHT : WMSZ_TOP;
    if (bottom) return left ? WMSZ_BOTTOMLEFT : right ? WMSZ_BOTTOMRIGHT : WMSZ_BOTTOM;
    if (left) return WMSZ_LEFT;
    if (right) return WMSZ_RIGHT;
    return 0;
}

}  // namespace

UINT FrameDpi(HWND frame) { return EffectiveMonitorDpi(::MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST)); }

// SW_RESTORE is kept for a minimised window, because on a maximised one it would undo the
// maximising.
void ShowFrame(HWND frame) {
    ::ShowWindow(frame, ::IsIconic(frame) ? SW_RESTORE : SW_SHOW);
    ::BringWindowToTop(frame);
    ::SetForegroundWindow(frame);
}

void HideFrame(HWND frame) { ::ShowWindow(frame, SW_HIDE); }
void MinimizeFrame(HWND frame) { ::ShowWindow(frame, SW_MINIMIZE); }
void MaximizeFrame(HWND frame) { ::ShowWindow(frame, SW_MAXIMIZE); }
void RestoreFrame(HWND frame) { ::ShowWindow(frame, SW_RESTORE); }
bool FrameIsVisible(HWND frame) { return ::IsWindowVisible(frame); }
bool FrameIsMinimized(HWND frame) { return ::IsIconic(frame); }
bool FrameIsMaximized(HWND frame) { return ::IsZoomed(frame); }

// For example, 800 logical pixels at 144 DPI are 1200, borders of 16 make 1216, and a work area
// 1920 wide puts x 352 right of its left edge. A window larger than the work area sticks out
// equally on both sides. If the monitor cannot be read, the window is resized where it stands.
void PlaceFrame(HWND frame, int width, int height, bool centred) {
    const UINT dpi = FrameDpi(frame);
    const SIZE extra = nonClientSize(frame);
    const int outerWidth = toPhysical(width, dpi) + extra.cx;
    const int outerHeight = toPhysical(height, dpi) + extra.cy;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0, y = 0;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (centred && ::GetMonitorInfoW(::MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        x = work.left + ((work.right - work.left) - outerWidth) / 2;
        y = work.top + ((work.bottom - work.top) - outerHeight) / 2;
    } else {
        flags |= SWP_NOMOVE;
    }
    ::SetWindowPos(frame, nullptr, x, y, outerWidth, outerHeight, flags);
}

void SetFrameInTaskbar(HWND frame, bool inTaskbar) {
    const LONG_PTR style = ::GetWindowLongPtrW(frame, GWL_EXSTYLE);
    const LONG_PTR wanted =
        inTaskbar ? ((style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW) : ((style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    // Without a change, a visible window is not hidden and shown again for nothing.
    if (wanted == style) return;
    const bool visible = ::IsWindowVisible(frame);
    // The taskbar reads the style when the window is shown.
    if (visible) ::ShowWindow(frame, SW_HIDE);
    ::SetWindowLongPtrW(frame, GWL_EXSTYLE, wanted);
    if (visible) ::ShowWindow(frame, SW_SHOW);
}

void RequestFrameClose(HWND frame) { ::PostMessageW(frame, WM_CLOSE, 0, 0); }

// The view holds the mouse capture from the press; the system's own drag loop takes over once the
// capture is released. Posted, so the press's handler returns before the loop runs.
void StartFrameMove(HWND frame) {
    ::ReleaseCapture();
    ::PostMessageW(frame, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void StartFrameResize(HWND frame, unsigned edges) {
    const WPARAM hit = sizeHitCode(edges);
    // Leaves before the capture is released, so the view keeps its press when there is nothing to
    // resize.
    if (hit == 0) return;
    ::ReleaseCapture();
    ::PostMessageW(frame, WM_SYSCOMMAND, SC_SIZE | hit, 0);
}

void FrameOptions::SetTitleBarHidden(HWND frame, bool hidden) {
    if (hidden == titleBarHidden_) return;
    // Stored before the frame is recomputed: SWP_FRAMECHANGED sends WM_NCCALCSIZE during the call,
    // and HandleMessage must already see the new value.
    titleBarHidden_ = hidden;
    ::SetWindowPos(frame, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<LRESULT> FrameOptions::HandleMessage(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) const {
    switch (message) {
    case WM_NCCALCSIZE: {
        // With a zero wparam, lparam points to a bare RECT and not to NCCALCSIZE_PARAMS, so that
        // form is left to the default handling.
        if (!titleBarHidden_ || !wparam) return std::nullopt;
        // The whole window is client area. A maximised window reaches past its monitor by its
        // (invisible) borders: keep the client inside the work area there.
        if (::IsZoomed(frame)) {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof(monitor);
            if (::GetMonitorInfoW(::MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor))
                reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] = monitor.rcWork;
        }
        // Zero accepts rgrc[0] as it stands. It arrived as the proposed window rectangle, so
        // unless replaced above the client area covers the whole window.
        return 0;
    }
    case WM_GETMINMAXINFO: {
        // One limit is enough to answer: a minimum of 800 by 0 sets the height to the bare
        // non-client part.
        if (minWidth_ <= 0 && minHeight_ <= 0) return std::nullopt;
        const UINT dpi = FrameDpi(frame);
        const SIZE extra = nonClientSize(frame);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = toPhysical(minWidth_, dpi) + extra.cx;
        info->ptMinTrackSize.y = toPhysical(minHeight_, dpi) + extra.cy;
        return 0;
    }
    default:
        return std::nullopt;
    }
}

LRESULT ForwardToView(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
    return view ? ::SendMessageW(view, message, wparam, lparam) : 0;
}

HWND FindRunnerWindowOfThisThread() {
    // The callback captures nothing and reaches this variable through its LPARAM; it stays null
    // when no window matches.
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[64] = {};
            if (::GetClassNameW(window, name, 64) && std::wcscmp(name, kWindowClassName) == 0) {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace vornak::runner::win32
#endif
