#pragma once
// The top-level window around the engine's view, where the view is not a top-level window itself:
// on Windows the runner's main window hosts the view as its child, and the window-management
// plugin drives that window. The main window's showing, hiding, sizing, state changes, drags and
// close requests then go to the frame; the view keeps its content and colour. Where no frame is
// registered (Linux), the view's own window is the main window.
#include "common/LibraryExport.h"
#include <QObject>
#include <QSize>
#include <functional>

namespace vornak {

class VORNAK_APP_EXPORT HostFrame : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the frame (restoring it when minimised), raises it and gives it the focus.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual Qt::WindowStates states() const = 0;
    // The view's area becomes `size` logical pixels; `centred` centres the frame on its screen.
    virtual void place(QSize size, bool centred) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // Without a title bar the view draws its own, with its own resize edges.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    // As the frame's close button: what follows is the close handler's.
    virtual void requestClose() = 0;
    // The system's move and resize drags, started from a press in the view.
    virtual void startMove() = 0;
    virtual void startResize(Qt::Edges edges) = 0;

    // Every close request of the frame (its close button, Alt+F4, the taskbar) reaches the handler
    // instead of closing it; without a handler it ends the application.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

signals:
    // Minimised, maximised or restored (by the app, the keyboard or the system).
    void statesChanged();

protected:
    // For the implementation: a close request arrived.
    void closeRequested();

private:
    std::function<void()> closeHandler_;
};

}  // namespace vornak
