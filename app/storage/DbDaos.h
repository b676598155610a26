#pragma once
// Access objects of the three tables: the query pieces the entry and session code builds on.
#include "storage/AppDatabase.h"
#include "storage/DbRecords.h"

#include <QList>

namespace vornak {

class CoreConfigDao {
public:
    using RowsListener = std::function<void(const Expected<QList<CoreConfigRow>>&)>;
    explicit CoreConfigDao(AppDatabase& db) : db_(db) {}

    // The stored configs: id, name, type, tags, delay, sub_id, data, smallest delay first (rows with
    // equal delay in the order SQLite gives them), narrowed by `filter`.
    static QString selectAllSql(const DbWhere& filter = DbWhere::all());
    QCoro::Task<Expected<QList<CoreConfigRow>>> selectAll(DbWhere filter = DbWhere::all());
    [[nodiscard]] Subscription watchAll(DbWhere filter, RowsListener listener);
    QCoro::Task<Expected<qint64>> insert(ServerEntry entry);

    static DbWhere idNotIn(const QList<qint64>& keep);

private:
    AppDatabase& db_;
};

class SubscriptionDao {
public:
    explicit SubscriptionDao(AppDatabase& db) : db_(db) {}
    static DbWhere byId(qint64 id) { return DbWhere::equals(QStringLiteral("subscription.id"), id); }
    QCoro::Task<Expected<qint64>> insert(SubscriptionValues values);
    QCoro::Task<Expected<QList<SubscriptionRow>>> select(DbWhere filter = DbWhere::all());

private:
    AppDatabase& db_;
};

class GeoDataDao {
public:
    explicit GeoDataDao(AppDatabase& db) : db_(db) {}
    // Gives the number of rows deleted.
    QCoro::Task<Expected<qint64>> deleteAll();

private:
    AppDatabase& db_;
};

}  // namespace vornak
