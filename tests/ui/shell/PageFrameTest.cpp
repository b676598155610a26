// The settings-like page frame in a real window (offscreen): where its title starts with and
// without a way back, how wide its content may grow, and that the back control leaves the page.
#include "common/Async.h"
#include "support/QmlTestWindow.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

class PageFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QQuickItem* frameItem(QQuickItem* frame, const char* name) {
        auto* item = frame->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        return item;
    }
    // Where an item's left edge lies in the window.
    static qreal windowX(QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); }

    QQuickItem* pushFrame(Navigator* nav, const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vornak.Ui\n" + qml, QUrl(QStringLiteral("qrc:/test/Pushed.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        EXPECT_TRUE(item) << component.errorString().toStdString();
        detach(nav->push(QStringLiteral("/devices"), item));
        settle();
        return nav->topItem();
    }

    QQmlEngine engine;
};

// A navigator whose first page is a frame, in a window of the given size.
QByteArray host(int width, int height) {
    return QStringLiteral(R"(
import QtQuick
import Vornak.Ui
NavigatorHost {
    width: %1; height: %2
    page: PageFrame {
        objectName: "base-frame"
        title: "Account"
        maxWidth: 560
        Rectangle { objectName: "base-content"; anchors.fill: parent; color: "red" }
    }
}
)").arg(width).arg(height).toUtf8();
}

}  // namespace

// As the first page of its navigator the frame has no way back and its title starts 20 from the
// content's edge; the content is centred and held to the maximum width under the title.
TEST_F(PageFrames, TheFirstPageHasNoBackAndKeepsItsContentNarrow) {
    test::QmlTestWindow qml;
    qml.show(engine, host(1280, 800), 1280, 800);
    QQuickItem* frame = qml.item("base-frame");
    QQuickItem* back = frameItem(frame, "vn-page-frame-back");
    QQuickItem* title = frameItem(frame, "vn-page-frame-title");
    QQuickItem* content = qml.item("base-content");
    ASSERT_TRUE(back && title && content);

    EXPECT_FALSE(back->isVisible());
    const qreal columnLeft = (1280 - 560) / 2.0;
    EXPECT_DOUBLE_EQ(windowX(title), columnLeft + 20);
    EXPECT_DOUBLE_EQ(content->width(), 560);
    EXPECT_DOUBLE_EQ(windowX(content), columnLeft);
    EXPECT_GE(content->mapToScene(QPointF(0, 0)).y(), title->mapToScene(QPointF(0, title->height())).y());
    EXPECT_DOUBLE_EQ(content->mapToScene(QPointF(0, content->height())).y(), 800) << "the content fills the rest";

    qml.tap(Qt::Key_Escape);
    EXPECT_EQ(Navigator::of(qml.root())->depth(), 0) << "nothing leaves the first page";
}

// Pushed, the frame shows the back control 8 from the edge with the title 4 after it; in a window
// narrower than the maximum the content takes the whole width; Enter on the back control pops.
TEST_F(PageFrames, APushedPageGoesBackFromItsTitleRow) {
    test::QmlTestWindow qml;
    qml.show(engine, host(460, 880), 460, 880);
    Navigator* nav = Navigator::of(qml.root());
    ASSERT_TRUE(nav);
    QQuickItem* pushed = pushFrame(nav, R"(
PageFrame {
    title: "Devices"
    maxWidth: 1120
    Item { objectName: "pushed-content"; anchors.fill: parent }
}
)");
    ASSERT_EQ(nav->depth(), 1);
    QQuickItem* back = frameItem(pushed, "vn-page-frame-back");
    QQuickItem* title = frameItem(pushed, "vn-page-frame-title");
    ASSERT_TRUE(back && title);
    EXPECT_TRUE(back->isVisible());
    EXPECT_DOUBLE_EQ(windowX(back), 8);
    EXPECT_DOUBLE_EQ(windowX(title), 8 + back->width() + 4);
    EXPECT_DOUBLE_EQ(frameItem(pushed, "vn-page-frame-body")->width(), 460);

    back->forceActiveFocus(Qt::TabFocusReason);
    qml.tap(Qt::Key_Return);
    settle();
    EXPECT_EQ(nav->depth(), 0);
}
