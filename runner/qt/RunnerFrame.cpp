#include "qt/RunnerFrame.h"

namespace vornak::runner {

Qt::WindowStates RunnerFrame::states() const {
    if (win32::FrameIsMinimized(frame_)) return Qt::WindowMinimized;
    if (win32::FrameIsMaximized(frame_)) return Qt::WindowMaximized;
    return Qt::WindowNoState;
}

std::optional<LRESULT> RunnerFrame::handleTopLevelMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (auto answer = options_.HandleMessage(frame_, message, wparam, lparam)) return answer;
    switch (message) {
    case WM_CLOSE:
        // The close handling decides (hide to the tray, or end the application); the window itself
        // is destroyed only when the application has ended.
        closeRequested();
        return 0;
    case WM_SIZE:
        if (wparam == SIZE_MAXIMIZED || wparam == SIZE_MINIMIZED || wparam == SIZE_RESTORED) emit statesChanged();
        return std::nullopt;
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // The light or dark theme and the system colours: the engine follows them through its view;
        // the runner then sets its title bar.
        win32::ForwardToView(view_, message, wparam, lparam);
        return std::nullopt;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        // Logging off or shutting down ends the application as a quit would (the network changes are
        // restored on the way out).
        return win32::ForwardToView(view_, message, wparam, lparam);
    default:
        return std::nullopt;
    }
}

}  // namespace vornak::runner
