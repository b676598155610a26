#pragma once
// The helper core's metrics document ("/debug/vars" on its metrics port): the parts the app reads
// (traffic counters, the Go runtime's memory, the observatory's probes of the balancer's members)
// and the fetch through the local client.
#include "common/Json.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct CoreCounter {
    qint64 uplink = 0;
    qint64 downlink = 0;
    bool operator==(const CoreCounter&) const = default;
};

// The inbound part of the document: the two inbounds the app watches.
struct CoreInboundCounters {
    std::optional<CoreCounter> tunIn;
    std::optional<CoreCounter> pingIn;
    // {"tunIn": {...}, "pingIn": {...}}, members that are none left out.
    Json toJson() const;
    bool operator==(const CoreInboundCounters&) const = default;
};

// The core's memory from "memstats", in bytes: what the runtime holds from the system (its "Sys"
// less what it gave back), the heap in use and the number of collections.
struct CoreMemoryFigures {
    qint64 runtimeBytes = 0;
    qint64 heapInUse = 0;
    qint64 collections = 0;
    bool operator==(const CoreMemoryFigures&) const = default;
};

// An outbound as the core's observatory last probed it.
struct ObservatoryEntry {
    bool alive = false;
    qint64 delayMs = 0;
    qint64 probes = 0;
    qint64 failures = 0;
    bool operator==(const ObservatoryEntry&) const = default;
};

struct CoreMetricsDocument {
    CoreInboundCounters inbound;
    // Outbound tag → counters, in document order; entries of the wrong shape left out.
    QList<QPair<QString, CoreCounter>> outbound;
    std::optional<CoreMemoryFigures> memory;
    // Outbound tag → its probes, in document order; entries of the wrong shape left out.
    QList<QPair<QString, ObservatoryEntry>> observatory;

    // None unless "memstats" is an object whose "Sys" is above 0; its other numbers read as 0 when
    // missing or not numbers.
    static std::optional<CoreMemoryFigures> readMemory(const Json& document);

    // None when the document is unreadable: "stats", "inbound", "tunIn" or "pingIn" present but not
    // an object, or a counter present but not a number. Fractions are cut.
    static std::optional<CoreMetricsDocument> read(const Json& document);
};

// "http://127.0.0.1:<port>/debug/vars".
QString coreMetricsUrl(const QString& port);

// Gives the JSON object at an address, or none on any error, a status outside 2xx or a body that is
// not an object.
using MetricsFetch = std::function<QCoro::Task<std::optional<Json>>(QString url)>;
// NetClient::getJson: the local client (no proxy, 10 s to connect, 60 s to the whole answer).
QCoro::Task<std::optional<Json>> fetchLocalJson(QString url);

}  // namespace vornak
