#include "health/choice/EntryHelpers.h"

#include "common/Base64Json.h"
#include "connect/EntryPlace.h"
#include "connect/EntryRanking.h"
#include "connect/NetworkContext.h"
#include "core/config/ConfigEnums.h"
#include "core/profile/OutboundProfile.h"
#include "health/choice/ProbeTargets.h"
#include "i18n/UiStrings.h"
#include "servers/ConnectionStateHooks.h"
#include "servers/EntryLabels.h"
#include "servers/LockedServers.h"
#include "servers/RouteKeys.h"

namespace vornak {

namespace {

constexpr qsizetype kLabelCacheLimit = 512;

QString streamSecurityOf(const QString& data) {
    const QString none = QStringLiteral("none");
    if (data.isEmpty()) return none;
    const auto json = decodeBase64Json(data);
    if (!json || !json->is_object()) return none;
    const auto outbounds = json->find("outbounds");
    if (outbounds == json->end() || !outbounds->is_array() || outbounds->empty() || !outbounds->front().is_object())
        return none;
    const Json& first = outbounds->front();
    const auto stream = first.find("streamSettings");
    if (stream == first.end() || !stream->is_object()) return none;
    const auto security = stream->find("security");
    if (security == stream->end() || !security->is_string()) return none;
    const QString text = qstr(*security).toLower();
    return text.isEmpty() ? none : text;
}

}  // namespace

bool isOutboundRow(const CoreConfigRow& row) {
    return enumFromWireValue<CoreConfigType>(row.type) == CoreConfigType::outbound;
}

QList<CoreConfigRow> poolRows(const QList<CoreConfigRow>& rows, bool limitPool) {
    QList<CoreConfigRow> pool;
    for (const CoreConfigRow& row : rows)
        if (isOutboundRow(row) && isLimitEntry(row) == limitPool) pool << row;
    return pool;
}

std::optional<CoreConfigRow> pickBestEntryOf(const QList<CoreConfigRow>& rows,
                                             const QHash<QString, RouteHealthRecord>& routeHealth, NetworkMode mode,
                                             const QSet<QString>& throttledTags, NetworkKind kind) {
    if (rows.isEmpty()) return std::nullopt;
    return rankEntries(rows, routeHealth, mode, throttledTags, kind).first();
}

std::optional<CoreConfigRow> bestByRank(const QList<CoreConfigRow>& rows, const QSet<qint64>& skip,
                                        const QHash<QString, RouteHealthRecord>& routeHealth, bool limitPool,
                                        NetworkMode mode, const QSet<QString>& throttledTags, NetworkKind kind) {
    const QList<CoreConfigRow> pool = poolRows(rows, limitPool);
    QList<CoreConfigRow> allowed;
    for (const CoreConfigRow& row : pool)
        if (!skip.contains(row.id)) allowed << row;
    if (auto best = pickBestEntryOf(allowed, routeHealth, mode, throttledTags, kind)) return best;
    return pickBestEntryOf(pool, routeHealth, mode, throttledTags, kind);
}

QString entryTransportLabel(const CoreConfigRow& row) {
    struct Cached {
        QString data;
        QString label;
    };
    static QHash<qint64, Cached> cache;
    const QString data = row.data.value_or(QString());
    if (const auto it = cache.constFind(row.id); it != cache.constEnd() && it->data == data) return it->label;
    const RouteTransport transport = routeTransportOfRow(row);
    QString label = memberName(transport);
    if (transport != RouteTransport::hysteria) label += QLatin1Char('/') + streamSecurityOf(data);
    if (cache.size() >= kLabelCacheLimit) cache.clear();
    cache.insert(row.id, Cached{data, label});
    return label;
}

QString entryNodeKey(const CoreConfigRow& row) {
    if (isOutboundRow(row) && !isXdriveRow(row)) {
        OutboundProfile profile;
        const auto loaded = profile.loadFromRow(row, false);
        const QString address = profile.address.trimmed().toLower();
        if (loaded && *loaded && !address.isEmpty() && parseProbePort(profile.port)) return address;
    }
    if (const auto tag = outboundTagOfRowCached(row); tag && !tag->isEmpty()) return *tag;
    return QStringLiteral("row:") + QString::number(row.id);
}

bool isEntryJudgeable(const CoreConfigRow& row) {
    if (isLimitEntry(row)) return false;
    const QString tag = outboundTagOfRowCached(row).value_or(QString());
    return tag.isEmpty() || !LockedServers::instance().inUnlockGrace(tag);
}

QString currentLinkName() { return networkKindKeyName(connectionStateHooks().networkKind()); }

std::optional<EntryIdentity> entryIdentity(const CoreConfigRow& row, const std::optional<QString>& link) {
    if (!NetworkContext::instance().deviceNetworkUp.value() || !isEntryJudgeable(row)) return std::nullopt;
    return EntryIdentity{entryTransportLabel(row), entryNodeKey(row), link.value_or(currentLinkName())};
}

}  // namespace vornak
