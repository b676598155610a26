// Sheets and dialogs on a navigator, and toasts in their host, in a real window (offscreen): what
// each gives back, the sheet registry's counts, the keyboard focus, and the toast's time on the
// fake clock.
#include "support/QmlTestWindow.h"
#include "common/Async.h"
#include "support/TestSupport.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Overlays.h"
#include "ui/shell/SheetRegistry.h"
#include "ui/shell/ToastHost.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vornak;

namespace {

const QByteArray kPage = R"(
import QtQuick
import Vornak.Ui
ToastLayer {
    id: page
    width: 460; height: 880
    property int baseRuns: 0
    NavigatorHost {
        objectName: "host"
        anchors.fill: parent
        page: Rectangle {
            color: Theme.palette.background
            PrimaryButton { objectName: "base-button"; y: 100; x: 20; width: 300; label: "Open"; action: function() { page.baseRuns++ } }
        }
    }
}
)";

class OverlayRoutes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
        page.show(engine, kPage);
        navigator = Navigator::of(page.item("host"));
        ASSERT_TRUE(navigator);
        context = page.item("base-button");
    }

    // Content made from QML text, as a builder for a sheet or dialog.
    ContentBuilder content(const QByteArray& qml) {
        return [this, qml](QQuickItem*) {
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nimport Vornak.Ui\n" + qml, QUrl(QStringLiteral("qrc:/test/Content.qml")));
            auto* item = qobject_cast<QQuickItem*>(component.create());
            EXPECT_TRUE(item) << component.errorString().toStdString();
            return item;
        };
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QQmlEngine engine;
    test::QmlTestWindow page;
    Navigator* navigator = nullptr;
    QQuickItem* context = nullptr;
};

}  // namespace

TEST_F(OverlayRoutes, AppSheetsAreCountedPerNavigatorUntilTheyClose) {
    SheetRegistry& registry = SheetRegistry::instance();
    auto first = showAppSheet(context, content("Rectangle { implicitHeight: 200; color: \"red\" }"));
    auto second = showAppSheet(context, content("Rectangle { implicitHeight: 100; color: \"blue\" }"));
    EXPECT_EQ(registry.count(navigator), 2);
    EXPECT_EQ(navigator->topName(), QStringLiteral("vn-sheet"));
    EXPECT_TRUE(navigator->canPop());

    navigator->pop(QStringLiteral("picked"));
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(test::resultOf(second), QVariant(QStringLiteral("picked")));
    EXPECT_EQ(registry.count(navigator), 1);

    navigator->pop();  // a dismissal: no value
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(test::resultOf(first), std::nullopt);
    EXPECT_FALSE(registry.navigators().contains(navigator));
    EXPECT_FALSE(navigator->canPop());
    EXPECT_FALSE(navigator->pop()) << "the base page is never popped";
}

TEST_F(OverlayRoutes, ContentThatThrowsStillLowersTheCount) {
    auto open = showAppSheet(context, content("Rectangle { implicitHeight: 100 }"));
    ContentBuilder broken = [](QQuickItem*) -> QQuickItem* { throw std::runtime_error("content failed"); };
    auto failing = showAppSheet(context, broken);
    EXPECT_TRUE(test::taskThrows(failing));
    EXPECT_EQ(SheetRegistry::instance().count(navigator), 1);
    EXPECT_EQ(navigator->depth(), 1);
    navigator->pop();
    EXPECT_FALSE(SheetRegistry::instance().navigators().contains(navigator));
}

TEST_F(OverlayRoutes, OnlyAppSheetsCarryTheSheetName) {
    auto rounded = showRoundedSheet(context, content("Rectangle { implicitHeight: 120 }"));
    EXPECT_EQ(navigator->topName(), QString());
    EXPECT_EQ(SheetRegistry::instance().count(navigator), 0);
    auto sheet = showAppSheet(context, content("Rectangle { implicitHeight: 120 }"));
    EXPECT_EQ(navigator->topName(), QStringLiteral("vn-sheet"));
    // Closing every app sheet stops at the rounded one.
    while (navigator->topName() == QStringLiteral("vn-sheet")) navigator->pop();
    EXPECT_EQ(navigator->depth(), 1);
    navigator->pop();
}

TEST_F(OverlayRoutes, ADialogClosedByTheBarrierGivesNone) {
    auto dialog = showScaleDialog(context, content(R"(Rectangle { objectName: "card"; width: 300; height: 160
        PrimaryButton { objectName: "confirm"; width: 260; x: 20; y: 20; label: "Yes"; action: function() { Overlays.close(parent, true) } } })"));
    settle();
    auto* card = navigator->topItem()->findChild<QQuickItem*>(QStringLiteral("card"));
    ASSERT_TRUE(card);
    page.click(card);  // a tap on the dialog itself stays there
    EXPECT_FALSE(dialog.isReady());
    page.click(navigator->topItem(), 0.5, 0.05);
    ASSERT_TRUE(dialog.isReady());
    EXPECT_EQ(test::resultOf(dialog), std::nullopt);
    EXPECT_EQ(page.count("baseRuns"), 0) << "the barrier keeps the tap from the page";

    auto confirmed = showScaleDialog(context, content(R"(Rectangle { width: 300; height: 160
        PrimaryButton { objectName: "confirm"; width: 260; x: 20; y: 20; label: "Yes"; action: function() { Overlays.close(parent, true) } } })"));
    settle();
    page.click(navigator->topItem()->findChild<QQuickItem*>(QStringLiteral("confirm")));
    ASSERT_TRUE(confirmed.isReady());
    EXPECT_EQ(test::resultOf(confirmed), QVariant(true));
}

