#include "backend/SupportInbox.h"

#include "backend/ApiClient.h"
#include "backend/NotificationService.h"
#include "log/AppLog.h"
#include "storage/Preferences.h"

namespace vornak {
namespace {

constexpr qint64 kVisibleMs = 10'000;
constexpr qint64 kActiveFrontMs = 60'000;
constexpr qint64 kActiveBehindMs = 300'000;
constexpr qint64 kIdleMs = 900'000;
constexpr qint64 kRecentChangeMs = 30 * 60'000;

}  // namespace

struct SupportInbox::Pending {
    AsyncEvent done;
    std::optional<SupportConversation> result;
};

SupportInbox& SupportInbox::instance() {
    static SupportInbox inbox;
    return inbox;
}

SupportInbox::SupportInbox() : SupportInbox(Parts{}) {}
SupportInbox::SupportInbox(Parts parts) : parts_(std::move(parts)) {}
SupportInbox::~SupportInbox() = default;

ApiClient& SupportInbox::api() const { return parts_.api ? *parts_.api : ApiClient::instance(); }
Preferences& SupportInbox::prefs() const { return parts_.prefs ? *parts_.prefs : Preferences::instance(); }
std::shared_ptr<const UiStrings> SupportInbox::strings() const {
    return parts_.strings ? parts_.strings() : currentStrings();
}
void SupportInbox::log(const QString& line) const { parts_.log ? parts_.log(line) : appLog(line); }

bool SupportInbox::isEnabled() const { return api().isSignedIn(); }

bool SupportInbox::inFront() const {
    if (!hooks_.inFront) return true;
    return hooks_.inFront().value_or(true);
}

void SupportInbox::setUnread(qint64 count) {
    if (hooks_.setUnreadSupport) hooks_.setUnreadSupport(count);
}

void SupportInbox::start() {
    if (!started_) {
        started_ = true;
        if (hooks_.followLifecycle)
            lifecycle_ = hooks_.followLifecycle([this](bool front) {
                schedulePoll();
                // Back in front the user expects what was written meanwhile, not a load begun before.
                if (front) detach(reload());
            });
    }
    detach(refresh());
}

QCoro::Task<std::optional<SupportConversation>> SupportInbox::refresh() {
    std::shared_ptr<Pending> pending = pending_;
    if (!pending) {
        pending = std::make_shared<Pending>();
        pending_ = pending;
        detach(runLoad(pending));
    }
    co_await pending->done.wait();
    co_return pending->result;
}

QCoro::Task<> SupportInbox::runLoad(std::shared_ptr<Pending> pending) {
    const LifetimeGuard::Watch alive = lifetime_.watch();
    try {
        auto loading = load();
        pending->result = co_await loading;
    } catch (...) {
    }
    if (alive) {
        if (pending_ == pending) pending_.reset();
        schedulePoll();
    }
    pending->done.set();
}

QCoro::Task<std::optional<SupportConversation>> SupportInbox::reload() {
    if (std::shared_ptr<Pending> running = pending_) co_await running->done.wait();
    auto refreshing = refresh();
    co_return co_await refreshing;
}

QCoro::Task<std::optional<SupportConversation>> SupportInbox::load() {
    if (!api().isSignedIn()) {
        state_.reset();
        changedAtMs_.reset();
        setUnread(0);
        co_return std::nullopt;
    }
    const qint64 version = ++loadCounter_;
    const LifetimeGuard::Watch alive = lifetime_.watch();
    auto getting = api().get(QStringLiteral("/support"));
    const std::optional<Json> answer = co_await getting;
    if (!alive || !answer) co_return std::nullopt;
    const auto parsed = SupportConversation::fromJson(*answer);
    if (!parsed || !*parsed) co_return std::nullopt;
    const SupportConversation& conversation = **parsed;
    if (!state_ || state_->conversation != conversation) {
        if (state_) changedAtMs_ = clock().monotonicMs();
        state_ = SupportInboxState{conversation, version};
        stream_.publish(*state_);
    }
    try {
        accountReplies(conversation);
    } catch (...) {
    }
    co_return conversation;
}

void SupportInbox::markAllSeen(const SupportConversation& conversation) {
    setUnread(0);
    const QString marker = conversation.marker();
    (void)prefs().write(prefkeys::vnSupportSeenMarker, marker);
    (void)prefs().write(prefkeys::vnSupportNotifiedMarker, marker);
}

void SupportInbox::accountReplies(const SupportConversation& conversation) {
    if (chatVisible_) {
        markAllSeen(conversation);
        return;
    }
    const QString marker = conversation.marker();
    const QString seen = prefs().read(prefkeys::vnSupportSeenMarker).valueOr(QString());
    if (seen.isEmpty()) {
        // The account's first load: what is there already is not news.
        markAllSeen(conversation);
        return;
    }
    const QList<SupportMessage> unseen = conversation.messagesAfter(seen).value_or(QList<SupportMessage>());
    setUnread(unseen.size());
    const QString notified = prefs().read(prefkeys::vnSupportNotifiedMarker).valueOr(QString());
    const QList<SupportMessage> fresh =
        conversation.messagesAfter(notified.isEmpty() ? seen : notified).value_or(QList<SupportMessage>());
    if (unseen.isEmpty()) {
        if (seen != marker) (void)prefs().write(prefkeys::vnSupportSeenMarker, marker);
        if (notified != marker) (void)prefs().write(prefkeys::vnSupportNotifiedMarker, marker);
        return;
    }
    if (fresh.isEmpty()) return;
    if (chatVisible_) {
        markAllSeen(conversation);
        return;
    }
    (void)prefs().write(prefkeys::vnSupportNotifiedMarker, marker);
    log(QStringLiteral("support: новый ответ оператора (") + QString::number(fresh.size()) + QLatin1Char(')'));
    const auto texts = strings();
    QString body = supportPreview(fresh.last(), texts->photoMessagePreview());
    if (body.isEmpty()) body = texts->supportReplyNotificationBody();
    tellUser(texts->supportReplyNotificationTitle(), body);
}

void SupportInbox::tellUser(const QString& title, const QString& body) {
    if (inFront()) {
        SupportNotices& notices = parts_.notices ? *parts_.notices : SupportNotices::instance();
        notices.send(SupportNotice{title, body, strings()->supportOpenChatAction(), QStringLiteral("support")});
        return;
    }
    NotificationService& toasts = parts_.notifications ? *parts_.notifications : NotificationService::instance();
    // A toast that did not show changes nothing: the reply still counts as unread.
    (void)toasts.show(title, body, kToastId, QStringLiteral("vornak://support"));
}

void SupportInbox::setVisible(bool visible) {
    if (visible == chatVisible_) return;
    chatVisible_ = visible;
    if (!visible) {
        schedulePoll();
        return;
    }
    if (state_) markAllSeen(state_->conversation);
    detach(refresh());
}

qint64 SupportInbox::pollIntervalMs() const {
    if (chatVisible_) return kVisibleMs;
    const bool awaiting = state_ && state_->conversation.awaitingReply(clock().nowUtc());
    const bool changedLately = changedAtMs_ && clock().monotonicMs() - *changedAtMs_ < kRecentChangeMs;
    if (awaiting || changedLately) return inFront() ? kActiveFrontMs : kActiveBehindMs;
    return kIdleMs;
}

void SupportInbox::schedulePoll() {
    pollTimer_.stop();
    if (!started_ || pending_ || !api().isSignedIn()) return;
    pollTimer_.start(pollIntervalMs(), [this] { detach(refresh()); });
}

}  // namespace vornak
