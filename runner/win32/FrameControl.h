#pragma once
// What the window-management side of the engine asks of the runner's main window: the window the
// user sees is the runner's top-level window, with the engine's view as its only child, so
// showing, hiding, sizing, minimising, dragging and closing act on that window, not on the view.
// Sizes are logical pixels, scaled by the window's own DPI.
#ifdef _WIN32
#include <optional>

#include <windows.h>

namespace vornak::runner::win32 {

// Edges of a resize drag, as bits (the same values as the toolkit's edge flags).
enum FrameEdge : unsigned {
    kFrameEdgeTop = 0x1,
    kFrameEdgeLeft = 0x2,
    kFrameEdgeRight = 0x4,
    kFrameEdgeBottom = 0x8,
};

// The window's DPI (96 = 100 %), from the monitor it is on.
UINT FrameDpi(HWND frame);

// Shows the window (restored first when minimised), raises it and gives it the focus.
void ShowFrame(HWND frame);
void HideFrame(HWND frame);
void MinimizeFrame(HWND frame);
void MaximizeFrame(HWND frame);
void RestoreFrame(HWND frame);
bool FrameIsVisible(HWND frame);
bool FrameIsMinimized(HWND frame);
bool FrameIsMaximized(HWND frame);

// Gives the window a client area of `width` by `height` logical pixels; when `centred`, centres it
// in the work area of its monitor.
void PlaceFrame(HWND frame, int width, int height, bool centred);
// A taskbar button or none (a window without one is a tool window; the change shows at the next
// show, so a visible window is shown again).
void SetFrameInTaskbar(HWND frame, bool inTaskbar);
// Asks the window to close as its close button would (the close handling decides).
void RequestFrameClose(HWND frame);
// The system's move and resize drags, started from a press inside the view (which holds the mouse).
void StartFrameMove(HWND frame);
void StartFrameResize(HWND frame, unsigned edges);
// The window-message side of the window's options: without a title bar (the whole window is the
// view, which draws its own title bar and resize edges) and a minimum client size.
class FrameOptions {
public:
    // Takes effect at once (the frame is recomputed).
    void SetTitleBarHidden(HWND frame, bool hidden);
    void SetMinimumClientSize(int width, int height) {
        minWidth_ = width;
        minHeight_ = height;
    }
    bool TitleBarHidden() const { return titleBarHidden_; }

    // The answer to a top-level message these options decide (WM_NCCALCSIZE, WM_GETMINMAXINFO);
    // nothing for every other message.
    std::optional<LRESULT> HandleMessage(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) const;

private:
    bool titleBarHidden_ = false;
    int minWidth_ = 0;
    int minHeight_ = 0;
};

// Hands a top-level message on to the view window and answers the view's answer (settings, theme,
// font and session-end messages reach only top-level windows; the engine follows them through
// its view).
LRESULT ForwardToView(HWND view, UINT message, WPARAM wparam, LPARAM lparam);

// The runner's main window of the calling thread (created, maybe hidden); null when there is none.
HWND FindRunnerWindowOfThisThread();

}  // namespace vornak::runner::win32
#endif
