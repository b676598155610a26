#include "backend/SupportConversation.h"

#include "backend/SessionData.h"
#include "common/IntegerText.h"
#include "common/Text.h"

namespace vornak {
namespace {

constexpr qint64 kAwaitingReplyMs = 72LL * 3600 * 1000;
constexpr int kPreviewUnits = 140;

std::optional<QDateTime> sentAtOf(const Json& m) {
    const bool hasSentAt = m.contains("sent_at") && !m["sent_at"].is_null();
    return sessionjson::date(m, hasSentAt ? "sent_at" : "created_at");
}

}  // namespace

Expected<QList<SupportAttachment>> parseSupportAttachments(const Json& list) {
    QList<SupportAttachment> out;
    if (!list.is_array()) return out;
    for (const Json& a : list) {
        if (!a.is_object()) continue;
        for (const char* size : {"width", "height"}) {
            auto it = a.find(size);
            if (it != a.end() && !it->is_null() && !it->is_number())
                return failure(QStringLiteral("attachment ") + QLatin1String(size) + QStringLiteral(" is not a number"));
        }
        SupportAttachment attachment;
        attachment.id = sessionjson::text(a, "id");
        attachment.url = sessionjson::text(a, "url");
        if (attachment.url.isEmpty()) continue;
        const QString thumb = sessionjson::text(a, "thumb_url");
        if (!thumb.isEmpty()) attachment.thumbUrl = thumb;
        out << attachment;
    }
    return out;
}

Expected<std::optional<SupportConversation>> SupportConversation::fromJson(const Json& answer) {
    if (!answer.is_object()) return std::optional<SupportConversation>();
    auto list = answer.find("messages");
    if (list == answer.end() || !list->is_array()) return std::optional<SupportConversation>();
    SupportConversation conversation;
    for (const Json& m : *list) {
        if (!m.is_object()) continue;
        SupportMessage message;
        message.id = parseIntegerText(sessionjson::text(m, "id")).value_or(0);
        message.fromUser = sessionjson::text(m, "direction") == QLatin1String("in");
        message.body = sessionjson::text(m, "body");
        if (auto attachments = m.find("attachments"); attachments != m.end()) {
            auto parsed = parseSupportAttachments(*attachments);
            if (!parsed) return unexpected(parsed.error());
            message.attachments = *parsed;
        }
        message.sentAt = sentAtOf(m);
        conversation.messages << message;
    }
    return std::optional<SupportConversation>(std::move(conversation));
}

bool SupportConversation::hasIds() const {
    for (const SupportMessage& m : messages)
        if (m.id > 0) return true;
    return false;
}

QList<SupportMessage> SupportConversation::operatorMessages() const {
    QList<SupportMessage> out;
    for (const SupportMessage& m : messages)
        if (!m.fromUser) out << m;
    return out;
}

QString SupportConversation::marker() const {
    const QList<SupportMessage> replies = operatorMessages();
    if (!hasIds()) return QStringLiteral("n:") + QString::number(replies.size());
    qint64 highest = 0;
    for (const SupportMessage& m : replies) highest = std::max(highest, m.id);
    return QStringLiteral("id:") + QString::number(highest);
}

std::optional<QList<SupportMessage>> SupportConversation::messagesAfter(const QString& marker) const {
    const qsizetype colon = marker.indexOf(QLatin1Char(':'));
    if (colon < 1) return std::nullopt;
    const QString kind = marker.left(colon);
    const std::optional<qint64> n = parseIntegerText(marker.mid(colon + 1));
    if (!n) return std::nullopt;
    const QList<SupportMessage> replies = operatorMessages();
    const bool idKind = kind == QLatin1String("id");
    const bool countKind = kind == QLatin1String("n");
    if (*n == 0 && (idKind || countKind)) return replies;
    if (idKind && hasIds()) {
        QList<SupportMessage> out;
        for (const SupportMessage& m : replies)
            if (m.id > *n) out << m;
        return out;
    }
    if (countKind && !hasIds() && *n > 0) return replies.mid(std::min<qint64>(*n, replies.size()));
    return std::nullopt;
}

bool SupportConversation::awaitingReply(const QDateTime& now) const {
    if (messages.isEmpty() || !messages.last().fromUser) return false;
    const std::optional<QDateTime>& at = messages.last().sentAt;
    return !at || at->msecsTo(now) < kAwaitingReplyMs;
}

QString supportPreview(const SupportMessage& message, const QString& photoText) {
    const QString text = collapseWhitespace(message.body);
    if (text.isEmpty()) return message.attachments.isEmpty() ? QString() : photoText;
    if (text.size() <= kPreviewUnits) return text;
    QString cut = text.left(kPreviewUnits - 1);
    while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
    return cut + QStringLiteral("…");
}

}  // namespace vornak
