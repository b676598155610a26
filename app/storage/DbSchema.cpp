#include "storage/DbSchema.h"

#include "storage/DbValue.h"

#include <QStringList>

namespace vornak {

QString ColumnDef::definition() const {
    QString out = quoteIdentifier(name) + QLatin1Char(' ') + type + (notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL"));
    if (!constraint.isEmpty()) out += QLatin1Char(' ') + constraint;
    return out;
}

const ColumnDef* TableDef::column(const QString& columnName) const {
    for (const auto& c : columns) {
        if (c.name == columnName) return &c;
    }
    return nullptr;
}

QString TableDef::createStatement() const {
    QStringList defs;
    for (const auto& c : columns) defs << c.definition();
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name) + QStringLiteral(" (") +
           defs.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString TableDef::addColumnStatement(const QString& columnName) const {
    const ColumnDef* c = column(columnName);
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(name) + QStringLiteral(" ADD COLUMN ") +
           (c ? c->definition() : quoteIdentifier(columnName)) + QLatin1Char(';');
}

namespace schema {
namespace {
ColumnDef idColumn() {
    return {QStringLiteral("id"), QStringLiteral("INTEGER"), true, QStringLiteral("PRIMARY KEY AUTOINCREMENT"), false};
}
ColumnDef text(const char* name) { return {QString::fromLatin1(name), QStringLiteral("TEXT"), true, {}, true}; }
ColumnDef optionalText(const char* name) { return {QString::fromLatin1(name), QStringLiteral("TEXT"), false, {}, false}; }
ColumnDef integer(const char* name) { return {QString::fromLatin1(name), QStringLiteral("INTEGER"), true, {}, true}; }
}  // namespace

const TableDef& coreConfig() {
    static const TableDef t{QStringLiteral("core_config"),
                            {idColumn(), text("name"), text("type"), text("tags"), optionalText("data"), integer("delay"),
                             integer("sub_id")}};
    return t;
}

const TableDef& subscription() {
    static const TableDef t{QStringLiteral("subscription"),
                            {idColumn(), text("name"), text("url"), optionalText("age_secret_key"),
                             optionalText("age_public_key"), integer("timestamp"), integer("count"),
                             {QStringLiteral("expanded"), QStringLiteral("INTEGER"), true,
                              QStringLiteral("CHECK (\"expanded\" IN (0, 1))"), true}}};
    return t;
}

const TableDef& geoData() {
    static const TableDef t{QStringLiteral("geo_data"),
                            {idColumn(), text("name"), text("type"), text("url"), integer("timestamp"),
                             integer("category_count"), integer("rule_count")}};
    return t;
}

const std::vector<const TableDef*>& allTables() {
    static const std::vector<const TableDef*> tables{&coreConfig(), &subscription(), &geoData()};
    return tables;
}
}  // namespace schema

}  // namespace vornak
