// A view hosted in the runner's frame (Windows): the main window's options, showing and hiding,
// the close handling and the app's own title bar act on the frame, not on the view's window.
#include "entry/EngineHost.h"
#include "entry/HostFrame.h"
#include "entry/MainWindow.h"
#include "entry/WindowService.h"
#include "entry/ui/HostFrameWindowOps.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QWindow>

using namespace vornak;
using namespace vornak::test;

namespace {

class RecordingFrame final : public HostFrame {
public:
    // One shared list holds every recorded call, so comparing it checks the order across different
    // methods as well as the arguments. Booleans are written as numbers, so true reads as "1".
    QStringList calls;
    // Set by the test alone: maximize() and restore() only record, so the state stays as it is
    // until a test changes it and emits statesChanged.
    Qt::WindowStates state = Qt::WindowNoState;

    void show() override { calls << "show"; }
    void hide() override { calls << "hide"; }
    void minimize() override { calls << "minimize"; }
    void maximize() override { calls << "maximize"; }
    void restore() override { calls << "restore"; }
    Qt::WindowStates states() const override { return state; }
    void place(QSize size, bool centred) override {
        calls << QStringLiteral("place %1x%2%3").arg(size.width()).arg(size.height()).arg(centred ? " centred" : "");
    }
    void setMinimumSize(QSize size) override { calls << QStringLiteral("minimum %1x%2").arg(size.width()).arg(size.height()); }
    void setTitleBarHidden(bool hidden) override { calls << QStringLiteral("title bar hidden %1").arg(hidden); }
    void setSkipTaskbar(bool skip) override { calls << QStringLiteral("skip taskbar %1").arg(skip); }
    void requestClose() override { calls << "request close"; }
    void startMove() override { calls << "move"; }
    void startResize(Qt::Edges edges) override { calls << QStringLiteral("resize %1").arg(edges.toInt()); }

    // The system's close (title bar, Alt+F4, taskbar).
    void closeFromSystem() { closeRequested(); }
};

class HostFrameTest : public ::testing::Test {
protected:
    // Both members already exist when this body runs, so the host gets a fully built frame before
    // a test body creates a window.
    HostFrameTest() { host.setFrame(&frame); }
    EngineHost host;
    RecordingFrame frame;
};

}  // namespace

TEST_F(HostFrameTest, TheWindowOptionsAndShowingGoToTheFrame) {
    ASSERT_EQ(EngineHost::current(), &host);
    QuickMainWindow main;
    WindowOptions options;
    options.size = QSizeF(460, 880);
    options.background = QColor(Qt::black);
    bool ready = false;
    main.waitUntilReadyToShow(options, [&] { ready = true; });
    // The options set neither a minimum size nor centring, so 400x560 and "centred" come from the
    // defaults. "show" must be absent: preparing the window must not make it visible.
    EXPECT_EQ(frame.calls, QStringList({"title bar hidden 1", "minimum 400x560", "place 460x880 centred"}));
    // The view itself stays as the frame's child: no frame flags, no size limits of its own.
    EXPECT_FALSE(main.window()->flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(main.window()->minimumSize(), QSize(0, 0));
    EXPECT_EQ(main.window()->color(), QColor(Qt::black));
    EXPECT_TRUE(spinUntil([&] { return ready; }, 5000));

    frame.calls.clear();
    main.showAndFocusWindow();
    EXPECT_EQ(frame.calls, QStringList{"show"});
    EXPECT_TRUE(main.window()->isVisible());
    main.hideWindowToTray();
    EXPECT_EQ(frame.calls, QStringList({"show", "hide"}));
}

TEST_F(HostFrameTest, TheFramesCloseEndsTheAppBeforeTheStartAndHidesAfter) {
    TempAppDir dir;
    KeyValueStore store{dir.file("prefs.json")};
    Preferences prefs{store};
    ASSERT_TRUE(prefs.write(prefkeys::hideIconInDock, true));
    QWindow view;
    int appEnds = 0;
    // The callback stands for the end of the app, so the counter tells a close that ends it from
    // one that only hides the frame.
    QWindowPlugin plugin(&view, [&] { ++appEnds; });
    WindowService service;
    service.setPlugin(&plugin);
    service.setPreferences(&prefs);

    // No service has started yet, so the close goes to the end callback and leaves the frame
    // alone. After start() the same close adds "hide" and the counter stays at 1.
    frame.closeFromSystem();
    EXPECT_EQ(appEnds, 1);
    EXPECT_TRUE(frame.calls.isEmpty());

    runTask(service.start());
    EXPECT_EQ(frame.calls, QStringList{"skip taskbar 1"});
    frame.closeFromSystem();
    EXPECT_EQ(frame.calls, QStringList({"skip taskbar 1", "hide"}));
    EXPECT_EQ(appEnds, 1);
    service.stop();
}

TEST_F(HostFrameTest, TheAppsTitleBarActsOnTheFrame) {
    HostFrameWindowOps ops(frame);
    QSignalSpy maximizeEvents(&ops, &WindowOps::maximizeEvent);
    // With no state set the toggle asks for "maximize". The fake must then report the maximized
    // state itself, or the second toggle would not become "restore".
    ops.toggleMaximize();
    frame.state = Qt::WindowMaximized;
    emit frame.statesChanged();
    EXPECT_TRUE(ops.isMaximized());
    ops.toggleMaximize();
    ops.minimize();
    ops.dragMove();
    // An empty edge set must record nothing. Top is 1 and left is 2, so the next call records
    // "resize 3".
    ops.startResize(0);
    ops.startResize(Qt::TopEdge | Qt::LeftEdge);
    ops.requestClose();
    EXPECT_EQ(frame.calls, QStringList({"maximize", "restore", "minimize", "move", "resize 3", "request close"}));
    // The single event belongs to the one statesChanged above; asking for a restore raises none
    // until the frame reports a change.
    EXPECT_EQ(maximizeEvents.count(), 1);
}
