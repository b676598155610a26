/*
 * Shows the routing screen in a QML window over the fixture's services and gives tests the means
 * to click, tab and find elements by name. The constructor loads the settings and installs a
 * provider of services, and show() then builds the page, so choices such as realDialog have to be
 * made before show(). The dialog and the restart wait on events, which lets a test hold the page
 * in the middle of an action. The language and services providers outlive a single test, so the
 * destructor takes them back once the page is closed.
 */
#pragma once
// The routing page in a real window (offscreen, software renderer) on the real routing settings
// and pack service over a temporary preference file; the clipboard, the dialog, the toasts and the
// tunnel restart are the test's.
#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "routing/GeoReconnect.h"
#include "routing/GeoServiceFixture.h"
#include "routing/RoutingConnectionRelay.h"
#include "support/QmlTestWindow.h"
#include "ui/screens/routing/RoutingScreenModel.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QTest>

#include <algorithm>

namespace vornak::test {

// Counting the copies shows a second copy of the same text, which comparing the text alone would
// miss.
struct WindowClipboard final : RoutingShareClipboard {
    void copy(const QString& value) override {
        ++copies;
        text = value;
    }
    QString read() override { return text; }
    QString text;
    int copies = 0;
};

// The question stays open until the test sets the event, and the answer is then no, so nothing
// that asks first is carried out through this dialog.
struct WindowDialog final : ConfirmDialogPort {
    QCoro::Task<bool> confirm(ConfirmQuestion question) override {
        asked << question;
        co_await answered.wait();
        co_return false;
    }
    QList<ConfirmQuestion> asked;
    AsyncEvent answered;
};

struct RoutingPageInWindow : GeoServiceFixture, ::testing::Test {
    // Qt takes the graphics API just before the first window exists, so it is chosen once for the
    // suite.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    RoutingPageInWindow() {
        // Without animations, positions and focus reach their end state within the short waits of
        // the tests.
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        load();
        auto loading = routing().load();
        EXPECT_TRUE(drain(loading));
        packs().setUpdateCheck([this]() -> QCoro::Task<std::optional<int>> {
            ++updateChecks;
            co_return 0;
        });
        RoutingScreenServices::provider() = [this] {
            RoutingScreenServices s;
            s.routing = &routing();
            s.packs = &packs();
            s.connection = &relay;
            s.currentKey = []() -> QCoro::Task<QString> { co_return QString(); };
            s.loadTitles = []() -> QCoro::Task<> { co_return; };
            s.clipboard = &clipboard;
            // With no dialog in the services the question is shown in the window itself, where a
            // test can press its buttons.
            s.dialog = realDialog ? nullptr : &dialog;
            s.toast = [this](const QString& text) { toasts << text; };
            s.restart = [this](QString reason) -> QCoro::Task<> {
                restarts << reason;
                co_await restartDone.wait();
            };
            return s;
        };
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    ~RoutingPageInWindow() override {
        // The page goes first, while the services it refers to still live. The waiting questions
        // and restarts are released next, before the members they use are destroyed.
        page.close();
        dialog.answered.set();
        restartDone.set();
        RoutingScreenServices::provider() = {};
        setLanguageProvider({});
    }

    void show(int width, int height) {
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\n"
                                 "ToastLayer {\n  width: %1; height: %2\n"
                                 "  NavigatorHost { objectName: \"host\"; anchors.fill: parent;\n"
                                 "    page: RoutingScreen { objectName: \"page\" } }\n}\n")
                      .arg(width)
                      .arg(height)
                      .toUtf8(),
                  width, height);
        settle(50);
    }
    // An element by name in the visual tree: the cards and their buttons come from repeaters,
    // which do not make them children of the page's objects.
    QQuickItem* find(const QString& name, QQuickItem* under = nullptr) const {
        // Depth first from the window's content, returning the first match, so a name should be
        // unique among the items shown.
        if (!under) under = page.window()->contentItem();
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = find(name, child)) return found;
        }
        return nullptr;
    }
    // A name that is not found fails the test but does not stop it, and the result is then null.
    QQuickItem* element(const char* name) const {
        QQuickItem* found = find(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    RoutingScreenModel* model() { return page.item("page")->property("model").value<RoutingScreenModel*>(); }
    // The row or button that holds the focus, by the name of the element that wears it.
    QString focusedName() const {
        // The focus may sit on an item inside a row or button, so the search climbs to the nearest
        // ancestor with a known prefix. The result is empty when there is none.
        for (QQuickItem* at = page.focused(); at; at = at->parentItem()) {
            const QString name = at->objectName();
            if (name.startsWith(QLatin1String("routing-")) || name.startsWith(QLatin1String("vn-confirm"))) return name;
        }
        return {};
    }
    // Scrolls the element into the view, then clicks it: the page is longer than the window.
    void clickInView(QQuickItem* target) {
        ASSERT_TRUE(target);
        QQuickItem* scroller = page.item("routing-scroll");
        auto* content = scroller->property("contentItem").value<QQuickItem*>();
        // Measured against the scrolled content and not the window, so the value does not depend
        // on how far the page is scrolled now.
        const qreal y = target->mapToItem(content, QPointF()).y();
        // Content shorter than the view would give a negative end, and std::clamp needs its upper
        // bound to be no less than the lower one.
        const qreal end = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
        // Puts the element 100 pixels below the top where the page is long enough. An element at
        // 40 would ask for -60 and gets 0.
        scroller->setProperty("contentY", std::clamp<qreal>(y - 100, 0, end));
        settle(5);
        page.click(target);
    }
    QStringList tabs(int steps) { return page.tabWalk(steps, [this] { return focusedName(); }); }
    QQuickItem* focusTargetOf(const char* row) {
        return page.item(row)->property("focusTarget").value<QQuickItem*>();
    }
    QString text(const char* name) { return element(name)->property("text").toString(); }

    // The relay refers to the state and to the reconnect object, so both are declared before it.
    AppStateStore state{&prefs, [](const QString&) {}};
    GeoReconnect reconnect;
    RoutingConnectionRelay relay{state, reconnect.restarting()};
    WindowClipboard clipboard;
    WindowDialog dialog;
    bool realDialog = false;
    int updateChecks = 0;
    QStringList toasts;
    QStringList restarts;
    AsyncEvent restartDone;
    // Declared before the window, so the engine is destroyed after it.
    QQmlEngine engine;
    QmlTestWindow page;
};

}  // namespace vornak::test
