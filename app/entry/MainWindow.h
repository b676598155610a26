#pragma once
// The main window on this platform: a QQuickWindow created hidden, with the launch options applied
// when it is ready, shown or hidden to the tray by AppStartupService.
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

    QQuickWindow* window() const { return window_.get(); }

    // Applies the options once the native window exists, then calls `ready` from the event loop
    // (never synchronously).
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready);

    void showAndFocusWindow() override;
    void hideWindowToTray() override;

private:
    std::unique_ptr<QQuickWindow> window_;
};

}  // namespace vornak
