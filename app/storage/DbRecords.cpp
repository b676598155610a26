#include "storage/DbRecords.h"

#include <QStringList>

namespace vornak {

qint64 dbSeconds(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

QDateTime dbLocalTime(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime); }

bool sameDbTime(const QDateTime& a, const QDateTime& b) {
    if (a.isValid() != b.isValid()) return false;
    if (!a.isValid()) return true;
    return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}

namespace {

QString fieldText(const QString& v) { return v; }
QString fieldText(qint64 v) { return QString::number(v); }
QString fieldText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString fieldText(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString fieldText(const QDateTime& v) { return v.isValid() ? v.toString(Qt::ISODateWithMs) : QStringLiteral("null"); }

template <typename... Fields>
QString textForm(const char* record, const Fields&... fields) {
    QStringList parts;
    ((parts << QString::fromLatin1(fields.first) + QStringLiteral(": ") + fieldText(fields.second)), ...);
    return QString::fromLatin1(record) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename T>
std::pair<const char*, const T&> f(const char* name, const T& value) {
    return {name, value};
}

Json optJson(const std::optional<QString>& v) { return v ? jsonString(*v) : Json(nullptr); }
Json timeJson(const QDateTime& t) { return t.isValid() ? Json(t.toMSecsSinceEpoch()) : Json(nullptr); }

size_t timeHash(const QDateTime& t) { return t.isValid() ? ::qHash(t.toMSecsSinceEpoch()) ^ (t.timeSpec() == Qt::UTC ? 1u : 0u) : 0u; }

// Reads cells by name for the strict record reads.
class CellReader {
public:
    CellReader(const DbRow& row, const QString& alias, const char* record) : row_(row), alias_(alias), record_(record) {}

    const DbValue* cell(const char* column) {
        const QString name = alias_.isEmpty() ? QString::fromLatin1(column) : alias_ + QLatin1Char('.') + QString::fromLatin1(column);
        const DbValue* v = row_.find(name);
        if (!v && !alias_.isEmpty()) v = row_.find(QString::fromLatin1(column));
        if (!v || isDbNull(*v)) fail(column, "is none");
        return v;
    }
    qint64 integer(const char* column) {
        const DbValue* v = cell(column);
        if (!v || isDbNull(*v)) return 0;
        if (auto i = std::get_if<qint64>(v)) return *i;
        if (auto d = std::get_if<double>(v)) return static_cast<qint64>(*d);
        fail(column, "is not an integer");
        return 0;
    }
    QString text(const char* column) {
        const DbValue* v = cell(column);
        if (!v || isDbNull(*v)) return {};
        if (auto s = std::get_if<QString>(v)) return *s;
        fail(column, "is not a text");
        return {};
    }
    std::optional<QString> optionalText(const char* column) {
        const QString name = alias_.isEmpty() ? QString::fromLatin1(column) : alias_ + QLatin1Char('.') + QString::fromLatin1(column);
        const DbValue* v = row_.find(name);
        if (!v && !alias_.isEmpty()) v = row_.find(QString::fromLatin1(column));
        if (!v || isDbNull(*v)) return std::nullopt;
        if (auto s = std::get_if<QString>(v)) return *s;
        fail(column, "is not a text");
        return std::nullopt;
    }
    const QString& error() const { return error_; }

private:
    void fail(const char* column, const char* why) {
        if (error_.isEmpty()) error_ = QStringLiteral("%1: column %2 %3").arg(QString::fromLatin1(record_), QString::fromLatin1(column), QString::fromLatin1(why));
    }
    const DbRow& row_;
    QString alias_;
    const char* record_;
    QString error_;
};

}  // namespace

// --- CoreConfigRow ---

QString CoreConfigRow::toString() const {
    return textForm("CoreConfigRow", f("id", id), f("name", name), f("type", type), f("tags", tags), f("data", data),
                    f("delay", delay), f("subId", subId));
}

Json CoreConfigRow::toJson() const {
    return Json{{"id", id},   {"name", name.toStdString()}, {"type", type.toStdString()}, {"tags", tags.toStdString()},
                {"data", optJson(data)}, {"delay", delay}, {"subId", subId}};
}

ColumnValues CoreConfigRow::toColumns(bool noneAsAbsent) const {
    ColumnValues out{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("type"), type},
                     {QStringLiteral("tags"), tags}};
    if (data || !noneAsAbsent) out.emplace_back(QStringLiteral("data"), dbText(data));
    out.emplace_back(QStringLiteral("delay"), delay);
    out.emplace_back(QStringLiteral("sub_id"), subId);
    return out;
}

Expected<CoreConfigRow> CoreConfigRow::read(const DbRow& row, const QString& alias) {
    CellReader r(row, alias, "CoreConfigRow");
    CoreConfigRow out{r.integer("id"), r.text("name"), r.text("type"), r.text("tags"), r.optionalText("data"),
                      r.integer("delay"), r.integer("sub_id")};
    if (!r.error().isEmpty()) return failure(r.error());
    return out;
}

CoreConfigRow CoreConfigRow::fromRow(const DbRow& row) {
    auto integer = [&](const char* column, qint64 fallback) {
        const DbValue* v = row.find(QString::fromLatin1(column));
        if (v) {
            if (auto i = std::get_if<qint64>(v)) return *i;
            if (auto d = std::get_if<double>(v)) return static_cast<qint64>(*d);
        }
        return fallback;
    };
    auto text = [&](const char* column) -> std::optional<QString> {
        const DbValue* v = row.find(QString::fromLatin1(column));
        if (v) {
            if (auto s = std::get_if<QString>(v)) return *s;
        }
        return std::nullopt;
    };
    return CoreConfigRow{integer("id", 0),
                         text("name").value_or(QString()),
                         text("type").value_or(QStringLiteral("outbound")),
                         text("tags").value_or(QString()),
                         text("data"),
                         integer("delay", 9000),
                         integer("sub_id", 0)};
}

size_t qHash(const CoreConfigRow& r, size_t seed) {
    return qHashMulti(seed, QStringLiteral("CoreConfigRow"), r.id, r.name, r.type, r.tags, r.data.value_or(QString()),
                      r.data.has_value(), r.delay, r.subId);
}

// --- SubscriptionRow ---

bool SubscriptionRow::operator==(const SubscriptionRow& o) const {
    return id == o.id && name == o.name && url == o.url && ageSecretKey == o.ageSecretKey && agePublicKey == o.agePublicKey &&
           sameDbTime(timestamp, o.timestamp) && count == o.count && expanded == o.expanded;
}

QString SubscriptionRow::toString() const {
    return textForm("SubscriptionRow", f("id", id), f("name", name), f("url", url), f("ageSecretKey", ageSecretKey),
                    f("agePublicKey", agePublicKey), f("timestamp", timestamp), f("count", count), f("expanded", expanded));
}

Json SubscriptionRow::toJson() const {
    return Json{{"id", id},
                {"name", name.toStdString()},
                {"url", url.toStdString()},
                {"ageSecretKey", optJson(ageSecretKey)},
                {"agePublicKey", optJson(agePublicKey)},
                {"timestamp", timeJson(timestamp)},
                {"count", count},
                {"expanded", expanded}};
}

ColumnValues SubscriptionRow::toColumns(bool noneAsAbsent) const {
    ColumnValues out{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("url"), url}};
    if (ageSecretKey || !noneAsAbsent) out.emplace_back(QStringLiteral("age_secret_key"), dbText(ageSecretKey));
    if (agePublicKey || !noneAsAbsent) out.emplace_back(QStringLiteral("age_public_key"), dbText(agePublicKey));
    out.emplace_back(QStringLiteral("timestamp"), dbSeconds(timestamp));
    out.emplace_back(QStringLiteral("count"), count);
    out.emplace_back(QStringLiteral("expanded"), qint64(expanded ? 1 : 0));
    return out;
}

Expected<SubscriptionRow> SubscriptionRow::read(const DbRow& row, const QString& alias) {
    CellReader r(row, alias, "SubscriptionRow");
    SubscriptionRow out{r.integer("id"),
                        r.text("name"),
                        r.text("url"),
                        r.optionalText("age_secret_key"),
                        r.optionalText("age_public_key"),
                        dbLocalTime(r.integer("timestamp")),
                        r.integer("count"),
                        r.integer("expanded") != 0};
    if (!r.error().isEmpty()) return failure(r.error());
    return out;
}

SubscriptionRow SubscriptionRow::withCount(qint64 newCount, std::optional<QString> newName,
                                           std::optional<QDateTime> newTimestamp) const {
    SubscriptionRow copy = *this;
    copy.count = newCount;
    if (newName) copy.name = *newName;
    if (newTimestamp) copy.timestamp = *newTimestamp;
    return copy;
}

size_t qHash(const SubscriptionRow& r, size_t seed) {
    return qHashMulti(seed, QStringLiteral("SubscriptionRow"), r.id, r.name, r.url, r.ageSecretKey.value_or(QString()),
                      r.ageSecretKey.has_value(), r.agePublicKey.value_or(QString()), r.agePublicKey.has_value(),
                      timeHash(r.timestamp), r.count, r.expanded);
}

// --- GeoDataRow ---

bool GeoDataRow::operator==(const GeoDataRow& o) const {
    return id == o.id && name == o.name && type == o.type && url == o.url && sameDbTime(timestamp, o.timestamp) &&
           categoryCount == o.categoryCount && ruleCount == o.ruleCount;
}

QString GeoDataRow::toString() const {
    return textForm("GeoDataRow", f("id", id), f("name", name), f("type", type), f("url", url), f("timestamp", timestamp),
                    f("categoryCount", categoryCount), f("ruleCount", ruleCount));
}

Json GeoDataRow::toJson() const {
    return Json{{"id", id},
                {"name", name.toStdString()},
                {"type", type.toStdString()},
                {"url", url.toStdString()},
                {"timestamp", timeJson(timestamp)},
                {"categoryCount", categoryCount},
                {"ruleCount", ruleCount}};
}

ColumnValues GeoDataRow::toColumns(bool) const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("type"), type},
            {QStringLiteral("url"), url},
            {QStringLiteral("timestamp"), dbSeconds(timestamp)},
            {QStringLiteral("category_count"), categoryCount},
            {QStringLiteral("rule_count"), ruleCount}};
}

