// The advanced, desktop start-up and split-tunnel pages in a real window (offscreen, software
// renderer): their layouts at the width limits, the settings rows' measures, the keyboard walk in
// reading order and Enter and Space on the rows, the DNS dialog and the split-tunnel parts.
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "routing/GeoServiceFixture.h"
#include "support/QmlTestWindow.h"
#include "ui/screens/settings/AdvancedScreenModel.h"
#include "ui/screens/settings/DesktopSettingsModel.h"
#include "ui/screens/settings/SplitTunnelScreenModel.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QTest>

using namespace vornak;
using namespace vornak::test;

namespace {

// A start-up holder that has read start at login as off and start hidden as on, and records taps.
struct ScriptedStartup final : DesktopStartupPort {
    DesktopStartupView view() const override { return current; }
    Subscription listen(std::function<void()> listener) override { return changes.subscribe([listener](int) { listener(); }); }
    QCoro::Task<bool> setLaunchAtLogin(bool enabled) override {
        calls << QStringLiteral("login %1").arg(enabled);
        current.launchAtLogin = enabled ? LaunchAtLoginShown::enabled : LaunchAtLoginShown::disabled;
        changes.publish(0);
        co_return false;
    }
    QCoro::Task<> setStartHidden(bool hidden) override {
        calls << QStringLiteral("hidden %1").arg(hidden);
        current.startHidden = hidden;
        changes.publish(0);
        co_return;
    }
    void close() override {}
    DesktopStartupView current{LaunchAtLoginShown::disabled, true, false, false};
    EventStream<int> changes;
    QStringList& calls;
    explicit ScriptedStartup(QStringList& log) : calls(log) {}
};

struct SettingsPagesInWindow : GeoServiceFixture, ::testing::Test {
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    SettingsPagesInWindow() {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        load();
        AdvancedScreenServices::provider() = [this] {
            AdvancedScreenServices s;
            s.prefs = &prefs;
            s.routing = &routing();
            s.packs = &packs();
            s.toast = [this](const QString& text) { toasts << text; };
            s.log = [](const QString&) {};
            s.push = [this](const QString& path) { pushed << path; };
            s.location = [] { return QStringLiteral("/more/advanced"); };
            s.announce = [] {};
            s.sendDiagnostics = [this]() -> QCoro::Task<bool> {
                ++sends;
                co_return true;
            };
            return s;
        };
        DesktopStartupPort::factory() = [this] { return std::make_unique<ScriptedStartup>(startupCalls); };
        SplitTunnelScreenServices::provider() = [this] {
            SplitTunnelScreenServices s;
            s.prefs = &prefs;
            s.state = &state;
            s.restart = [](QString) -> QCoro::Task<> { co_return; };
            return s;
        };
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    ~SettingsPagesInWindow() override {
        page.close();
        AdvancedScreenServices::provider() = {};
        DesktopStartupPort::factory() = {};
        SplitTunnelScreenServices::provider() = {};
        setLanguageProvider({});
    }

    void show(const char* screen, int width, int height = 800) {
        page.show(engine,
                  QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\n"
                                 "ToastLayer {\n  width: %1; height: %2\n"
                                 "  NavigatorHost { objectName: \"host\"; anchors.fill: parent;\n"
                                 "    page: %3 { objectName: \"page\" } }\n}\n")
                      .arg(width)
                      .arg(height)
                      .arg(QString::fromLatin1(screen))
                      .toUtf8(),
                  width, height);
        settle(50);
    }
    QQuickItem* find(const QString& name, QQuickItem* under = nullptr) const {
        if (!under) under = page.window()->contentItem();
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = find(name, child)) return found;
        }
        return nullptr;
    }
    QQuickItem* element(const char* name, QQuickItem* under = nullptr) const {
        QQuickItem* found = find(QString::fromLatin1(name), under);
        EXPECT_TRUE(found) << name;
        return found;
    }
    // The row or control that holds the focus, by the name of the element that wears it.
    QString focusedName() const {
        for (QQuickItem* at = page.focused(); at; at = at->parentItem()) {
            const QString name = at->objectName();
            for (const char* prefix : {"advanced-", "settings-", "desktop-", "split-tunnel-", "vn-text-question-"})
                if (name.startsWith(QLatin1String(prefix))) return name;
        }
        return {};
    }
    QStringList tabs(int steps) { return page.tabWalk(steps, [this] { return focusedName(); }); }
    QRectF rectIn(QQuickItem* item, QQuickItem* area) const {
        return item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
    }

    AppStateStore state{&prefs, [](const QString&) {}};
    QStringList toasts;
    QStringList pushed;
    QStringList startupCalls;
    int sends = 0;
    QQmlEngine engine;
    QmlTestWindow page;
};

}  // namespace

TEST_F(SettingsPagesInWindow, AdvancedStandsInTwoColumnsFrom880) {
    for (int width : {879, 880, 1280}) {
        show("AdvancedScreen", width);
        QQuickItem* left = element("advanced-left-column");
        QQuickItem* right = element("advanced-right-column");
        const bool wide = width >= 880;
        SCOPED_TRACE(width);
        EXPECT_EQ(rectIn(right, left->parentItem()).top() == 0, wide);
        EXPECT_EQ(left->width() < left->parentItem()->width(), wide);
        EXPECT_EQ(rectIn(left, page.root()).left(), wide ? (width - std::min(width, 1120)) / 2 + 24 : 20);
        page.close();
    }
}