TEST_F(OverlayRoutes, ASheetTakesTheFocusAndGivesItBack) {
    page.tap(Qt::Key_Tab);
    QQuickItem* before = page.focused();
    ASSERT_TRUE(before);
    ASSERT_TRUE(page.item("base-button")->isAncestorOf(before) || page.item("base-button") == before);

    auto sheet = showAppSheet(context, content(R"(Column {
        PrimaryButton { objectName: "inside-one"; label: "One"; action: function() {} }
        PrimaryButton { objectName: "inside-two"; label: "Two"; action: function() {} } })"));
    settle();
    QQuickItem* route = navigator->topItem();
    EXPECT_TRUE(route->hasActiveFocus());
    // Tab stays inside the sheet: the page below takes no input.
    for (int i = 0; i < 4; ++i) {
        page.tap(Qt::Key_Tab);
        EXPECT_FALSE(page.item("base-button")->isAncestorOf(page.focused())) << i;
    }
    page.tap(Qt::Key_Escape);
    ASSERT_TRUE(sheet.isReady());
    EXPECT_EQ(test::resultOf(sheet), std::nullopt);
    EXPECT_EQ(page.focused(), before);

    auto dialog = showScaleDialog(context, content("Rectangle { width: 200; height: 100 }"));
    settle();
    EXPECT_TRUE(navigator->topItem()->hasActiveFocus());
    navigator->pop(7);
    EXPECT_EQ(page.focused(), before);
}

TEST_F(OverlayRoutes, QmlCallersGetTheResultThroughTheirCallback) {
    test::QmlTestWindow qml;
    qml.show(engine, R"(
import QtQuick
import Vornak.Ui
NavigatorHost {
    id: host
    width: 460; height: 880
    property var answer: "unset"
    page: Item {}
    Component { id: sheet; Rectangle { objectName: "sheet-body"; implicitHeight: 80 } }
    function open() { Overlays.showAppSheet(host, sheet, function(result) { host.answer = result }) }
}
)");
    QMetaObject::invokeMethod(qml.root(), "open");
    Navigator* nav = Navigator::of(qml.root());
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_TRUE(nav->topItem()->findChild<QQuickItem*>(QStringLiteral("sheet-body")));
    Navigator::closeEntry(nav->topItem()->findChild<QQuickItem*>(QStringLiteral("sheet-body")), QStringLiteral("ok"));
    EXPECT_EQ(qml.root()->property("answer").toString(), QStringLiteral("ok"));
    QMetaObject::invokeMethod(qml.root(), "open");
    nav->pop();
    EXPECT_TRUE(qml.root()->property("answer").isNull() || !qml.root()->property("answer").isValid());
}

// A sheet that closes itself while another entry lies above it must not pop the other one.
TEST_F(OverlayRoutes, AnEntryNoLongerOnTopIsRemovedNotPopped) {
    auto lower = showAppSheet(context, content("Rectangle { objectName: \"lower-body\"; implicitHeight: 80 }"));
    QQuickItem* lowerBody = navigator->topItem()->findChild<QQuickItem*>(QStringLiteral("lower-body"));
    ASSERT_TRUE(lowerBody);
    auto upper = showAppSheet(context, content("Rectangle { objectName: \"upper-body\"; implicitHeight: 80 }"));
    QQuickItem* upperTop = navigator->topItem();
    ASSERT_EQ(navigator->depth(), 2);

    EXPECT_TRUE(Navigator::closeOrRemoveEntry(lowerBody));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->topItem(), upperTop);
    EXPECT_TRUE(lower.isReady()) << "the removed entry's opener hears that it went";
    EXPECT_FALSE(upper.isReady());
    EXPECT_TRUE(upperTop->isEnabled());

    EXPECT_TRUE(Navigator::closeOrRemoveEntry(upperTop));
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_TRUE(upper.isReady());
    settle();
    EXPECT_FALSE(Navigator::closeOrRemoveEntry(context)) << "the base page is never taken away";
}

namespace {

class Toasts : public OverlayRoutes {
protected:
    ToastHost* host() { return qobject_cast<ToastHost*>(page.root()); }
    QQuickItem* toast() { return page.item("vn-toast"); }
    test::FakeClockFixture time;
};

}  // namespace

