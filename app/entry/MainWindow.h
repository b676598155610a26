#pragma once
// The main window on this platform: the window the runner created hidden for the engine (or, where
// no runner made one, a QQuickWindow of its own), with the launch options applied when it is
// ready, shown or hidden to the tray by AppStartupService.
#include "entry/StartupSeams.h"
#include "entry/WindowSetup.h"

#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <memory>

namespace vornak {

class QuickMainWindow final : public MainWindowControl {
public:
    QuickMainWindow();
    ~QuickMainWindow() override;

    QQuickWindow* window() const { return window_.data(); }

    // Applies the options once the native window exists, then calls `ready` from the event loop
    // (never synchronously).
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready);

    void showAndFocusWindow() override;
    void hideWindowToTray() override;

private:
    std::unique_ptr<QQuickWindow> owned_;
    QPointer<QQuickWindow> window_;
};

}  // namespace vornak
