#pragma once
// The home node list's hold on the grouped entry list: it listens to one of the two grouped
// streams, chosen by its query kind, and keeps the listener so that it can cancel it.
#include "common/Observable.h"
#include "storage/DbDaos.h"

namespace vornak {

class ConfigListController {
public:
    enum class QueryKind { all, outboundsOnly };

    explicit ConfigListController(CoreConfigDao& dao, QueryKind kind = QueryKind::all) : dao_(dao), kind_(kind) {}

    // Starts listening (again); an earlier listener is cancelled first.
    void watch(CoreConfigDao::GroupedListener listener);
    void cancel() { listening_.reset(); }
    bool watching() const { return listening_.active(); }

private:
    CoreConfigDao& dao_;
    QueryKind kind_;
    Subscription listening_;
};

}  // namespace vornak
