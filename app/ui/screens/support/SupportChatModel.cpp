#include "ui/screens/support/SupportChatModel.h"

#include "backend/SessionData.h"

#include <QUrl>

namespace vornak {
namespace {

QVariantMap attachmentMap(const SupportAttachment& a) {
    return {{QStringLiteral("id"), a.id},
            {QStringLiteral("url"), a.url},
            {QStringLiteral("thumbUrl"), a.thumbUrl.value_or(QString())}};
}

bool accepted(const ApiResult& answer) { return answer.status >= 200 && answer.status <= 299; }

}  // namespace

SupportChatModel::SupportChatModel(QObject* parent) : SupportChatModel(SupportChatServices::current(), parent) {}

SupportChatModel::SupportChatModel(SupportChatServices services, QObject* parent)
    : QObject(parent), services_(SupportChatServices::filled(std::move(services))) {}

SupportChatModel::~SupportChatModel() { close(); }

std::shared_ptr<const UiStrings> SupportChatModel::strings() const {
    return services_.strings ? services_.strings() : currentStrings();
}

void SupportChatModel::open() {
    if (open_) return;
    open_ = true;
    photoPath_.clear();
    if (const auto state = services_.inbox->state()) applyInbox(*state, true);
    inboxStates_ = services_.inbox->follow([this](const SupportInboxState& state) { applyInbox(state, false); });
    detach(refreshNow());
}

void SupportChatModel::close() {
    if (!open_) return;
    open_ = false;
    page_.invalidate();
    inboxStates_.reset();
    bar_.dismiss();
}

QCoro::Task<> SupportChatModel::refreshNow() {
    const LifetimeGuard::Watch shown = page_.watch();
    auto loading = services_.inbox->refresh();
    co_await loading;
    if (!shown || !loading_) co_return;
    loading_ = false;
    update();
}

void SupportChatModel::applyInbox(const SupportInboxState& state, bool initial) {
    if (!initial && !open_) return;
    const bool nearEnd = chatNearEnd(scroll_);
    const qsizetype before = items_.size();
    items_ = supportChatItems(state.conversation);
    loading_ = false;
    pending_ = pendingAfterLoad(pending_, state.version);
    update();
    if (initial || (items_.size() > before && nearEnd)) emit scrollToEndRequested();
}

QList<SupportChatItem> SupportChatModel::shownItems() const {
    QList<SupportChatItem> shown = items_;
    for (const SupportPendingItem& p : pending_) shown << p.item;
    return shown;
}

void SupportChatModel::update() {
    const QString label = strings()->diagSentToSupport();
    QList<QVariantMap> rows;
    for (const SupportChatItem& item : shownItems()) {
        QVariantList attachments;
        for (const SupportAttachment& a : item.attachments) attachments << attachmentMap(a);
        rows << QVariantMap{{QStringLiteral("key"), rows.size()},
                            {QStringLiteral("mine"), item.mine},
                            {QStringLiteral("text"), chatDisplayText(item, label)},
                            {QStringLiteral("attachments"), attachments}};
    }
    rows_.replace(rows);
    emit changed();
}

void SupportChatModel::setComposer(const QString& text) {
    if (text == composer_) return;
    composer_ = text;
    emit composerChanged();
}

void SupportChatModel::replaceComposer(const QString& text) {
    const bool differs = text != composer_;
    composer_ = text;
    if (differs) emit composerChanged();
    emit composerReplaced();
}

QStringList SupportChatModel::quickReplies() const {
    const auto s = strings();
    return {s->supportTopicCannotConnect(), s->supportTopicWrongServer(), s->supportTopicWhatsInPro()};
}

void SupportChatModel::setScroll(bool known, qreal offset, qreal maxExtent) {
    if (known)
        scroll_ = ChatScroll{offset, maxExtent};
    else
        scroll_.reset();
}

SupportPendingItem SupportChatModel::newPending(SupportChatItem item) {
    return SupportPendingItem{std::move(item), std::nullopt, ++nextKey_};
}

// The backend took the message: only a load that starts from now on brings it back.
void SupportChatModel::confirm(quint64 key) {
    for (SupportPendingItem& p : pending_)
        if (p.key == key) p.confirmedLoad = services_.inbox->loadCounter();
    detach(services_.inbox->reload());
}

void SupportChatModel::removePending(quint64 key) {
    pending_.removeIf([key](const SupportPendingItem& p) { return p.key == key; });
}

// A retry that comes while another send runs would be refused and its message lost: the bar comes
// back instead.
void SupportChatModel::showRetry(const QString& text, std::function<void()> retry) {
    auto run = [this, text, retry] {
        if (busy_) {
            showRetry(text, retry);
            return;
        }
        retry();
    };
    bar_.show(text, PageMessageBar::Action{strings()->retryButton(), std::move(run), true});
}

void SupportChatModel::send() { detach(sendText(composer_)); }

void SupportChatModel::sendButton() {
    if (hasPhoto())
        sendPhoto();
    else
        send();
}

// The failed text goes with its retry, so a text typed meanwhile is neither sent in its place nor
// lost; it goes back into the composer only when that is empty.
QCoro::Task<> SupportChatModel::sendText(QString text) {
    const QString body = text.trimmed();
    if (!open_ || body.isEmpty() || busy_) co_return;
    const LifetimeGuard::Watch shown = page_.watch();
    const SupportPendingItem entry = newPending({true, body, {}});
    pending_ << entry;
    busy_ = true;
    if (composer_.trimmed() == body) replaceComposer(QString());
    update();
    emit scrollToEndRequested();

    ApiResult answer;
    try {
        auto posting = services_.post(QStringLiteral("/support"), Json{{"body", toStd(body)}});
        answer = co_await posting;
    } catch (...) {
    }
    if (!shown) co_return;
    busy_ = false;
    if (accepted(answer)) {
        update();
        confirm(entry.key);
        co_return;
    }
    removePending(entry.key);
    if (composer_.trimmed().isEmpty()) replaceComposer(body);
    update();
    const QString message = supportErrorMessage(answer.status, answer.data);
    showRetry(message.isEmpty() ? strings()->chatMessageNotSent() : message,
              [this, body] { detach(sendText(body)); });
}

void SupportChatModel::sendPhoto() { detach(sendPhotoNow()); }

QCoro::Task<> SupportChatModel::sendPhotoNow() {
    if (!open_ || photoPath_.isEmpty() || busy_) co_return;
    const LifetimeGuard::Watch shown = page_.watch();
    const QString caption = composer_.trimmed();
    busy_ = true;
    replaceComposer(QString());
    update();

    std::optional<Expected<Json, SupportUploadFailure>> result;
    try {
        auto uploading = services_.upload(photoPath_, caption);
        result = co_await uploading;
    } catch (...) {
    }
    if (!shown) co_return;
    busy_ = false;
    if (result && *result) {
        const Json& answer = **result;
        QList<SupportAttachment> attachments;
        if (answer.contains("attachments"))
            if (auto parsed = parseSupportAttachments(answer["attachments"])) attachments = *parsed;
        const QString body = sessionjson::text(answer, "body");
        const SupportPendingItem entry =
            newPending({true, body.isEmpty() ? strings()->photoMessagePreview() : body, attachments});
        pending_ << entry;
        photoPath_.clear();
        update();
        emit scrollToEndRequested();
        confirm(entry.key);
        co_return;
    }
    if (composer_.trimmed().isEmpty()) replaceComposer(caption);
    update();
    const QString message = result ? result->error().message : QString();
    showRetry(message.isEmpty() ? strings()->photoSendFailed() : message, [this] { sendPhoto(); });
}

void SupportChatModel::sendDiagnostics() { detach(sendDiagnosticsNow()); }

QCoro::Task<> SupportChatModel::sendDiagnosticsNow() {
    if (!open_ || busy_) co_return;
    const LifetimeGuard::Watch shown = page_.watch();
    busy_ = true;
    update();
    const SupportPendingItem entry = newPending({true, strings()->diagSentToSupport(), {}});
    bool sent = false;
    try {
        auto sending = services_.sendDiagnostics([this, shown, entry] {
            if (!shown) return;
            pending_ << entry;
            update();
            emit scrollToEndRequested();
        });
        sent = co_await sending;
    } catch (...) {
    }
    if (!shown) co_return;
    busy_ = false;
    if (sent) {
        update();
        confirm(entry.key);
        co_return;
    }
    removePending(entry.key);
    update();
    showRetry(strings()->chatMessageNotSent(), [this] { sendDiagnostics(); });
}

void SupportChatModel::useQuickReply(const QString& text) { replaceComposer(text); }

void SupportChatModel::attachPhoto(const QString& file) { detach(attachPhotoNow(file)); }

QCoro::Task<> SupportChatModel::attachPhotoNow(QString file) {
    const QUrl url(file);
    const QString path = url.isLocalFile() ? url.toLocalFile() : file;
    if (!open_ || path.isEmpty()) co_return;
    const LifetimeGuard::Watch shown = page_.watch();
    if (!photoDir_) photoDir_ = std::make_unique<QTemporaryDir>();
    std::optional<Expected<QString>> prepared;
    try {
        if (photoDir_->isValid()) {
            auto preparing =
                services_.preparePhoto(path, photoDir_->path(), QStringLiteral("photo-%1").arg(++photoSerial_));
            prepared = co_await preparing;
        }
    } catch (...) {
    }
    if (!shown) co_return;
    if (!prepared || !*prepared) {
        photoPickFailed();
        co_return;
    }
    photoPath_ = **prepared;
    update();
}

void SupportChatModel::photoPickFailed() {
    if (open_) bar_.show(strings()->photoSendFailed());
}

void SupportChatModel::clearPhoto() {
    if (busy_ || photoPath_.isEmpty()) return;
    photoPath_.clear();
    update();
}

}  // namespace vornak
