#ifdef _WIN32
#include "ContentHostWindow.h"

namespace vornak::runner::win32 {

void RegisterAllPlugins(EngineViewController& controller) {
    for (PluginKind kind : {PluginKind::DeepLinks, PluginKind::FileSelector, PluginKind::PushMessagingCore,
                            PluginKind::SecureStorage, PluginKind::Permissions, PluginKind::ScreenInformation,
                            PluginKind::Sharing, PluginKind::TrayIcon, PluginKind::UrlLauncher,
                            PluginKind::WindowManager})
        controller.RegisterPlugin(kind);
}

ContentHostWindow::ContentHostWindow(Engine& engine, const EngineProject& project)
    : Win32Window(engine), project_(project) {}

ContentHostWindow::~ContentHostWindow() { controller_.reset(); }

bool ContentHostWindow::CreateViewContent() {
    if (!Win32Window::OnCreate()) return false;
    RECT frame = ClientArea();
    controller_.reset();
    controller_ = engine_.CreateViewController(frame.right - frame.left, frame.bottom - frame.top, project_);
    if (!controller_ || !controller_->HasEngine() || !controller_->ViewWindow()) return false;
    RegisterAllPlugins(*controller_);
    AttachChildContent(controller_->ViewWindow());
    // Nothing to do on the first frame: the window stays hidden until the application code shows it.
    controller_->SetNextFrameCallback([] {});
    controller_->ForceRedraw();
    return true;
}

void ContentHostWindow::ReleaseViewContent() {
    // Destroying the controller shuts the engine down.
    controller_.reset();
    Win32Window::OnDestroy();
}

LRESULT ContentHostWindow::HandleHostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (controller_) {
        if (auto answer = controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) return *answer;
    }
    if (message == WM_FONTCHANGE && controller_) controller_->ReloadSystemFonts();
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

EngineProject MakeEngineProject(const std::wstring& dataFolder) {
    EngineProject project;
    project.assetsPath = dataFolder + L"\\assets";
    project.icuDataPath = dataFolder + L"\\icudtl.dat";
    project.appLibraryPath = dataFolder + L"\\app.so";
    return project;
}

}  // namespace vornak::runner::win32
#endif
