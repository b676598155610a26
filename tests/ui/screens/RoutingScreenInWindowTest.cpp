// The routing page in a real window (offscreen, software renderer) on the real routing settings and
// pack service: its two layouts, the keyboard walk and keys, the transfer rows while busy, the reveal
// of a pack card, the destructive question's focus, and a tap on Download that runs the real download
// against the fake mirror on loopback.
#include "RoutingPageInWindowFixture.h"

#include "backend/BackendTestSupport.h"
#include "common/Text.h"
#include "fake-backend/FakeBackend.h"
#include "fake-backend/FakeMirror.h"
#include "routing/GeoSourceUrls.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

using namespace vornak;
using namespace vornak::test;

// Both sides of the breakpoint are tried, 879 and 880, each in a window of its own. In one column
// the packs share the left edge and stand below the main column. In two they share its top and
// start 24 pixels after its right edge. The columns are equally wide in both layouts.
TEST_F(RoutingPageInWindow, OneColumnBelow880AndTwoFrom880) {
    for (int width : {879, 880}) {
        SCOPED_TRACE(width);
        show(width, 900);
        QQuickItem* main = page.item("routing-main-column");
        QQuickItem* side = page.item("routing-side-column");
        // Both origins are mapped to the scene, since positions relative to different parents
        // could not be compared.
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

// At a width of 460 the page is one column, so the packs come after the export and import rows and
// the walk goes on from them.
TEST_F(RoutingPageInWindow, TabFollowsReadingOrderAndEnterAndSpaceAct) {
    show(460, 1400);
    focusTargetOf("routing-export")->forceActiveFocus(Qt::TabFocusReason);
    // The ru pack is installed and has two stops, delete and update, while the others have just
    // their download. After the update check the focus returns to the top of the page, at the
    // first mode.
    EXPECT_EQ(tabs(10), (QStringList{"routing-export", "routing-import", "routing-pack-ru-remove",
                                     "routing-pack-ru-update", "routing-pack-svc-download", "routing-pack-ads-download",
                                     "routing-pack-cn-download", "routing-pack-rublocked-download",
                                     "routing-pack-update-check", "routing-mode-all"}));

    // Space on the update check runs it; Enter on the export row copies the line.
    focusTargetOf("routing-export")->forceActiveFocus(Qt::TabFocusReason);
    // Eight steps lead from the export row to the update check: import, the two ru buttons, four
    // downloads, and the check itself.
    for (int i = 0; i < 8; ++i) page.tap(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), u("routing-pack-update-check"));
    page.tap(Qt::Key_Space);
    settle(20);
    EXPECT_EQ(updateChecks, 1);
    // The fixture's check finds 0 updates, which is told as being up to date.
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

// A question left open keeps the page busy, and the rows are then tried with the mouse and with
// the keyboard.
TEST_F(RoutingPageInWindow, TheTransferRowsTakeNothingWhileBusy) {
    show(460, 1200);
    // A well-formed line, so the import gets as far as its question instead of being refused.
    clipboard.text = u("vnroute1:") + QString::fromLatin1(encodeBase64Url(QByteArray(R"({"v":1,"mode":"all"})")));
    clickInView(page.item("routing-import"));
    settle(20);
    ASSERT_EQ(dialog.asked.size(), 1) << "the import waits on its question";
    ASSERT_TRUE(model()->busy());

    // Neither click may have an effect: a second import would add a question, an export would
    // count a copy.
    page.click(page.item("routing-export"));
    page.click(page.item("routing-import"));
    focusTargetOf("routing-export")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    settle(20);
    EXPECT_EQ(clipboard.copies, 0);
    EXPECT_EQ(dialog.asked.size(), 1);
    element("routing-app-add")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u("routing-pack-ru-remove")) << "Tab passes the rows by";

    dialog.answered.set();
    settle(20);
    EXPECT_FALSE(model()->busy());
    // The same click now copies, which shows that being busy had held it back earlier and not a
    // missed target.
    page.click(page.item("routing-export"));
    EXPECT_EQ(clipboard.copies, 1);
}

// The window is 600 high, so the card of the svc pack starts out of sight and has to be scrolled
// to.
TEST_F(RoutingPageInWindow, ARevealedCardStandsATenthDownAndItsButtonHasTheFocus) {
    show(460, 600);
    model()->selectMode(GeoMode::servicesOnly);
    EXPECT_EQ(routing().mode(), GeoMode::ruDirect) << "the pack is missing";
    QQuickItem* scroller = page.item("routing-scroll");
    QQuickItem* card = element("routing-pack-svc");
    // Scrolling and focusing follow after the call returns, so the test waits for the focus before
    // it measures.
    ASSERT_TRUE(spinUntil([&] { return focusedName() == u("routing-pack-svc-download"); }, 2000));
    // Taken relative to the scroller, so this is where the card stands in the view: 60 pixels down
    // for a view of 600.
    const qreal top = card->mapToItem(scroller, QPointF()).y();
    EXPECT_NEAR(top, scroller->height() / 10, 1.0);
    // A card that happened to stand at the right height without scrolling would not prove the
    // reveal.
    EXPECT_GT(scroller->property("contentY").toReal(), 0);
}

TEST_F(RoutingPageInWindow, ADestructiveQuestionOpensOnKeepAndEscapeOrATapBesideAnswersNo) {
    // Set before show(), as the page gets its dialog from the services it is built with.
    realDialog = true;
    show(460, 1200);
    const auto before = packs().readyPack(GeoPackId::ru);
    ASSERT_TRUE(before);
    // Each round has to open the question anew, which works just because the round before kept the
    // pack.
    for (const char* how : {"escape", "beside", "enter"}) {
        SCOPED_TRACE(how);
        clickInView(element("routing-pack-ru-remove"));
        // The focus has to be on the answer that keeps the pack before a key is sent, or Enter
        // would press something else.
        ASSERT_TRUE(spinUntil([&] { return focusedName() == u("vn-confirm-text-no"); }, 2000)) << focusedName().toStdString();
        // Escape closes the question, the click at (5, 5) lands beside it, and Enter presses the
        // focused no.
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
    // Splits a path such as /gh/owner/repo@branch/dir/list.txt into owner, repo, branch and
    // dir/list.txt, the four parts the mirror publishes under.
    static const QRegularExpression cdn(QStringLiteral("^/gh/([^/]+)/([^/@]+)@([^/]+)/(.+)$"));
    for (const GeoCategory& category : GeoCatalog::build(std::nullopt, std::nullopt).categoriesOf(pack)) {
        const GeoSource& source = category.sources.first();
        const QString list = source.lists.first();
        QRegularExpressionMatch match;
        // A list has several addresses, and the first that has the CDN's form is kept.
        for (const QString& url : sourceUrls(source, list))
            if (!match.hasMatch()) match = cdn.match(QUrl(url).path());
        ASSERT_TRUE(match.hasMatch()) << category.name.toStdString();
        QStringList lines;
        QStringList hosts = category.anchors;
        // With a lower bound of 0.5 and 100 expected entries this gives 50. Small categories get
        // at least 3. Anchors count towards the number, so no host is made up when there are
        // enough of them.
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
    // One local server plays all the mirrors; the three hosts set below differ in name and lead to
    // it.
    fake::FakeBackend mirrors(sharedPki());
    ASSERT_TRUE(mirrors.start());
    fake::FakeMirror mirror;
    mirror.serveOn(mirrors);
    GeoMirrors m;
    m.cdnHost = mirrors.origin();
    m.rawHost = u("https://localhost:%1").arg(mirrors.port());
    m.releaseHost = u("https://127.0.0.2:%1").arg(mirrors.port());
    // The mirrors are installed for the whole process, so they have to be in place before the tap
    // and be taken back afterwards.
    installGeoMirrors(m);
    publishPack(mirror, GeoPackId::ads);

    // At 1280 the packs have a column of their own, so their buttons are clicked without
    // scrolling.
    show(1280, 1000);
    page.click(element("routing-pack-ads-download"));
    // A short wait, so that the page is seen while the download is still running.
    settle(5);
    EXPECT_TRUE(text("routing-pack-ads-status").startsWith(u("Downloading"))) << text("routing-pack-ads-status").toStdString();
    EXPECT_TRUE(element("routing-pack-ads-cancel")->isVisible());
    EXPECT_FALSE(element("routing-pack-svc-download")->property("active").toBool()) << "one download at a time";

    const bool ready = spinUntil(
        [&] {
            // The service's timers run on the fixture's clock, which moves work along just when it
            // is told to, so due work is run on each turn of the wait.
            clock.runDue();
            return packs().readyPack(GeoPackId::ads).has_value();
        },
        60'000);
    // Taken back before the assertion, which would leave the test at once and let the mirrors leak
    // into the next one.
    installGeoMirrors(std::nullopt);
    ASSERT_TRUE(ready) << log.join(u("\n")).toStdString();
    settle(20);
    EXPECT_TRUE(text("routing-pack-ads-status").startsWith(u("Downloaded"))) << text("routing-pack-ads-status").toStdString();
    EXPECT_TRUE(element("routing-pack-ads-update")->isVisible());
    // The other packs can be downloaded again once this one is done.
    EXPECT_TRUE(element("routing-pack-svc-download")->property("active").toBool());
}
