#include "routing/GeoStatus.h"

#include "common/Text.h"
#include "routing/GeoRulesBuild.h"
#include "routing/GeoUpkeep.h"

#include <QStringList>
#include <algorithm>

namespace vornak {

GeoStatus& GeoStatus::instance() {
    static GeoStatus status;
    return status;
}

QString GeoStatus::describe() const {
    if (!input) return QStringLiteral("гео: нет");
    const std::pair<const char*, QString> tags[] = {{"direct", kGeoTagDirect},
                                                    {"proxy", kGeoTagProxy},
                                                    {"ads", kGeoTagAds},
                                                    {"direct-ip", kGeoTagDirectIp},
                                                    {"proxy-ip", kGeoTagProxyIp}};
    QStringList parts;
    for (const auto& [label, tag] : tags) {
        const auto it = counts.find(tag);
        const qint64 total = it == counts.end() ? 0 : it->second.total();
        if (total > 0) parts << QString::fromLatin1(label) + QLatin1Char(' ') + groupDigits(total);
    }
    if (parts.isEmpty()) return QStringLiteral("гео: ") + memberName(mode) + QLatin1Char(' ') + memberName(profile);
    return QStringLiteral("гео: ") + parts.join(QStringLiteral(", "));
}

void GeoStatus::startConnection(qint64 nowMs) {
    connection = GeoConnectionMemory{};
    connection->startMs = nowMs;
}

void GeoStatus::recordHeap(qint64 heapBytes, qint64 nowMs) {
    if (!connection || heapBytes <= 0 || nowMs < connection->startMs) return;
    const qint64 delaySec = (nowMs - connection->startMs) / 1000;
    if (!connection->firstHeap && nowMs - connection->startMs <= 10'000) {
        connection->firstHeap = heapBytes;
        connection->firstHeapDelaySec = delaySec;
    }
    connection->peak = std::max(connection->peak, heapBytes);
}

namespace {
QString megabytesComma(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1'048'576.0, 'f', 1)
               .replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" МБ");
}
}  // namespace

std::optional<QString> GeoStatus::connectionMemoryLine() const {
    if (!hasRules() || !connection || connection->peak <= 0) return std::nullopt;
    QString line = QStringLiteral("гео: память — ");
    if (connection->firstHeap)
        line += QStringLiteral("куча %1 через %2 с после подключения")
                    .arg(megabytesComma(*connection->firstHeap))
                    .arg(connection->firstHeapDelaySec);
    else
        line += QStringLiteral("куча — нет замера в первые 10 с после подключения");
    return line + QStringLiteral(", пик за сессию ") + megabytesComma(connection->peak) + QStringLiteral(" (") +
           describe() + QLatin1Char(')');
}

}  // namespace vornak
