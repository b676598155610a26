// The support chat page's model against a scripted inbox and scripted answers (no window): the
// list of loaded and just-sent messages, the three sends with their failures and retries, one send
// at a time, the photo, and the scroll to the end.
#include "SupportChatFakes.h"
#include "support/TestSupport.h"
#include "ui/screens/support/SupportChatModel.h"

#include <QSignalSpy>

using namespace vornak;
using test::supportMessage;

namespace {

class SupportChatModelTest : public ::testing::Test {
protected:
    SupportChatModelTest() : chat(backend.services()) {}

    SupportConversation conversation(std::initializer_list<SupportMessage> messages) {
        return SupportConversation{QList<SupportMessage>(messages)};
    }
    // What the list shows, one text per row, the user's marked with ">".
    QStringList shown() const {
        QStringList out;
        for (const QVariantMap& row : chat.rows())
            out << (row.value("mine").toBool() ? ">" : "") + row.value("text").toString();
        return out;
    }
    void type(const QString& text) { chat.setComposer(text); }
    const UiStrings& en() { return *strings; }

    test::FakeClockFixture clock;
    std::shared_ptr<const UiStrings> strings = stringsForLocale(VnLang::en);
    test::ChatBackend backend;
    SupportChatModel chat;
};

}  // namespace

TEST_F(SupportChatModelTest, OpensWithTheInboxStateAndEndsLoadingWithTheFirstRefresh) {
    backend.inbox->current = SupportInboxState{conversation({supportMessage(1, false, "Hello")}), 1};
    QSignalSpy scrolls(&chat, &SupportChatModel::scrollToEndRequested);
    chat.open();
    EXPECT_FALSE(chat.loading()) << "a state the inbox already had is shown at once";
    EXPECT_EQ(shown(), QStringList{"Hello"});
    EXPECT_EQ(scrolls.size(), 1) << "the first state scrolls to the end";
    ASSERT_TRUE(backend.inbox->loading()) << "and a refresh starts";
    backend.inbox->finish(conversation({supportMessage(1, false, "Hello"), supportMessage(2, true, "Hi")}));
    EXPECT_EQ(shown(), (QStringList{"Hello", ">Hi"}));
}

TEST_F(SupportChatModelTest, AFirstRefreshWithoutAConversationShowsTheEmptyChat) {
    chat.open();
    EXPECT_TRUE(chat.loading());
    backend.inbox->finish(std::nullopt);
    EXPECT_FALSE(chat.loading());
    EXPECT_TRUE(chat.empty());
    EXPECT_EQ(chat.quickReplies().size(), 3);
    // A later poll fills the list.
    detach(backend.inbox->refresh());
    backend.inbox->finish(conversation({supportMessage(1, false, "Hello")}));
    EXPECT_EQ(shown(), QStringList{"Hello"});
}

TEST_F(SupportChatModelTest, ASendConfirmedDuringARunningLoadKeepsItsBubbleUntilTheNextLoad) {
    chat.open();
    backend.inbox->finish(conversation({supportMessage(1, false, "Hello")}));
    backend.hold = true;
    type("  Where is my server?  ");
    chat.send();
    EXPECT_EQ(backend.posted, QStringList{"Where is my server?"}) << "sent trimmed";
    EXPECT_EQ(chat.composer(), QString());
    EXPECT_EQ(shown(), (QStringList{"Hello", ">Where is my server?"})) << "shown at once";

    // A poll starts before the backend answers; it cannot hold the message.
    detach(backend.inbox->refresh());
    backend.release();
    test::settle(10);
    ASSERT_EQ(chat.pending().size(), 1);
    EXPECT_EQ(chat.pending()[0].confirmedLoad, 2) << "the running load's number";
    ASSERT_EQ(backend.inbox->reloads, 1);
    backend.inbox->finish(conversation({supportMessage(1, false, "Hello"), supportMessage(2, false, "Other")}));
    EXPECT_EQ(shown(), (QStringList{"Hello", "Other", ">Where is my server?"})) << "kept by the older load";

    backend.inbox->finish(conversation(
        {supportMessage(1, false, "Hello"), supportMessage(2, false, "Other"), supportMessage(3, true, "Where is my server?")}));
    EXPECT_TRUE(chat.pending().isEmpty()) << "the load begun after the confirmation brought it";
    EXPECT_EQ(shown(), (QStringList{"Hello", "Other", ">Where is my server?"}));
}