TEST_F(Toasts, TheNewestToastWinsAndRunsItsFullTime) {
    ASSERT_TRUE(showToast(context, QStringLiteral("First")));
    EXPECT_TRUE(host()->showing());
    EXPECT_EQ(host()->message(), QStringLiteral("First"));
    time.clock.advance(3000);
    const int serial = host()->serial();
    ASSERT_TRUE(showToast(context, QStringLiteral("Second")));
    EXPECT_EQ(host()->message(), QStringLiteral("Second"));
    EXPECT_EQ(host()->serial(), serial + 1) << "its entry starts again";
    time.clock.advance(3999);
    EXPECT_TRUE(host()->showing()) << "the first toast's timer is gone";
    time.clock.advance(1);
    EXPECT_FALSE(host()->showing());

    showToast(context, QStringLiteral("With action"), std::nullopt, QStringLiteral("Open"), [] {});
    time.clock.advance(5999);
    EXPECT_TRUE(host()->showing());
    time.clock.advance(1);
    EXPECT_FALSE(host()->showing());

    EXPECT_FALSE(showToast(nullptr, QStringLiteral("nowhere"))) << "a context outside the frame has no host";
}

TEST_F(Toasts, TheActionHidesTheToastBeforeItRuns) {
    bool showingWhenRun = true;
    int runs = 0;
    showToast(context, QStringLiteral("Plan expired"), std::nullopt, QStringLiteral("Renew"), [&] {
        showingWhenRun = host()->showing();
        ++runs;
    });
    settle();
    page.click(page.item("vn-toast-action"));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(showingWhenRun);
    host()->triggerAction();
    EXPECT_EQ(runs, 1) << "a hidden toast's action does not run again";

    showToast(context, QStringLiteral("Saved"));
    settle();
    page.click(page.item("vn-toast-close"));
    EXPECT_FALSE(host()->showing());
}

TEST_F(Toasts, SizeAndPlaceInTheWindow) {
    showToast(context, QStringLiteral("Saved"));
    settle();
    EXPECT_EQ(toast()->width(), 460 - 32) << "narrow windows: exactly the width less 16 at each side";
    EXPECT_EQ(toast()->x(), 16);
    EXPECT_EQ(toast()->y() + toast()->height(), 880 - 16);

    showToast(context, QStringLiteral("Saved"), 300.0);
    settle();
    EXPECT_EQ(toast()->y() + toast()->height(), 880 - 312) << "12 above the anchored area";

    page.window()->resize(1280, 800);
    page.root()->setSize(QSizeF(1280, 800));
    showToast(context, QStringLiteral("Saved"));
    settle();
    EXPECT_EQ(toast()->width(), 320) << "wide windows: a short message gets the least width";
    EXPECT_EQ(toast()->x() + toast()->width(), 1280 - 16) << "bottom right";
    showToast(context, QStringLiteral("A much longer message ").repeated(8));
    settle();
    EXPECT_EQ(toast()->width(), 420);
}

TEST_F(Toasts, ASnackbarStaysSixSecondsAndNeedsAHost) {
    EXPECT_FALSE(showSnackbar(nullptr, QStringLiteral("nowhere")));
    ASSERT_TRUE(showSnackbar(context, QStringLiteral("Update downloaded")));
    settle();
    EXPECT_TRUE(page.item("vn-snackbar")->isVisible());
    time.clock.advance(5999);
    EXPECT_TRUE(host()->snackbarShowing());
    time.clock.advance(1);
    EXPECT_FALSE(host()->snackbarShowing());
}

// A titled page carries the back control only while it lies on a pushed entry; Escape and a click
// leave such a page, and nothing leaves the base page.
TEST_F(OverlayRoutes, TitledPagesShowTheirBackControlOnlyWhenPushed) {
    test::QmlTestWindow qml;
    qml.show(engine, R"(
import QtQuick
import Vornak.Ui
NavigatorHost {
    id: host
    width: 460; height: 880
    page: TitledPage { objectName: "base-page"; title: "Base" }
}
)");
    Navigator* nav = Navigator::of(qml.root());
    auto backOf = [](QQuickItem* page) { return page->findChild<QQuickItem*>(QStringLiteral("vn-titled-page-back")); };
    QQuickItem* baseBack = backOf(qml.item("base-page"));
    ASSERT_TRUE(baseBack);
    EXPECT_FALSE(baseBack->isVisible());
    qml.tap(Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), 0);

    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click" : "Escape");
        detach(nav->push(QStringLiteral("/more/pushed"), content("TitledPage { title: \"Pushed\" }")(nullptr)));
        ASSERT_EQ(nav->depth(), 1);
        settle();
        QQuickItem* back = backOf(nav->topItem());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isVisible());
        EXPECT_FALSE(baseBack->isVisible()) << "the base page under it still has no way back";
        if (byClick)
            qml.click(back);
        else
            qml.tap(Qt::Key_Escape);
        settle();
        EXPECT_EQ(nav->depth(), 0);
    }
}
