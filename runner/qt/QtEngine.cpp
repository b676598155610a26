#include "qt/QtEngine.h"

#include "entry/AppMain.h"
#include "entry/EngineHost.h"
#include "entry/ui/InstallRootApp.h"
#include "qt/RunnerFrame.h"
#include "win32/FrameControl.h"
#include "win32/MonitorDpi.h"

#include <QApplication>
#include <QDir>
#include <QQuickWindow>
#include <QThread>
#include <QWindow>

#include <vector>

namespace vornak::runner {
namespace {

QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }

// The folder the project's paths lie in ("data"), in the engine's own form.
QString dataFolder(const win32::EngineProject& project) {
    const std::wstring& assets = project.assetsPath;
    const auto cut = assets.find_last_of(L"\\/");
    return QDir::fromNativeSeparators(fromWide(cut == std::wstring::npos ? assets : assets.substr(0, cut)));
}

class QtViewController final : public win32::EngineViewController {
public:
    QtViewController(std::unique_ptr<QApplication> app, int width, int height, const win32::EngineProject& project)
        : app_(std::move(app)) {
        QStringList arguments;
        for (const std::string& argument : project.entrypointArguments) arguments << QString::fromStdString(argument);
        // The view is made as the child of the runner's window, before the runner attaches it, so
        // that Qt makes it a child window (style, focus, input, no frame) rather than a moved
        // top-level one.
        const HWND frame = win32::FindRunnerWindowOfThisThread();
        if (frame) frameWindow_.reset(QWindow::fromWinId(reinterpret_cast<WId>(frame)));
        host_ = std::make_unique<EngineHost>();
        if (!host_->create(dataFolder(project), arguments, frameWindow_.get())) return;
        QQuickWindow* view = host_->window();
        if (frame) frame_ = std::make_unique<RunnerFrame>(frame, viewWindow());
        view->resize(QSize(width, height) / view->devicePixelRatio());
        view->show();
        // The application code starts from the event loop, once the runner has attached the view
        // and registered the plugins (its window options go to the window-management plugin).
        QMetaObject::invokeMethod(
            app_.get(), [arguments] { appMain(arguments); }, Qt::QueuedConnection);
    }

    ~QtViewController() override {
        // Destroying the controller shuts the engine down: the application code's window goes first.
        if (host_) host_->setFrame(nullptr);
        frame_.reset();
        host_.reset();
        frameWindow_.reset();
        if (QThread::currentThread()->loopLevel() > 0) {
            // The runner's window was destroyed while the loop still runs: end the loop; the
            // application object cannot be deleted from inside its own loop and ends with the process.
            QCoreApplication::quit();
            (void)app_.release();
        }
        app_.reset();
    }

    bool HasEngine() const override { return host_ && host_->engine() && frame_; }
    HWND ViewWindow() const override { return host_ && host_->window() ? viewWindow() : nullptr; }

    std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT message, WPARAM wparam, LPARAM lparam) override {
        if (!frame_) return std::nullopt;
        return frame_->handleTopLevelMessage(message, wparam, lparam);
    }

    void ReloadSystemFonts() override { win32::ForwardToView(viewWindow(), WM_FONTCHANGE, 0, 0); }

    void SetNextFrameCallback(std::function<void()> callback) override {
        QObject::disconnect(nextFrame_);
        if (!callback || !host_ || !host_->window()) return;
        nextFrame_ = QObject::connect(host_->window(), &QQuickWindow::frameSwapped, app_.get(),
                                      std::move(callback), Qt::SingleShotConnection);
    }

    void ForceRedraw() override {
        if (host_ && host_->window()) host_->window()->requestUpdate();
    }

    void RegisterPlugin(win32::PluginKind kind) override {
        registered_.push_back(kind);
        // The other kinds (deep links, file selector, secure storage, tray, URL launcher, ...) are
        // served by Qt and by the application code itself; the window manager is the runner's frame.
        if (kind == win32::PluginKind::WindowManager && host_ && frame_) host_->setFrame(frame_.get());
    }

private:
    HWND viewWindow() const { return reinterpret_cast<HWND>(host_->window()->winId()); }

    std::unique_ptr<QApplication> app_;
    std::unique_ptr<EngineHost> host_;
    std::unique_ptr<QWindow> frameWindow_;
    std::unique_ptr<RunnerFrame> frame_;
    QMetaObject::Connection nextFrame_;
    std::vector<win32::PluginKind> registered_;
};

}  // namespace

std::unique_ptr<win32::EngineViewController> QtEngine::CreateViewController(int width, int height,
                                                                            const win32::EngineProject& project) {
    QCoreApplication::setApplicationName(QStringLiteral("Vornak"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vornak"));
    // Qt reads the process's own command line on Windows; it is given the program name only, so
    // that none of the application's arguments is taken as a Qt option.
    static int argc = 1;
    static char program[] = "Vornak";
    static char* argv[] = {program, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    installRootApp();
    return std::make_unique<QtViewController>(std::move(app), width, height, project);
}

UINT QtEngine::MonitorDpi(HMONITOR monitor) { return win32::EffectiveMonitorDpi(monitor); }

int QtEngine::RunMessageLoop() {
    if (!QCoreApplication::instance()) return Engine::RunStandardMessageLoop();
    // Qt's loop dispatches the runner's window messages too, and ends on the quit message that the
    // destroyed window posts (with 0) or with the application code's own exit code.
    return QCoreApplication::exec();
}

}  // namespace vornak::runner

namespace vornak::runner::win32 {

Engine& DefaultEngine() {
    static QtEngine engine;
    return engine;
}

}  // namespace vornak::runner::win32
