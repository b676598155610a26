// The support chat and the notifications feed in a real window (offscreen, software renderer): Tab
// walks each page in reading order, cards, chips and buttons act by Enter and Space, Escape closes
// the photo source sheet and the full image view, and the chat page tells whether it is in view.
#include "SupportChatFakes.h"
#include "i18n/LanguageChanges.h"
#include "support/QmlTestWindow.h"
#include "support/QtWarnings.h"
#include "support/TestSupport.h"
#include "ui/screens/account/SupportChatVisibility.h"
#include "ui/screens/notifications/NotificationsScreenModel.h"
#include "ui/screens/support/PhotoCamera.h"
#include "ui/screens/support/SupportChatModel.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

using namespace vornak;
using test::supportMessage;

namespace {

// A real encoded picture, so that the page's own decoding has something to succeed on. QBuffer
// writes straight into `bytes`, which is declared first and so outlives it.
QByteArray pngBytes() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class SupportPagesInWindow : public ::testing::Test {
protected:
    // The graphics API has to be chosen before the first window starts rendering, hence once for
    // the suite and not in SetUp.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // Everything the pages take from outside is put in place here, before show() creates a page; a
    // page created earlier could pick up other services.
    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        // The fake backend's services are used as they are except for the image fetch, which
        // answers any address with the same picture, so attachments load without a network.
        SupportChatServices::provider() = [this] {
            SupportChatServices s = backend.services();
            s.fetchImage = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return pngBytes(); };
            return s;
        };
        NotificationsScreenModel::provider() = [this] { return feedEnv(); };
        setSupportChatVisibilitySink([this](bool v) { visibility << v; });
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    // The page closes first, while its services and the visibility sink are still there. The
    // providers and the sink are global and hold `this`, so they must be emptied before the
    // fixture goes, or the next user would call into a dead object.
    void TearDown() override {
        page.close();
        SupportChatServices::provider() = {};
        NotificationsScreenModel::provider() = {};
        setSupportChatVisibilitySink({});
        setLanguageProvider({});
    }

    // The callbacks read and write the fixture's fields when they run, so a test sets `feed` and
    // `mark` before show() and reads `mark` and `opened` afterwards.
    NotificationsScreenEnv feedEnv() {
        NotificationsScreenEnv e;
        // With `feed` left empty this answers nullopt, as a failed load would.
        e.fetchFeed = [this]() -> QCoro::Task<std::optional<Json>> { co_return feed; };
        e.readLastRead = [this] { return Expected<qint64>(mark); };
        e.writeLastRead = [this](qint64 id) -> Status {
            mark = id;
            return {};
        };
        // An empty optional: the permission is neither granted nor refused.
        e.permissionGranted = [] { return std::optional<bool>(); };
        e.openScreen = [this](const QString& name) {
            opened << name;
            return true;
        };
        e.strings = [] { return stringsForLocale(VnLang::en); };
        return e;
    }

