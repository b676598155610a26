// The support conversation as "/support" answers it: markers, the replies after a marker, the
// preview of a reply and whether a reply is awaited.
#include "BackendTestSupport.h"
#include "backend/SupportConversation.h"
#include "backend/SupportRequests.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

SupportMessage msg(qint64 id, bool fromUser, const QString& body = QString()) {
    SupportMessage m;
    m.id = id;
    m.fromUser = fromUser;
    m.body = body;
    return m;
}

QList<qint64> ids(const std::optional<QList<SupportMessage>>& messages) {
    QList<qint64> out;
    if (messages)
        for (const auto& m : *messages) out << m.id;
    return out;
}

}  // namespace

TEST(SupportConversationTest, ParsesTheAnswer) {
    const auto parsed = SupportConversation::fromJson(*parseJson(QByteArray(R"({"messages": [
        {"id": "0x1F", "direction": "in", "body": "Hi", "sent_at": "2026-01-15T10:00:00Z", "created_at": "2020-01-01T00:00:00Z"},
        {"id": 7, "direction": "out", "created_at": "2026-01-15T10:05:00Z",
         "attachments": [{"id": 3, "url": "https://x/a.jpg", "thumb_url": "", "width": 10}, {"id": "4"}, 5]},
        {"id": "seven", "direction": "IN", "body": 42},
        "skipped"
    ]})")));
    ASSERT_TRUE(parsed.hasValue() && *parsed);
    const QList<SupportMessage>& m = (*parsed)->messages;
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0].id, 31);
    EXPECT_TRUE(m[0].fromUser);
    EXPECT_EQ(m[0].sentAt->toUTC().time(), QTime(10, 0)) << "sent_at before created_at";
    EXPECT_EQ(m[1].sentAt->toUTC().time(), QTime(10, 5));
    EXPECT_EQ(m[1].attachments, (QList<SupportAttachment>{{QStringLiteral("3"), QStringLiteral("https://x/a.jpg"), {}}}));
    EXPECT_EQ(m[2].id, 0);
    EXPECT_FALSE(m[2].fromUser) << "only exactly \"in\" is the user's";
    EXPECT_EQ(m[2].body, QStringLiteral("42"));

    EXPECT_FALSE(SupportConversation::fromJson(*parseJson(QByteArray(R"({"messages": [
        {"id": 1, "attachments": [{"url": "https://x/a.jpg", "height": "480"}]}]})"))).hasValue());
    for (const char* answer : {R"([])", R"({"messages": {}})", R"({})"})
        EXPECT_FALSE(*SupportConversation::fromJson(*parseJson(QByteArray(answer)))) << answer;
}

TEST(SupportConversationTest, MarkersAndRepliesAfterThem) {
    const SupportConversation withIds{{msg(1, true), msg(2, false), msg(5, false)}};
    const SupportConversation noIds{{msg(0, false), msg(0, true), msg(0, false), msg(0, false)}};
    EXPECT_EQ(withIds.marker(), QStringLiteral("id:5"));
    EXPECT_EQ(noIds.marker(), QStringLiteral("n:3"));
    EXPECT_EQ(SupportConversation{{msg(3, true)}}.marker(), QStringLiteral("id:0"));
    EXPECT_EQ(SupportConversation{}.marker(), QStringLiteral("n:0"));

    struct Case {
        const SupportConversation* conversation;
        const char* marker;
        std::optional<QList<qint64>> after;  // none: the marker does not fit
    };
    const QList<qint64> none;
    for (const Case& c : {
             Case{&withIds, "id:2", QList<qint64>{5}},
             Case{&withIds, "id:5", none},
             Case{&withIds, "id:0", QList<qint64>{2, 5}},
             Case{&withIds, "n:0", QList<qint64>{2, 5}},
             Case{&withIds, "id:0x1", QList<qint64>{2, 5}},
             Case{&withIds, "n:1", std::nullopt},
             Case{&noIds, "n:1", QList<qint64>{0, 0}},
             Case{&noIds, "n:3", none},
             Case{&noIds, "n:9", none},
             Case{&noIds, "id:1", std::nullopt},
             Case{&noIds, ":1", std::nullopt},
             Case{&noIds, "n:x", std::nullopt},
             Case{&noIds, "", std::nullopt},
         }) {
        const auto after = c.conversation->messagesAfter(QString::fromLatin1(c.marker));
        EXPECT_EQ(after.has_value(), c.after.has_value()) << c.marker;
        if (after && c.after) EXPECT_EQ(ids(after), *c.after) << c.marker;
    }
    // Three operator replies after n:1 are the last two of them.
    const SupportConversation three{{msg(0, false, "a"), msg(0, false, "b"), msg(0, false, "c")}};
    EXPECT_EQ(three.messagesAfter(QStringLiteral("n:1"))->size(), 2);
    EXPECT_EQ(three.messagesAfter(QStringLiteral("n:1"))->first().body, QStringLiteral("b"));
}

