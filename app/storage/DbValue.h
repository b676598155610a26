#pragma once
// Values that travel between the application and SQLite: bound parameters and result cells.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vornak {

// NULL, INTEGER, REAL, TEXT or BLOB.
using DbValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline DbValue dbNull() { return std::monostate{}; }
inline DbValue dbText(const std::optional<QString>& v) { return v ? DbValue(*v) : dbNull(); }
inline bool isDbNull(const DbValue& v) { return std::holds_alternative<std::monostate>(v); }

// Column values for a write, in column order; only the columns listed are written.
using ColumnValues = std::vector<std::pair<QString, DbValue>>;

// One result row; cells are found by column name.
struct DbRow {
    std::shared_ptr<const QStringList> columns;
    std::vector<DbValue> values;

    // The cell of `name` (nothing when the query has no such column).
    const DbValue* find(const QString& name) const {
        if (!columns) return nullptr;
        const auto i = columns->indexOf(name);
        return i < 0 ? nullptr : &values[static_cast<size_t>(i)];
    }
};

using DbRows = std::vector<DbRow>;

// A WHERE clause with its bound values. Column names come from code, values are always bound.
struct DbWhere {
    QString sql = QStringLiteral("1");
    QList<DbValue> binds;

    static DbWhere all() { return {}; }
    // `column` = value; `column` may carry a table name ("subscription.id").
    static DbWhere equals(const QString& column, DbValue value);
    // `column` IN (values); an empty set matches nothing.
    static DbWhere in(const QString& column, const QList<DbValue>& values);
    // `column` NOT IN (values); an empty set matches everything.
    static DbWhere notIn(const QString& column, const QList<DbValue>& values);
    DbWhere operator&&(const DbWhere& other) const;
};

// "a" or "t"."a": identifiers are quoted, never taken from data.
QString quoteIdentifier(const QString& name);
QString quoteColumnPath(const QString& column);

}  // namespace vornak