    // `screen` as the page of a navigator, as the router stacks it.
    void show(const char* screen) {
        // The inner objectName is what page.item("page") looks up, both here and for the models
        // read from the page's properties.
        page.show(engine, QStringLiteral("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\nItem {\n"
                                         "  width: 460; height: 880\n"
                                         "  NavigatorHost { objectName: \"host\"; anchors.fill: parent;"
                                         " page: %1 { objectName: \"page\" } }\n}\n")
                              .arg(QString::fromLatin1(screen))
                              .toUtf8());
        test::settle(50);
    }
    // Null unless the shown page has a chat property of this type, so it is for tests that show
    // SupportChatScreen.
    SupportChatModel* chat() { return page.item("page")->property("chat").value<SupportChatModel*>(); }
    QString focusedName() const { return page.focused() ? page.focused()->objectName() : QString(); }
    // The walk starts with the item focused now, which is the first name in the result, so each
    // caller sets the focus beforehand.
    QStringList tabs(int steps) { return page.tabWalk(steps, [this] { return focusedName(); }); }
    // The Tab reason makes the focus count as coming from the keyboard, and the short wait lets
    // the change be handled before keys are sent.
    void focus(const char* name) {
        page.item(name)->forceActiveFocus(Qt::TabFocusReason);
        QTest::qWait(10);
    }
    // An item anywhere under the window, by name (the page's delegates are only in the item tree).
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const {
        // Depth first, and the starting item itself is not compared.
        QQuickItem* at = from ? from : page.window()->contentItem();
        for (QQuickItem* child : at->childItems()) {
            // Visibility here includes that of the ancestors, so a sheet or viewer still in the
            // tree but hidden counts as gone. The tests rely on this when they wait for null.
            if (child->objectName() == name && child->isVisible()) return child;
            if (QQuickItem* found = find(name, child)) return found;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: the page, then the engine, then the backend and the
    // records that their callbacks write to.
    test::ChatBackend backend;
    std::optional<Json> feed;
    qint64 mark = 0;
    QStringList opened;
    // Each report of the chat page's visibility in order; the tests look at the last one.
    QList<bool> visibility;
    QQmlEngine engine;
    test::QmlTestWindow page;
};

}  // namespace

TEST_F(SupportPagesInWindow, TheEmptyChatWalksHeaderRepliesAndComposerInOrder) {
    show("SupportChatScreen");
    // The load ends with no conversation, which leaves the empty chat with its quick replies.
    backend.inbox->finish(std::nullopt);
    test::settle(20);
    focus("support-diagnostics");
    EXPECT_EQ(tabs(7), (QStringList{"support-diagnostics", "support-quick-reply-0", "support-quick-reply-1",
                                    "support-quick-reply-2", "support-attach", "support-composer-field",
                                    "support-send"}));

    // A quick reply by Space: its text into the composer, the caret at its end and the focus there.
    focus("support-diagnostics");
    // From the diagnostics button the first Tab reaches reply 0 and the second reply 1, whose text
    // is the one checked below.
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Space);
    EXPECT_EQ(chat()->composer(), QStringLiteral("Wrong server"));
    EXPECT_EQ(focusedName(), QStringLiteral("support-composer-field"));
    // Shift+Enter breaks the line; Enter sends.
    QTest::keyClick(page.window(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(chat()->composer(), QStringLiteral("Wrong server\n"));
    // The keys go to the window and not to the field, so the text lands only if the focus and the
    // caret are where the quick reply left them.
    for (char c : std::string("Germany")) QTest::keyClick(page.window(), c);
    page.tap(Qt::Key_Return);
    test::settle(10);
    // One post with the line break inside: Shift+Enter sent nothing by itself.
    EXPECT_EQ(backend.posted, QStringList{"Wrong server\nGermany"});

    // The send button by Enter; the diagnostics button by Space.
    chat()->setComposer(QStringLiteral("Thanks"));
    focus("support-send");
    page.tap(Qt::Key_Return);
    focus("support-diagnostics");
    page.tap(Qt::Key_Space);
    test::settle(10);
    EXPECT_EQ(backend.posted.last(), QStringLiteral("Thanks"));
    EXPECT_EQ(backend.diagnosticsSent, 1);
}

TEST_F(SupportPagesInWindow, APhotoOpensWholeAndEscapeClosesItAndTheSourceSheet) {
    show("SupportChatScreen");
    const SupportAttachment photo{QStringLiteral("p1"), QStringLiteral("https://cdn/p1.png"), std::nullopt};
    // The user's message with the photo comes first, then a reply without attachments, so the walk
    // below meets exactly one photo.
    backend.inbox->finish(SupportConversation{
        {supportMessage(1, true, QStringLiteral("Here is the screen"), {photo}), supportMessage(2, false, "Thanks!")}});
    // The picture is loaded asynchronously, and the item that opens it is looked for until it is
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("support-attachment-open") != nullptr; }, 2000));
    QTest::qWait(50);

    focus("support-diagnostics");
    // With messages in the chat the quick replies are out of the walk, so the attach button
    // follows the photo directly.
    EXPECT_EQ(tabs(4), (QStringList{"support-diagnostics", "support-attachment-open", "support-attach",
                                    "support-composer-field"}))
        << "a shown photo takes its turn in the conversation";

    focus("support-diagnostics");
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("support-image-viewer") != nullptr; }, 2000));
    auto* image = find("support-image-viewer-image");
    ASSERT_TRUE(image);
    // The zoom above 1 shows that the key reached the opened view and not the page under it.
    page.tap(Qt::Key_Plus);
    EXPECT_GT(image->property("zoom").toReal(), 1);
    page.tap(Qt::Key_Escape);
    // Closing is waited for, since the viewer need not vanish within the key press.
    EXPECT_TRUE(QTest::qWaitFor([this] { return find("support-image-viewer") == nullptr; }, 2000));

    focus("support-attach");
    page.tap(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("support-photo-source-sheet") != nullptr; }, 2000));
    // The named row is not itself the focused item; it exposes that one through its focusTarget
    // property.
    EXPECT_EQ(page.focused(), find("support-photo-camera")->property("focusTarget").value<QQuickItem*>())
        << "the camera row takes the focus";
    page.tap(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return find("support-photo-source-sheet") == nullptr; }, 2000));
    EXPECT_FALSE(chat()->messageBar()->shown()) << "a sheet closed without a choice picks nothing";

    // Without a video input the camera row ends with the photo failure text.
    if (PhotoCamera::available()) GTEST_SKIP() << "this machine has a camera";
    focus("support-attach");
    page.tap(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("support-photo-source-sheet") != nullptr; }, 2000));
    // No Tab is needed, as the opened sheet gives the focus to the camera row.
    page.tap(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chat()->messageBar()->shown(); }, 2000));
    EXPECT_EQ(chat()->messageBar()->text(), stringsForLocale(VnLang::en)->photoSendFailed());
    EXPECT_FALSE(chat()->hasPhoto());
}

