#include "fake-backend/FakeInbox.h"

#include <QUrlQuery>

namespace vornak::fake {
namespace {

FakeResponse unauthorized() { return FakeResponse::json(401, Json{{"error", "unauthorized"}, {"message", "token expired"}}); }

std::optional<FakeResponse> takeQueued(std::deque<FakeResponse>& queue) {
    if (queue.empty()) return std::nullopt;
    FakeResponse r = queue.front();
    queue.pop_front();
    return r;
}

Json message(qint64 id, const char* direction, const QString& body) {
    return Json{{"id", id}, {"direction", direction}, {"body", body.toStdString()}};
}

}  // namespace

FakeInbox::FakeInbox(FakeBackend& backend, FakeAccount& account) : backend_(backend), account_(account) {
    backend.routeApi("GET", QStringLiteral("/me/events"), [this](const FakeRequest& request) {
        if (!authorised(request)) return unauthorized();
        if (auto queued = takeQueued(eventsAnswers)) return *queued;
        return FakeResponse::json(200, Json{{"events", events}});
    });
    backend.routeApi("POST", QStringLiteral("/me/push-ack"), [this](const FakeRequest& request) {
        if (!authorised(request)) return unauthorized();
        acks << request.json().value_or(Json());
        return FakeResponse::json(200, Json{{"ok", true}});
    });
    backend.routeApi("GET", QStringLiteral("/support"), [this](const FakeRequest& request) {
        if (!authorised(request)) return unauthorized();
        if (auto queued = takeQueued(conversationAnswers)) return *queued;
        return FakeResponse::json(200, Json{{"messages", messages}});
    });
    backend.routeApi("POST", QStringLiteral("/support"), [this](const FakeRequest& request) {
        if (!authorised(request)) return unauthorized();
        const Json body = request.json().value_or(Json::object());
        const QString text = body.is_object() && body.contains("body") && body["body"].is_string() ? qstr(body["body"]) : QString();
        posted << text;
        if (auto queued = takeQueued(postAnswers)) return *queued;
        const Json created = message(nextId(), "in", text);
        messages.push_back(created);
        return FakeResponse::json(200, created);
    });
    backend.routeApi("POST", QStringLiteral("/support/upload"), [this](const FakeRequest& request) {
        if (!authorised(request)) return unauthorized();
        const QUrlQuery query(QUrl(request.target).query(QUrl::FullyEncoded));
        Upload upload;
        if (query.hasQueryItem(QStringLiteral("text")))
            upload.text = query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        upload.contentType = request.header("Content-Type");
        upload.bytes = request.body;
        uploads << upload;
        if (auto queued = takeQueued(uploadAnswers)) return *queued;
        const qint64 id = nextId();
        Json created = message(id, "in", upload.text.value_or(QString()));
        const std::string url = QStringLiteral("%1/media/upload-%2.jpg").arg(backend_.origin()).arg(id).toStdString();
        created["attachments"] = Json::array({Json{{"id", std::to_string(id)}, {"url", url}, {"width", 640}, {"height", 480}}});
        messages.push_back(created);
        return FakeResponse::json(200, created);
    });
}

void FakeInbox::addEvent(qint64 id, const QString& title, const QString& body, const QString& type) {
    events.push_back(Json{{"id", id}, {"type", type.toStdString()}, {"title", title.toStdString()},
                          {"body", body.toStdString()}});
}

void FakeInbox::addReply(qint64 id, const QString& body) { messages.push_back(message(id, "out", body)); }
void FakeInbox::addUserMessage(qint64 id, const QString& body) { messages.push_back(message(id, "in", body)); }

void FakeInbox::publishImage(const QString& path, const QByteArray& bytes, const QByteArray& contentType) {
    backend_.route("GET", path, [bytes, contentType](const FakeRequest&) {
        FakeResponse r = FakeResponse::text(200, bytes);
        r.contentType = contentType;
        return r;
    });
}

bool FakeInbox::authorised(const FakeRequest& request) const {
    return request.header("Authorization") == ("Bearer " + account_.accessToken).toUtf8();
}

qint64 FakeInbox::nextId() const {
    qint64 highest = 0;
    for (const Json& m : messages)
        if (m.is_object() && m.contains("id") && m["id"].is_number_integer()) highest = std::max(highest, m["id"].get<qint64>());
    return highest + 1;
}

}  // namespace vornak::fake
