#pragma once
// The inputs of one build of the country lists: the stored outbound entries in the order of the
// grouped list, the plan-locked servers, the throttle marks and the route health of the current
// network. The builder follows the entry store and the locked list and hands out a new snapshot on
// every change; the marks are read again when a latency pass ends and on refresh.
#include "common/LibraryExport.h"
#include "common/Observable.h"
#include "servers/LockedServers.h"
#include "servers/RouteHealthMemory.h"
#include "storage/DbRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace vornak {

struct ServerListSnapshot {
    QList<CoreConfigRow> entries;
    QList<LockedServer> lockedServers;
    QSet<QString> throttledTags;
    QHash<QString, RouteHealthRecord> routeHealth;
};

struct CountryListMarks {
    QSet<QString> throttledTags;
    QHash<QString, RouteHealthRecord> routeHealth;
};

// The process's throttle marks and the route health of the current network; none when reading
// failed.
std::optional<CountryListMarks> loadCountryListMarks();

class VORNAK_SCREENS_EXPORT ServerListBuilder : public QObject {
    Q_OBJECT
public:
    template <typename T>
    using Watch = std::function<Subscription(std::function<void(const T&)>)>;
    struct Sources {
        // Each watch delivers the current value at once (or when it is first read) and every change.
        Watch<QList<CoreConfigRow>> entries;
        Watch<QList<LockedServer>> lockedServers;
        Watch<bool> pinging;
        std::function<std::optional<CountryListMarks>()> marks;
    };
    // The entry store's grouped list, the locked-server list, the app state and the stores of marks.
    static Sources processSources();

    explicit ServerListBuilder(Sources sources, QObject* parent = nullptr);
    ~ServerListBuilder() override;

    const ServerListSnapshot& snapshot() const { return snapshot_; }
    // Reads the marks again; a new snapshot follows.
    void refresh();
    // Ends the watches; no snapshot follows.
    void close();

signals:
    void snapshotChanged();

private:
    void loadMarks();

    Sources sources_;
    ServerListSnapshot snapshot_;
    Subscription entries_;
    Subscription locked_;
    Subscription pinging_;
    bool wasPinging_ = false;
    bool closed_ = false;
};

}  // namespace vornak
