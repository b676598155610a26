#include "entry/WindowService.h"

#include "entry/EngineHost.h"
#include "entry/HostFrame.h"
#include "storage/Preferences.h"

#include <QCloseEvent>
#include <stdexcept>

namespace vornak {

WindowService& WindowService::instance() {
    static WindowService service;
    return service;
}

QCoro::Task<> WindowService::start() {
    if (started_) co_return;
    if (!plugin_) throw std::runtime_error("no main window");
    plugin_->setPreventClose(true);
    plugin_->setCloseListener([this] { onWindowClose(); });
    started_ = true;
    Preferences& prefs = prefs_ ? *prefs_ : Preferences::instance();
    plugin_->setSkipTaskbar(prefs.read(prefkeys::hideIconInDock).valueOr(false));
}

void WindowService::stop() {
    if (!started_) return;
    if (plugin_) plugin_->setCloseListener({});
    started_ = false;
}

void WindowService::onWindowClose() {
    if (plugin_) plugin_->hide();
}

QWindowPlugin::QWindowPlugin(QWindow* window, std::function<void()> onUnhandledClose)
    : window_(window), onUnhandledClose_(std::move(onUnhandledClose)) {
    if (window_) window_->installEventFilter(this);
    if (EngineHost* host = EngineHost::current(); host && host->frame()) {
        frame_ = host->frame();
        frame_->setCloseHandler([this] { onClose(); });
    }
}

QWindowPlugin::~QWindowPlugin() {
    if (window_) window_->removeEventFilter(this);
    if (frame_) frame_->setCloseHandler({});
}

void QWindowPlugin::setSkipTaskbar(bool skip) {
    if (frame_) {
        frame_->setSkipTaskbar(skip);
        return;
    }
    if (!window_) return;
    // A tool window has no taskbar button on Windows.
    const Qt::WindowFlags flags = window_->flags();
    const Qt::WindowFlags wanted = skip ? (flags | Qt::Tool) : (flags & ~Qt::WindowType(Qt::Tool & ~Qt::Window));
    if (wanted != flags) window_->setFlags(wanted);
}

void QWindowPlugin::hide() {
    if (frame_) frame_->hide();
    else if (window_) window_->hide();
}

bool QWindowPlugin::onClose() {
    if (preventClose_ && listener_) {
        listener_();
        return true;
    }
    if (onUnhandledClose_) onUnhandledClose_();
    return false;
}

bool QWindowPlugin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && onClose()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vornak
