#pragma once
// The runner's UI engine on Windows: Qt. One QApplication in the runner's process; the root Qt
// Quick window (the engine host's view) is made a child of the runner's main window, whose
// top-level messages the engine sees first; the application code runs its normal entry point
// with the runner's arguments once the window is ready, and the engine's event loop is the
// process's message loop.
#include "win32/Engine.h"

namespace vornak::runner {

class QtEngine final : public win32::Engine {
public:
    std::unique_ptr<win32::EngineViewController> CreateViewController(int width, int height,
                                                                      const win32::EngineProject& project) override;
    UINT MonitorDpi(HMONITOR monitor) override;
    void ResyncOutputStreams() override {}
    int RunMessageLoop() override;
};

}  // namespace vornak::runner
