#include "ui/screens/support/SupportChatRules.h"

#include <QRegularExpression>

namespace vornak {

QList<SupportChatItem> supportChatItems(const SupportConversation& conversation) {
    QList<SupportChatItem> items;
    items.reserve(conversation.messages.size());
    for (const SupportMessage& m : conversation.messages) items << SupportChatItem{m.fromUser, m.body, m.attachments};
    return items;
}

QList<SupportPendingItem> pendingAfterLoad(const QList<SupportPendingItem>& pending, qint64 loadNumber) {
    QList<SupportPendingItem> kept;
    for (const SupportPendingItem& p : pending)
        if (!p.confirmedLoad || *p.confirmedLoad >= loadNumber) kept << p;
    return kept;
}

bool chatNearEnd(const std::optional<ChatScroll>& scroll) {
    return !scroll || scroll->offset >= scroll->maxExtent - kChatNearEndPx;
}

namespace {
// The header line of each part of a report that was split to fit the chat ("[часть 2/3]\n").
const QRegularExpression& partHeader() {
    static const QRegularExpression re(QStringLiteral("^\\[[^\\]\\n\\d]{0,24}?(\\d+/\\d+)[^\\]\\n\\d]{0,24}\\]\\n"));
    return re;
}

// The catalogue sets inserted numbers apart with direction marks in right-to-left languages; they
// are no part of the header's shape.
QString withoutDirectionMarks(const QString& text) {
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{061C}\\x{2066}-\\x{2069}]"));
    QString plain = text;
    return plain.remove(marks);
}
}  // namespace

std::optional<QString> diagnosticsPartNumber(const QString& text) {
    const QRegularExpressionMatch m = partHeader().match(withoutDirectionMarks(text));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

bool isDiagnosticsText(const QString& text) {
    return text.contains(QLatin1String("--- app diag ---")) || text.contains(QLatin1String("\n--- end ---")) ||
           diagnosticsPartNumber(text).has_value();
}

QString chatDisplayText(const SupportChatItem& item, const QString& diagnosticsLabel) {
    if (!item.mine || !isDiagnosticsText(item.text)) return item.text;
    if (const auto part = diagnosticsPartNumber(item.text)) return diagnosticsLabel + QStringLiteral(" · ") + *part;
    return diagnosticsLabel;
}

}  // namespace vornak