Expected<GeoDataRow> GeoDataRow::read(const DbRow& row, const QString& alias) {
    CellReader r(row, alias, "GeoDataRow");
    GeoDataRow out{r.integer("id"),        r.text("name"),          r.text("type"),        r.text("url"),
                   dbLocalTime(r.integer("timestamp")), r.integer("category_count"), r.integer("rule_count")};
    if (!r.error().isEmpty()) return failure(r.error());
    return out;
}

size_t qHash(const GeoDataRow& r, size_t seed) {
    return qHashMulti(seed, QStringLiteral("GeoDataRow"), r.id, r.name, r.type, r.url, timeHash(r.timestamp), r.categoryCount,
                      r.ruleCount);
}

// --- value sets ---

ColumnValues ServerEntry::columns() const {
    ColumnValues out;
    if (id) out.emplace_back(QStringLiteral("id"), *id);
    if (name) out.emplace_back(QStringLiteral("name"), *name);
    if (type) out.emplace_back(QStringLiteral("type"), *type);
    if (tags) out.emplace_back(QStringLiteral("tags"), *tags);
    if (data) out.emplace_back(QStringLiteral("data"), dbText(*data));
    if (delay) out.emplace_back(QStringLiteral("delay"), *delay);
    if (subId) out.emplace_back(QStringLiteral("sub_id"), *subId);
    return out;
}

