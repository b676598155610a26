/*
 * Serves a scripted support conversation and a scripted notifications feed to their pages, without
 * a network. The two parts are independent: each installs its global provider only when its member
 * is in the fixture, and an empty object is enough for that. The providers give out coroutines
 * that either answer at once or wait on never_, which nothing here sets, to hold a loading or
 * sending state. After the page is shown, act() drives the models through the same calls a user's
 * input would make. The pages must be created after this object, and the destructor takes both
 * providers away again.
 */
#include "SupportFixture.h"

#include "ui/screens/notifications/NotificationsScreenModel.h"
#include "ui/screens/support/SupportChatModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace vornak {

// The conversation the fixture lists; its load ends at once, or never while "loading".
struct SupportFixture::Inbox final : SupportChatInbox {
    std::optional<SupportInboxState> current;
    // Nothing here emits on this stream: followers are registered but get no later state, so what
    // state() returns is all the page will see.
    EventStream<SupportInboxState> states;
    bool loading = false;
    // Borrowed from the fixture, not owned. It must be set before a refresh while loading is true,
    // and it is valid only as long as the fixture lives, even if a model still shares this inbox.
    AsyncEvent* never = nullptr;

    std::optional<SupportInboxState> state() const override { return current; }
    Subscription follow(std::function<void(const SupportInboxState&)> l) override { return states.subscribe(std::move(l)); }
    QCoro::Task<> refresh() override {
        if (loading) co_await never->wait();
    }
    QCoro::Task<> reload() override { co_return; }
    qint64 loadCounter() const override { return 1; }
};

namespace {

// The property name is a parameter because the two pages expose their models under different
// names, "chat" and "feed". The result is null when the page is absent.
template <typename T>
T* modelOf(QQuickItem* root, const char* page, const char* property) {
    auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(page));
    return item ? item->property(property).value<T*>() : nullptr;
}

