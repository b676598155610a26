#pragma once
// The main window that hosts the UI engine. In the normal start the runner creates it hidden
// before it calls the application code's entry point; the application code shows, hides, sizes
// and styles it through `EngineHost::current()`. The runner never shows it itself, except when a
// second start hands over to this instance ("show and raise").
#include "common/LibraryExport.h"
#include "entry/HostFrame.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QQmlEngine;
class QQuickView;
class QQuickWindow;
class QWindow;

namespace vornak {

class VORNAK_APP_EXPORT EngineHost : public QObject {
    Q_OBJECT
public:
    EngineHost();
    ~EngineHost() override;

    // The one host of this process, or null when none was created (tests, the special modes).
    static EngineHost* current();

    // Creates the hidden main window with its engine: title "VORNAK", origin (10, 10) and size
    // 1280 by 720 in logical pixels. `dataDir` is the engine's data folder (its base for relative
    // QML addresses and an import path); `arguments` are the entry-point arguments. With `parent`
    // the window is made as that window's child from the start: a top-level window reparented
    // later keeps its frame margins in Qt, which then sizes and places its content inside a frame
    // it no longer has. False when the window or the engine could not be made.
    bool create(const QString& dataDir, const QStringList& arguments, QWindow* parent = nullptr);

    QQuickWindow* window() const;
    QQuickView* view() const { return view_.get(); }
    QQmlEngine* engine() const;
    QString dataDir() const { return dataDir_; }
    QStringList arguments() const { return arguments_; }

    // Brings the window back from hidden or minimised, raises it and asks for the focus.
    void showAndRaise();

    // The top-level window around the view where the view is not one itself (see HostFrame.h),
    // set by the window-management plugin; null otherwise.
    HostFrame* frame() const { return frame_.data(); }
    void setFrame(HostFrame* frame);

signals:
    // A second start of the program asked this instance to come forward (after showAndRaise).
    void handedOver();

private:
    std::unique_ptr<QQuickView> view_;
    QPointer<HostFrame> frame_;
    QString dataDir_;
    QStringList arguments_;
};

}  // namespace vornak
