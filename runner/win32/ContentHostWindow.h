#pragma once
// The main window that hosts the engine's view: creates the view controller from the engine project
// once the native window exists, registers the platform plugins, and lets the engine see every
// window message first. Stays hidden: the application code shows it.
#ifdef _WIN32
#include "Engine.h"
#include "Win32Window.h"

#include <memory>

namespace vornak::runner::win32 {

class ContentHostWindow : public Win32Window {
public:
    ContentHostWindow(Engine& engine, const EngineProject& project);
    ~ContentHostWindow() override;

    EngineViewController* ViewController() const { return controller_.get(); }

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
        return HandleHostMessage(window, message, wparam, lparam);
    }
    bool OnCreate() override { return CreateViewContent(); }
    void OnDestroy() override { ReleaseViewContent(); }

private:
    LRESULT HandleHostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool CreateViewContent();
    void ReleaseViewContent();

    EngineProject project_;
    std::unique_ptr<EngineViewController> controller_;
};

// Registers the platform plugins with the engine, in their fixed order.
void RegisterAllPlugins(EngineViewController& controller);

}  // namespace vornak::runner::win32
#endif
