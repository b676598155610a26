#pragma once
// Imported subscriptions. This edition imports none: their listing is always empty and the
// counter of imported subscriptions stays 0.
#include "common/Observable.h"
#include "storage/DbRecords.h"

#include <QList>
#include <QString>
#include <optional>

namespace vornak {

// The imported subscription rows (none in this edition; the filter is ignored).
QCoro::Task<QList<SubscriptionRow>> listSubscriptionRows(std::optional<QString> filter = std::nullopt);

class ProfilesService {
public:
    static ProfilesService& instance();

    ObservableValue<int>& importedSubscriptionCount() { return importedCount_; }
    // Lists the imported subscriptions, publishes their number and runs the per-subscription step
    // on their ids; failures are swallowed.
    QCoro::Task<> refreshSubscriptionCounters(std::optional<QString> filter = std::nullopt);

private:
    ObservableValue<int> importedCount_{0};
};

}  // namespace vornak
