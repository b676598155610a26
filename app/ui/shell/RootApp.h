#pragma once
// The root application object, which the entry point starts last. It makes the one app state
// store, takes the theme and the interface language from it, and shows the frame around every page
// (title bar, toast host, the app-wide overlays' slots) in the main window. Only a change of the
// saved theme or language reaches the theme and the locale; every other change of the app state
// leaves the frame, its pages and their navigation exactly as they are.
#include "common/LibraryExport.h"
#include "common/Observable.h"
#include "connect/AppState.h"
#include "ui/shell/WindowOps.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

class QQmlEngine;

namespace vornak {

class AppStateStore;
class Navigator;

// Whether the next record changes what the root applies: the saved theme or language.
bool rootAppRebuildTest(const AppState& previous, const AppState& next);

class VORNAK_UI_EXPORT RootApp : public QObject {
    Q_OBJECT

public:
    // `engine`: the main window's engine; without one (no runner) the root keeps its own. `ops`:
    // what the app's own title bar does to the window; by default the window's own operations.
    RootApp(QQuickWindow* window, QQmlEngine* engine = nullptr, std::unique_ptr<WindowOps> ops = nullptr);
    ~RootApp() override;

    AppStateStore& store() const;
    QQuickItem* frame() const { return frame_; }
    WindowOps* windowOps() const { return ops_.get(); }
    // The navigator of the routed pages (sheets and dialogs open on it).
    Navigator* navigator() const;
    // The routed content (the router's).
    void setPage(QQuickItem* page);

private:
    void apply(const AppState& state);

    std::unique_ptr<QQmlEngine> ownEngine_;
    std::unique_ptr<WindowOps> ops_;
    QPointer<QQuickItem> frame_;
    std::optional<AppState> shown_;
    Subscription changes_;
};

}  // namespace vornak
