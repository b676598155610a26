#pragma once
// What every entry-choice flow asks of a stored entry: the label it is shown and counted by, whether
// it is an ordinary or a limit entry, the best of a pool by rank, and the two keys by which protocol
// bans are kept (the transport and security pair, and the node the entry runs on).
#include "connect/EntryPlace.h"
#include "servers/NetworkVerdicts.h"
#include "servers/RouteHealthMemory.h"
#include "storage/DbRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vornak {

bool isOutboundRow(const CoreConfigRow& row);
// The outbound rows that are limit entries (`limitPool`) or ordinary ones, in order.
QList<CoreConfigRow> poolRows(const QList<CoreConfigRow>& rows, bool limitPool);
std::optional<CoreConfigRow> pickBestEntryOf(const QList<CoreConfigRow>& rows,
                                             const QHash<QString, RouteHealthRecord>& routeHealth, NetworkMode mode,
                                             const QSet<QString>& throttledTags, NetworkKind kind);
// The best of the pool without the skipped ids; when they leave nothing, the best of the whole pool.
std::optional<CoreConfigRow> bestByRank(const QList<CoreConfigRow>& rows, const QSet<qint64>& skip,
                                        const QHash<QString, RouteHealthRecord>& routeHealth, bool limitPool,
                                        NetworkMode mode, const QSet<QString>& throttledTags, NetworkKind kind);

// "xhttp/reality", "raw/tls", "ws/none"; "hysteria" alone. Networks cut such pairs, not protocols.
QString entryTransportLabel(const CoreConfigRow& row);
// The server address trimmed and lower-cased for a probe-able outbound, else its outbound tag, else
// "row:<id>": two labels on one server are one node.
QString entryNodeKey(const CoreConfigRow& row);
// A limit entry, or one just unlocked whose key may not have reached its node, says nothing about
// the network.
bool isEntryJudgeable(const CoreConfigRow& row);

// The triple a failure is recorded under.
struct EntryIdentity {
    QString label;
    QString nodeKey;
    QString link;
    bool operator==(const EntryIdentity&) const = default;
};
// The link's key name: the given one, else the current kind ("any" while unknown).
QString currentLinkName();
// None while the device has no network or the entry may not be judged.
std::optional<EntryIdentity> entryIdentity(const CoreConfigRow& row, const std::optional<QString>& link = std::nullopt);

}  // namespace vornak