TEST(SupportConversationTest, PreviewAndAwaitingReply) {
    const QString photo = QStringLiteral("📷 Photo");
    EXPECT_EQ(supportPreview(msg(1, false, QStringLiteral("  two\n\n lines\t here ")), photo), QStringLiteral("two lines here"));
    const QString long200 = QString(200, QLatin1Char('a'));
    EXPECT_EQ(supportPreview(msg(1, false, long200), photo), QString(139, QLatin1Char('a')) + QStringLiteral("…"));
    EXPECT_EQ(supportPreview(msg(1, false, QString(140, QLatin1Char('b'))), photo), QString(140, QLatin1Char('b')));
    // The cut never ends in a blank before the ellipsis.
    const QString spaced = QString(138, QLatin1Char('c')) + QStringLiteral(" dd") + QString(10, QLatin1Char('e'));
    EXPECT_EQ(supportPreview(msg(1, false, spaced), photo), QString(138, QLatin1Char('c')) + QStringLiteral("…"));
    SupportMessage picture = msg(1, false, QStringLiteral("  "));
    picture.attachments << SupportAttachment{QStringLiteral("1"), QStringLiteral("https://x/a.jpg"), {}};
    EXPECT_EQ(supportPreview(picture, photo), photo);
    EXPECT_EQ(supportPreview(msg(1, false), photo), QString());

    const QDateTime now = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    SupportMessage mine = msg(2, true);
    mine.sentAt = now.addSecs(-71 * 3600);
    EXPECT_TRUE((SupportConversation{{msg(1, false), mine}}.awaitingReply(now)));
    mine.sentAt = now.addSecs(-73 * 3600);
    EXPECT_FALSE((SupportConversation{{msg(1, false), mine}}.awaitingReply(now)));
    mine.sentAt.reset();
    EXPECT_TRUE((SupportConversation{{mine}}.awaitingReply(now))) << "a message without a time is awaited";
    EXPECT_FALSE((SupportConversation{{mine, msg(3, false)}}.awaitingReply(now)));
}

TEST(SupportConversationTest, ImageTypesAndErrorMessages) {
    struct Case {
        QByteArray bytes;
        const char* type;
    };
    const QByteArray riff12 = QByteArray("RIFF\x10\0\0\0WEBP", 12);
    for (const Case& c : {Case{QByteArray("\xFF\xD8\xFF", 3), "image/jpeg"},
                          Case{QByteArray("\x89PNG\r\n\x1A\n", 8), "image/png"},
                          Case{QByteArray("\x89PNG\r\n\x1A", 7), "image/jpeg"}, Case{riff12, "image/webp"},
                          Case{riff12.left(11), "image/jpeg"}, Case{QByteArray("0123456789"), "image/jpeg"},
                          Case{QByteArray("\0\0\0\x18" "ftypheic\0\0", 14), "image/heic"},
                          Case{QByteArray("\0\0\0\x18" "ftypmif1", 12), "image/heic"},
                          Case{QByteArray("\0\0\0\x18" "ftypavif", 12), "image/jpeg"}, Case{QByteArray(), "image/jpeg"}})
        EXPECT_EQ(sniffImageMimeType(c.bytes), QString::fromLatin1(c.type)) << c.bytes.toHex().toStdString();

    EXPECT_EQ(supportErrorMessage(400, Json{{"error", "too_long"}, {"message", "Too long"}}), QStringLiteral("Too long"));
    EXPECT_EQ(supportErrorMessage(400, Json{{"error", "x"}}), QString());
    EXPECT_EQ(supportErrorMessage(400, Json::array({Json{{"message", "m"}}})), QString());
    EXPECT_EQ(supportErrorMessage(400, std::nullopt), QString());
    struct CodeCase {
        std::optional<Json> body;
        const char* code;
    };
    for (const CodeCase& c : {CodeCase{Json{{"error", "too_long"}, {"message", "m"}}, "too_long"},
                              CodeCase{Json{{"error", 42}}, "42"}, CodeCase{Json{{"message", "m"}}, "-"},
                              CodeCase{Json{{"error", nullptr}}, "-"}, CodeCase{Json::array({Json{{"error", "x"}}}), "-"},
                              CodeCase{Json("error"), "-"}, CodeCase{std::nullopt, "-"}})
        EXPECT_EQ(supportErrorCode(c.body), QString::fromLatin1(c.code)) << (c.body ? c.body->dump() : "none");
    EXPECT_EQ(SupportUploadFailure{QStringLiteral("Too big")}.toString(), QStringLiteral("SupportUploadFailure(Too big)"));
}
