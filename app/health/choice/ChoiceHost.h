#pragma once
// What the entry choice reads and calls on the home controller, which lives in the layer below but
// is built elsewhere: the few view-state fields, the controller's memories of the last search and
// the last link change, and the operations that make an entry the selected one. The composition
// root hands the controller's implementation to the health components.
#include "connect/TriedEntries.h"
#include "storage/DbRecords.h"

#include <QSet>
#include <QString>
#include <optional>

namespace vornak {

// The last search for a working server, as that search leaves it.
struct LastSearchRecord {
    QSet<qint64> failedIds;
    std::optional<qint64> startedAtMs;  // wall-clock milliseconds since the epoch
    std::optional<qint64> endedAtMs;
    qint64 startEntryId = 0;
    // The search may decide that the entry it started from failed for another reason.
    bool startEntryCounts = true;
};

class ChoiceHost {
public:
    virtual ~ChoiceHost() = default;

    // Not disposed and still shown.
    virtual bool isActive() const = 0;
    virtual qint64 selectedEntryId() const = 0;
    virtual bool exactEntry() const = 0;
    virtual bool autoChoiceRunning() const = 0;
    virtual int triedEntryCount() const = 0;
    virtual bool startPending() const = 0;

    virtual LastSearchRecord lastSearch() const = 0;
    // The last change from one known link kind to another (wall-clock ms); none when there was none.
    virtual std::optional<qint64> linkChangedAtMs() const = 0;
    virtual TriedEntries& triedEntries() = 0;

    virtual void rememberEntryPlace(const CoreConfigRow& row) = 0;
    // One new view state: the entry selected under its name, with `exactEntry` cleared.
    virtual void publishPickedEntry(qint64 entryId, const QString& name) = 0;
    virtual void publishTriedEntryCount(int count) = 0;
    virtual void refreshSelectedEntry(qint64 entryId) = 0;
};

}  // namespace vornak