TEST_F(SupportChatModelTest, OnlyATwoHundredAnswerCountsAsSent) {
    struct Case {
        int status;
        std::optional<Json> body;
        bool sent;
        QString bar;  // the failure's message; empty: none
    };
    const QString notSent = en().chatMessageNotSent();
    const Case cases[] = {
        {200, Json{{"id", 5}}, true, {}},
        {201, std::nullopt, true, {}},
        {403, Json{{"error", "blocked"}, {"message", "You cannot write to support"}}, false, "You cannot write to support"},
        {429, Json{{"error", "too_many"}}, false, notSent},
        {400, Json::array({Json{{"message", "x"}}}), false, notSent},
        {302, std::nullopt, false, notSent},
        {500, Json{{"message", "Down for maintenance"}}, false, "Down for maintenance"},
        {0, std::nullopt, false, notSent},
    };
    chat.open();
    backend.inbox->finish(conversation({}));
    qsizetype sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        if (c.sent) ++sent;
        backend.postAnswers = {ApiResult{c.status, c.body}};
        type("Hello");
        test::runTask(chat.sendText(chat.composer()));
        EXPECT_FALSE(chat.busy());
        EXPECT_EQ(chat.pending().size(), sent) << "a refused message leaves no bubble behind";
        EXPECT_EQ(chat.messageBar()->shown(), !c.sent);
        if (!c.sent) {
            EXPECT_EQ(chat.messageBar()->text(), c.bar);
            EXPECT_EQ(chat.messageBar()->actionLabel(), en().retryButton());
            EXPECT_EQ(chat.composer(), QStringLiteral("Hello")) << "the text goes back into the empty composer";
        } else {
            EXPECT_EQ(chat.composer(), QString());
        }
        while (backend.inbox->loading()) backend.inbox->finish(std::nullopt);
        chat.messageBar()->dismiss();
        type(QString());
    }
}

TEST_F(SupportChatModelTest, ARetryResendsTheFailedTextAndLeavesWhatWasTypedMeanwhile) {
    chat.open();
    backend.inbox->finish(conversation({}));

    // Typed while the send ran: the composer keeps it, and the failed text lives in the retry only.
    backend.hold = true;
    backend.postAnswers = {ApiResult{0, std::nullopt}, ApiResult{200, Json::object()}};
    type("First");
    chat.send();
    type("Second, not finished");
    backend.release();
    test::settle(10);
    EXPECT_EQ(chat.composer(), QStringLiteral("Second, not finished"));
    ASSERT_TRUE(chat.messageBar()->hasAction());
    chat.messageBar()->act();
    test::settle(10);
    EXPECT_EQ(backend.posted, (QStringList{"First", "First"}));
    EXPECT_EQ(chat.composer(), QStringLiteral("Second, not finished")) << "neither sent nor lost";
    EXPECT_EQ(shown(), QStringList{">First"});
}

TEST_F(SupportChatModelTest, ARetryOfATextThatWentBackIntoTheComposerTakesItFromThere) {
    chat.open();
    backend.inbox->finish(conversation({}));
    backend.postAnswers = {ApiResult{503, std::nullopt}, ApiResult{200, Json::object()}};
    type("Help");
    test::runTask(chat.sendText(chat.composer()));
    ASSERT_EQ(chat.composer(), QStringLiteral("Help"));
    chat.messageBar()->act();
    test::settle(10);
    EXPECT_EQ(backend.posted, (QStringList{"Help", "Help"}));
    EXPECT_EQ(chat.composer(), QString()) << "sent once more, not left behind to be sent twice";
}

TEST_F(SupportChatModelTest, ABlankComposerSendsNothing) {
    chat.open();
    for (const QString& text : {QString(), QStringLiteral("   \n\t ")}) {
        type(text);
        chat.send();
    }
    EXPECT_TRUE(backend.posted.isEmpty());
    EXPECT_TRUE(chat.pending().isEmpty());
}

