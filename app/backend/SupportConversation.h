#pragma once
// The account's conversation with the support desk as "/support" answers it, and the read
// markers that say up to where the user has seen or been told about the operator's replies.
//
// A marker is "id:" + the highest operator message id when any message of the conversation has
// an id, else "n:" + the number of operator messages, so a backend that sends no ids still gets
// replies counted.
#include "common/Expected.h"
#include "common/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vornak {

struct SupportAttachment {
    QString id;
    QString url;
    std::optional<QString> thumbUrl;
    bool operator==(const SupportAttachment&) const = default;
};

struct SupportMessage {
    qint64 id = 0;
    bool fromUser = false;  // written by the user; otherwise an operator's reply
    QString body;
    QList<SupportAttachment> attachments;
    std::optional<QDateTime> sentAt;

    // The same message as far as the inbox cares: a changed attachment or time is no news.
    bool operator==(const SupportMessage& o) const {
        return id == o.id && fromUser == o.fromUser && body == o.body && attachments.size() == o.attachments.size();
    }
};

// The attachments of a message or upload answer: objects with a non-empty "url"; "width" and
// "height", when present, must be numbers.
Expected<QList<SupportAttachment>> parseSupportAttachments(const Json& list);

struct SupportConversation {
    QList<SupportMessage> messages;

    // None when the answer is not an object with a "messages" list; a malformed attachment size
    // fails the whole answer.
    static Expected<std::optional<SupportConversation>> fromJson(const Json& answer);

    bool hasIds() const;
    QList<SupportMessage> operatorMessages() const;
    QString marker() const;
    // The operator messages after a marker; none when the marker is malformed or of the other kind
    // than the conversation's.
    std::optional<QList<SupportMessage>> messagesAfter(const QString& marker) const;
    // The user wrote last, less than 3 days ago (or at an unknown time).
    bool awaitingReply(const QDateTime& now) const;

    bool operator==(const SupportConversation&) const = default;
};

// A message's text as a one-line preview: blanks collapsed, at most 140 characters (longer ones
// cut to 139 and "…"); `photoText` for a message with only attachments; empty otherwise.
QString supportPreview(const SupportMessage& message, const QString& photoText);

}  // namespace vornak
