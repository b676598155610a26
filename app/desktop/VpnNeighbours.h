#pragma once
// What the VPN service asks of services of the layers above it (connection control, routing, entry
// choice, the tray and the notifications). The composition root installs the real ones; each slot
// starts as "nothing there".
#include "backend/VpnHooks.h"
#include "core/builder/GeoConfigInput.h"
#include "desktop/LastStopRecord.h"
#include "storage/DbRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct VpnNeighbours {
    // The entry to start when none was used last, from the session's rows (smallest delay first)
    // and the tags throttled now; 0 for none. By default the first row.
    std::function<qint64(const QList<CoreConfigRow>& rows, const QSet<QString>& throttledTags)> pickBestEntry =
        [](const QList<CoreConfigRow>& rows, const QSet<QString>&) -> qint64 {
        return rows.isEmpty() ? 0 : rows.first().id;
    };
    std::function<QSet<QString>()> throttledTags = [] { return QSet<QString>(); };
    // Records a handshake with the entry's node in the shared handshake budget.
    std::function<void(const CoreConfigRow& row)> recordHandshake = [](const CoreConfigRow&) {};
    // The routing policy's part of a start: its routing input for the start's node hosts ("full:"
    // entries; none when it has nothing or fails), the process-rule lines of the programs that
    // bypass the tunnel, and the QUIC-blocking switch.
    std::function<QCoro::Task<std::optional<GeoConfigInput>>(QStringList nodeHosts)> routingInput =
        [](QStringList) -> QCoro::Task<std::optional<GeoConfigInput>> { co_return std::nullopt; };
    std::function<QStringList()> processRules = [] { return QStringList(); };
    std::function<bool()> blockQuic = [] { return true; };
    // Forgets the routing key of the running start (after a failed start that left the old core).
    std::function<void()> clearRunningKey = [] {};

    std::function<void(const QString& text)> showToast = [](const QString&) {};
    std::function<void(const QString& text)> showNotification = [](const QString&) {};
    std::function<void()> rebuildTrayMenu = [] {};

    // The connected-time ticker and the IP and latency probes of the connection.
    std::function<void()> startConnectivity = [] {};
    std::function<void()> resetConnectivity = [] {};
    // The hourly cut of the core's log files while the tunnel runs.
    std::function<void()> startCoreLogTrimmer = [] {};
    std::function<void()> stopCoreLogTrimmer = [] {};
    std::function<std::optional<CoreMemorySample>()> coreMemory = [] { return std::optional<CoreMemorySample>(); };

    // The device network is usable; waits at most the given time for it to become usable.
    std::function<bool()> deviceNetworkUp = [] { return true; };
    std::function<QCoro::Task<bool>(qint64 timeoutMs)> waitForDeviceNetwork = [](qint64) -> QCoro::Task<bool> {
        co_return true;
    };
    // The current network kind's name for the network path key ("any" while unknown).
    std::function<QString()> networkKindName = [] { return QStringLiteral("any"); };
    // The update gate has blocked the app: no start until it is updated.
    std::function<bool()> updateBlockActive = [] { return false; };

    // Hands the service's probes to the backend's endpoint manager.
    std::function<void(VpnHooks hooks)> installVpnHooks = [](VpnHooks) {};
};

}  // namespace vornak