TEST_F(SupportChatModelTest, WithAPhotoTheButtonUploadsItAndTheSubmitSendsTheText) {
    chat.open();
    backend.inbox->finish(conversation({}));
    test::runTask(chat.attachPhotoNow(QStringLiteral("file:///tmp/shot.png")));
    ASSERT_EQ(chat.photoPath(), QStringLiteral("/tmp/shot.png"));

    type("Just text");
    chat.send();
    test::settle(10);
    EXPECT_EQ(backend.posted, QStringList{"Just text"});
    EXPECT_TRUE(backend.uploads.isEmpty());
    EXPECT_EQ(chat.photoPath(), QStringLiteral("/tmp/shot.png")) << "the submit leaves the photo picked";
    while (backend.inbox->loading()) backend.inbox->finish(std::nullopt);

    type(" The error screen ");
    chat.sendButton();
    test::settle(10);
    ASSERT_EQ(backend.uploads.size(), 1);
    EXPECT_EQ(backend.uploads[0], (std::pair{QStringLiteral("/tmp/shot.png"), QStringLiteral("The error screen")}));
    EXPECT_FALSE(chat.hasPhoto());
    EXPECT_EQ(chat.composer(), QString());
    EXPECT_EQ(shown(), (QStringList{">Just text", ">The error screen"}));

    // An answer without a body shows the photo label, with the answer's attachments.
    while (backend.inbox->loading()) backend.inbox->finish(std::nullopt);
    test::runTask(chat.attachPhotoNow(QStringLiteral("/tmp/two.png")));
    backend.uploadAnswers = {Json{{"attachments", Json::array({Json{{"id", "a1"}, {"url", "https://x/a1.jpg"}}})}}};
    test::runTask(chat.sendPhotoNow());
    ASSERT_EQ(chat.pending().size(), 3);
    EXPECT_EQ(chat.pending().last().item.text, en().photoMessagePreview());
    EXPECT_EQ(chat.pending().last().item.attachments.size(), 1);
}

TEST_F(SupportChatModelTest, AFailedUploadKeepsThePhotoAndTheCaption) {
    chat.open();
    backend.inbox->finish(conversation({}));
    test::runTask(chat.attachPhotoNow(QStringLiteral("/tmp/shot.jpg")));
    for (const QString& message : {QStringLiteral("The file is too big"), QString()}) {
        backend.uploadAnswers = {unexpected(SupportUploadFailure{message})};
        type("Caption");
        test::runTask(chat.sendPhotoNow());
        EXPECT_TRUE(chat.hasPhoto());
        EXPECT_EQ(chat.composer(), QStringLiteral("Caption"));
        EXPECT_TRUE(chat.pending().isEmpty());
        EXPECT_EQ(chat.messageBar()->text(), message.isEmpty() ? en().photoSendFailed() : message);
        EXPECT_TRUE(chat.messageBar()->hasAction());
    }
    // The retry uploads the same photo with the caption given back.
    chat.messageBar()->act();
    test::settle(10);
    ASSERT_EQ(backend.uploads.size(), 3);
    EXPECT_EQ(backend.uploads.last(), (std::pair{QStringLiteral("/tmp/shot.jpg"), QStringLiteral("Caption")}));
    EXPECT_FALSE(chat.hasPhoto());
}

TEST_F(SupportChatModelTest, TheDiagnosticsBubbleAppearsWhenCollectedAndGoesOnFailure) {
    chat.open();
    backend.inbox->finish(conversation({}));
    backend.hold = true;
    backend.diagnosticsAnswers = {false, true};
    chat.sendDiagnostics();
    EXPECT_TRUE(chat.busy());
    EXPECT_EQ(shown(), QStringList{">" + en().diagSentToSupport()}) << "once the report is made";
    backend.release();
    test::settle(10);
    EXPECT_TRUE(chat.pending().isEmpty());
    EXPECT_FALSE(chat.busy());
    EXPECT_EQ(chat.messageBar()->text(), en().chatMessageNotSent());
    chat.messageBar()->act();
    test::settle(10);
    EXPECT_EQ(backend.diagnosticsSent, 2);
    ASSERT_EQ(chat.pending().size(), 1);
    EXPECT_TRUE(chat.pending()[0].confirmedLoad.has_value());
}

