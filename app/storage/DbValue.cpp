#include "storage/DbValue.h"

namespace vornak {

QString quoteIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString quoteColumnPath(const QString& column) {
    const QStringList parts = column.split(QLatin1Char('.'));
    QStringList quoted;
    for (const QString& p : parts) quoted << quoteIdentifier(p);
    return quoted.join(QLatin1Char('.'));
}

DbWhere DbWhere::equals(const QString& column, DbValue value) {
    return {quoteColumnPath(column) + QStringLiteral(" = ?"), {std::move(value)}};
}

namespace {
DbWhere membership(const QString& column, const QList<DbValue>& values, bool negate) {
    if (values.isEmpty()) return {negate ? QStringLiteral("1") : QStringLiteral("0"), {}};
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    return {quoteColumnPath(column) + (negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
            values};
}
}  // namespace

DbWhere DbWhere::in(const QString& column, const QList<DbValue>& values) { return membership(column, values, false); }
DbWhere DbWhere::notIn(const QString& column, const QList<DbValue>& values) { return membership(column, values, true); }

DbWhere DbWhere::operator&&(const DbWhere& other) const {
    return {QLatin1Char('(') + sql + QStringLiteral(") AND (") + other.sql + QLatin1Char(')'), binds + other.binds};
}

}  // namespace vornak
