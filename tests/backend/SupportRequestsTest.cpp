// What the support chat sends over TLS to the fake backend: texts (a message counts as sent only
// when the backend took it), photos with their sniffed content type and caption, and attachment
// images fetched without the account's token.
#include "backend/AccountFixture.h"
#include "backend/SupportRequests.h"
#include "fake-backend/FakeInbox.h"

using namespace vornak;

namespace {

class SupportRequestsTest : public test::AccountFixture {
protected:
    SupportSendResult send(const QStringList& texts) {
        return test::finish(sendSupportMessage(texts, api.get()));
    }
    Expected<Json, SupportUploadFailure> upload(const QByteArray& bytes, const QString& caption) {
        const QString path = env.dir.file(QStringLiteral("photo.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        return test::finish(uploadSupportPhoto(path, caption, api.get()));
    }
    static fake::FakeResponse refused(int status, const char* message) {
        return fake::FakeResponse::json(status, Json{{"error", "refused"}, {"message", message}});
    }

    fake::FakeInbox desk{backend, account};
};

}  // namespace

TEST_F(SupportRequestsTest, AMessageIsSentOnlyWhenTheBackendTookIt) {
    ASSERT_TRUE(signIn());
    struct Case {
        int status;
        bool sent;
        const char* message;
    };
    for (const Case& c : {Case{200, true, ""}, Case{400, false, "Message too long"}, Case{429, false, "Slow down"}}) {
        desk.postAnswers.push_back(c.status == 200 ? fake::FakeResponse::json(200, Json{{"id", 1}})
                                                   : refused(c.status, c.message));
        EXPECT_EQ(send({QStringLiteral("Hello")}), (SupportSendResult{c.sent, QString::fromUtf8(c.message)})) << c.status;
    }

    // A refused part of a long report does not stop the parts after it, which go in order.
    desk.postAnswers = {fake::FakeResponse::json(200, Json::object()), refused(413, "Too large"),
                        fake::FakeResponse::json(201, Json::object())};
    desk.posted.clear();
    EXPECT_EQ(send({QStringLiteral("part 1"), QStringLiteral("part 2"), QStringLiteral("part 3")}),
              (SupportSendResult{false, QStringLiteral("Too large")}));
    EXPECT_EQ(desk.posted, (QStringList{"part 1", "part 2", "part 3"}));

    // Without any answer a message is not sent either.
    test::runTask(api->resetSession());
    EXPECT_FALSE(send({QStringLiteral("Anyone?")}).sent);
}

TEST_F(SupportRequestsTest, PhotosGoWithTheirContentTypeAndCaption) {
    ASSERT_TRUE(signIn());
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(32, 'p');
    const auto created = upload(png, QStringLiteral("  my screen & settings  "));
    ASSERT_TRUE(created.hasValue()) << created.error().toString().toStdString();
    EXPECT_EQ(qstr((*created)["body"]), QStringLiteral("my screen & settings"));
    EXPECT_EQ((*created)["attachments"].size(), 1u);

    ASSERT_TRUE(upload(QByteArray("0123456789"), QStringLiteral("   ")).hasValue());
    ASSERT_EQ(desk.uploads.size(), 2);
    EXPECT_EQ(desk.uploads[0].contentType, "image/png");
    EXPECT_EQ(desk.uploads[0].text, QStringLiteral("my screen & settings")) << "trimmed, and read back whole";
    EXPECT_EQ(desk.uploads[0].bytes, png);
    EXPECT_EQ(desk.uploads[1].contentType, "image/jpeg") << "ten bytes of nothing known go as JPEG";
    EXPECT_FALSE(desk.uploads[1].text) << "a blank caption sends no text";

    // A refused upload carries the backend's message, or none.
    desk.uploadAnswers = {refused(413, "File too large"), fake::FakeResponse::json(500, Json::array())};
    EXPECT_EQ(upload(png, QString()).error(), SupportUploadFailure{QStringLiteral("File too large")});
    EXPECT_EQ(upload(png, QString()).error(), SupportUploadFailure{});
    // A 2xx answer that is no object is no created message.
    desk.uploadAnswers = {fake::FakeResponse::text(200, "ok")};
    EXPECT_EQ(upload(png, QString()).error(), SupportUploadFailure{});
}

TEST_F(SupportRequestsTest, AnUploadRefusedTwiceIsRefreshedOnce) {
    ASSERT_TRUE(signIn());
    desk.uploadAnswers = {refused(401, "first"), refused(401, "second")};
    const int rotations = account.rotations();
    const auto result = upload(QByteArray("\xFF\xD8\xFF\xE0", 4), QStringLiteral("x"));
    EXPECT_EQ(result.error(), SupportUploadFailure{QStringLiteral("second")});
    EXPECT_EQ(account.rotations(), rotations + 1);
    EXPECT_EQ(desk.uploads.size(), 2);

    // Without a token or a readable file nothing is sent.
    EXPECT_EQ(test::finish(uploadSupportPhoto(env.dir.file(QStringLiteral("missing.jpg")), QString(), api.get())).error(),
              SupportUploadFailure{});
    test::runTask(api->resetSession());
    EXPECT_EQ(upload(QByteArray("\xFF\xD8\xFF", 3), QString()).error(), SupportUploadFailure{});
    EXPECT_EQ(desk.uploads.size(), 2);
}

TEST_F(SupportRequestsTest, AttachmentImagesAreFetchedWithoutTheToken) {
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100, 'j');
    desk.publishImage(QStringLiteral("/media/a.jpg"), jpeg);
    desk.publishImage(QStringLiteral("/media/empty.jpg"), QByteArray());
    EXPECT_EQ(test::finish(fetchSupportImage(backend.origin() + QStringLiteral("/media/a.jpg"), api.get())), jpeg);
    EXPECT_FALSE(test::finish(fetchSupportImage(backend.origin() + QStringLiteral("/media/empty.jpg"), api.get())));
    EXPECT_FALSE(test::finish(fetchSupportImage(backend.origin() + QStringLiteral("/media/none.jpg"), api.get())));
    for (const auto& r : backend.requests())
        if (r.path.startsWith(QStringLiteral("/media/"))) EXPECT_TRUE(r.header("Authorization").isEmpty());
}