SubscriptionValues SubscriptionValues::forInsert(const QString& name, const QString& url, const QDateTime& timestamp,
                                                 qint64 count) {
    SubscriptionValues v;
    v.name = name;
    v.url = url;
    v.ageSecretKey = std::optional<QString>{};
    v.agePublicKey = std::optional<QString>{};
    v.timestamp = timestamp;
    v.count = count;
    v.expanded = true;
    return v;
}

ColumnValues SubscriptionValues::columns() const {
    ColumnValues out;
    if (id) out.emplace_back(QStringLiteral("id"), *id);
    if (name) out.emplace_back(QStringLiteral("name"), *name);
    if (url) out.emplace_back(QStringLiteral("url"), *url);
    if (ageSecretKey) out.emplace_back(QStringLiteral("age_secret_key"), dbText(*ageSecretKey));
    if (agePublicKey) out.emplace_back(QStringLiteral("age_public_key"), dbText(*agePublicKey));
    if (timestamp) out.emplace_back(QStringLiteral("timestamp"), dbSeconds(*timestamp));
    if (count) out.emplace_back(QStringLiteral("count"), *count);
    if (expanded) out.emplace_back(QStringLiteral("expanded"), qint64(*expanded ? 1 : 0));
    return out;
}

}  // namespace vornak
