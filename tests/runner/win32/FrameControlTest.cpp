// The runner's main window as the window-management plugin drives it: placing, size limits,
// the hidden title bar, states, the taskbar button and close requests, on a real top-level window.
#include "win32/FrameControl.h"
#include "win32/MonitorDpi.h"

#include <gtest/gtest.h>

namespace vornak::runner::win32 {
namespace {

struct TestFrame {
    FrameOptions options;
    int closeRequests = 0;
};

LRESULT CALLBACK testFrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* frame = reinterpret_cast<TestFrame*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        if (auto answer = frame->options.HandleMessage(window, message, wparam, lparam)) return *answer;
        if (message == WM_CLOSE) {
            ++frame->closeRequests;
            return 0;
        }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

class FrameControlTest : public ::testing::Test {
protected:
    FrameControlTest() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = testFrameProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VornakFrameControlTest";
        ::RegisterClassW(&wc);
        window = ::CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                   nullptr, wc.hInstance, &frame);
    }
    ~FrameControlTest() override { ::DestroyWindow(window); }

    static SIZE clientSize(HWND w) {
        RECT r{};
        ::GetClientRect(w, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    static RECT windowRect(HWND w) {
        RECT r{};
        ::GetWindowRect(w, &r);
        return r;
    }
    static void pump() {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    int physical(int logical) const { return MulDiv(logical, static_cast<int>(FrameDpi(window)), 96); }

    TestFrame frame;
    HWND window = nullptr;
};

TEST_F(FrameControlTest, PlacesTheClientAreaCentredWithOrWithoutTheTitleBar) {
    ASSERT_NE(window, nullptr);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT work = monitor.rcWork;
    for (bool hidden : {false, true}) {
        frame.options.SetTitleBarHidden(window, hidden);
        EXPECT_EQ(frame.options.TitleBarHidden(), hidden);
        PlaceFrame(window, 460, 600, true);
        const SIZE client = clientSize(window);
        EXPECT_EQ(client.cx, physical(460)) << hidden;
        EXPECT_EQ(client.cy, physical(600)) << hidden;
        const RECT outer = windowRect(window);
        // Without a title bar the whole window is the view.
        EXPECT_EQ(hidden, outer.right - outer.left == client.cx && outer.bottom - outer.top == client.cy);
        EXPECT_LE(std::abs((outer.left - work.left) - (work.right - outer.right)), 1) << hidden;
        EXPECT_LE(std::abs((outer.top - work.top) - (work.bottom - outer.bottom)), 1) << hidden;
    }
    // Not centred: the size changes, the place stays.
    const RECT before = windowRect(window);
    PlaceFrame(window, 400, 500, false);
    const RECT after = windowRect(window);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(clientSize(window).cx, physical(400));
}

TEST_F(FrameControlTest, TheMinimumSizeHoldsTheClientArea) {
    MINMAXINFO info{};
    EXPECT_FALSE(frame.options.HandleMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    frame.options.SetMinimumClientSize(400, 560);
    ASSERT_TRUE(frame.options.HandleMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    const RECT outer = windowRect(window);
    const SIZE client = clientSize(window);
    EXPECT_EQ(info.ptMinTrackSize.x, physical(400) + (outer.right - outer.left) - client.cx);
    EXPECT_EQ(info.ptMinTrackSize.y, physical(560) + (outer.bottom - outer.top) - client.cy);
    // A resize below it stops at it.
    ::SetWindowPos(window, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GE(clientSize(window).cx, physical(400));
}

TEST_F(FrameControlTest, ShowsHidesMinimisesMaximisesAndRestores) {
    EXPECT_FALSE(FrameIsVisible(window));
    ShowFrame(window);
    EXPECT_TRUE(FrameIsVisible(window));
    MinimizeFrame(window);
    EXPECT_TRUE(FrameIsMinimized(window));
    // Showing a minimised window brings it back.
    ShowFrame(window);
    EXPECT_FALSE(FrameIsMinimized(window));
    MaximizeFrame(window);
    EXPECT_TRUE(FrameIsMaximized(window));
    RestoreFrame(window);
    EXPECT_FALSE(FrameIsMaximized(window));
    HideFrame(window);
    EXPECT_FALSE(FrameIsVisible(window));
}

TEST_F(FrameControlTest, AMaximisedWindowWithoutTitleBarKeepsItsViewInTheWorkArea) {
    frame.options.SetTitleBarHidden(window, true);
    ShowFrame(window);
    MaximizeFrame(window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const SIZE client = clientSize(window);
    EXPECT_EQ(client.cx, monitor.rcWork.right - monitor.rcWork.left);
    EXPECT_EQ(client.cy, monitor.rcWork.bottom - monitor.rcWork.top);
}

TEST_F(FrameControlTest, TheTaskbarButtonGoesAndComesBack) {
    ShowFrame(window);
    SetFrameInTaskbar(window, false);
    LONG_PTR style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(style & WS_EX_APPWINDOW);
    EXPECT_TRUE(FrameIsVisible(window));
    SetFrameInTaskbar(window, true);
    style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_FALSE(style & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(style & WS_EX_APPWINDOW);
}

TEST_F(FrameControlTest, ACloseRequestGoesThroughTheWindowsCloseHandling) {
    RequestFrameClose(window);
    EXPECT_EQ(frame.closeRequests, 0);  // posted: the caller's handler returns first
    pump();
    EXPECT_EQ(frame.closeRequests, 1);
    EXPECT_TRUE(::IsWindow(window));
}

TEST_F(FrameControlTest, MessagesAreForwardedToTheViewWithItsAnswer) {
    HWND view = ::CreateWindowExW(0, L"VornakFrameControlTest", L"view", WS_CHILD, 0, 0, 10, 10, window, nullptr,
                                  ::GetModuleHandleW(nullptr), &frame);
    ASSERT_NE(view, nullptr);
    ForwardToView(view, WM_CLOSE, 0, 0);
    EXPECT_EQ(frame.closeRequests, 1);
    EXPECT_EQ(ForwardToView(nullptr, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(frame.closeRequests, 1);
}

}  // namespace
}  // namespace vornak::runner::win32
