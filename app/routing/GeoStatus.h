#pragma once
// The routing rules of the running connection, as the core monitor's memory line summarises them,
// and that line's figures: how much heap the core took for the rules early in the connection and
// at most during it.
#include "core/builder/GeoConfigInput.h"
#include "routing/GeoCounters.h"
#include "routing/GeoEnums.h"

#include <QString>

#include <map>
#include <optional>

namespace vornak {

// One connection's heap figures of the core, in bytes; times on the app's monotonic clock.
struct GeoConnectionMemory {
    qint64 startMs = 0;
    std::optional<qint64> firstHeap;  // the first sample within 10 s of the start
    qint64 firstHeapDelaySec = 0;
    qint64 peak = 0;
};

struct GeoStatus {
    std::optional<GeoConfigInput> input;  // none until a start with routing input is watched
    GeoMode mode = GeoMode::ruDirect;     // of that start
    GeoProfile profile = GeoProfile::standard;
    std::map<QString, GeoCodeStats> counts;  // per routing tag

    static GeoStatus& instance();

    // "гео: нет" without input; else the non-zero totals per tag ("гео: direct 1 234, ads 5"), or
    // the mode and profile when every total is zero.
    QString describe() const;
    bool hasRules() const { return input && !input->isEmpty(); }

    std::optional<GeoConnectionMemory> connection;  // while a connection is watched
    // Begins a connection's record (replacing one left open).
    void startConnection(qint64 nowMs);
    // Ignored without a record, for a heap of 0 or less, or a time before the start.
    void recordHeap(qint64 heapBytes, qint64 nowMs);
    // "гео: память — куча …" when the connection had rule-pack rules and a peak was recorded.
    std::optional<QString> connectionMemoryLine() const;
    void endConnection() { connection.reset(); }
};

}  // namespace vornak
