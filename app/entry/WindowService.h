#pragma once
// Takes over the main window's close: once started, a close hides the window to the tray and the
// process, the tray icon and the tunnel go on. Before the start (the first-run pages, with no
// tray to come back from) a close ends the application. Only the tray's quit ends it afterwards.
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

class Preferences;

// What the window service asks of the main window.
class WindowPlugin {
public:
    using CloseListener = std::function<void()>;
    virtual ~WindowPlugin() = default;
    // With prevent-close on, a close request reaches the listener instead of closing the window.
    virtual void setPreventClose(bool on) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    // One listener at a time; an empty one removes it.
    virtual void setCloseListener(CloseListener listener) = 0;
    virtual void hide() = 0;
};

class WindowService {
public:
    static WindowService& instance();
    WindowService() = default;

    void setPlugin(WindowPlugin* plugin) { plugin_ = plugin; }
    void setPreferences(Preferences* prefs) { prefs_ = prefs; }

    bool started() const { return started_; }
    // Once: prevent-close on, registered as the close listener, the taskbar button from
    // `hideIconInDock`. Throws when there is no window.
    QCoro::Task<> start();
    // Unregisters (shutdown).
    void stop();
    void onWindowClose();

private:
    WindowPlugin* plugin_ = nullptr;
    Preferences* prefs_ = nullptr;
    bool started_ = false;
};

class HostFrame;

// The real plugin on a QWindow: filters its close event. Without a listener a close goes through
// and `onUnhandledClose` runs (it ends the application). Where the runner's frame hosts the window
// (Windows), the frame's close requests, taskbar button and hiding are the ones that count.
class QWindowPlugin final : public QObject, public WindowPlugin {
public:
    QWindowPlugin(QWindow* window, std::function<void()> onUnhandledClose);
    ~QWindowPlugin() override;

    void setPreventClose(bool on) override { preventClose_ = on; }
    void setSkipTaskbar(bool skip) override;
    void setCloseListener(CloseListener listener) override { listener_ = std::move(listener); }
    void hide() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the close was taken over (it must not go through).
    bool onClose();

    QPointer<QWindow> window_;
    QPointer<HostFrame> frame_;
    std::function<void()> onUnhandledClose_;
    CloseListener listener_;
    bool preventClose_ = false;
};

}  // namespace vornak
