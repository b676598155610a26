#pragma once
// The tables of "db.sqlite": their columns in creation order and the statements made from them.
#include <QString>
#include <vector>

namespace vornak {

struct ColumnDef {
    QString name;
    QString type;            // SQLite column type
    bool notNull = true;
    QString constraint;      // e.g. PRIMARY KEY AUTOINCREMENT; empty when none
    bool requiredOnInsert = true;

    // "name" TYPE NOT NULL|NULL[ constraint]
    QString definition() const;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;

    const ColumnDef* column(const QString& columnName) const;
    // CREATE TABLE IF NOT EXISTS "name" (definitions);
    QString createStatement() const;
    // ALTER TABLE "name" ADD COLUMN definition;
    QString addColumnStatement(const QString& columnName) const;
};

namespace schema {
inline constexpr int kVersion = 2;
const TableDef& coreConfig();
const TableDef& subscription();
const TableDef& geoData();
// In order of creation.
const std::vector<const TableDef*>& allTables();
}  // namespace schema

}  // namespace vornak
