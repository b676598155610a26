#pragma once
// Row records of the three tables and the value sets used to write them.
#include "common/Expected.h"
#include "common/Json.h"
#include "storage/DbValue.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <optional>

namespace vornak {

// Times are stored as whole seconds since the epoch and read back as local times.
qint64 dbSeconds(const QDateTime& time);
QDateTime dbLocalTime(qint64 seconds);
// Equal instants with the same local-or-UTC flag.
bool sameDbTime(const QDateTime& a, const QDateTime& b);

struct CoreConfigRow {
    qint64 id = 0;
    QString name;
    QString type;
    QString tags;
    std::optional<QString> data;
    qint64 delay = 0;
    qint64 subId = 0;

    bool operator==(const CoreConfigRow&) const = default;
    QString toString() const;
    Json toJson() const;
    // Every column; with `noneAsAbsent`, a none in a nullable column is left out.
    ColumnValues toColumns(bool noneAsAbsent = false) const;
    // Strict read by column name (prefixed by `alias` + "." when given); a none in a NOT NULL
    // column fails.
    static Expected<CoreConfigRow> read(const DbRow& row, const QString& alias = {});
    // A row of the stored-configs select; columns that come back as none take their defaults.
    static CoreConfigRow fromRow(const DbRow& row);
};

struct SubscriptionRow {
    qint64 id = 0;
    QString name;
    QString url;
    std::optional<QString> ageSecretKey;
    std::optional<QString> agePublicKey;
    QDateTime timestamp;
    qint64 count = 0;
    bool expanded = false;

    bool operator==(const SubscriptionRow& o) const;
    QString toString() const;
    Json toJson() const;
    ColumnValues toColumns(bool noneAsAbsent = false) const;
    static Expected<SubscriptionRow> read(const DbRow& row, const QString& alias = {});
    // A copy with a new count and, when given, a new name and timestamp.
    SubscriptionRow withCount(qint64 newCount, std::optional<QString> newName = std::nullopt,
                              std::optional<QDateTime> newTimestamp = std::nullopt) const;
};

struct GeoDataRow {
    qint64 id = 0;
    QString name;
    QString type;
    QString url;
    QDateTime timestamp;
    qint64 categoryCount = 0;
    qint64 ruleCount = 0;

    bool operator==(const GeoDataRow& o) const;
    QString toString() const;
    Json toJson() const;
    ColumnValues toColumns(bool noneAsAbsent = false) const;
    static Expected<GeoDataRow> read(const DbRow& row, const QString& alias = {});
};

size_t qHash(const CoreConfigRow& row, size_t seed = 0);
size_t qHash(const SubscriptionRow& row, size_t seed = 0);
size_t qHash(const GeoDataRow& row, size_t seed = 0);

// The value set of core_config: absent fields are not written; present ones are, even as none.
struct ServerEntry {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<QString> tags;
    std::optional<std::optional<QString>> data;
    std::optional<qint64> delay;
    std::optional<qint64> subId;

    ColumnValues columns() const;
};

// The value set of subscription.
struct SubscriptionValues {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> url;
    std::optional<std::optional<QString>> ageSecretKey;
    std::optional<std::optional<QString>> agePublicKey;
    std::optional<QDateTime> timestamp;
    std::optional<qint64> count;
    std::optional<bool> expanded;

    // A new subscription: no id, both keys none, expanded.
    static SubscriptionValues forInsert(const QString& name, const QString& url, const QDateTime& timestamp, qint64 count);
    ColumnValues columns() const;
};

}  // namespace vornak