// Reads from the resources built into the program. A missing picture gives an empty array, not an
// error.
QByteArray assetBytes(const QString& name) {
    QFile f(QStringLiteral(":/vornak/assets/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

SupportFixture::SupportFixture(const QJsonObject& fixture)
    : support_(fixture.value(QLatin1String("support")).toObject()),
      feed_(fixture.value(QLatin1String("feed")).toObject()) {
    if (fixture.contains(QLatin1String("support"))) {
        inbox_ = std::make_shared<Inbox>();
        inbox_->never = &never_;
        inbox_->loading = support_.value(QLatin1String("loading")).toBool();
        SupportConversation conversation;
        // Messages are numbered from 1 in fixture order, and the same number goes into a photo's
        // name and address.
        qint64 id = 0;
        for (const QJsonValue& v : support_.value(QLatin1String("messages")).toArray()) {
            const QJsonObject m = v.toObject();
            SupportMessage message;
            message.id = ++id;
            message.fromUser = m.value(QLatin1String("mine")).toBool();
            message.body = m.value(QLatin1String("text")).toString();
            const QString photo = m.value(QLatin1String("photo")).toString();
            // The fixture's word becomes a folder in the address: "shown" on the second message
            // gives a path ending in "shown/2.jpg", and the attachment is named "shot-2". The
            // image fetch below looks for that "/shown/" folder, so any other word, such as
            // "lost", yields no picture.
            if (!photo.isEmpty())
                message.attachments << SupportAttachment{QStringLiteral("shot-%1").arg(id),
                                                         QStringLiteral("https://cdn.example/%1/%2.jpg").arg(photo).arg(id),
                                                         std::nullopt};
            conversation.messages << message;
        }
        // While loading, or with no messages, the inbox has no state at all, which is different
        // from a state holding an empty conversation.
        if (!inbox_->loading && !conversation.messages.isEmpty()) inbox_->current = SupportInboxState{conversation, 1};
        const bool sending = support_.value(QLatin1String("sending")).toBool();
        SupportChatServices::provider() = [this, sending] {
            SupportChatServices s;
            s.inbox = inbox_;
            // Every post succeeds with an empty object, and the text goes nowhere. The inbox is
            // not changed, so a sent message does not come back as part of the conversation.
            s.post = [](QString, Json) -> QCoro::Task<ApiResult> { co_return ApiResult{200, Json::object()}; };
            s.upload = [this, sending](QString, QString) -> QCoro::Task<Expected<Json, SupportUploadFailure>> {
                if (sending) co_await never_.wait();
                co_return Json::object();
            };
            s.sendDiagnostics = [](std::function<void()>) -> QCoro::Task<bool> { co_return true; };
            // A shown photo is one of the app's pictures; a lost one is gone from the server.
            s.fetchImage = [](QString address) -> QCoro::Task<std::optional<QByteArray>> {
                if (!address.contains(QLatin1String("/shown/"))) co_return std::nullopt;
                co_return assetBytes(QStringLiteral("west-rider-02.jpg"));
            };
            // Returns the picked file's path unchanged, so the photo is neither resized nor
            // copied.
            s.preparePhoto = [](QString source, QString, QString) -> QCoro::Task<Expected<QString>> { co_return source; };
            return s;
        };
    }
    if (fixture.contains(QLatin1String("feed"))) {
        const bool loading = feed_.value(QLatin1String("loading")).toBool();
        const QDateTime now = QDateTime::fromString(feed_.value(QLatin1String("now")).toString(), Qt::ISODate);
        // A fixed offset, not a named zone: a "now" ending in +03:00 gives 10800 seconds. A
        // missing or invalid date gives zero, that is UTC.
        const QTimeZone zone(now.isValid() ? now.offsetFromUtc() : 0);
        // The events are wrapped in an object under "events" and kept as text, since the feed
        // wants the program's own Json type. Each fetch parses the text afresh.
        const QByteArray events = QJsonDocument(QJsonObject{{"events", feed_.value(QLatin1String("events"))}}).toJson();
        NotificationsScreenModel::provider() = [this, loading, now, zone, events] {
            NotificationsScreenEnv e;
            e.fetchFeed = [this, loading, events]() -> QCoro::Task<std::optional<Json>> {
                if (loading) co_await never_.wait();
                auto parsed = parseJson(events);
                co_return parsed ? std::optional<Json>(*parsed) : std::nullopt;
            };
            // Zero when the fixture gives no number.
            const qint64 lastRead = feed_.value(QLatin1String("lastRead")).toInteger();
            e.readLastRead = [lastRead] { return Expected<qint64>(lastRead); };
            e.writeLastRead = [](qint64) { return Status{}; };
            // An empty optional: neither granted nor refused.
            e.permissionGranted = [] { return std::optional<bool>(); };
            const bool topUp = feed_.value(QLatin1String("topUp")).toBool();
            e.topUpAvailable = [topUp] { return topUp; };
            e.pushUntilPopped = [](QString) -> QCoro::Task<> { co_return; };
            // Replaced only by a valid date; otherwise the clock that the environment has by
            // default stays.
            if (now.isValid()) e.now = [now] { return now; };
            e.zone = [zone] { return zone; };
            return e;
        };
    }
}

// Clearing a provider that was not installed does no harm, so both are reset without a check.
SupportFixture::~SupportFixture() {
    SupportChatServices::provider() = {};
    NotificationsScreenModel::provider() = {};
}

// The steps build on each other: the photo is attached before the composer text is set, and both
// come before sending, so that the upload has a photo to hold.
void SupportFixture::act(QQuickItem* root) {
    if (auto* chat = modelOf<SupportChatModel>(root, "support-chat-screen", "chat")) {
        if (support_.value(QLatin1String("picked")).toBool()) {
            const QString path = files_.filePath(QStringLiteral("picked.jpg"));
            QFile out(path);
            if (out.open(QIODevice::WriteOnly)) out.write(assetBytes(QStringLiteral("west-horse.jpg")));
            // Closing writes out the buffered bytes before the chat opens the file. The file lies
            // in the fixture's temporary folder and is removed with it.
            out.close();
            // Not awaited here; the caller lets the scene settle afterwards.
            detach(chat->attachPhotoNow(path));
        }
        // Tests for presence, not for text, so an empty string also replaces the composer's
        // content.
        if (support_.contains(QLatin1String("composer"))) {
            chat->setComposer(support_.value(QLatin1String("composer")).toString());
            emit chat->composerReplaced();
        }
        // The same "sending" member makes the fake upload wait for good, so this call leaves the
        // photo in its uploading state.
        if (support_.value(QLatin1String("sending")).toBool()) chat->sendPhoto();
        if (support_.value(QLatin1String("viewer")).toBool()) {
            // Opens the first attachment of the first row that has one, then stops. If no row has
            // a photo, nothing opens.
            for (const QVariantMap& row : chat->rows()) {
                const QVariantList attachments = row.value(QStringLiteral("attachments")).toList();
                if (attachments.isEmpty()) continue;
                auto* page = root->findChild<QQuickItem*>(QStringLiteral("support-chat-screen"));
                // The viewer is opened by a QML function on the page, called by name; its untyped
                // parameter is a QVariant, so the argument must be passed as one.
                QMetaObject::invokeMethod(page, "openFull", Q_ARG(QVariant, attachments.first()));
                break;
            }
        }
    }
    // Opens the listed cards in order, by event id. No match is needed between this list and the
    // events here; the model is simply given each id.
    if (auto* feed = modelOf<NotificationsScreenModel>(root, "notifications-screen", "feed"))
        for (const QJsonValue& id : feed_.value(QLatin1String("open")).toArray()) feed->openItem(id.toInteger());
}

}  // namespace vornak