TEST_F(SupportPagesInWindow, TheFeedWalksMarkAllCardsAndChipsAndActsByKeys) {
    // Ids above the mark are unread: 12 and 11 are, 3 is not.
    mark = 10;
    feed = Json{{"events", Json::array({Json{{"id", 12}, {"type", "subscription_ending"}, {"title", "Ends soon"},
                                             {"body", "Your plan ends on Friday."}},
                                        Json{{"id", 11}, {"type", "tip"}, {"title", "Tip"}},
                                        Json{{"id", 3}, {"type", "servers"}, {"title", "New servers"},
                                             {"created_at", "2025-12-01T10:00:00Z"}}})}};
    show("NotificationsScreen");
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("notif-card-12") != nullptr; }, 2000));
    focus("notif-mark-all-read");
    // Only the card of the ending subscription has chips in this walk; the tip has none, so Tab
    // goes from it straight to the next card.
    EXPECT_EQ(tabs(6), (QStringList{"notif-mark-all-read", "notif-card-12", "notif-chip-renew", "notif-chip-later",
                                    "notif-card-11", "notif-card-3"}));

    // Space on "later" reads the card without opening it; Enter on a card opens it.
    find("notif-chip-later")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Space);
    test::settle(10);
    // The mark is a single id, so reading card 12 moves it from 10 to 12 and covers card 11 as
    // well.
    EXPECT_EQ(mark, 12);
    find("notif-card-3")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    test::settle(10);
    auto* feedModel = page.item("page")->property("feed").value<NotificationsScreenModel*>();
    EXPECT_TRUE(feedModel->openedIds().contains(3));
    // Focus is set on the card again, so the Tab starts from a known place after the card has
    // opened.
    find("notif-card-3")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("notif-chip-ping"));
    page.tap(Qt::Key_Space);
    // The list holds one entry, so neither "later" nor opening the card led to another screen.
    EXPECT_EQ(opened, QStringList{"countries"});
    EXPECT_FALSE(find("notif-mark-all-read")) << "nothing unread is left";
}

TEST_F(SupportPagesInWindow, TheChatPageTellsItIsOutOfViewOnATabSwitchAndWhenTheAppIsInactive) {
    // Two navigators in one place stand for two tabs, with only the current one visible. The chat
    // page is hidden by its parent and not destroyed, so it has to notice the loss of view by
    // itself.
    page.show(engine, R"(
import QtQuick
import Vornak.Ui
import Vornak.Screens
Item {
    width: 460; height: 880
    property int current: 3
    NavigatorHost { anchors.fill: parent; visible: parent.current === 0; page: Item {} }
    NavigatorHost { anchors.fill: parent; visible: parent.current === 3; page: SupportChatScreen {} }
}
)");
    // The list may still be empty at first, so that is tested before last(); later waits can leave
    // the test out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !visibility.isEmpty() && visibility.last(); }, 2000));
    page.root()->setProperty("current", 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !visibility.last(); }, 2000)) << "another tab";
    page.root()->setProperty("current", 3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return visibility.last(); }, 2000));
    // The signal is emitted by hand, as no real switch between applications happens here. It is
    // delivered directly, so the report must be there on the next line without a wait.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(visibility.last()) << "the app went behind";
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(visibility.last());
    // A page that goes away while in view must report that too. TearDown closes it once more, so
    // close() has to bear a second call.
    page.close();
    EXPECT_FALSE(visibility.last());
}
