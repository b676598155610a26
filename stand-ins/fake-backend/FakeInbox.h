#pragma once
// The account's messages on the fake backend: the events feed ("/me/events") with its push
// acknowledgements ("/me/push-ack"), the support conversation ("/support", GET and POST), photo
// uploads ("/support/upload") and the attachment images. Tests change the public members to script
// the answers; queued answers are taken first, one per request. Every call but the images needs the
// account's current access token (401 otherwise), so token refreshes run as against the backend.
//
//   FakeInbox inbox(backend, account);
//   inbox.addEvent(10, "New servers", "Two more countries");
//   inbox.addReply(7, "Hello, how can we help?");
//   inbox.publishImage("/media/a.jpg", jpegBytes);   // answered at origin() + "/media/a.jpg"
#include "fake-backend/FakeAccount.h"
#include "fake-backend/FakeBackend.h"

#include <QList>
#include <deque>

namespace vornak::fake {

class FakeInbox {
public:
    FakeInbox(FakeBackend& backend, FakeAccount& account);

    // The feed's "events" list, as sent.
    Json events = Json::array();
    std::deque<FakeResponse> eventsAnswers;
    void addEvent(qint64 id, const QString& title, const QString& body, const QString& type = QStringLiteral("tip"));
    // The bodies of "/me/push-ack" requests, in order.
    QList<Json> acks;

    // The conversation's "messages" list, as sent. A text the app posts is added as the user's
    // message (with the next id) unless a queued answer takes the request.
    Json messages = Json::array();
    std::deque<FakeResponse> conversationAnswers;
    std::deque<FakeResponse> postAnswers;
    void addReply(qint64 id, const QString& body);
    void addUserMessage(qint64 id, const QString& body);
    // The texts posted to "/support", in order, also those a queued answer took.
    QStringList posted;

    // Uploads as received; an upload not taken by a queued answer becomes the user's message with
    // the caption and one attachment, and that message is the answer.
    struct Upload {
        std::optional<QString> text;  // the "text" query parameter, when sent
        QByteArray contentType;
        QByteArray bytes;
    };
    QList<Upload> uploads;
    std::deque<FakeResponse> uploadAnswers;

    // An image answered without a token at `path` (from the server's root).
    void publishImage(const QString& path, const QByteArray& bytes, const QByteArray& contentType = "image/jpeg");

private:
    bool authorised(const FakeRequest& request) const;
    qint64 nextId() const;

    FakeBackend& backend_;
    FakeAccount& account_;
};

}  // namespace vornak::fake
