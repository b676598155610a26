// The window's own title bar with a recording stand-in for the window: its buttons, the maximise
// toggle and the icon that follows the window's maximised state, the caption buttons' hover
// colours, and the palette colours that follow the theme.
#include "support/QmlTestWindow.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/FrameRules.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/WindowMaximizedWatch.h"
#include "ui/shell/WindowOps.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

class RecordingWindowOps final : public WindowOps {
public:
    void minimize() override { calls << "minimize"; }
    void maximize() override { calls << "maximize"; }
    void restore() override { calls << "restore"; }
    bool isMaximized() const override {
        ++questions;
        return maximized;
    }
    bool isFullScreen() const override { return fullScreen; }
    void requestClose() override { calls << "close"; }
    void startMove() override { calls << "move"; }
    void startResize(int edges) override { calls << QStringLiteral("resize %1").arg(edges); }

    QStringList calls;
    bool maximized = false;
    bool fullScreen = false;
    mutable int questions = 0;
};

class TitleBar : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        Theme::instance().setThemeCode(QStringLiteral("light"));
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(false);
        page.show(engine, R"(
import QtQuick
import Vornak.Ui
Item {
    width: 460; height: 200
    BrandTitleBar { objectName: "bar"; width: 460 }
}
)");
        page.item("bar")->setProperty("ops", QVariant::fromValue<WindowOps*>(&ops));
    }
    void TearDown() override { Theme::instance().setThemeCode(QStringLiteral("system")); }

    QQuickItem* button(const char* name) { return page.item(name); }
    QColor fill(const char* name) {
        return button(name)->findChild<QQuickItem*>(QStringLiteral("vn-title-bar-button-fill"))->property("color").value<QColor>();
    }
    QQuickItem* icon(const char* name) {
        return button(name)->findChild<QQuickItem*>(QStringLiteral("vn-title-bar-button-icon"));
    }
    void hover(QQuickItem* target) { QTest::mouseMove(page.window(), page.pointIn(target)); }

    QQmlEngine engine;
    test::QmlTestWindow page;
    RecordingWindowOps ops;
};

}  // namespace

TEST_F(TitleBar, ButtonsAndDoubleClickDriveTheWindow) {
    page.click(button("vn-title-bar-minimize"));
    page.click(button("vn-title-bar-maximize"));
    ops.maximized = true;
    page.click(button("vn-title-bar-maximize"));
    page.click(button("vn-title-bar-close"));
    EXPECT_EQ(ops.calls, (QStringList{"minimize", "maximize", "restore", "close"}));

    ops.calls.clear();
    QQuickItem* drag = page.item("vn-title-bar-drag");
    QTest::mouseDClick(page.window(), Qt::LeftButton, Qt::NoModifier, page.pointIn(drag));
    ops.maximized = false;
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseDClick(page.window(), Qt::LeftButton, Qt::NoModifier, page.pointIn(drag));
    EXPECT_EQ(ops.calls, (QStringList{"restore", "maximize"}));

    // The keyboard reaches the caption buttons too.
    ops.calls.clear();
    FocusHighlight::instance().setKeyboardMode(true);
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Return);
    EXPECT_EQ(ops.calls, (QStringList{"minimize"}));
}

TEST_F(TitleBar, DraggingMovesTheWindowExceptInFullScreen) {
    QQuickItem* drag = page.item("vn-title-bar-drag");
    auto dragOnce = [&] {
        const QPoint from = page.pointIn(drag, 0.3);
        QTest::mousePress(page.window(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(page.window(), from + QPoint(step * 10, step * 2));
        QTest::mouseRelease(page.window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(50, 10));
    };
    dragOnce();
    EXPECT_EQ(ops.calls, QStringList{"move"});
    ops.fullScreen = true;
    dragOnce();
    EXPECT_EQ(ops.calls, QStringList{"move"});
}

TEST_F(TitleBar, TheMaximiseIconChangesOnlyWithTheAnswer) {
    auto* watch = page.item("bar")->findChild<WindowMaximizedWatch*>(QStringLiteral("vn-maximized-watch"));
    ASSERT_TRUE(watch);
    EXPECT_GE(ops.questions, 1) << "it asks once when shown";
    QSignalSpy redraws(watch, &WindowMaximizedWatch::maximizedChanged);
    EXPECT_EQ(icon("vn-title-bar-maximize")->property("name").toString(), QStringLiteral("square"));
    EXPECT_EQ(icon("vn-title-bar-maximize")->property("size").toReal(), 14);

    emit ops.maximizeEvent();  // the same answer: nothing changes
    EXPECT_EQ(redraws.count(), 0);
    ops.maximized = true;
    emit ops.maximizeEvent();
    emit ops.maximizeEvent();
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(icon("vn-title-bar-maximize")->property("name").toString(), QStringLiteral("squares"));
    EXPECT_EQ(icon("vn-title-bar-maximize")->property("size").toReal(), 12);
}

TEST_F(TitleBar, HoverColours) {
    const TokensView* tokens = Theme::instance().tokens();
    EXPECT_EQ(fill("vn-title-bar-close"), QColor(Qt::transparent));
    hover(button("vn-title-bar-close"));
    EXPECT_EQ(fill("vn-title-bar-close"), QColor(0xC4, 0x2B, 0x1C));
    EXPECT_EQ(icon("vn-title-bar-close")->property("color").value<QColor>(), QColor(Qt::white));

    hover(button("vn-title-bar-minimize"));
    EXPECT_EQ(fill("vn-title-bar-close"), QColor(Qt::transparent)) << "leaving restores it at once";
    EXPECT_EQ(icon("vn-title-bar-close")->property("color").value<QColor>(), tokens->secondaryText());
    EXPECT_EQ(fill("vn-title-bar-minimize"), tokens->fillSubtle());
    EXPECT_EQ(icon("vn-title-bar-minimize")->property("color").value<QColor>(), tokens->secondaryText());
}

TEST_F(TitleBar, PaletteColoursFollowTheTheme) {
    const PaletteView* palette = Theme::instance().palette();
    for (const char* code : {"light", "dark"}) {
        Theme::instance().setThemeCode(QLatin1String(code));
        const TokensView* tokens = Theme::instance().tokens();
        EXPECT_EQ(palette->dividerColor(), tokens->border()) << code;
        EXPECT_EQ(palette->mutedColor(), tokens->surfaceRaised()) << code;
        EXPECT_EQ(palette->accentColor(), tokens->secondaryText()) << code;
    }
    EXPECT_NE(ThemeProviders::fromTheme(Brightness::light)->dividerColor(),
              ThemeProviders::fromTheme(Brightness::dark)->dividerColor());
}

// The caption buttons reach the window's edge; their focus rings are drawn inside the window.
TEST_F(TitleBar, FocusRingsStayInsideTheWindow) {
    FocusHighlight::instance().setKeyboardMode(true);
    const QRectF window(0, 0, page.window()->width(), page.window()->height());
    for (const char* name : {"vn-title-bar-minimize", "vn-title-bar-maximize", "vn-title-bar-close"}) {
        QQuickItem* b = button(name);
        b->forceActiveFocus(Qt::TabFocusReason);
        auto* ring = b->findChild<QQuickItem*>(QStringLiteral("vn-focus-ring"));
        ASSERT_TRUE(ring && ring->isVisible()) << name;
        EXPECT_TRUE(window.contains(ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height())))) << name;
    }
}
