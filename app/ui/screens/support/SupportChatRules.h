#pragma once
// The chat's own rules, apart from any window: the rows a conversation becomes, which of the
// user's just-sent messages a load has caught up with, whether the list stands near its end, and
// the text a bubble shows (a diagnostics report is shown as one short label per part).
#include "backend/SupportConversation.h"

#include <QList>
#include <QString>
#include <optional>

namespace vornak {

struct SupportChatItem {
    bool mine = false;  // written by the user
    QString text;
    QList<SupportAttachment> attachments;
    bool operator==(const SupportChatItem&) const = default;
};

// A message sent from this page that the loaded conversation may not hold yet.
struct SupportPendingItem {
    SupportChatItem item;
    // The inbox's load counter when the backend took the message; none until then.
    std::optional<qint64> confirmedLoad;
    quint64 key = 0;  // tells the entries apart while they wait
    bool operator==(const SupportPendingItem&) const = default;
};

QList<SupportChatItem> supportChatItems(const SupportConversation& conversation);

// The entries still waiting after a conversation of load `loadNumber` arrived: only a load that
// began after the send was confirmed holds the message, so only such a load removes its entry.
QList<SupportPendingItem> pendingAfterLoad(const QList<SupportPendingItem>& pending, qint64 loadNumber);

inline constexpr qreal kChatNearEndPx = 80;
// The list's scroll position: its offset from the top and the largest offset it can take.
struct ChatScroll {
    qreal offset = 0;
    qreal maxExtent = 0;
};
// A list without a position yet counts as at its end.
bool chatNearEnd(const std::optional<ChatScroll>& scroll);

// A message of the user's that carries a diagnostics report (or one part of it).
bool isDiagnosticsText(const QString& text);
// "1/3" of a part's header line, when the text begins with one.
std::optional<QString> diagnosticsPartNumber(const QString& text);
// What the bubble shows: an operator's text as it is; a report of the user's as `diagnosticsLabel`,
// followed by " · 2/3" for a part.
QString chatDisplayText(const SupportChatItem& item, const QString& diagnosticsLabel);

}  // namespace vornak
