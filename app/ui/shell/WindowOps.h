#pragma once
// What the app's own window frame asks of the window: the main window has no system frame, so
// the title bar minimises, maximises, restores and closes it, drags it, and its edges resize it.
// QML sees it as `WindowOps`; tests put a recording fake in its place.
#include "common/LibraryExport.h"
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_UI_EXPORT WindowOps : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the root object")

public:
    using QObject::QObject;

    Q_INVOKABLE virtual void minimize() = 0;
    Q_INVOKABLE virtual void maximize() = 0;
    Q_INVOKABLE virtual void restore() = 0;
    Q_INVOKABLE virtual bool isMaximized() const = 0;
    Q_INVOKABLE virtual bool isFullScreen() const = 0;
    // The window's close request: what follows is the application's close handling.
    Q_INVOKABLE virtual void requestClose() = 0;
    // The system's own drag-to-move and resize-from-an-edge (`edges`: Qt::Edges as an integer).
    Q_INVOKABLE virtual void startMove() = 0;
    Q_INVOKABLE virtual void startResize(int edges) = 0;

    // Restores a maximised window, maximises any other.
    Q_INVOKABLE void toggleMaximize();
    // A drag of the title bar moves the window, except in full screen.
    Q_INVOKABLE void dragMove();

signals:
    // The window was maximised or restored (by the frame, the keyboard or the system).
    void maximizeEvent();
};

// The real thing on a QWindow.
class VORNAK_UI_EXPORT QWindowOps final : public WindowOps {
    Q_OBJECT

public:
    explicit QWindowOps(QWindow* window, QObject* parent = nullptr);

    void minimize() override;
    void maximize() override;
    void restore() override;
    bool isMaximized() const override;
    bool isFullScreen() const override;
    void requestClose() override;
    void startMove() override;
    void startResize(int edges) override;

private:
    QPointer<QWindow> window_;
};

}  // namespace vornak