TEST_F(SupportChatModelTest, OneSendRunsAtATime) {
    chat.open();
    backend.inbox->finish(conversation({}));
    test::runTask(chat.attachPhotoNow(QStringLiteral("/tmp/shot.jpg")));
    backend.hold = true;
    type("First");
    chat.send();
    ASSERT_TRUE(chat.busy());
    type("Second");
    chat.send();
    chat.sendPhoto();
    chat.sendDiagnostics();
    chat.clearPhoto();
    EXPECT_EQ(backend.posted, QStringList{"First"});
    EXPECT_TRUE(backend.uploads.isEmpty());
    EXPECT_EQ(backend.diagnosticsSent, 0);
    EXPECT_TRUE(chat.hasPhoto()) << "the preview's close button is disabled while busy";
    EXPECT_EQ(chat.composer(), QStringLiteral("Second"));
    backend.release();
    test::settle(10);
    EXPECT_FALSE(chat.busy());
}

TEST_F(SupportChatModelTest, ARetryBarStaysUntilActedOnAndAPlainOneLeavesAfterSixSeconds) {
    chat.open();
    backend.inbox->finish(conversation({}));
    backend.prepared = failure(QStringLiteral("not an image"));
    test::runTask(chat.attachPhotoNow(QStringLiteral("/tmp/notes.txt")));
    EXPECT_FALSE(chat.hasPhoto()) << "nothing of an undecodable file is kept";
    EXPECT_EQ(chat.messageBar()->text(), en().photoSendFailed());
    EXPECT_FALSE(chat.messageBar()->hasAction());
    clock.clock.advance(5999);
    EXPECT_TRUE(chat.messageBar()->shown());
    clock.clock.advance(1);
    EXPECT_FALSE(chat.messageBar()->shown());

    backend.postAnswers = {ApiResult{0, std::nullopt}};
    type("Hello");
    test::runTask(chat.sendText(chat.composer()));
    clock.clock.advance(10 * 60'000);
    EXPECT_TRUE(chat.messageBar()->shown()) << "a retry waits for the user";
    // A retry tapped while another send runs comes back instead of being lost.
    backend.hold = true;
    type("Other");
    chat.send();
    chat.messageBar()->act();
    EXPECT_TRUE(chat.messageBar()->shown());
    EXPECT_EQ(backend.posted, (QStringList{"Hello", "Other"}));
    chat.messageBar()->dismiss();
    EXPECT_FALSE(chat.messageBar()->shown());
}

TEST_F(SupportChatModelTest, NewMessagesScrollToTheEndOnlyFromNearIt) {
    chat.open();
    backend.inbox->finish(conversation({supportMessage(1, false, "a")}));
    QSignalSpy scrolls(&chat, &SupportChatModel::scrollToEndRequested);
    const struct {
        bool known;
        qreal offset;
        int messages;
        bool scrolls;
    } steps[] = {
        {true, 419, 2, false},  // 81 px up from the end of 500
        {true, 420, 3, true},   // 80 px: near
        {false, 0, 4, true},    // no position yet
        {true, 500, 4, false},  // the same number of messages
        {true, 500, 2, false},  // fewer
    };
    QList<SupportMessage> messages{supportMessage(1, false, "a")};
    for (const auto& step : steps) {
        chat.setScroll(step.known, step.offset, 500);
        messages.clear();
        for (int i = 1; i <= step.messages; ++i) messages << supportMessage(i, false, QString::number(i));
        scrolls.clear();
        backend.inbox->current = SupportInboxState{SupportConversation{messages}, ++backend.inbox->counter};
        backend.inbox->states.publish(*backend.inbox->current);
        EXPECT_EQ(scrolls.size(), step.scrolls ? 1 : 0) << step.offset << " " << step.messages;
    }
}

TEST_F(SupportChatModelTest, WorkThatEndsAfterThePageClosedChangesNothing) {
    chat.open();
    backend.inbox->finish(conversation({}));
    backend.hold = true;
    type("Late");
    chat.send();
    chat.close();
    backend.postAnswers = {ApiResult{0, std::nullopt}};
    backend.release();
    test::settle(10);
    EXPECT_FALSE(chat.messageBar()->shown());
    EXPECT_EQ(backend.inbox->reloads, 0);
    backend.inbox->states.publish(SupportInboxState{conversation({supportMessage(1, false, "x")}), 9});
    EXPECT_TRUE(chat.items().isEmpty());
}