TEST_F(SettingsPagesInWindow, AdvancedRowsFollowTheKeyboardInReadingOrder) {
    show("AdvancedScreen", 460);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(tabs(9), (QStringList{"advanced-desktop-startup", "advanced-fake-dns", "advanced-dns-ipv4",
                                    "advanced-dns-ipv6", "advanced-ipv6", "advanced-metrics", "settings-routing",
                                    "advanced-send-logs", "advanced-desktop-startup"}));
    auto* model = page.item("page")->property("model").value<AdvancedScreenModel*>();
    ASSERT_TRUE(model);
    // Enter on the desktop row, Space on the switch rows.
    page.tap(Qt::Key_Return);
    EXPECT_EQ(pushed, QStringList{u("/more/desktop-settings")});
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Space);
    EXPECT_FALSE(model->fakeDnsEnabled());
    EXPECT_FALSE(prefs.read(prefkeys::vnFakeDnsEnabled).value());

    // Enter on a DNS row opens the dialog over the page with the field focused; Enter saves.
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Return);
    settle(50);
    QQuickItem* field = element("vn-text-question-field");
    ASSERT_TRUE(field);
    EXPECT_EQ(element("vn-text-question-title")->property("text").toString(), u("DNS IPv4"));
    EXPECT_EQ(focusedName(), u("vn-text-question-field"));
    for (char c : std::string(" 9.9.9.9 ")) QTest::keyClick(page.window(), c);
    page.tap(Qt::Key_Return);
    settle(50);
    EXPECT_EQ(model->dnsIPv4(), u("9.9.9.9"));
    EXPECT_FALSE(find(u("vn-text-question")));
}

TEST_F(SettingsPagesInWindow, SettingsRowsTakeTheListMeasures) {
    for (int width : {839, 840}) {
        show("DesktopSettingsScreen", width);
        SCOPED_TRACE(width);
        QQuickItem* body = element("desktop-settings-body");
        QQuickItem* section = element("desktop-startup-section");
        EXPECT_EQ(section->width(), width < 840 ? width : 720);
        EXPECT_EQ(rectIn(section, body).left(), width < 840 ? 0 : (width - 720) / 2);
        QQuickItem* card = element("vn-settings-card", section);
        EXPECT_EQ(rectIn(card, section), QRectF(16, 11 + element("desktop-startup-section")->childItems()[0]->height() + 8,
                                                 section->width() - 32, card->height()));

        QQuickItem* row = element("desktop-launch-at-login");
        QQuickItem* tile = element("vn-list-row-tile", row);
        QQuickItem* texts = element("vn-list-row-texts", row);
        QQuickItem* trailing = element("vn-list-row-trailing", row);
        EXPECT_GE(row->height(), 62);
        const QRectF tileRect = rectIn(tile, row);
        EXPECT_EQ(tileRect.left(), 13);
        EXPECT_EQ(tileRect.size(), QSizeF(31, 31));
        EXPECT_NEAR(tileRect.center().y(), row->height() / 2, 0.5) << "centred up to the pixel grid";
        EXPECT_EQ(rectIn(texts, row).left(), 13 + 31 + 11);
        EXPECT_EQ(rectIn(trailing, row).right(), row->width() - 13);
        EXPECT_EQ(rectIn(texts, row).right(), rectIn(trailing, row).left() - 7);
        EXPECT_EQ(texts->property("spacing").toReal(), 3);
        EXPECT_EQ(tile->childItems().first()->property("size").toReal(), 20);
        page.close();
    }
}

TEST_F(SettingsPagesInWindow, DesktopRowsSwitchFromTheKeyboard) {
    show("DesktopSettingsScreen", 460);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(tabs(3), (QStringList{"desktop-launch-at-login", "desktop-start-hidden", "desktop-launch-at-login"}));
    page.tap(Qt::Key_Return);
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Space);
    settle(10);
    EXPECT_EQ(startupCalls, (QStringList{"login 1", "hidden 0"}));
    EXPECT_TRUE(element("desktop-launch-at-login")->property("value").toBool());
    EXPECT_FALSE(element("desktop-start-hidden")->property("value").toBool());
}

TEST_F(SettingsPagesInWindow, SplitTunnelShowsTheAppPartOnlyOutsideOff) {
    show("SplitTunnelScreen", 460);
    EXPECT_FALSE(element("split-tunnel-search")->isVisible()) << "off shows no app part";
    EXPECT_FALSE(element("split-tunnel-empty")->isVisible());
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(tabs(3), (QStringList{"split-tunnel-mode-off", "split-tunnel-mode-exclude", "split-tunnel-mode-include"}));
    page.tap(Qt::Key_Space);
    settle(10);
    EXPECT_TRUE(element("split-tunnel-warning")->isVisible());
    EXPECT_TRUE(element("split-tunnel-search")->isVisible());
    EXPECT_TRUE(element("split-tunnel-empty")->isVisible());
    EXPECT_FALSE(element("split-tunnel-reconnect")->isVisible()) << "no tunnel runs";
    state.setRunningConfigId(4);
    settle(10);
    EXPECT_TRUE(element("split-tunnel-reconnect")->isVisible());
    // Reading order goes on through the reconnect button to the search field, and back.
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u("split-tunnel-reconnect-button"));
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u("split-tunnel-search"));
    for (int i = 0; i < 3; ++i) page.tap(Qt::Key_Backtab);
    EXPECT_EQ(focusedName(), u("split-tunnel-mode-exclude"));
    page.tap(Qt::Key_Return);
    settle(10);
    EXPECT_FALSE(element("split-tunnel-warning")->isVisible());
    EXPECT_EQ(store.readText(u("vnSplitTunnelMode")).value(), std::optional(u("exclude")));
}
