#include "storage/DbDaos.h"

namespace vornak {

namespace {
QList<CoreConfigRow> toConfigRows(const DbRows& rows) {
    QList<CoreConfigRow> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& r : rows) out << CoreConfigRow::fromRow(r);
    return out;
}
}  // namespace

QString CoreConfigDao::selectAllSql(const DbWhere& filter) {
    return QStringLiteral(R"(SELECT "id", "name", "type", "tags", "delay", "sub_id", "data" FROM "core_config" WHERE )") +
           filter.sql + QStringLiteral(R"( ORDER BY "delay" ASC;)");
}

QCoro::Task<Expected<QList<CoreConfigRow>>> CoreConfigDao::selectAll(DbWhere filter) {
    auto rows = co_await db_.select(selectAllSql(filter), filter.binds);
    if (!rows) co_return unexpected(rows.error());
    co_return toConfigRows(*rows);
}

Subscription CoreConfigDao::watchAll(DbWhere filter, RowsListener listener) {
    return db_.watch(selectAllSql(filter), filter.binds, {schema::coreConfig().name},
                     [listener = std::move(listener)](const Expected<DbRows>& rows) {
                         if (!rows) {
                             listener(unexpected(rows.error()));
                             return;
                         }
                         listener(toConfigRows(*rows));
                     });
}

QCoro::Task<Expected<qint64>> CoreConfigDao::insert(ServerEntry entry) {
    return db_.insert(schema::coreConfig(), entry.columns());
}

DbWhere CoreConfigDao::idNotIn(const QList<qint64>& keep) {
    QList<DbValue> values;
    for (qint64 id : keep) values << id;
    return DbWhere::notIn(QStringLiteral("core_config.id"), values);
}

QCoro::Task<Expected<qint64>> SubscriptionDao::insert(SubscriptionValues values) {
    return db_.insert(schema::subscription(), values.columns());
}

QCoro::Task<Expected<QList<SubscriptionRow>>> SubscriptionDao::select(DbWhere filter) {
    auto rows = co_await db_.select(QStringLiteral(R"(SELECT * FROM "subscription" WHERE )") + filter.sql +
                                        QStringLiteral(R"( ORDER BY "id" ASC;)"),
                                    filter.binds);
    if (!rows) co_return unexpected(rows.error());
    QList<SubscriptionRow> out;
    for (const auto& r : *rows) {
        auto row = SubscriptionRow::read(r);
        if (!row) co_return unexpected(row.error());
        out << *row;
    }
    co_return out;
}

QCoro::Task<Expected<qint64>> GeoDataDao::deleteAll() { return db_.remove(schema::geoData(), DbWhere::all()); }

}  // namespace vornak
