#include "servers/ProfilesService.h"

namespace vornak {

QCoro::Task<QList<SubscriptionRow>> listSubscriptionRows(std::optional<QString>) { co_return QList<SubscriptionRow>{}; }

ProfilesService& ProfilesService::instance() {
    static ProfilesService service;
    return service;
}

QCoro::Task<> ProfilesService::refreshSubscriptionCounters(std::optional<QString> filter) {
    try {
        const QList<SubscriptionRow> rows = co_await listSubscriptionRows(std::move(filter));
        importedCount_.set(int(rows.size()));
        QList<qint64> ids;
        for (const SubscriptionRow& row : rows) ids << row.id;
        // No per-subscription step exists yet for imported subscriptions.
    } catch (...) {
    }
}

}  // namespace vornak
