// The routing page in a real window (offscreen, software renderer) on the real routing settings and
// pack service: its two layouts, the keyboard walk and keys, the transfer rows while busy, the reveal
// of a pack card, the destructive question's focus, and a tap on Download that runs the real download
// against the fake mirror on loopback.
#include "backend/BackendTestSupport.h"
#include "common/Text.h"
#include "connect/AppStateStore.h"
#include "fake-backend/FakeBackend.h"
#include "fake-backend/FakeMirror.h"
#include "i18n/Locales.h"
#include "routing/GeoReconnect.h"
#include "routing/GeoServiceFixture.h"
#include "routing/GeoSourceUrls.h"
#include "routing/RoutingConnectionRelay.h"
#include "support/QmlTestWindow.h"
#include "ui/screens/routing/RoutingScreenModel.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <cmath>

using namespace vornak;
using namespace vornak::test;

namespace {

struct WindowClipboard final : RoutingShareClipboard {
    void copy(const QString& value) override {
        ++copies;
        text = value;
    }
    QString read() override { return text; }
    QString text;
    int copies = 0;
};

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
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    RoutingPageInWindow() {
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
            s.dialog = realDialog ? nullptr : &dialog;
            s.toast = [this](const QString& text) { toasts << text; };
            return s;
        };
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    ~RoutingPageInWindow() override {
        page.close();
        dialog.answered.set();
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
        if (!under) under = page.window()->contentItem();
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = find(name, child)) return found;
        }
        return nullptr;
    }
    QQuickItem* element(const char* name) const {
        QQuickItem* found = find(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    RoutingScreenModel* model() { return page.item("page")->property("model").value<RoutingScreenModel*>(); }
    // The row or button that holds the focus, by the name of the element that wears it.
    QString focusedName() const {
        for (QQuickItem* at = page.focused(); at; at = at->parentItem()) {
            const QString name = at->objectName();
            if (name.startsWith(QLatin1String("routing-")) || name.startsWith(QLatin1String("vn-confirm"))) return name;
        }
        return {};
    }
    QStringList tabs(int steps) { return page.tabWalk(steps, [this] { return focusedName(); }); }
    QQuickItem* focusTargetOf(const char* row) {
        return page.item(row)->property("focusTarget").value<QQuickItem*>();
    }
    QString text(const char* name) { return element(name)->property("text").toString(); }

    AppStateStore state{&prefs, [](const QString&) {}};
    GeoReconnect reconnect;
    RoutingConnectionRelay relay{state, reconnect.restarting()};
    WindowClipboard clipboard;
    WindowDialog dialog;
    bool realDialog = false;
    int updateChecks = 0;
    QStringList toasts;
    QQmlEngine engine;
    QmlTestWindow page;
};

}  // namespace

TEST_F(RoutingPageInWindow, OneColumnBelow880AndTwoFrom880) {
    for (int width : {879, 880}) {
        SCOPED_TRACE(width);
        show(width, 900);
        QQuickItem* main = page.item("routing-main-column");
        QQuickItem* side = page.item("routing-side-column");
        const QPointF mainAt = main->mapToScene(QPointF());
        const QPointF sideAt = side->mapToScene(QPointF());
        if (width == 879) {
            EXPECT_EQ(sideAt.x(), mainAt.x());
            EXPECT_GE(sideAt.y(), mainAt.y() + main->height()) << "the packs come last";
            EXPECT_EQ(side->width(), main->width());
        } else {
            EXPECT_EQ(sideAt.y(), mainAt.y());
            EXPECT_EQ(sideAt.x(), mainAt.x() + main->width() + 24) << "the packs stand on the right";
            EXPECT_EQ(side->width(), main->width());
        }
        page.close();
    }
}

TEST_F(RoutingPageInWindow, TabFollowsReadingOrderAndEnterAndSpaceAct) {
    show(460, 1400);
    focusTargetOf("routing-export")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabs(10), (QStringList{"routing-export", "routing-import", "routing-pack-ru-remove",
                                     "routing-pack-ru-update", "routing-pack-svc-download", "routing-pack-ads-download",
                                     "routing-pack-cn-download", "routing-pack-rublocked-download",
                                     "routing-pack-update-check", "routing-export"}));

    // Space on the update check runs it; Enter on the export row copies the line.
    for (int i = 0; i < 8; ++i) page.tap(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), u("routing-pack-update-check"));
    page.tap(Qt::Key_Space);
    settle(20);
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(toasts, QStringList{u("Lists are up to date")});
    focusTargetOf("routing-export")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    EXPECT_EQ(clipboard.copies, 1);
    EXPECT_TRUE(clipboard.text.startsWith(u("vnroute1:")));

    // Enter on Delete asks first.
    element("routing-pack-ru-remove")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    settle(10);
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_TRUE(dialog.asked[0].destructive);
}

TEST_F(RoutingPageInWindow, TheTransferRowsTakeNothingWhileBusy) {
    show(460, 1200);
    clipboard.text = u("vnroute1:") + QString::fromLatin1(encodeBase64Url(QByteArray(R"({"v":1,"mode":"all"})")));
    page.click(page.item("routing-import"));
    settle(20);
    ASSERT_EQ(dialog.asked.size(), 1) << "the import waits on its question";
    ASSERT_TRUE(model()->busy());

    page.click(page.item("routing-export"));
    page.click(page.item("routing-import"));
    focusTargetOf("routing-export")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    settle(20);
    EXPECT_EQ(clipboard.copies, 0);
    EXPECT_EQ(dialog.asked.size(), 1);
    element("routing-pack-update-check")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u("routing-pack-ru-remove")) << "Tab passes the rows by";

    dialog.answered.set();
    settle(20);
    EXPECT_FALSE(model()->busy());
    page.click(page.item("routing-export"));
    EXPECT_EQ(clipboard.copies, 1);
}

