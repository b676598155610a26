#pragma once
// Stored entries for the connection-control tests: an outbound with a tag, a transport and a TLS
// server name, and a label with the marker fields at their positions.
#include "backend/DeviceInfo.h"
#include "common/Json.h"
#include "common/Text.h"
#include "servers/EntryLabels.h"
#include "storage/DbRecords.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace vornak::test {

// The label fields (0-based positions of labelfield::) joined by the separator.
inline QString labelWith(const QMap<int, QString>& fields) {
    const int last = fields.isEmpty() ? 0 : fields.lastKey();
    QStringList parts;
    for (int i = 0; i <= last; ++i) parts << fields.value(i);
    return parts.join(QChar(kLabelSeparator));
}

struct EntrySpec {
    qint64 id = 1;
    QString tag = QStringLiteral("t1");
    QString network = QStringLiteral("ws");
    QString protocol = QStringLiteral("vless");
    QString address = QStringLiteral("1.2.3.4");
    QString serverName{};  // none: no TLS
    QString tags{};        // the label
    qint64 delay = 100;
    qint64 subId = 1;
    QString type = QStringLiteral("outbound");
};

inline Json outboundJson(const EntrySpec& s) {
    Json stream = {{"network", toStd(s.network)}};
    if (!s.serverName.isEmpty()) {
        stream["security"] = "tls";
        stream["tlsSettings"] = {{"serverName", toStd(s.serverName)}};
    }
    return Json{{"tag", toStd(s.tag)},
                {"protocol", toStd(s.protocol)},
                {"settings", {{"address", toStd(s.address)}, {"port", 443}, {"id", "u"}}},
                {"streamSettings", stream}};
}

inline CoreConfigRow entryRow(const EntrySpec& s) {
    CoreConfigRow row;
    row.id = s.id;
    row.name = s.tag;
    row.type = s.type;
    row.tags = s.tags;
    row.data = QString::fromLatin1(encodeBase64(dumpJsonBytes(Json{{"outbounds", Json::array({outboundJson(s)})}})));
    row.delay = s.delay;
    row.subId = s.subId;
    return row;
}

// An entry of the ordinary group, or of the limit group when `limit`.
inline CoreConfigRow groupEntryRow(qint64 id, const QString& tag, bool limit) {
    return entryRow(
        {.id = id, .tag = tag, .tags = limit ? QStringLiteral("x") + QChar(kLabelSeparator) + limitMarker() : QString()});
}

// The row as values to insert, under subscription `subId`.
inline ServerEntry serverEntryOf(const CoreConfigRow& row, qint64 subId) {
    ServerEntry e;
    e.name = row.name;
    e.type = row.type;
    e.tags = row.tags;
    e.data = row.data;
    e.delay = row.delay;
    e.subId = subId;
    return e;
}

// A machine that tells only its package (version 1.4.2, build 142), or nothing when reset.
class PackageOnlyDeviceInfo final : public DeviceInfo {
public:
    std::optional<PackageInfo> package = PackageInfo{QStringLiteral("1.4.2"), QStringLiteral("142")};
    std::optional<QString> machineId() override { return std::nullopt; }
    std::optional<QString> productName() override { return std::nullopt; }
    std::optional<QString> osVersion() override { return std::nullopt; }
    std::optional<PackageInfo> packageInfo() override { return package; }
};

}  // namespace vornak::test
