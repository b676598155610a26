#include "entry/MainWindow.h"

#include "entry/EngineHost.h"
#include "entry/HostFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <stdexcept>

namespace vornak {
namespace {

// The runner's top-level window around the view, where there is one (Windows).
HostFrame* hostFrame() {
    EngineHost* host = EngineHost::current();
    return host ? host->frame() : nullptr;
}

// Where the view's window is the main window itself.
void applyToOwnWindow(QQuickWindow& w, const WindowOptions& options) {
    if (options.titleBarHidden) w.setFlags(w.flags() | Qt::Window | Qt::FramelessWindowHint);
    w.setMinimumSize(options.minimumSize.toSize());
    w.resize(options.size.toSize());
    if (options.centred) {
        if (const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            w.setPosition(area.center() - QPoint(w.width() / 2, w.height() / 2));
        }
    }
}

}  // namespace

QuickMainWindow::QuickMainWindow() {
    if (EngineHost* host = EngineHost::current(); host && host->window()) {
        window_ = host->window();
    } else {
        owned_ = std::make_unique<QQuickWindow>();
        window_ = owned_.get();
    }
    // The single-instance hand-over finds the running window by this title.
    window_->setTitle(QStringLiteral("VORNAK"));
}

QuickMainWindow::~QuickMainWindow() = default;

void QuickMainWindow::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) {
    QQuickWindow* w = window_.data();
    w->setColor(options.background);
    if (HostFrame* frame = hostFrame()) {
        frame->setTitleBarHidden(options.titleBarHidden);
        frame->setMinimumSize(options.minimumSize.toSize());
        frame->place(options.size.toSize(), options.centred);
    } else {
        applyToOwnWindow(*w, options);
    }
    w->create();
    QPointer<QQuickWindow> alive(w);
    QMetaObject::invokeMethod(
        w,
        [alive, ready = std::move(ready)]() {
            if (alive && ready) ready();
        },
        Qt::QueuedConnection);
}

void QuickMainWindow::showAndFocusWindow() {
    QQuickWindow* w = window_.data();
    if (!w) throw std::runtime_error("the main window is gone");
    if (HostFrame* frame = hostFrame()) {
        w->show();
        frame->show();
        w->requestActivate();
        return;
    }
    if (w->windowStates() & Qt::WindowMinimized) w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->requestActivate();
}

void QuickMainWindow::hideWindowToTray() {
    QQuickWindow* w = window_.data();
    if (!w) throw std::runtime_error("the main window is gone");
    if (HostFrame* frame = hostFrame()) frame->hide();
    else w->hide();
}

}  // namespace vornak
