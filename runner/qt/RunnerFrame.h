#pragma once
// The window-management plugin of the Qt engine on Windows: the application's main window is the
// runner's top-level window, with the Qt Quick view as its child, so the application's window
// operations act on that window (through runner/win32/FrameControl) and its close requests,
// state changes, size limits and title bar are decided here from the top-level messages.
#include "entry/HostFrame.h"
#include "win32/FrameControl.h"

#include <optional>

#include <windows.h>

namespace vornak::runner {

class RunnerFrame final : public HostFrame {
    Q_OBJECT
public:
    RunnerFrame(HWND frame, HWND view) : frame_(frame), view_(view) {}

    void show() override { win32::ShowFrame(frame_); }
    void hide() override { win32::HideFrame(frame_); }
    void minimize() override { win32::MinimizeFrame(frame_); }
    void maximize() override { win32::MaximizeFrame(frame_); }
    void restore() override { win32::RestoreFrame(frame_); }
    Qt::WindowStates states() const override;
    void place(QSize size, bool centred) override { win32::PlaceFrame(frame_, size.width(), size.height(), centred); }
    void setMinimumSize(QSize size) override { options_.SetMinimumClientSize(size.width(), size.height()); }
    void setTitleBarHidden(bool hidden) override { options_.SetTitleBarHidden(frame_, hidden); }
    void setSkipTaskbar(bool skip) override { win32::SetFrameInTaskbar(frame_, !skip); }
    void requestClose() override { win32::RequestFrameClose(frame_); }
    void startMove() override { win32::StartFrameMove(frame_); }
    void startResize(Qt::Edges edges) override { win32::StartFrameResize(frame_, static_cast<unsigned>(edges.toInt())); }

    // A top-level message of the runner's window, offered before the runner's own handling.
    std::optional<LRESULT> handleTopLevelMessage(UINT message, WPARAM wparam, LPARAM lparam);

private:
    HWND frame_;
    HWND view_;
    win32::FrameOptions options_;
};

}  // namespace vornak::runner