TEST_F(RoutingPageInWindow, ARevealedCardStandsATenthDownAndItsButtonHasTheFocus) {
    show(460, 600);
    model()->selectMode(GeoMode::servicesOnly);
    EXPECT_EQ(routing().mode(), GeoMode::ruDirect) << "the pack is missing";
    QQuickItem* scroller = page.item("routing-scroll");
    QQuickItem* card = element("routing-pack-svc");
    ASSERT_TRUE(spinUntil([&] { return focusedName() == u("routing-pack-svc-download"); }, 2000));
    const qreal top = card->mapToItem(scroller, QPointF()).y();
    EXPECT_NEAR(top, scroller->height() / 10, 1.0);
    EXPECT_GT(scroller->property("contentY").toReal(), 0);
}

TEST_F(RoutingPageInWindow, ADestructiveQuestionOpensOnKeepAndEscapeOrATapBesideAnswersNo) {
    realDialog = true;
    show(460, 1200);
    const auto before = packs().readyPack(GeoPackId::ru);
    ASSERT_TRUE(before);
    for (const char* how : {"escape", "beside", "enter"}) {
        SCOPED_TRACE(how);
        page.click(element("routing-pack-ru-remove"));
        ASSERT_TRUE(spinUntil([&] { return focusedName() == u("vn-confirm-text-no"); }, 2000)) << focusedName().toStdString();
        if (QLatin1String(how) == QLatin1String("escape"))
            page.tap(Qt::Key_Escape);
        else if (QLatin1String(how) == QLatin1String("beside"))
            QTest::mouseClick(page.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        else
            page.tap(Qt::Key_Return);
        settle(50);
        EXPECT_TRUE(packs().readyPack(GeoPackId::ru)) << "kept";
        EXPECT_TRUE(toasts.isEmpty());
    }
}

namespace {

// The lists of a pack's categories on the fake mirror, in the forms its sources download.
void publishPack(fake::FakeMirror& mirror, GeoPackId pack) {
    static const QRegularExpression cdn(QStringLiteral("^/gh/([^/]+)/([^/@]+)@([^/]+)/(.+)$"));
    for (const GeoCategory& category : GeoCatalog::build(std::nullopt, std::nullopt).categoriesOf(pack)) {
        const GeoSource& source = category.sources.first();
        const QString list = source.lists.first();
        QRegularExpressionMatch match;
        for (const QString& url : sourceUrls(source, list))
            if (!match.hasMatch()) match = cdn.match(QUrl(url).path());
        ASSERT_TRUE(match.hasMatch()) << category.name.toStdString();
        QStringList lines;
        QStringList hosts = category.anchors;
        const int count = std::max(int(std::floor(category.bounds.low * category.expectedCount)), 3);
        for (int i = 0; hosts.size() < count; ++i) hosts << u("h%1.%2.example").arg(i).arg(category.name);
        for (const QString& host : hosts)
            lines << (source.kind == GeoSourceKind::metaList ? u("+.") + host : host);
        mirror.publish(match.captured(1), match.captured(2), match.captured(3), match.captured(4),
                       (lines.join(u("\n")) + u("\n")).toUtf8());
    }
}

}  // namespace

TEST_F(RoutingPageInWindow, ATapOnDownloadDownloadsThenShowsThePackReady) {
    fake::FakeBackend mirrors(sharedPki());
    ASSERT_TRUE(mirrors.start());
    fake::FakeMirror mirror;
    mirror.serveOn(mirrors);
    GeoMirrors m;
    m.cdnHost = mirrors.origin();
    m.rawHost = u("https://localhost:%1").arg(mirrors.port());
    m.releaseHost = u("https://127.0.0.2:%1").arg(mirrors.port());
    installGeoMirrors(m);
    publishPack(mirror, GeoPackId::ads);

    show(1280, 1000);
    page.click(element("routing-pack-ads-download"));
    settle(5);
    EXPECT_TRUE(text("routing-pack-ads-status").startsWith(u("Downloading"))) << text("routing-pack-ads-status").toStdString();
    EXPECT_TRUE(element("routing-pack-ads-cancel")->isVisible());
    EXPECT_FALSE(element("routing-pack-svc-download")->property("active").toBool()) << "one download at a time";

    const bool ready = spinUntil(
        [&] {
            clock.runDue();
            return packs().readyPack(GeoPackId::ads).has_value();
        },
        60'000);
    installGeoMirrors(std::nullopt);
    ASSERT_TRUE(ready) << log.join(u("\n")).toStdString();
    settle(20);
    EXPECT_TRUE(text("routing-pack-ads-status").startsWith(u("Downloaded"))) << text("routing-pack-ads-status").toStdString();
    EXPECT_TRUE(element("routing-pack-ads-update")->isVisible());
    EXPECT_TRUE(element("routing-pack-svc-download")->property("active").toBool());
}
